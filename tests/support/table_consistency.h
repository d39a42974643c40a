// Checks that a family's table agrees with the family document it stands on, for tests that
// edit a table and want to know that its lists and maps still describe the document.
#pragma once

#include <partfam/family.h>
#include <partfam/table.h>

#include <map>
#include <string>

namespace partfam {
namespace familytest {

// The "Cell" children of a "Row" element by exact column id, each with its text; a column id
// that two cells share maps to "<several>".
std::map<std::wstring, std::wstring> DocumentCells(const XMLNode& row);

// The id with the letter case of every ASCII letter turned round ("Ab1" gives "aB1").
std::wstring FlipCase(const std::wstring& id);

// The table of the family against its document, with gtest expectations: the ids of the
// "Column" and "Row" elements in document order are the table's lists and counts; every id
// finds by index and by id (also in the other letter case) the object that stands on that
// element, at that index; every row reads each of its cells as the document holds it and no
// cell the document does not hold.
void ExpectTableMatchesDocument(CEncapFamily& family);

}  // namespace familytest
}  // namespace partfam
