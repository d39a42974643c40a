// Evaluation: the host's evaluator interface and the table evaluator.
#pragma once

#include <partfam/export.h>
#include <partfam/platform.h>
#include <partfam/util.h>

#include <cstdint>
#include <memory>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

namespace partfam {

class CEncapFamily;
class CEncapFamilyTable;
class CEncapFamilyColumn;
class CEncapFamilyRow;
struct ParsedFormula;
class CValueCacheLoc;

// Unit-aware arithmetic and material look-ups, implemented by the host. The family that is
// given an instance owns it and deletes it.
class PARTFAM_API IEvaluatorProvider {
public:
    virtual ~IEvaluatorProvider();
    virtual int32_t EvaluateExpression(const wchar_t* expression, const wchar_t* unit, double& value) = 0;
    virtual int32_t ConvertValue(const wchar_t* valueText, const wchar_t* fromUnit, const wchar_t* toUnit,
                                 double& value) = 0;
    virtual int32_t GetBaseUnit(const wchar_t* unit, CString& baseUnit) = 0;
    virtual int32_t GetMaterialName(const wchar_t* materialKey, CString& name) = 0;
    virtual int32_t GetMaterialRefKey(const wchar_t* text, CString& refKey) = 0;

protected:
    CEncapFamily* GetEncapFamily() const;

private:
    friend class CEncapFamily;
    void SetEncapFamily(CEncapFamily* family);
    CEncapFamily* m_family = nullptr;
};

// One piece of a formula text: a column id for a reference written {id}, the literal text
// otherwise.
struct PARTFAM_API FormulaToken {
    bool isColumnReference = false;
    CString text;
};

// Turns the text stored for a cell (a raw value, a localized value or a formula) into the cell's
// value, checks formulas before they are stored and evaluates free expressions. One per table.
//
// A formula is literal text with references {ColumnId}; a reference's value is read from the
// cache, or evaluated first. Chains of formulas of any length evaluate, in time linear in their
// length (the cells waiting for others are kept on a stack of the evaluator's, not on the call
// stack); a cell needed for its own value gives EvalCircularReference. Arithmetic with units is
// the host's (IEvaluatorProvider): bare numbers are read in the column's unit, "ul" is
// unitless. Each evaluated cell value is stored in the column's value cache.
//
// Without a provider (a table built without a family, or a family given none) the evaluator
// still resolves references, string, Boolean and plain-number cells; every text that would need
// the host's arithmetic gives EvalExpressionError, IsExpressionValid accepts plain numbers only,
// ToUnitValue reads the leading number, GetValueFromExpression is false, and a material column's
// key stands for its name.
//
// Exceptions thrown by the provider reach the caller, except in IsExpressionValid and ToUnitValue
// (which count them as failure); an evaluation left by an exception leaves no cell marked as
// under evaluation.
class PARTFAM_API CTableEvaluator {
public:
    // The result of every evaluation and check.
    enum EvaluateResult {
        EvalOk = 0,
        EvalCircularReference = 1,
        EvalSyntaxError = 2,
        EvalExpressionError = 3,
        EvalRangeError = 4,
        EvalUnknownColumn = 5,
        EvalTypeMismatch = 6,
        EvalNoValue = 7,
        EvalUnitlessWarning = 8,
    };

    // Takes the host evaluator from the table's family; none when the table has no family.
    explicit CTableEvaluator(CEncapFamilyTable* table);
    virtual ~CTableEvaluator();
    CTableEvaluator(const CTableEvaluator&) = delete;
    CTableEvaluator& operator=(const CTableEvaluator&) = delete;

    // Evaluates the cell and stores its value in the value cache; EvalOk or EvalUnitlessWarning
    // then. EvalNoValue when the column does not exist, EvalCircularReference when the cell is
    // needed for its own value; on every failure nothing is cached.
    EvaluateResult EvaluateCell(const CString& rowId, const CString& columnId, const CString& language);
    // The same, and the value cached also into *value (when not null), written only on EvalOk
    // and EvalUnitlessWarning.
    EvaluateResult EvaluateCell(const CString& rowId, const CString& columnId, const CString& language, CString* value);

    // Evaluates an expression that no cell holds, with the references read in rowId, into
    // value (written only on EvalOk). A value is expressed in unit; an empty unit is unitless.
    // FormulaRange takes the range's default (else its minimum): EvalRangeError when it is no
    // range. A reference's failure (EvalUnitlessWarning included) is returned as it is.
    EvaluateResult EvaluateText(const wchar_t* expression, DataTypes::ColumnFormulaType formulaType,
                                DataTypes::ColumnDataType dataType, const wchar_t* rowId, const wchar_t* unit,
                                CString& value);

    // Checks a formula before it is stored: FormulaNormal as ValidateExpression, FormulaRange each
    // part of the range and their order (EvalRangeError), any other kind EvalUnknownColumn.
    EvaluateResult CheckSyntax(const wchar_t* formula, DataTypes::ColumnFormulaType formulaType,
                               DataTypes::ColumnDataType dataType, const wchar_t* unit);

    // EvalSyntaxError for unbalanced braces, EvalUnknownColumn for a reference to no column,
    // EvalTypeMismatch when the expression cannot give a value of dataType (references replaced
    // by sample values of their type), or when the host gives it a value of another kind than
    // unit's with every reference in its column's unit, as every read then would (a length
    // times a length in a length column); hasReferences tells whether it refers to columns.
    EvaluateResult ValidateExpression(const wchar_t* expression, DataTypes::ColumnDataType dataType,
                                      const wchar_t* unit, bool& hasReferences);

    // false when the host cannot evaluate the expression in unit (empty: unitless) or throws.
    bool IsExpressionValid(const wchar_t* expression, const wchar_t* unit);
    // The expression's value counted in units of unit (empty: unitless); 0 when the host fails,
    // throws or gives a value of another kind.
    double ToUnitValue(const wchar_t* expression, const wchar_t* unit);
    // The expression's value in unit (empty: unitless) into value; false, value unchanged, when
    // it cannot be evaluated or converted.
    bool GetValueFromExpression(const wchar_t* expression, const wchar_t* unit, double& value) const;

    // 0 and the pieces of text in order; 1 when braces are unbalanced (a '}' outside a reference
    // or a '{' without its '}'). A text without '{' is one piece.
    int TokenizeFormula(const CString& text, std::vector<FormulaToken>& tokens);
    // Joins the pieces of a string value written a & "b" & ...: each piece trimmed, its double
    // quotes removed ("" stands for one) and '&' inside quotes kept. A text that is one piece
    // comes back unchanged, quotes included.
    static CString ConcatenateText(const CString& text);
    // The text with each "" turned into " and every other double quote dropped.
    static CString UnquoteText(const CString& text);

    // Inserts the columns the formula refers to (the set is not cleared): EvalSyntaxError,
    // EvalUnknownColumn at the first reference to no column.
    EvaluateResult CollectReferencedColumns(const wchar_t* formula, std::set<CEncapFamilyColumn*>& columns);
    // The same, and, through the formulas of the columns found, every column reached; the codes
    // of those formulas are not reported.
    EvaluateResult CollectAllReferencedColumns(const wchar_t* formula, std::set<CEncapFamilyColumn*>& columns);

private:
    friend class CEncapFamilyColumn;
    struct Frame;
    struct Evaluation;
    struct EvaluationScope;

    // EvaluateCell of a column of this evaluator's table (EvalNoValue for any other). rowCache,
    // when given, is the row's value cache as the caller just found it (null: the row has none).
    EvaluateResult EvaluateColumnCell(CEncapFamilyColumn* column, std::wstring_view rowId, std::wstring_view language,
                                      CString* value, CValueCacheLoc* const* rowCache = nullptr);
    // Takes the frame on as far as it goes: true when its cell is done (its result and value
    // set), false when it waits for the cell of another column.
    bool Advance(Evaluation& evaluation, Frame& frame);
    // The value of the text the frame has built.
    bool Finish(Frame& frame);
    void AppendLiteral(Frame& frame, const CString& literal);
    // value is followed by a NUL, as a CString's text and a cached value are.
    void AppendReference(Frame& frame, const CEncapFamilyColumn& referenced, std::wstring_view value,
                         EvaluateResult read);
    void Store(const CEncapFamilyColumn& column, Evaluation& evaluation, CString&& value);
    // The table's row of that id; null when there is none.
    CEncapFamilyRow* FindRow(const CString& rowId);
    // The row's value cache (made when create is set); null when the row has none.
    CValueCacheLoc* RowCache(Evaluation& evaluation, bool create) const;
    // The formula's reference columns, looked up again when the table's columns changed.
    void ResolveColumns(ParsedFormula& formula) const;
    // A numeric value handed to the host, with the decimal point it reads.
    static CString ForHost(const CString& value);
    // A value text in the family's decimal separator when it localizes it.
    void LocalizeSeparator(CString& text) const;
    // The Real literal rule: a number written with the family's separator when it localizes it.
    bool LocalizedNumber(const CString& literal, CString& out) const;
    CString MaterialName(const CString& key) const;

    CEncapFamilyTable* m_table = nullptr;
    // The cells under evaluation and the evaluations kept for use again.
    struct State;
    std::unique_ptr<State> m_state;
    IEvaluatorProvider* m_provider = nullptr;
};

}  // namespace partfam
