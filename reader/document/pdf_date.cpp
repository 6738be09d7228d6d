/*
 * Writes local times as PDF date strings and reads them back, either as a checked local time or as
 * plain numbers. Both readers share ReadFields, which eats the prefix and six fields of fixed
 * width from the front of the view; what remains is taken for a zone only when it is 7 code units
 * long. Offsets come from the C library, so results depend on the process's time zone.
 */
#include "reader/document/pdf_date.h"

#include <cstdlib>
#include <ctime>

namespace kstv {

namespace {

// The decimal number of the whole text; nothing when it is empty or holds
// anything but digits.
std::optional<int> Number(std::u16string_view Text)
{
    if (Text.empty())
        return std::nullopt;
    int Value = 0;
    for (const char16_t C : Text) {
        if (C < u'0' || C > u'9')
            return std::nullopt;
        // Callers pass at most four digits, so the value stays within 9999; a long run of digits
        // would overflow the int.
        Value = Value * 10 + (C - u'0');
    }
    return Value;
}

// Takes Width code units off the front of Text as a number.
std::optional<int> Take(std::u16string_view& Text, std::size_t Width)
{
    const std::u16string_view Part = Text.substr(0, Width);
    // The code units are used up even when they turn out to be too few or not a number.
    Text.remove_prefix(Part.size());
    return Part.size() == Width ? Number(Part) : std::nullopt;
}

void AppendPadded(std::u16string& Out, int Value)
{
    const std::string Digits = std::to_string(Value);
    if (Digits.size() < 2)
        Out += u'0';
    Out.append(Digits.begin(), Digits.end());
}

std::tm ToTm(const LocalDateTime& Time)
{
    std::tm Fields{};
    Fields.tm_year = Time.Year - 1900;
    Fields.tm_mon = Time.Month - 1;
    Fields.tm_mday = Time.Day;
    Fields.tm_hour = Time.Hour;
    Fields.tm_min = Time.Minute;
    Fields.tm_sec = Time.Second;
    return Fields;
}

LocalDateTime FromTm(const std::tm& Fields)
{
    return {Fields.tm_year + 1900, Fields.tm_mon + 1, Fields.tm_mday, Fields.tm_hour, Fields.tm_min, Fields.tm_sec};
}

bool IsValid(const LocalDateTime& T)
{
    // Hour, minute and second have no lower check because fields read from digits can't be
    // negative. The month must pass before it serves as an index below.
    if (T.Year < 1 || T.Year > 9999 || T.Month < 1 || T.Month > 12 || T.Hour > 23 || T.Minute > 59 || T.Second > 59)
        return false;
    static constexpr int Days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // So 29 February is valid in 2000 and 2024 but not in 1900.
    const bool Leap = (T.Year % 4 == 0 && T.Year % 100 != 0) || T.Year % 400 == 0;
    const int Limit = Days[T.Month - 1] + (T.Month == 2 && Leap ? 1 : 0);
    return T.Day >= 1 && T.Day <= Limit;
}

// Reads the six fields off the front (after "D:"); what remains stays in Text.
// Answers how many were numbers: reading stops at the first that is not.
int ReadFields(std::u16string_view& Text, int* const Out[6])
{
    if (Text.substr(0, 2) == u"D:")
        Text.remove_prefix(2);
    static constexpr std::size_t Widths[6] = {4, 2, 2, 2, 2, 2};
    for (int I = 0; I < 6; ++I) {
        const auto Value = Take(Text, Widths[I]);
        if (!Value)
            return I;
        *Out[I] = *Value;
    }
    return 6;
}

} // namespace

std::u16string FormatPdfDate(const LocalDateTime& Time)
{
    std::u16string Out = u"D:";
    const std::string Year = std::to_string(Time.Year);
    Out.append(Year.begin(), Year.end());
    for (const int Field : {Time.Month, Time.Day, Time.Hour, Time.Minute, Time.Second})
        AppendPadded(Out, Field);

    std::tm Local = ToTm(Time);
    // Leaves it to mktime to find out whether daylight saving time holds on that date; it then
    // fills in the tm_gmtoff read below.
    Local.tm_isdst = -1;
    if (std::mktime(&Local) == static_cast<std::time_t>(-1))
        return Out;
    const long Offset = Local.tm_gmtoff / 60;
    if (Offset == 0)
        return Out + u"Z00'00'";
    Out += Offset > 0 ? u'+' : u'-';
    // The sign is already written, so the digits come from the magnitude: -210 minutes gives 3 and
    // 30, hence "-03'30'".
    AppendPadded(Out, static_cast<int>(std::labs(Offset) / 60));
    Out += u'\'';
    AppendPadded(Out, static_cast<int>(std::labs(Offset) % 60));
    Out += u'\'';
    return Out;
}

std::optional<LocalDateTime> ParsePdfDate(std::u16string_view Text)
{
    if (Text.size() <= 13)
        return std::nullopt;
    LocalDateTime Time;
    int* const Out[6] = {&Time.Year, &Time.Month, &Time.Day, &Time.Hour, &Time.Minute, &Time.Second};
    if (ReadFields(Text, Out) < 6 || !IsValid(Time))
        return std::nullopt;
    if (Text.size() != 7)
        return Time;
    // These digits are checked before the sign, so a remainder of 7 code units without numbers in
    // these places voids the whole date.
    const auto Hours = Number(Text.substr(1, 2));
    const auto Minutes = Number(Text.substr(4, 2));
    if (!Hours || !Minutes)
        return std::nullopt;
    const char16_t Sign = Text[0];
    if ((Sign != u'+' && Sign != u'-') || Text[3] != u'\'' || Text[6] != u'\'')
        return Time;
    const long Offset = *Hours * 60L + *Minutes;
    if (Offset == 0)
        return Time;
    // The written time at the written offset is this moment; the local
    // calendar shows it with the offset in force at that moment.
    std::tm Written = ToTm(Time);
    // timegm reads the fields as UTC, free of the local zone. 12:00 at +02'00' has an offset of
    // 120 minutes, so 7200 seconds come off and the moment is 10:00 UTC.
    const std::time_t Moment = timegm(&Written) - (Sign == u'+' ? Offset : -Offset) * 60;
    std::tm Local{};
    if (!localtime_r(&Moment, &Local))
        return Time;
    return FromTm(Local);
}

bool SplitPdfDate(std::u16string_view Text, PdfDateParts& Parts)
{
    if (Text.size() <= 13)
        return false;
    int Values[6] = {};
    int* const Out[6] = {&Values[0], &Values[1], &Values[2], &Values[3], &Values[4], &Values[5]};
    const int Read = ReadFields(Text, Out);
    std::uint16_t* const Targets[6] = {&Parts.Year, &Parts.Month,  &Parts.Day,
                                       &Parts.Hour, &Parts.Minute, &Parts.Second};
    for (int I = 0; I < Read; ++I)
        *Targets[I] = static_cast<std::uint16_t>(Values[I]);
    if (Read < 6)
        return false;
    if (Text.size() == 7) {
        // Stored as it stands, without a check that it is a sign. On a failure below, the zone
        // parts set so far remain.
        Parts.ZoneSign = Text[0];
        const auto Hours = Number(Text.substr(1, 2));
        const auto Minutes = Number(Text.substr(4, 2));
        if (!Hours)
            return false;
        Parts.ZoneHours = static_cast<std::uint16_t>(*Hours);
        if (!Minutes)
            return false;
        Parts.ZoneMinutes = static_cast<std::uint16_t>(*Minutes);
    } else {
        Parts.ZoneSign = u'Z';
        Parts.ZoneHours = 0;
        Parts.ZoneMinutes = 0;
    }
    return true;
}

} // namespace kstv
