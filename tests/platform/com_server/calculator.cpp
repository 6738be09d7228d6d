/*
 * Implements the calculator as a table of handlers filled once in the constructor. Name lookups
 * and calls are passed straight to that table, and the handlers work on the title, the enabled
 * flag and the connection point of the object. Setting the title or pressing a key raises an event
 * to the connected sinks before the call returns. The registration data for the same class is
 * built at the end.
 */
#include "calculator.h"

#include <stdexcept>

namespace kestrova::test {

Calculator::Calculator() : Events_(MakeComObject<EventConnectionPoint>(IID_ICalculatorEvents))
{
    // Runs for a sink that comes as well as for one that goes, so connecting and disconnecting
    // once counts 2.
    Events_->OnSinkChanged([this](ComPtr<IDispatch>) { ++SinkChanges; });
    // A row holds the name, the id, the kind of call, the parameter types and the handler. The
    // handler reads Integer without a check, because the table has already matched the count and
    // converted both arguments to VT_I4.
    Table_.Add({"Add", DispAdd, DISPATCH_METHOD, {VT_I4, VT_I4}, [](std::span<Variant> A, Variant& R) {
                    R = Variant::I4(A[0].Integer + A[1].Integer);
                    return S_OK;
                }});
    Table_.Add({"Title", DispTitle, DISPATCH_PROPERTYGET, {}, [this](std::span<Variant>, Variant& R) {
                    R = Variant::Bstr(Title_);
                    return S_OK;
                }});
    // Shares name and id with the getter above; the flags of the call decide which of the two rows
    // runs.
    Table_.Add({"Title", DispTitle, DISPATCH_PROPERTYPUT, {VT_BSTR}, [this](std::span<Variant> A, Variant&) {
                    // Stored before the event is raised, so a sink that reads the title back gets
                    // the new one.
                    Title_ = A[0].Text;
                    Variant Arguments[] = {Variant::Bstr(Title_)};
                    Events_->Raise(DispOnTitleChanged, Arguments);
                    return S_OK;
                }});
    Table_.Add({"Enabled", DispEnabled, DISPATCH_PROPERTYGET, {}, [this](std::span<Variant>, Variant& R) {
                    R = Variant::Bool(Enabled_);
                    return S_OK;
                }});
    Table_.Add({"Enabled", DispEnabled, DISPATCH_PROPERTYPUT, {VT_BOOL}, [this](std::span<Variant> A, Variant&) {
                    Enabled_ = A[0].AsBool();
                    return S_OK;
                }});
    // The return type is spelled out because the body has no return statement, and the lambda
    // would otherwise be deduced to return void.
    Table_.Add({"Fail", DispFail, DISPATCH_METHOD, {}, [](std::span<Variant>, Variant&) -> HRESULT {
                    throw std::runtime_error("member failed");
                }});
    // Raises OnKeyPress with the key by reference and answers what the sinks left.
    Table_.Add({"Press", DispPress, DISPATCH_METHOD, {VT_I2}, [this](std::span<Variant> A, Variant& R) {
                    // A local copy for the sinks to write to. Its address is valid just while
                    // Raise runs, so a sink must not keep the pointer.
                    std::int16_t Key = static_cast<std::int16_t>(A[0].Integer);
                    Variant Arguments[] = {Variant::ByRef(VT_I2, &Key)};
                    Events_->Raise(DispOnKeyPress, Arguments);
                    R = Variant::I2(Key);
                    return S_OK;
                }});
}

// A client may still hold the connection point after the calculator is gone. Its callback captured
// this object, so it is removed here; otherwise a later Unadvise would count in a destroyed
// object.
Calculator::~Calculator() { Events_->OnSinkChanged(nullptr); }

HRESULT Calculator::GetIDsOfNames(std::span<const std::u16string_view> Names, DISPID* Ids)
{
    return Table_.GetIDsOfNames(Names, Ids);
}

HRESULT Calculator::Invoke(DISPID Member, std::uint16_t Flags, std::span<Variant> Arguments, Variant* Result,
                           std::uint32_t* ArgumentError)
{
    return Table_.Invoke(Member, Flags, Arguments, Result, ArgumentError);
}

HRESULT Calculator::FindConnectionPoint(const IID& Iid, IConnectionPoint** Point)
{
    if (!Point)
        return E_POINTER;
    *Point = nullptr;
    // The output is already null at this point, so a caller that asks for another interface gets a
    // null pointer along with the error.
    if (Iid != IID_ICalculatorEvents)
        return CONNECT_E_NOCONNECTION;
    *Point = Events_.Get();
    // The caller receives a reference of its own and has to release it.
    Events_->AddRef();
    return S_OK;
}

ClassRegistration CalculatorRegistration()
{
    ClassRegistration Registration;
    Registration.Clsid = CLSID_Calculator;
    Registration.Description = "Calculator Control";
    Registration.ProgId = "comtest.Calculator";
    Registration.Control = true;
    // Appears in the registry as the decimal text 73728.
    Registration.MiscStatus = 0x12000;
    Registration.TypeLibrary = TypeLibraryRegistration{LIBID_Calculator, "1.0", "Calculator Library"};
    return Registration;
}

} // namespace kestrova::test
