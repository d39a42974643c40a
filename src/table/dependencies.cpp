// Column dependencies: each column knows the columns whose formulas refer to it.
//
// Formulas changed through the library never make the sets circular, but a document may
// already hold formulas that refer to each other in a circle. Every walk here therefore
// remembers the columns it has seen, and keeps its own list of columns still to visit, so that
// it ends on a circle and a long chain of formulas costs no stack.
#include <partfam/table.h>

#include <set>
#include <vector>

namespace partfam {

namespace {

// The columns the formula names: EvalOk, or EvalUnknownColumn when it names a column the table
// lacks, with the columns it names that exist; EvalSyntaxError and no column when it cannot be
// read. A formula that names a deleted column still depends on the others it names: a change
// of them must reach its values, and a formula set later must not close a circle through it
// unseen.
CTableEvaluator::EvaluateResult NamedColumns(const CEncapFamilyTable& table, CTableEvaluator& evaluator,
                                             const wchar_t* formula, std::set<CEncapFamilyColumn*>& columns)
{
    const CTableEvaluator::EvaluateResult result = evaluator.CollectReferencedColumns(formula, columns);
    if (result == CTableEvaluator::EvalUnknownColumn) {
        std::vector<FormulaToken> tokens;
        evaluator.TokenizeFormula(formula, tokens);
        for (const FormulaToken& token : tokens) {
            CEncapFamilyColumn* column = token.isColumnReference ? table.GetFamilyColumnByID(token.text) : nullptr;
            if (column != nullptr) columns.insert(column);
        }
    } else if (result != CTableEvaluator::EvalOk) {
        columns.clear();
    }
    return result;
}

}  // namespace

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
        const CTableEvaluator::EvaluateResult result = NamedColumns(*this, *m_evaluator, formula, referenced);
        for (CEncapFamilyColumn* target : referenced) target->AddDependentColumn(column);
        if (result != CTableEvaluator::EvalOk && first == CTableEvaluator::EvalOk) first = result;
    }
    return first;
}

CTableEvaluator::EvaluateResult CEncapFamilyTable::UpdateColumnsDependency(CEncapFamilyColumn* column,
                                                                           const wchar_t* formula)
{
    if (column == nullptr) return CTableEvaluator::EvalNoValue;
    std::set<CEncapFamilyColumn*> referenced;
    const CTableEvaluator::EvaluateResult result =
        NamedColumns(*this, *m_evaluator, formula != nullptr ? formula : L"", referenced);
    if (result != CTableEvaluator::EvalOk && result != CTableEvaluator::EvalUnknownColumn) return result;
    RemoveColumnDependencies(column);
    for (CEncapFamilyColumn* target : referenced) target->AddDependentColumn(column);
    return result;
}

void CEncapFamilyTable::AddDependantsNaming(CEncapFamilyColumn* column)
{
    // A formula may name a column the table does not have (it was deleted, or the document came
    // so); once the column exists, a change of it must reach the values of such formulas.
    for (const CString& id : m_columnIds) {
        CEncapFamilyColumn* other = GetFamilyColumnByID(id);
        if (other == nullptr || other == column) continue;
        CString formula;
        other->GetFormula(formula);
        if (formula.IsEmpty()) continue;
        std::set<CEncapFamilyColumn*> referenced;
        NamedColumns(*this, *m_evaluator, formula, referenced);
        if (referenced.count(column) != 0) column->AddDependentColumn(other);
    }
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
