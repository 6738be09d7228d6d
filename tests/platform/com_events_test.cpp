/*
 * Tests the event side of the calculator: a sink is connected through its connection point, then
 * members are invoked that raise events. An event runs from the dispatch table through the
 * connection point to the sinks, and an answer travels back through a by-reference argument into
 * the result of the call. Connected prepares the object and its connection point, and Sink plays
 * the client.
 */
#include "com_server/calculator.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace platform::com;
using namespace kestrova::test;

// A sink of the calculator's events: records them and answers a key press
// with the key in upper case.
class Sink : public ComObject<IDispatch> {
public:
    // With false the sink denies knowing the event interface, which makes Advise refuse it.
    explicit Sink(bool AnswersEvents = true) : AnswersEvents_(AnswersEvents) {}
    // Events arrive by DISPID, so the sink has no names to resolve.
    HRESULT GetIDsOfNames(std::span<const std::u16string_view>, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID Member, std::uint16_t Flags, std::span<Variant> Arguments, Variant*, std::uint32_t*) override
    {
        if (Flags != DISPATCH_METHOD)
            return DISP_E_MEMBERNOTFOUND;
        Received.push_back(Member);
        // The type is compared exactly, so the pointer is followed just for a 16-bit value passed
        // by reference.
        if (Member == DispOnKeyPress && Arguments.size() == 1 && Arguments[0].Type == (VT_I2 | VT_BYREF)) {
            auto* Key = static_cast<std::int16_t*>(Arguments[0].Reference);
            // The write lands in the variable of the code that raised the event. For 'q' that is
            // 113 - 32 = 81, which is 'Q'; keys outside 'a' to 'z' stay as they are.
            if (*Key >= 'a' && *Key <= 'z')
                *Key = static_cast<std::int16_t>(*Key - 32);
        }
        // Relies on the calculator raising this event with one text argument.
        if (Member == DispOnTitleChanged)
            LastTitle = Arguments[0].Text;
        return S_OK;
    }
    std::vector<DISPID> Received;
    std::u16string LastTitle;

protected:
    void* QueryExtraInterface(const IID& Iid) override
    {
        // The cast fixes which base the untyped pointer refers to, since the receiver will use it
        // as an IDispatch.
        return AnswersEvents_ && Iid == IID_ICalculatorEvents ? static_cast<IDispatch*>(this) : nullptr;
    }

private:
    bool AnswersEvents_;
};

struct Connected {
    ComPtr<Calculator> Object = MakeComObject<Calculator>();
    ComPtr<IConnectionPoint> Point;
    Connected()
    {
        IConnectionPoint* Raw = nullptr;
        EXPECT_EQ(Object->FindConnectionPoint(IID_ICalculatorEvents, &Raw), S_OK);
        // FindConnectionPoint has already added a reference for the caller. Attach takes that one
        // over, where a plain assignment would add another.
        Point.Attach(Raw);
    }
    HRESULT Press(std::int16_t Key, Variant& Result)
    {
        std::vector<Variant> Arguments = {Variant::I2(Key)};
        return Object->Invoke(DispPress, DISPATCH_METHOD, Arguments, &Result, nullptr);
    }
};

TEST(ComEventsTest, SinksReceiveEventsAndAnswerThroughByReferenceArguments)
{
    Connected C;
    const auto Listener = MakeComObject<Sink>();
    std::uint32_t Cookie = 0;
    ASSERT_EQ(C.Point->Advise(Listener.Get(), &Cookie), S_OK);
    EXPECT_NE(Cookie, 0u);
    // The calculator counts changes to its sinks, so connecting makes 1 and disconnecting later
    // makes 2.
    EXPECT_EQ(C.Object->SinkChanges, 1);

    Variant Result;
    ASSERT_EQ(C.Press('q', Result), S_OK);
    EXPECT_EQ(Result.Integer, 'Q');
    std::vector<Variant> Title = {Variant::Bstr(u"Neu")};
    ASSERT_EQ(C.Object->Invoke(DispTitle, DISPATCH_PROPERTYPUT, Title, nullptr, nullptr), S_OK);
    EXPECT_EQ(Listener->Received, (std::vector<DISPID>{DispOnKeyPress, DispOnTitleChanged}));
    EXPECT_EQ(Listener->LastTitle, u"Neu");

    ASSERT_EQ(C.Point->Unadvise(Cookie), S_OK);
    EXPECT_EQ(C.Object->SinkChanges, 2);
    // A cookie is spent after its first use, so the second attempt finds no connection.
    EXPECT_EQ(C.Point->Unadvise(Cookie), CONNECT_E_NOCONNECTION);
    ASSERT_EQ(C.Press('q', Result), S_OK);
    EXPECT_EQ(Result.Integer, 'q'); // nobody listens: the key comes back as it went
    EXPECT_EQ(Listener->Received.size(), 2u);
}

TEST(ComEventsTest, RefusedSinksUnknownEventInterfacesAndSeveralSinks)
{
    Connected C;
    // Starts at a non-zero value, so the zero below shows that a refused Advise clears the cookie.
    std::uint32_t Cookie = 5;
    const auto Deaf = MakeComObject<Sink>(false);
    EXPECT_EQ(C.Point->Advise(Deaf.Get(), &Cookie), CONNECT_E_CANNOTCONNECT);
    EXPECT_EQ(Cookie, 0u);
    EXPECT_EQ(C.Point->Advise(nullptr, &Cookie), E_POINTER);
    IConnectionPoint* Other = nullptr;
    EXPECT_EQ(C.Object->FindConnectionPoint(IID_IDispatch, &Other), CONNECT_E_NOCONNECTION);
    EXPECT_EQ(Other, nullptr);
    IID Interface{};
    ASSERT_EQ(C.Point->GetConnectionInterface(&Interface), S_OK);
    EXPECT_EQ(Interface, IID_ICalculatorEvents);

    const auto First = MakeComObject<Sink>();
    const auto Second = MakeComObject<Sink>();
    std::uint32_t A = 0, B = 0;
    ASSERT_EQ(C.Point->Advise(First.Get(), &A), S_OK);
    ASSERT_EQ(C.Point->Advise(Second.Get(), &B), S_OK);
    EXPECT_NE(A, B);
    Variant Result;
    // Both sinks receive the address of the same key. One turns 'x' (120) into 'X' (88), and the
    // other then leaves it alone, because 88 lies outside 'a' to 'z'.
    ASSERT_EQ(C.Press('x', Result), S_OK);
    EXPECT_EQ(First->Received.size(), 1u);
    EXPECT_EQ(Second->Received.size(), 1u);
    EXPECT_EQ(Result.Integer, 'X'); // the second sink saw the first one's answer
    // Sinks are released when the object goes.
    EXPECT_EQ(First->AddRef(), 3u);
    // Gives back the reference taken by the AddRef above, whose count of three was made up of
    // First, the connection and that call itself.
    First->Release();
}

} // namespace
