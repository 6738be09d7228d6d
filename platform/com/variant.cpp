/*
 * Builds tagged values and coerces them from one type to another. ChangeType first copies the
 * source out of any reference, then settles equal types, texts and interface pointers directly;
 * whatever remains passes through a double, which NumberOf produces and the target's case checks
 * for range. Result is written only on success, so after a mismatch it still holds its former
 * value. Source and Result may be the same object, because the coercion works on a copy.
 */
#include "platform/com/variant.h"

#include "platform/com/dispatch.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace platform::com {

namespace {

// Sets only the tag and the numeric fields; Text, Object and Reference keep their empty defaults
// until a factory fills them.
Variant Of(VARTYPE Type, std::int32_t Integer = 0, double Real = 0)
{
    Variant V;
    V.Type = Type;
    V.Integer = Integer;
    V.Real = Real;
    return V;
}

} // namespace

Variant Variant::I2(std::int16_t Value) { return Of(VT_I2, Value); }
Variant Variant::I4(std::int32_t Value) { return Of(VT_I4, Value); }
// The float widens to double without loss, so Real can serve both floating types.
Variant Variant::R4(float Value) { return Of(VT_R4, 0, Value); }
Variant Variant::R8(double Value) { return Of(VT_R8, 0, Value); }
Variant Variant::Bool(bool Value) { return Of(VT_BOOL, Value ? VARIANT_TRUE : VARIANT_FALSE); }

Variant Variant::Bstr(std::u16string Value)
{
    Variant V = Of(VT_BSTR);
    V.Text = std::move(Value);
    return V;
}

Variant Variant::Unknown(ComPtr<IUnknown> Value)
{
    Variant V = Of(VT_UNKNOWN);
    V.Object = std::move(Value);
    return V;
}

Variant Variant::Dispatch(IDispatch* Value)
{
    Variant V = Of(VT_DISPATCH);
    // Held through its IUnknown base, so VT_UNKNOWN and VT_DISPATCH share one field. The ComPtr
    // adds its own reference; the caller keeps theirs.
    V.Object = ComPtr<IUnknown>(Value);
    return V;
}

Variant Variant::ByRef(VARTYPE BaseType, void* Storage)
{
    // VT_I4 (3) combined with VT_BYREF (0x4000) gives 0x4003.
    Variant V = Of(static_cast<VARTYPE>(BaseType | VT_BYREF));
    V.Reference = Storage;
    return V;
}

bool Variant::AsBool() const
{
    // Any nonzero value counts as true, not just VARIANT_TRUE.
    if (Type == (VT_BOOL | VT_BYREF))
        return *static_cast<const VARIANT_BOOL*>(Reference) != 0;
    return Integer != 0;
}

namespace {

// The source read through its reference, as a plain value.
std::optional<Variant> Dereference(const Variant& Source)
{
    if (!Source.IsByRef())
        return Source;
    if (!Source.Reference)
        return std::nullopt;
    // The tag alone decides how the storage is read, so it must match the real C++ type behind the
    // pointer. A tag without a case, such as VT_UI1 by reference, gives nullopt and so a mismatch
    // in ChangeType.
    switch (Source.Type & ~VT_BYREF) {
    case VT_I2: return Variant::I2(*static_cast<const std::int16_t*>(Source.Reference));
    case VT_I4: return Variant::I4(*static_cast<const std::int32_t*>(Source.Reference));
    case VT_R4: return Variant::R4(*static_cast<const float*>(Source.Reference));
    case VT_R8: return Variant::R8(*static_cast<const double*>(Source.Reference));
    case VT_BOOL: return Variant::Bool(*static_cast<const VARIANT_BOOL*>(Source.Reference) != 0);
    case VT_BSTR: return Variant::Bstr(*static_cast<const std::u16string*>(Source.Reference));
    default: return std::nullopt;
    }
}

std::optional<double> NumberOf(const Variant& V)
{
    switch (V.Type) {
    case VT_I2:
    case VT_I4:
    case VT_UI1: return V.Integer;
    // True counts as -1, so coercing it to VT_I4 gives -1, not 1.
    case VT_BOOL: return V.Integer != 0 ? -1.0 : 0.0;
    case VT_R4:
    case VT_R8: return V.Real;
    case VT_EMPTY: return 0.0;
    case VT_BSTR: {
        std::string Ascii;
        for (const char16_t C : V.Text) {
            // Narrowing without this test could turn a foreign character into a digit: U+0131
            // would be cut to 0x31, which is '1'.
            if (C > 0x7F)
                return std::nullopt;
            Ascii.push_back(static_cast<char>(C));
        }
        // Blanks are trimmed at both ends and the rest must be one complete number: " 12.5 " gives
        // 12.5, while "12x", "1 2" and an all-blank text give nothing. from_chars ignores the
        // locale, so the decimal separator is a point.
        const auto First = Ascii.find_first_not_of(' ');
        const auto Last = Ascii.find_last_not_of(' ');
        if (First == std::string::npos)
            return std::nullopt;
        double Value = 0;
        const char* End = Ascii.data() + Last + 1;
        const auto [Ptr, Error] = std::from_chars(Ascii.data() + First, End, Value);
        if (Error != std::errc() || Ptr != End)
            return std::nullopt;
        return Value;
    }
    default: return std::nullopt;
    }
}

std::optional<std::int32_t> IntegerIn(double Value, double Low, double High)
{
    // NaN would slip past the range test below, since its comparisons are all false.
    if (!std::isfinite(Value))
        return std::nullopt;
    // Automation rounds half to even when it coerces to an integer.
    const double Rounded = std::nearbyint(Value);
    // The range is tested after rounding: for VT_I2, 32767.4 becomes 32767 and passes, 32767.5
    // becomes 32768 and is refused. It must precede the cast, which is undefined outside int32_t.
    if (Rounded < Low || Rounded > High)
        return std::nullopt;
    return static_cast<std::int32_t>(Rounded);
}

// VT_EMPTY gives an empty text. ChangeType turns away objects and VT_NULL beforehand; here they
// would be printed as their Integer.
std::u16string TextOf(const Variant& V)
{
    std::string Ascii;
    if (V.Type == VT_BOOL)
        Ascii = V.Integer != 0 ? "True" : "False";
    else if (V.Type == VT_R4 || V.Type == VT_R8) {
        char Buffer[64];
        // to_chars writes the shortest digits that read back as the same double, which fit well
        // within 64 characters.
        const auto End = std::to_chars(Buffer, Buffer + sizeof Buffer, V.Real).ptr;
        Ascii.assign(Buffer, End);
    } else if (V.Type != VT_EMPTY)
        Ascii = std::to_string(V.Integer);
    return std::u16string(Ascii.begin(), Ascii.end());
}

} // namespace

HRESULT ChangeType(const Variant& Source, VARTYPE Target, Variant& Result)
{
    if (Target & VT_BYREF) {
        if (Source.Type != Target || !Source.Reference)
            return DISP_E_TYPEMISMATCH;
        // The copy points at the same storage as Source, so a write through either is seen by
        // both.
        Result = Source;
        return S_OK;
    }
    const auto Value = Dereference(Source);
    if (!Value)
        return DISP_E_TYPEMISMATCH;
    if (Value->Type == Target) {
        Result = *Value;
        return S_OK;
    }
    if (Target == VT_BSTR) {
        if (Value->Type == VT_UNKNOWN || Value->Type == VT_DISPATCH || Value->Type == VT_NULL)
            return DISP_E_TYPEMISMATCH;
        Result = Variant::Bstr(TextOf(*Value));
        return S_OK;
    }
    // An IDispatch already is an IUnknown, so only the tag changes and a null object passes too.
    if (Target == VT_UNKNOWN && Value->Type == VT_DISPATCH) {
        Result = Variant::Unknown(Value->Object);
        return S_OK;
    }
    // This direction has to ask the object. A null one skips the branch and ends as a mismatch,
    // because NumberOf has no number for it.
    if (Target == VT_DISPATCH && Value->Type == VT_UNKNOWN && Value->Object) {
        ComPtr<IDispatch> Dispatch;
        if (FAILED(Value->Object.As(Dispatch)))
            return DISP_E_TYPEMISMATCH;
        Result = Variant::Dispatch(Dispatch.Get());
        return S_OK;
    }
    const auto Number = NumberOf(*Value);
    if (!Number)
        return DISP_E_TYPEMISMATCH;
    switch (Target) {
    // Tested without rounding, so 0.3 is true.
    case VT_BOOL: Result = Variant::Bool(*Number != 0); return S_OK;
    case VT_R8: Result = Variant::R8(*Number); return S_OK;
    case VT_R4:
        // A finite value beyond float's range, such as 1e39, is refused before the cast;
        // infinities and NaN have float counterparts and pass.
        if (std::isfinite(*Number) && std::fabs(*Number) > std::numeric_limits<float>::max())
            return DISP_E_TYPEMISMATCH;
        Result = Variant::R4(static_cast<float>(*Number));
        return S_OK;
    case VT_I2:
        if (const auto I = IntegerIn(*Number, -32768, 32767)) {
            Result = Variant::I2(static_cast<std::int16_t>(*I));
            return S_OK;
        }
        return DISP_E_TYPEMISMATCH;
    case VT_I4:
        if (const auto I = IntegerIn(*Number, -2147483648.0, 2147483647.0)) {
            Result = Variant::I4(*I);
            return S_OK;
        }
        return DISP_E_TYPEMISMATCH;
    case VT_UI1:
        if (const auto I = IntegerIn(*Number, 0, 255)) {
            Result = Of(VT_UI1, *I);
            return S_OK;
        }
        return DISP_E_TYPEMISMATCH;
    default: return DISP_E_TYPEMISMATCH;
    }
}

} // namespace platform::com
