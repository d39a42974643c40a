// CUnitEvaluator: unit names come from udunits2, which also tells each unit's scale and its
// exponents of the base units; the arithmetic itself is ours (expression.cpp), so that angles
// stay a kind of their own (udunits2 counts the radian as dimensionless) and no udunits2 call
// is made per operation.
#include <partfam/unit_evaluator.h>

#include "expression.h"

#include <udunits2.h>

#include <locale.h>
#if defined(__APPLE__)
#include <xlocale.h>
#endif

#include <cmath>
#include <string>
#include <unordered_map>
#include <vector>

namespace partfam {

namespace {

// Cached look-ups are dropped wholesale beyond these counts, so odd input cannot grow them.
constexpr size_t kMaxCachedNames = 4096;
constexpr size_t kMaxCachedUnitTexts = 256;
// No unit name is this long; longer names are not handed to the database.
constexpr size_t kMaxUnitNameLength = 128;

// udunits2 reads the numbers of its database and of unit texts with strtod, which follows the
// thread's locale: under a German locale the database does not even load. The C locale is set
// for the calling thread only, for the duration of each call into udunits2.
class CLocaleScope {
public:
#if defined(_WIN32)
    CLocaleScope() = default;
#else
    // When newlocale fails, m_previous stays zero, the thread keeps its locale and the destructor
    // has nothing to undo.
    CLocaleScope()
    {
        // Made once, on first use, and kept for the life of the process, so a scope costs only two
        // uselocale calls.
        static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
        // uselocale hands back what the thread used before. For a thread that follows the global
        // locale that is LC_GLOBAL_LOCALE, which is not zero, so it too is restored.
        if (cLocale != static_cast<locale_t>(0)) m_previous = uselocale(cLocale);
    }
    ~CLocaleScope()
    {
        if (m_previous != static_cast<locale_t>(0)) uselocale(m_previous);
    }

private:
    locale_t m_previous = static_cast<locale_t>(0);
#endif
public:
    // A copy would restore the locale a second time, perhaps after another scope had set it.
    CLocaleScope(const CLocaleScope&) = delete;
    CLocaleScope& operator=(const CLocaleScope&) = delete;
};

std::wstring_view TextOf(const wchar_t* text)
{
    return text == nullptr ? std::wstring_view() : std::wstring_view(text);
}

struct Material {
    CString key;
    CString name;
};

}  // namespace

// The state behind CUnitEvaluator and the resolver that units::Evaluate calls back for each unit
// name. ParseUnitText evaluates a unit text, Resolve looks up its names, and the visitor functions
// break each udunits2 unit into a scale and exponents, taking slots from SlotOf. Look-ups fill the
// caches and may add slots without a lock, so two calls on one evaluator must not overlap.
struct CUnitEvaluator::Impl final : units::UnitResolver {
    // Null until Load succeeds; every unit look-up then answers kNoDatabase, while the materials
    // below work without it.
    ut_system* system = nullptr;
    // One slot of the dimension vector per base unit, SI order first; units of a database with
    // other base units get further slots as they are met.
    std::vector<ut_unit*> baseUnits;
    // Parallel to baseUnits: index i is the symbol of slot i, the same i that indexes Dimensions.
    // FormatBaseUnit builds its text from these.
    std::vector<CString> baseSymbols;
    // -1 when the database has no metre; lengths then get no centimetre treatment.
    int lengthSlot = -1;
    int angleSlot = -1;
    // Holds only names that resolved; an unknown name is asked of udunits2 each time.
    std::unordered_map<std::wstring, units::Unit> names;
    std::unordered_map<std::wstring, units::Unit> unitTexts;

    CStringMapTo<Material> materials;
    // From a name to the key of the material that last took it; AddMaterial keeps it in step with
    // materials.
    CStringMapTo<CString> keysByName;

    Impl() = default;
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;

    ~Impl() override
    {
        // The clones made by SlotOf are ours to free, and they go before the system they belong
        // to.
        for (ut_unit* unit : baseUnits) ut_free(unit);
        if (system != nullptr) ut_free_system(system);
    }

    void Load(const wchar_t* databasePath)
    {
        // udunits2 would otherwise print its messages to stderr; failures are seen here through
        // null results and statuses instead. The handler is set for the whole process, not for
        // this system alone.
        ut_set_error_message_handler(ut_ignore);
        const std::string path =
            databasePath != nullptr && *databasePath != 0 ? NativePath(databasePath) : std::string();
        CLocaleScope scope;
        // A null path lets udunits2 choose its default database.
        system = ut_read_xml(path.empty() ? nullptr : path.c_str());
        if (system == nullptr) return;
        baseUnits.reserve(units::kDimensionSlots);
        baseSymbols.reserve(units::kDimensionSlots);
        static const char* const kSiBase[] = {"meter",  "kilogram", "second",  "ampere",
                                              "kelvin", "mole",     "candela", "radian"};
        for (const char* name : kSiBase) {
            ut_unit* unit = ut_get_unit_by_name(system, name);
            // A database may lack one of these; the units after it then simply move down a slot,
            // which is why the length and angle slots are remembered rather than assumed.
            if (unit == nullptr) continue;
            const int slot = SlotOf(unit);
            if (std::string(name) == "meter") lengthSlot = slot;
            if (std::string(name) == "radian") angleSlot = slot;
            // SlotOf keeps its own clone, so this one is released here.
            ut_free(unit);
        }
    }

    // The slot of a basic unit, registering it when new; -1 when the slots are used up. Called
    // from within udunits2's visitor, so it must not throw.
    int SlotOf(const ut_unit* basic) noexcept
    {
        // Equality is judged by ut_compare, not by pointer, as udunits2 may hand out different
        // objects for the same unit.
        for (size_t i = 0; i < baseUnits.size(); ++i)
            if (ut_compare(basic, baseUnits[i]) == 0) return static_cast<int>(i);
        if (baseUnits.size() >= static_cast<size_t>(units::kDimensionSlots)) return -1;
        ut_unit* copy = ut_clone(basic);
        if (copy == nullptr) return -1;
        try {
            const char* symbol = ut_get_symbol(copy, UT_UTF8);
            // A base unit without a symbol is shown by its name, and one without either as a
            // question mark; the text matters only for output.
            if (symbol == nullptr) symbol = ut_get_name(copy, UT_UTF8);
            const std::string text = symbol != nullptr ? symbol : "?";
            // Both vectors have room for every slot (reserved in Load).
            baseSymbols.push_back(CString(FromUtf8(text.data(), text.size())));
        } catch (...) {
            ut_free(copy);
            return -1;
        }
        // Comes last, after everything that can fail, so that both vectors keep the same length.
        // It stands outside the try, where a throw would end the program, and relies on the
        // reserved capacity.
        baseUnits.push_back(copy);
        return static_cast<int>(baseUnits.size() - 1);
    }

    // What one walk through a unit gathers, passed to the visitor functions as their void*
    // argument. It starts as the unitless unit: scale 1, all exponents zero.
    struct Visit {
        Impl* impl;
        double scale = 1.0;
        units::Dimensions dims{};
        int depth = 0;
    };

    static ut_status AddPower(Visit& visit, const ut_unit* basic, int power)
    {
        const int slot = visit.impl->SlotOf(basic);
        if (slot < 0) return UT_BAD_ARG;
        // Added as int and checked before it is narrowed to the 16-bit slot: 60 and then 50 more
        // of the same base unit make 110, above 100, and the unit is refused.
        const int sum = visit.dims[slot] + power;
        if (std::abs(sum) > units::kMaxExponent) return UT_BAD_ARG;
        visit.dims[slot] = static_cast<int16_t>(sum);
        return UT_SUCCESS;
    }

    static ut_status VisitBasic(const ut_unit* unit, void* arg) { return AddPower(*static_cast<Visit*>(arg), unit, 1); }

    static ut_status VisitProduct(const ut_unit*, int count, const ut_unit* const* basics, const int* powers, void* arg)
    {
        // The unitless unit is a product of no factors, so the loop leaves the exponents at zero.
        for (int i = 0; i < count; ++i) {
            const ut_status status = AddPower(*static_cast<Visit*>(arg), basics[i], powers[i]);
            if (status != UT_SUCCESS) return status;
        }
        return UT_SUCCESS;
    }

    // An offset (degC) makes sums and products of values ambiguous: refused.
    static ut_status VisitGalilean(const ut_unit*, double scale, const ut_unit* underlying, double offset, void* arg)
    {
        Visit& visit = *static_cast<Visit*>(arg);
        // The depth count bounds the recursion through ut_accept_visitor: eight nested scales
        // pass, a ninth is refused.
        if (offset != 0.0 || ++visit.depth > 8) return UT_BAD_ARG;
        // Nested scales multiply. A kilometre arrives as 1000 times the metre: the scale goes from
        // 1 to 1000, and the visit of the metre then adds 1 to the length slot.
        visit.scale *= scale;
        return ut_accept_visitor(underlying, &kVisitor, arg);
    }

    // Timestamps, like the logarithmic units below, cannot be expressed as one factor times base
    // units.
    static ut_status VisitTimestamp(const ut_unit*, const ut_unit*, double, void*) { return UT_BAD_ARG; }
    static ut_status VisitLogarithmic(const ut_unit*, double, const ut_unit*, void*) { return UT_BAD_ARG; }

    static const ut_visitor kVisitor;

    // Writes out only on success. Any refusal by the visitor functions comes back as kUnknownUnit.
    int32_t Resolve(std::wstring_view name, units::Unit& out) override
    {
        if (system == nullptr) return kNoDatabase;
        // udunits2 would read ul as a microlitre.
        if (name == L"ul") {
            out = units::Unit{};
            return 0;
        }
        if (name.empty() || name.size() > kMaxUnitNameLength) return kUnknownUnit;
        std::wstring key(name);
        auto cached = names.find(key);
        if (cached != names.end()) {
            out = cached->second;
            return 0;
        }
        // The angle is asked for by its database name, but cached under deg, the name that callers
        // use.
        const std::string utf8 = name == L"deg" ? std::string("arc_degree") : ToUtf8(key);
        Visit visit{this};
        ut_status status = UT_UNKNOWN;
        {
            CLocaleScope scope;
            ut_unit* unit = ut_parse(system, utf8.c_str(), UT_UTF8);
            if (unit == nullptr) return kUnknownUnit;
            status = ut_accept_visitor(unit, &kVisitor, &visit);
            ut_free(unit);
        }
        // Callers divide by the scale, so zero, negative and non-finite ones stop here.
        if (status != UT_SUCCESS || !std::isfinite(visit.scale) || visit.scale <= 0.0) return kUnknownUnit;
        out = units::Unit{visit.scale, visit.dims};
        if (names.size() >= kMaxCachedNames) names.clear();
        names.emplace(std::move(key), out);
        return 0;
    }

    // Slot -1 gives all zeros, which is also the unitless kind; BaseScale and IsAngle therefore
    // test the slot before comparing. AngleDims relies on the zeros to say that there is no
    // radian.
    units::Dimensions SlotDims(int slot) const
    {
        units::Dimensions dims{};
        if (slot >= 0) dims[slot] = 1;
        return dims;
    }

    double BaseScale(const units::Dimensions& dims) const override
    {
        // Plain lengths are reported in centimetres: 25 mm is 0.025 m, and 0.025 / 0.01 gives 2.5.
        // Areas, volumes and all other kinds stay in coherent base units.
        return lengthSlot >= 0 && dims == SlotDims(lengthSlot) ? 0.01 : 1.0;
    }

    bool IsAngle(const units::Dimensions& dims) const override { return angleSlot >= 0 && dims == SlotDims(angleSlot); }

    units::Dimensions AngleDims() const override { return SlotDims(angleSlot); }

    // A unit text is an expression of units (mm, m/s, kg*m/s2); empty means unitless.
    int32_t ParseUnitText(const wchar_t* text, units::Unit& out)
    {
        if (system == nullptr) return kNoDatabase;
        std::wstring_view view = TextOf(text);
        while (!view.empty() && (view.front() == L' ' || view.front() == L'\t')) view.remove_prefix(1);
        while (!view.empty() && (view.back() == L' ' || view.back() == L'\t')) view.remove_suffix(1);
        if (view.empty()) {
            out = units::Unit{};
            return 0;
        }
        std::wstring key(view);
        auto cached = unitTexts.find(key);
        if (cached != unitTexts.end()) {
            out = cached->second;
            return 0;
        }
        units::Quantity q;
        // No context is passed, because the text is itself the unit; mm evaluates to 0.001 with a
        // length exponent of 1, which becomes the scale and dims.
        const int32_t status = units::Evaluate(view, nullptr, *this, kMaxDepth, q);
        if (status < 0) return status == kEmpty ? kUnknownUnit : status;
        // A plain number names no unit. The negated comparison also turns away NaN.
        if (q.bare || !(q.value > 0.0)) return kUnknownUnit;
        out = units::Unit{q.value, q.dims};
        if (unitTexts.size() >= kMaxCachedUnitTexts) unitTexts.clear();
        unitTexts.emplace(std::move(key), out);
        return 0;
    }

    // A bare result is a value of the requested unit.
    static void Settle(units::Quantity& q, const units::Unit& unit)
    {
        if (!q.bare) return;
        // A bare 5 requested in mm becomes 0.005 with the exponents of a length. Clearing bare
        // makes a second call do nothing.
        q.value *= unit.scale;
        q.dims = unit.dims;
        q.bare = false;
    }

    // Only the kind counts, not the scale, so mm and m both give cm. Parts follow slot order, and
    // each negative power gets its own slash: acceleration gives m/s2, a frequency 1/s.
    CString FormatBaseUnit(const units::Dimensions& dims) const
    {
        if (units::IsDimensionless(dims)) return L"ul";
        // Must agree with BaseScale, or the reported number and its unit would not match.
        if (lengthSlot >= 0 && dims == SlotDims(lengthSlot)) return L"cm";
        CString numerator;
        CString denominator;
        for (size_t i = 0; i < baseSymbols.size(); ++i) {
            const int power = dims[i];
            if (power == 0) continue;
            CString part = baseSymbols[i];
            if (std::abs(power) != 1) part += FormatInt(std::abs(power));
            if (power > 0) {
                if (!numerator.IsEmpty()) numerator += L'*';
                numerator += part;
            } else {
                denominator += L'/';
                denominator += part;
            }
        }
        if (numerator.IsEmpty()) numerator = L"1";
        return numerator + denominator;
    }

    bool IsCentimetre(const units::Unit& unit) const
    {
        // The scale is a product of floating-point factors, so it is compared with a small
        // tolerance.
        return lengthSlot >= 0 && unit.dims == SlotDims(lengthSlot) && std::fabs(unit.scale - 0.01) <= 1e-14;
    }
};

const ut_visitor CUnitEvaluator::Impl::kVisitor = {&Impl::VisitBasic, &Impl::VisitProduct, &Impl::VisitGalilean,
                                                   &Impl::VisitTimestamp, &Impl::VisitLogarithmic};

CUnitEvaluator::CUnitEvaluator() : CUnitEvaluator(nullptr) {}

// Never throws: a failure leaves either no Impl or one without a system, and IsLoaded reports both
// as false.
CUnitEvaluator::CUnitEvaluator(const wchar_t* databasePath)
{
    try {
        m_impl = std::make_unique<Impl>();
        m_impl->Load(databasePath);
    } catch (...) {
        m_impl.reset();
    }
}

// Defined here because destroying the unique_ptr needs the complete Impl.
CUnitEvaluator::~CUnitEvaluator() = default;

bool CUnitEvaluator::IsLoaded() const
{
    return m_impl != nullptr && m_impl->system != nullptr;
}

// The value comes in the base unit of the result's own kind, not in the requested unit: a bare 25
// with mm yields 2.5. It is written for 0 and kOtherKind and left alone on every other status.
int32_t CUnitEvaluator::EvaluateExpression(const wchar_t* expression, const wchar_t* unit, double& value)
{
    try {
        if (!IsLoaded()) return kNoDatabase;
        units::Unit requested;
        int32_t status = m_impl->ParseUnitText(unit, requested);
        if (status < 0) return status;
        units::Quantity q;
        status = units::Evaluate(TextOf(expression), &requested, *m_impl, kMaxDepth, q);
        if (status < 0) return status;
        Impl::Settle(q, requested);
        const double result = q.value / m_impl->BaseScale(q.dims);
        if (!std::isfinite(result)) return kNotFinite;
        value = result;
        return q.dims == requested.dims ? 0 : kOtherKind;
    } catch (...) {
        return kInternalError;
    }
}

int32_t CUnitEvaluator::ConvertValue(const wchar_t* valueText, const wchar_t* fromUnit, const wchar_t* toUnit,
                                     double& value)
{
    try {
        if (!IsLoaded()) return kNoDatabase;
        units::Unit from;
        units::Unit to;
        int32_t status = m_impl->ParseUnitText(fromUnit, from);
        if (status < 0) return status;
        status = m_impl->ParseUnitText(toUnit, to);
        if (status < 0) return status;
        units::Quantity q;
        status = units::Evaluate(TextOf(valueText), &from, *m_impl, kMaxDepth, q);
        if (status < 0) return status;
        Impl::Settle(q, from);
        double result = 0.0;
        if (from.dims != to.dims) {
            // Units of different kinds convert only from centimetres, and only if the value itself
            // is a length.
            if (!m_impl->IsCentimetre(from) || q.dims != from.dims) return kIncompatibleUnits;
            // The count of centimetres is taken over as a count of the target's base unit: a bare
            // 5 from cm to kg is 0.05 / 0.01 * 1 / 1 = 5.
            result = q.value / from.scale * m_impl->BaseScale(to.dims) / to.scale;
            status = kOtherKind;
        } else if (q.dims == to.dims) {
            // The plain case: a bare 25 from mm to m is 0.025 / 1.
            result = q.value / to.scale;
            status = 0;
        } else {
            // Both units agree, but the value carried a unit of another kind; it is given in the
            // base unit of that kind, not in toUnit.
            result = q.value / m_impl->BaseScale(q.dims);
            status = kOtherKind;
        }
        if (!std::isfinite(result)) return kNotFinite;
        value = result;
        return status;
    } catch (...) {
        return kInternalError;
    }
}

int32_t CUnitEvaluator::GetBaseUnit(const wchar_t* unit, CString& baseUnit)
{
    try {
        if (!IsLoaded()) return kNoDatabase;
        units::Unit parsed;
        const int32_t status = m_impl->ParseUnitText(unit, parsed);
        if (status < 0) return status;
        baseUnit = m_impl->FormatBaseUnit(parsed.dims);
        return 0;
    } catch (...) {
        return kInternalError;
    }
}

int32_t CUnitEvaluator::GetMaterialName(const wchar_t* materialKey, CString& name)
{
    try {
        // Cleared first, so a failed look-up leaves an empty name, never the previous one.
        name.Empty();
        if (m_impl == nullptr || materialKey == nullptr) return kUnknownMaterial;
        const Material* material = m_impl->materials.Find(materialKey);
        if (material == nullptr) return kUnknownMaterial;
        name = material->name;
        return 0;
    } catch (...) {
        return kInternalError;
    }
}

int32_t CUnitEvaluator::GetMaterialRefKey(const wchar_t* text, CString& refKey)
{
    try {
        refKey.Empty();
        if (m_impl == nullptr || text == nullptr) return kUnknownMaterial;
        // Names come before keys: a text that is the name of one material and the key of another
        // gives the first one's key.
        if (const CString* key = m_impl->keysByName.Find(text)) {
            refKey = *key;
            return 0;
        }
        if (const Material* material = m_impl->materials.Find(text)) {
            // Returns the key as it was registered, not the text asked for.
            refKey = material->key;
            return 0;
        }
        return kUnknownMaterial;
    } catch (...) {
        return kInternalError;
    }
}

bool CUnitEvaluator::AddMaterial(const wchar_t* key, const wchar_t* name)
{
    try {
        if (m_impl == nullptr || key == nullptr || *key == 0 || name == nullptr || *name == 0) return false;
        // Registering a key again renames its material, so the old name must stop leading to it.
        if (const Material* old = m_impl->materials.Find(key)) {
            const CString* owner = m_impl->keysByName.Find(old->name);
            // The old name is dropped only if it still belongs to this key. If A and then B were
            // registered as Steel, Steel leads to B, and renaming A must leave that entry alone.
            if (owner != nullptr && owner->CompareNoCase(old->key) == 0) m_impl->keysByName.RemoveKey(old->name);
        }
        // Replaces the entry that old points to, so old must not be used from here on.
        m_impl->materials.SetAt(key, Material{key, name});
        m_impl->keysByName.SetAt(name, key);
        return true;
    } catch (...) {
        return false;
    }
}

// --- CUnitEvaluatorRef ------------------------------------------------------------------------

CUnitEvaluatorRef::~CUnitEvaluatorRef() = default;

// Nothing is cached or checked here: the statuses, and when value is written, are those of
// m_units.
int32_t CUnitEvaluatorRef::EvaluateExpression(const wchar_t* expression, const wchar_t* unit, double& value)
{
    return m_units.EvaluateExpression(expression, unit, value);
}

int32_t CUnitEvaluatorRef::ConvertValue(const wchar_t* valueText, const wchar_t* fromUnit, const wchar_t* toUnit,
                                        double& value)
{
    return m_units.ConvertValue(valueText, fromUnit, toUnit, value);
}

int32_t CUnitEvaluatorRef::GetBaseUnit(const wchar_t* unit, CString& baseUnit)
{
    return m_units.GetBaseUnit(unit, baseUnit);
}

// Reads the material tables of m_units, the ones its AddMaterial fills.
int32_t CUnitEvaluatorRef::GetMaterialName(const wchar_t* materialKey, CString& name)
{
    return m_units.GetMaterialName(materialKey, name);
}

int32_t CUnitEvaluatorRef::GetMaterialRefKey(const wchar_t* text, CString& refKey)
{
    return m_units.GetMaterialRefKey(text, refKey);
}

}  // namespace partfam
