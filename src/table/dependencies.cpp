// Column dependencies. Until formulas are read for their references here, no column knows of
// the columns that depend on it.
#include <partfam/table.h>

namespace partfam {

CTableEvaluator::EvaluateResult CEncapFamilyTable::BuildColumnsDependency()
{
    return CTableEvaluator::EvalOk;
}

}  // namespace partfam
