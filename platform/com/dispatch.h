// IDispatch by DISPID and by name, and a table that implements it.
//
// Arguments are passed in their natural order (the first argument first),
// not reversed as in DISPPARAMS; an argument error index counts the same way.
// A property write passes the new value as the only argument. Names compare
// without regard to ASCII letter case, as automation names do.
#pragma once

#include "platform/com/unknown.h"
#include "platform/com/variant.h"

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform::com {

using DISPID = std::int32_t;
inline constexpr DISPID DISPID_UNKNOWN = -1;

inline constexpr std::uint16_t DISPATCH_METHOD = 1;
inline constexpr std::uint16_t DISPATCH_PROPERTYGET = 2;
inline constexpr std::uint16_t DISPATCH_PROPERTYPUT = 4;
inline constexpr std::uint16_t DISPATCH_PROPERTYPUTREF = 8;

class IDispatch : public IUnknown {
public:
    static constexpr IID Id = IID_IDispatch;
    using Base = IUnknown;

    // Ids[i] for Names[i]: the first name is the member, the others would be
    // its parameters, which this layer does not name (they get
    // DISPID_UNKNOWN and the call answers DISP_E_UNKNOWNNAME).
    virtual HRESULT GetIDsOfNames(std::span<const std::u16string_view> Names, DISPID* Ids) = 0;
    // Result may be null when the caller wants none. ArgumentError (may be
    // null) receives the index of the argument that could not be coerced.
    virtual HRESULT Invoke(DISPID Member, std::uint16_t Flags, std::span<Variant> Arguments, Variant* Result,
                           std::uint32_t* ArgumentError) = 0;
};

// One callable member: a method, a property read or a property write. A
// property's read and write are two members with the same name and DISPID.
struct DispatchMember {
    std::string Name;
    DISPID Id = DISPID_UNKNOWN;
    std::uint16_t Kind = DISPATCH_METHOD;
    std::vector<VARTYPE> Parameters; // each argument is coerced to its type
    // Receives the coerced arguments. An exception it raises becomes
    // DISP_E_EXCEPTION.
    std::function<HRESULT(std::span<Variant> Arguments, Variant& Result)> Call;
};

class DispatchTable {
public:
    DispatchTable() = default;
    explicit DispatchTable(std::vector<DispatchMember> Members) : Members_(std::move(Members)) {}
    void Add(DispatchMember Member) { Members_.push_back(std::move(Member)); }

    HRESULT GetIDsOfNames(std::span<const std::u16string_view> Names, DISPID* Ids) const;
    HRESULT Invoke(DISPID Member, std::uint16_t Flags, std::span<Variant> Arguments, Variant* Result,
                   std::uint32_t* ArgumentError) const;

private:
    std::vector<DispatchMember> Members_;
};

// Looks the name up and invokes it: the late-bound call a script host makes.
HRESULT InvokeByName(IDispatch& Object, std::u16string_view Name, std::uint16_t Flags, std::span<Variant> Arguments,
                     Variant* Result);

} // namespace platform::com
