// A small automation object for the tests of the COM-style layer: methods,
// properties, a failing member and an event with a by-reference argument.
#pragma once

#include "platform/com/class_factory.h"
#include "platform/com/connection_point.h"
#include "platform/com/dispatch.h"

#include <string>

namespace kestrova::test {

using namespace platform::com;

inline constexpr CLSID CLSID_Calculator = MakeGuid("{6B1F3E70-2A41-4C7B-9E55-0D3C8F1A2B64}");
inline constexpr IID IID_ICalculator = MakeGuid("{6B1F3E71-2A41-4C7B-9E55-0D3C8F1A2B64}");
inline constexpr IID IID_ICalculatorEvents = MakeGuid("{6B1F3E72-2A41-4C7B-9E55-0D3C8F1A2B64}");
inline constexpr GUID LIBID_Calculator = MakeGuid("{6B1F3E73-2A41-4C7B-9E55-0D3C8F1A2B64}");

// DISPIDs of the interface and of its events.
enum : DISPID { DispAdd = 1, DispTitle = 2, DispEnabled = 3, DispFail = 4, DispPress = 5 };
enum : DISPID { DispOnKeyPress = 11, DispOnTitleChanged = 12 };

class ICalculator : public IDispatch {
public:
    static constexpr IID Id = IID_ICalculator;
    using Base = IDispatch;
};

class Calculator : public ComObject<ICalculator, IConnectionPointContainer> {
public:
    Calculator();
    ~Calculator() override;
    HRESULT GetIDsOfNames(std::span<const std::u16string_view> Names, DISPID* Ids) override;
    HRESULT Invoke(DISPID Member, std::uint16_t Flags, std::span<Variant> Arguments, Variant* Result,
                   std::uint32_t* ArgumentError) override;
    HRESULT FindConnectionPoint(const IID& Iid, IConnectionPoint** Point) override;

    int SinkChanges = 0;

private:
    DispatchTable Table_;
    ComPtr<EventConnectionPoint> Events_;
    std::u16string Title_ = u"Calculator";
    bool Enabled_ = true;
};

ClassRegistration CalculatorRegistration();

} // namespace kestrova::test
