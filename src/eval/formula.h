// A column's formula taken apart once, when the formula is written, for every evaluation.
#pragma once

#include <partfam/eval.h>

#include <cstdint>
#include <string>
#include <vector>

namespace partfam {

class CEncapFamilyColumn;

// Splits text into literal pieces and references {id} (the id trimmed): false for unbalanced
// braces (a '}' outside a reference or a '{' without its '}'), tokens then cleared.
bool SplitFormula(const std::wstring& text, std::vector<FormulaToken>& tokens);

struct ParsedFormula {
    explicit ParsedFormula(const std::wstring& text) { balanced = SplitFormula(text, tokens); }

    std::vector<FormulaToken> tokens;
    bool balanced = false;
    // For each piece the column a reference names (null for a literal or an id that names no
    // column), as the table's columns stood at columnsRevision.
    std::vector<CEncapFamilyColumn*> columns;
    uint64_t columnsRevision = ~uint64_t(0);
};

}  // namespace partfam
