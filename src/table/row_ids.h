// Row ids as the value cache keeps them.
#pragma once

#include <partfam/platform.h>

namespace partfam {

class CEncapFamilyTable;

// The table finds rows without regard to case while the value cache compares row ids exactly,
// so every value is cached under the row's own id: that id when the table has a row whose id
// differs from rowId in letter case only, rowId itself otherwise (also for a null table).
CString CacheRowId(const CEncapFamilyTable* table, const wchar_t* rowId);

}  // namespace partfam
