// The table evaluator. Until formulas are evaluated here, a cell's value is the text found for
// it: the localized cell text, the raw cell, the localized formula or the column formula.
#include <partfam/eval.h>
#include <partfam/family.h>
#include <partfam/table.h>

namespace partfam {

CTableEvaluator::CTableEvaluator(CEncapFamilyTable* table) : m_table(table)
{
    if (m_table != nullptr && m_table->GetFamily() != nullptr) {
        m_provider = m_table->GetFamily()->GetEvaluatorProvider();
    }
}

CTableEvaluator::~CTableEvaluator() = default;

CTableEvaluator::EvaluateResult CTableEvaluator::EvaluateCell(const CString& rowId, const CString& columnId,
                                                              const CString& language)
{
    CEncapFamilyColumn* column = m_table != nullptr ? m_table->GetFamilyColumnByID(columnId) : nullptr;
    if (column == nullptr) return EvalNoValue;

    CString text;
    long missing = 1;
    const bool localized = column->IsLocalized();
    if (localized) missing = m_table->GetLocalizedCellValue(rowId, columnId, language, text);
    if (missing != 0) missing = m_table->GetRawValue(rowId, columnId, text);
    if (missing != 0 && localized) missing = m_table->GetLocalizedFormula(columnId, language, text);
    if (missing != 0) {
        text.Empty();
        column->GetFormula(text, language);
    }
    column->SetCacheValue(rowId, language, text);
    return EvalOk;
}

}  // namespace partfam
