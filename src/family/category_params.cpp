// Category-parameter constants of the family. Until they are read and written here, setting
// a constant changes nothing.
#include <partfam/family.h>

namespace partfam {

void CEncapFamily::SetCatParamConstValue(const wchar_t*, const wchar_t*) {}

}  // namespace partfam
