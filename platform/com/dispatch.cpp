/*
 * Answers late-bound calls from a table of members. GetIDsOfNames turns a name into a DISPID;
 * Invoke picks a member by DISPID and kind, checks the argument count, coerces the arguments and
 * makes the call. InvokeByName chains the two steps on an IDispatch object.
 */
#include "platform/com/dispatch.h"

namespace platform::com {

namespace {

bool SameName(std::string_view Ascii, std::u16string_view Name)
{
    if (Ascii.size() != Name.size())
        return false;
    for (std::size_t I = 0; I < Name.size(); ++I) {
        // Without the unsigned char cast, a byte such as 0xE9 would become 0xFFE9 where char is
        // signed.
        char16_t A = static_cast<unsigned char>(Ascii[I]);
        char16_t B = Name[I];
        // Folds A to Z by adding 32, so 'A' (65) becomes 'a' (97); other characters must match
        // exactly.
        if (A >= 'A' && A <= 'Z')
            A = static_cast<char16_t>(A + 32);
        if (B >= 'A' && B <= 'Z')
            B = static_cast<char16_t>(B + 32);
        if (A != B)
            return false;
    }
    return true;
}

} // namespace

HRESULT DispatchTable::GetIDsOfNames(std::span<const std::u16string_view> Names, DISPID* Ids) const
{
    if (!Ids)
        return E_POINTER;
    if (Names.empty())
        return E_INVALIDARG;
    HRESULT Result = S_OK;
    // Doubles as the not-found mark tested after the loop, so a member left with the default Id is
    // reported as unknown.
    Ids[0] = DISPID_UNKNOWN;
    for (const DispatchMember& Member : Members_)
        if (SameName(Member.Name, Names[0])) {
            // The first match is enough, since a property's read and write entries share one
            // DISPID.
            Ids[0] = Member.Id;
            break;
        }
    if (Ids[0] == DISPID_UNKNOWN)
        Result = DISP_E_UNKNOWNNAME;
    // One extra name fails the whole call, yet Ids[0] keeps its answer: two names with a known
    // first one give {its DISPID, -1}.
    for (std::size_t I = 1; I < Names.size(); ++I) {
        Ids[I] = DISPID_UNKNOWN;
        Result = DISP_E_UNKNOWNNAME;
    }
    return Result;
}

HRESULT DispatchTable::Invoke(DISPID Id, std::uint16_t Flags, std::span<Variant> Arguments, Variant* Result,
                              std::uint32_t* ArgumentError) const
{
    // A caller that asks for "method or property read" gets the method first.
    const DispatchMember* Found = nullptr;
    // The order of this list, not of the table, settles which kind wins: Flags of 12 try kind 4 on
    // all members before kind 8.
    for (const std::uint16_t Kind :
         {DISPATCH_METHOD, DISPATCH_PROPERTYGET, DISPATCH_PROPERTYPUT, DISPATCH_PROPERTYPUTREF}) {
        if (!(Flags & Kind))
            continue;
        for (const DispatchMember& Member : Members_)
            if (Member.Id == Id && Member.Kind == Kind) {
                Found = &Member;
                break;
            }
        if (Found)
            break;
    }
    if (!Found)
        return DISP_E_MEMBERNOTFOUND;
    if (Arguments.size() != Found->Parameters.size())
        return DISP_E_BADPARAMCOUNT;

    // Every argument is converted before the call, so a type mismatch means the member has not run
    // at all.
    std::vector<Variant> Coerced(Arguments.size());
    for (std::size_t I = 0; I < Arguments.size(); ++I) {
        if (FAILED(ChangeType(Arguments[I], Found->Parameters[I], Coerced[I]))) {
            if (ArgumentError)
                *ArgumentError = static_cast<std::uint32_t>(I);
            return DISP_E_TYPEMISMATCH;
        }
    }
    Variant Answer;
    try {
        const HRESULT Outcome = Found->Call(Coerced, Answer);
        // The answer is handed over even when Outcome is a failure. After an exception in Call,
        // Result is left untouched.
        if (Result)
            *Result = std::move(Answer);
        return Outcome;
    } catch (...) {
        return DISP_E_EXCEPTION;
    }
}

HRESULT InvokeByName(IDispatch& Object, std::u16string_view Name, std::uint16_t Flags, std::span<Variant> Arguments,
                     Variant* Result)
{
    DISPID Id = DISPID_UNKNOWN;
    const std::u16string_view Names[] = {Name};
    // A failed lookup returns its own code, so an unknown name gives DISP_E_UNKNOWNNAME from a
    // DispatchTable, not DISP_E_MEMBERNOTFOUND.
    const HRESULT Found = Object.GetIDsOfNames(Names, &Id);
    if (FAILED(Found))
        return Found;
    return Object.Invoke(Id, Flags, Arguments, Result, nullptr);
}

} // namespace platform::com
