// Member revisions. Until they are renewed here, changes that reach a member's model leave
// its "MEMBER_REVISION" cell as it is.
#include <partfam/table.h>

namespace partfam {

void CEncapFamilyTable::BumpAllMemberRevisions(const wchar_t*) {}

void CEncapFamilyTable::BumpMemberRevision(const wchar_t*) {}

}  // namespace partfam
