// The automation values that IDispatch passes (VARIANT) and their coercion
// (VariantChangeType). Texts are UTF-16 (BSTR); Booleans are VARIANT_BOOL
// (-1 true, 0 false). A by-reference value points at the caller's storage, so
// that a callee can write back (an event's "var" argument).
#pragma once

#include "platform/com/hresult.h"
#include "platform/com/unknown.h"

#include <cstdint>
#include <optional>
#include <string>

namespace platform::com {

using VARTYPE = std::uint16_t;
using VARIANT_BOOL = std::int16_t;
inline constexpr VARIANT_BOOL VARIANT_TRUE = -1;
inline constexpr VARIANT_BOOL VARIANT_FALSE = 0;

inline constexpr VARTYPE VT_EMPTY = 0;
inline constexpr VARTYPE VT_NULL = 1;
inline constexpr VARTYPE VT_I2 = 2;
inline constexpr VARTYPE VT_I4 = 3;
inline constexpr VARTYPE VT_R4 = 4;
inline constexpr VARTYPE VT_R8 = 5;
inline constexpr VARTYPE VT_BSTR = 8;
inline constexpr VARTYPE VT_DISPATCH = 9;
inline constexpr VARTYPE VT_ERROR = 10;
inline constexpr VARTYPE VT_BOOL = 11;
inline constexpr VARTYPE VT_UNKNOWN = 13;
inline constexpr VARTYPE VT_UI1 = 17;
inline constexpr VARTYPE VT_BYREF = 0x4000;

class IDispatch;

struct Variant {
    VARTYPE Type = VT_EMPTY;
    std::int32_t Integer = 0;  // VT_I2, VT_I4, VT_UI1, VT_BOOL, VT_ERROR
    double Real = 0;           // VT_R4, VT_R8
    std::u16string Text;       // VT_BSTR
    ComPtr<IUnknown> Object;   // VT_UNKNOWN, VT_DISPATCH
    void* Reference = nullptr; // with VT_BYREF: int16_t, int32_t, double, VARIANT_BOOL, std::u16string ...

    Variant() = default;
    static Variant I2(std::int16_t Value);
    static Variant I4(std::int32_t Value);
    static Variant R4(float Value);
    static Variant R8(double Value);
    static Variant Bool(bool Value);
    static Variant Bstr(std::u16string Value);
    static Variant Unknown(ComPtr<IUnknown> Value);
    static Variant Dispatch(IDispatch* Value);
    // VT_I2 | VT_BYREF and the like; Storage must outlive the call.
    static Variant ByRef(VARTYPE BaseType, void* Storage);

    bool IsByRef() const { return (Type & VT_BYREF) != 0; }
    // The value of a VT_BOOL, or of a by-reference VT_BOOL.
    bool AsBool() const;
};

// The value coerced to Target (VariantChangeType): numbers and Booleans into
// each other within range, numbers to and from text in the invariant form,
// a by-reference source read through. DISP_E_TYPEMISMATCH (DISP_E_OVERFLOW is
// folded into it) when it cannot be coerced. A by-reference Target needs a
// source of exactly that type.
HRESULT ChangeType(const Variant& Source, VARTYPE Target, Variant& Result);

} // namespace platform::com
