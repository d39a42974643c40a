// Column dependencies: each column knows the columns whose formulas refer to it.
//
// Formulas changed through the library never make the sets circular, but a document may
// already hold formulas that refer to each other in a circle. Every walk here therefore
// remembers the columns it has seen, and keeps its own list of columns still to visit, so that
// it ends on a circle and a long chain of formulas costs no stack.
#include <partfam/table.h>

#include <vector>

namespace partfam {

CTableEvaluator::EvaluateResult CEncapFamilyTable::BuildColumnsDependency()
{
    // The sets are rebuilt from nothing, so each formula's references are entered without
    // first taking the column out of every set: loading stays linear in the number of columns.
    for (const auto& entry : m_columns) entry.second->m_dependants.clear();
    // Every column is entered even after a failure: one formula naming a deleted column must
    // not leave the others untracked, or their cached values would outlive a change.
    CTableEvaluator::EvaluateResult first = CTableEvaluator::EvalOk;
    for (const auto& entry : m_columns) {
        CEncapFamilyColumn* column = entry.second;
        CString formula;
        column->GetFormula(formula);
        if (formula.IsEmpty()) continue;
        std::set<CEncapFamilyColumn*> referenced;
        const CTableEvaluator::EvaluateResult result = m_evaluator->CollectReferencedColumns(formula, referenced);
        if (result == CTableEvaluator::EvalOk) {
            for (CEncapFamilyColumn* target : referenced) target->AddDependentColumn(column);
        } else if (first == CTableEvaluator::EvalOk) {
            first = result;
        }
    }
    return first;
}

CTableEvaluator::EvaluateResult CEncapFamilyTable::UpdateColumnsDependency(CEncapFamilyColumn* column,
                                                                           const wchar_t* formula)
{
    if (column == nullptr) return CTableEvaluator::EvalNoValue;
    // Collected apart: the collection stops at an unknown column with part of the set filled.
    std::set<CEncapFamilyColumn*> referenced;
    const CTableEvaluator::EvaluateResult result =
        m_evaluator->CollectReferencedColumns(formula != nullptr ? formula : L"", referenced);
    if (result != CTableEvaluator::EvalOk) return result;
    RemoveColumnDependencies(column);
    for (CEncapFamilyColumn* target : referenced) target->AddDependentColumn(column);
    return CTableEvaluator::EvalOk;
}

void CEncapFamilyTable::RemoveColumnDependencies(CEncapFamilyColumn* column)
{
    for (const auto& entry : m_columns) entry.second->RemoveDependentColumn(column);
}

// ---------------------------------------------------------------------------------------------
// CEncapFamilyColumn

void CEncapFamilyColumn::AddDependentColumn(CEncapFamilyColumn* column)
{
    if (column != nullptr) m_dependants.insert(column);
}

void CEncapFamilyColumn::RemoveDependentColumn(CEncapFamilyColumn* column)
{
    m_dependants.erase(column);
}

CTableEvaluator::EvaluateResult CEncapFamilyColumn::CheckCircularDependency(CEncapFamilyColumn* start)
{
    return IsReferencedBy(start != nullptr ? start : this) ? CTableEvaluator::EvalCircularReference
                                                           : CTableEvaluator::EvalOk;
}

std::set<CEncapFamilyColumn*>& CEncapFamilyColumn::GetAllDependentColumns(std::set<CEncapFamilyColumn*>& set,
                                                                          const CEncapFamilyColumn* start) const
{
    const CEncapFamilyColumn* skipped = start != nullptr ? start : this;
    std::set<const CEncapFamilyColumn*> reached{this};
    std::vector<const CEncapFamilyColumn*> pending{this};
    while (!pending.empty()) {
        const CEncapFamilyColumn* column = pending.back();
        pending.pop_back();
        for (CEncapFamilyColumn* dependant : column->m_dependants) {
            if (dependant != skipped && reached.insert(dependant).second) pending.push_back(dependant);
        }
    }
    // The set holds the table's columns, which the caller may change.
    for (const CEncapFamilyColumn* column : reached) set.insert(const_cast<CEncapFamilyColumn*>(column));
    return set;
}

bool CEncapFamilyColumn::IsReferencedDirectlyBy(CEncapFamilyColumn* column) const
{
    return column != nullptr && m_dependants.count(column) != 0;
}

bool CEncapFamilyColumn::IsReferencedBy(CEncapFamilyColumn* column) const
{
    return IsReferencedBy2(column, 0);
}

bool CEncapFamilyColumn::IsReferencedBy2(CEncapFamilyColumn* column, int /*depth*/) const
{
    if (column == nullptr) return false;
    std::set<const CEncapFamilyColumn*> seen{this};
    std::vector<const CEncapFamilyColumn*> pending{this};
    while (!pending.empty()) {
        const CEncapFamilyColumn* current = pending.back();
        pending.pop_back();
        if (current->IsReferencedDirectlyBy(column)) return true;
        for (const CEncapFamilyColumn* dependant : current->m_dependants) {
            if (seen.insert(dependant).second) pending.push_back(dependant);
        }
    }
    return false;
}

}  // namespace partfam
