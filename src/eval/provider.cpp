// The host evaluator's own members: the back pointer to its family.
#include <partfam/eval.h>

namespace partfam {

IEvaluatorProvider::~IEvaluatorProvider() = default;

CEncapFamily* IEvaluatorProvider::GetEncapFamily() const
{
    return m_family;
}

void IEvaluatorProvider::SetEncapFamily(CEncapFamily* family)
{
    m_family = family;
}

}  // namespace partfam
