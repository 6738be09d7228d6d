/*
 * Exercises GUID text, reference counting, late-bound calls and value coercion of the COM layer,
 * with the calculator as the object under test. Calls go through IDispatch into the calculator's
 * dispatch table, which picks a member by id and flags, converts the arguments and runs the
 * handler. Each test that needs a calculator makes its own, so no state passes from one test to
 * the next. Cases that differ just in their values sit in tables, one run as a parameterised suite
 * and one as a loop.
 */
#include "com_server/calculator.h"
#include "support/row_name.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace platform::com;
using namespace kestrova::test;

// Hands out the calculator as IDispatch alone, the way a late-bound client sees it. The queried
// pointer holds its own reference, so the object outlives the local Object.
ComPtr<IDispatch> NewCalculator()
{
    ComPtr<ICalculator> Object = MakeComObject<Calculator>();
    ComPtr<IDispatch> Dispatch;
    EXPECT_EQ(Object.As(Dispatch), S_OK);
    return Dispatch;
}

TEST(ComGuidTest, TextRoundTripAndMalformedTexts)
{
    // The text goes in with lower-case digits and comes back in upper case, so parsing ignores
    // case and formatting settles on one form.
    const GUID Id = MakeGuid("{7c11c6ed-d06a-49f0-a226-9e1005fbc347}");
    EXPECT_EQ(FormatGuid(Id), "{7C11C6ED-D06A-49F0-A226-9E1005FBC347}");
    EXPECT_EQ(Id.Data1, 0x7C11C6EDu);
    // Data4 keeps the last eight bytes in the order of the text: A2 26 9E 10 05 FB C3 47, so index
    // 0 is A2 and index 7 is 47.
    EXPECT_EQ(Id.Data4[0], 0xA2);
    EXPECT_EQ(Id.Data4[7], 0x47);
    // In order: an empty text, missing braces, one digit too few, a G that is no hex digit, and a
    // plus sign where a hyphen belongs.
    for (const char* Bad : {"", "7C11C6ED-D06A-49F0-A226-9E1005FBC347", "{7C11C6ED-D06A-49F0-A226-9E1005FBC34}",
                            "{7C11C6ED-D06A-49F0-A226-9E1005FBC34G}", "{7C11C6ED+D06A-49F0-A226-9E1005FBC347}"})
        EXPECT_FALSE(platform::ParseGuid(Bad)) << Bad;
}

TEST(ComObjectTest, QueryInterfaceAnswersEveryInterfaceOfTheChainAndCountsReferences)
{
    ComPtr<ICalculator> Object = MakeComObject<Calculator>();
    for (const IID& Iid : {IID_IUnknown, IID_IDispatch, IID_ICalculator, IID_IConnectionPointContainer}) {
        void* Raw = nullptr;
        EXPECT_EQ(Object->QueryInterface(Iid, &Raw), S_OK) << FormatGuid(Iid);
        // A successful query adds a reference for the caller. Without this release the count
        // checked at the end of the test would be too high.
        static_cast<IUnknown*>(Raw)->Release();
    }
    // Starts from a non-null value, so the null check below proves that a refused query clears the
    // output.
    void* Raw = reinterpret_cast<void*>(1);
    EXPECT_EQ(Object->QueryInterface(IID_IClassFactory, &Raw), E_NOINTERFACE);
    EXPECT_EQ(Raw, nullptr);
    EXPECT_EQ(Object->QueryInterface(IID_IUnknown, nullptr), E_POINTER);
    // Identity: IUnknown from two interfaces is the same pointer.
    ComPtr<IUnknown> A, B;
    ComPtr<IConnectionPointContainer> Container;
    ASSERT_EQ(Object.As(A), S_OK);
    ASSERT_EQ(Object.As(Container), S_OK);
    ASSERT_EQ(Container.As(B), S_OK);
    EXPECT_EQ(A.Get(), B.Get());
    // Object, A, Container and B hold one reference each, which makes four. This call brings the
    // count to five and the Release below takes it back to four.
    EXPECT_EQ(Object->AddRef(), 5u);
    EXPECT_EQ(Object->Release(), 4u);
}

TEST(ComDispatchTest, MembersByNameAndByDispid)
{
    const ComPtr<IDispatch> Calc = NewCalculator();
    DISPID Ids[1] = {};
    // The odd capitals show that member names are matched without regard to case.
    const std::u16string_view Add[] = {u"aDD"};
    ASSERT_EQ(Calc->GetIDsOfNames(Add, Ids), S_OK);
    EXPECT_EQ(Ids[0], DispAdd);

    std::vector<Variant> Arguments = {Variant::I4(40), Variant::I4(2)};
    Variant Result;
    ASSERT_EQ(Calc->Invoke(DispAdd, DISPATCH_METHOD, Arguments, &Result, nullptr), S_OK);
    EXPECT_EQ(Result.Type, VT_I4);
    EXPECT_EQ(Result.Integer, 42);

    std::vector<Variant> NewTitle = {Variant::Bstr(u"Rechner")};
    ASSERT_EQ(InvokeByName(*Calc, u"title", DISPATCH_PROPERTYPUT, NewTitle, nullptr), S_OK);
    // Both flags are passed although the getter is registered for DISPATCH_PROPERTYGET alone, so
    // one shared flag is enough for a match.
    ASSERT_EQ(InvokeByName(*Calc, u"Title", DISPATCH_PROPERTYGET | DISPATCH_METHOD, {}, &Result), S_OK);
    EXPECT_EQ(Result.Type, VT_BSTR);
    EXPECT_EQ(Result.Text, u"Rechner");

    std::vector<Variant> Off = {Variant::Bool(false)};
    ASSERT_EQ(Calc->Invoke(DispEnabled, DISPATCH_PROPERTYPUT, Off, nullptr, nullptr), S_OK);
    ASSERT_EQ(Calc->Invoke(DispEnabled, DISPATCH_PROPERTYGET, {}, &Result, nullptr), S_OK);
    EXPECT_EQ(Result.Type, VT_BOOL);
    EXPECT_EQ(Result.Integer, VARIANT_FALSE);
}

TEST(ComDispatchTest, UnknownNamesMembersAndWrongCounts)
{
    const ComPtr<IDispatch> Calc = NewCalculator();
    // Starts at zero, which differs from DISPID_UNKNOWN, so the check shows that a failed lookup
    // writes the id.
    DISPID Ids[2] = {};
    const std::u16string_view Unknown[] = {u"Subtract"};
    EXPECT_EQ(Calc->GetIDsOfNames(Unknown, Ids), DISP_E_UNKNOWNNAME);
    EXPECT_EQ(Ids[0], DISPID_UNKNOWN);
    // Names after the first stand for parameters of the member. The table knows the member but no
    // parameter names, so the call fails as a whole while the id of Add is still filled in.
    const std::u16string_view WithParameter[] = {u"Add", u"First"};
    EXPECT_EQ(Calc->GetIDsOfNames(WithParameter, Ids), DISP_E_UNKNOWNNAME);
    EXPECT_EQ(Ids[0], DispAdd);
    EXPECT_EQ(Ids[1], DISPID_UNKNOWN);

    Variant Result;
    EXPECT_EQ(Calc->Invoke(99, DISPATCH_METHOD, {}, &Result, nullptr), DISP_E_MEMBERNOTFOUND);
    // A method is not a property, and a read-only use of a method is refused.
    EXPECT_EQ(Calc->Invoke(DispAdd, DISPATCH_PROPERTYGET, {}, &Result, nullptr), DISP_E_MEMBERNOTFOUND);
    // Add declares two parameters, so a single argument is refused for its count before any
    // conversion matters.
    std::vector<Variant> One = {Variant::I4(1)};
    EXPECT_EQ(Calc->Invoke(DispAdd, DISPATCH_METHOD, One, &Result, nullptr), DISP_E_BADPARAMCOUNT);
    // The handler of this member throws std::runtime_error. The exception must not cross the
    // interface, so it arrives as a result code.
    EXPECT_EQ(Calc->Invoke(DispFail, DISPATCH_METHOD, {}, &Result, nullptr), DISP_E_EXCEPTION);
}

namespace {

// One call of Add. Sum is compared just when the call is expected to succeed, and BadIndex just
// when it is expected to fail, so the unused one of the two is left at 0.
struct AddArguments {
    const char* Name;
    Variant First;
    Variant Second;
    HRESULT Expected;
    std::int32_t Sum;
    std::uint32_t BadIndex;
};

// Add takes two 32-bit integers, so each value here must convert to one. 1e10 fails because it
// lies above 2147483647, and the Arabic-Indic digit fails because it is not an ASCII digit.
// BadIndex counts from 0 in the order of the arguments.
const AddArguments kAddArguments[] = {
    {"ShortAndDouble", Variant::I2(2), Variant::R8(3.0), S_OK, 5, 0},
    {"TextAndTrue", Variant::Bstr(u" 12 "), Variant::Bool(true), S_OK, 11, 0}, // true is -1
    {"BankersRounding", Variant::R8(2.5), Variant::R4(1.5f), S_OK, 4, 0},      // banker's rounding: 2 + 2
    {"AWordForANumber", Variant::I4(1), Variant::Bstr(u"twelve"), DISP_E_TYPEMISMATCH, 0, 1},
    {"TooLarge", Variant::R8(1e10), Variant::I4(1), DISP_E_TYPEMISMATCH, 0, 0},
    {"AnUnknown", Variant::Unknown(nullptr), Variant::I4(1), DISP_E_TYPEMISMATCH, 0, 0},
    {"ArabicIndicDigit", Variant::I4(1), Variant::Bstr(u"\u0661"), DISP_E_TYPEMISMATCH, 0, 1},
};

class ComDispatchArguments : public ::testing::TestWithParam<AddArguments> {};

} // namespace

TEST_P(ComDispatchArguments, AreCoercedOrRefusedWithTheirIndex)
{
    const ComPtr<IDispatch> Calc = NewCalculator();
    const AddArguments& C = GetParam();
    std::vector<Variant> Arguments = {C.First, C.Second};
    Variant Result;
    // No row expects 77, so a refused call that left the index unwritten would fail the check.
    std::uint32_t BadIndex = 77;
    EXPECT_EQ(Calc->Invoke(DispAdd, DISPATCH_METHOD, Arguments, &Result, &BadIndex), C.Expected);
    if (C.Expected == S_OK)
        EXPECT_EQ(Result.Integer, C.Sum);
    else
        EXPECT_EQ(BadIndex, C.BadIndex);
}

INSTANTIATE_TEST_SUITE_P(Arguments, ComDispatchArguments, ::testing::ValuesIn(kAddArguments),
                         kestrova::test::RowName());

// Converts each source to its target and then turns the result into text, so one string comparison
// covers results of different types.
TEST(ComVariantTest, CoercionTable)
{
    struct Case {
        Variant Source;
        VARTYPE Target;
        bool Works;
        std::u16string Text; // the result as text, when it works
    };
    // The by-reference case points at this variable, so it has to live as long as the table. Its
    // value is read through the pointer and becomes the text 17.
    std::int32_t Stored = 17;
    // The refused rows cover range (40000 is above the 16-bit limit of 32767, and -1 has no
    // unsigned form), texts that are no decimal number, an object pointer, and a by-reference type
    // as target.
    const Case Cases[] = {
        {Variant::I4(-5), VT_BSTR, true, u"-5"},        {Variant::R8(0.25), VT_BSTR, true, u"0.25"},
        {Variant::Bool(true), VT_BSTR, true, u"True"},  {Variant::ByRef(VT_I4, &Stored), VT_BSTR, true, u"17"},
        {Variant::I4(40000), VT_I2, false, u""},        {Variant::I4(-1), VT_UI1, false, u""},
        {Variant::I4(255), VT_UI1, true, u"255"},       {Variant::Bstr(u""), VT_I4, false, u""},
        {Variant::Bstr(u"0x10"), VT_I4, false, u""},    {Variant::Unknown(nullptr), VT_BSTR, false, u""},
        {Variant::I4(1), VT_I4 | VT_BYREF, false, u""},
    };
    for (const Case& C : Cases) {
        Variant Result;
        const HRESULT Outcome = ChangeType(C.Source, C.Target, Result);
        EXPECT_EQ(SUCCEEDED(Outcome), C.Works) << C.Source.Type << " to " << C.Target;
        // A refusal has no result to turn into text, so just its code is checked, which is the
        // same one for range, format and type.
        if (!C.Works) {
            EXPECT_EQ(Outcome, DISP_E_TYPEMISMATCH);
            continue;
        }
        Variant AsText;
        ASSERT_EQ(ChangeType(Result, VT_BSTR, AsText), S_OK);
        EXPECT_EQ(AsText.Text, C.Text);
    }
}

} // namespace
