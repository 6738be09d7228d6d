/*
 * Checks that PDF date texts are written and read correctly in a chosen time zone. The zoned tests
 * set TZ through the fixture before they format or parse, because the expected offsets depend on
 * the process's zone at that moment. One table drives formatting and another parsing, and a round
 * trip joins the two. The last test takes the splitting of a text into numbers by itself, without
 * setting a zone.
 */
#include "reader/document/pdf_date.h"

#include "support/environment.h"
#include "support/row_name.h"

#include <gtest/gtest.h>

#include <ctime>
#include <optional>
#include <string>

namespace {

using namespace kstv;

// Runs the test in a time zone given as a POSIX TZ text.
class PdfDateTest : public ::testing::Test {
protected:
    void SetUp() override { Environment_.emplace(); }
    void TearDown() override
    {
        // The override has to end before tzset runs: tzset reads TZ as it stands at the call, so
        // the reverse order would leave this test's zone in force for the tests that follow.
        Environment_.reset();
        ::tzset();
    }
    void InZone(const char* Zone)
    {
        // Changing the variable is not enough, since POSIX lets localtime_r work from the zone
        // read earlier; the tzset after it makes the new zone count.
        Environment_->Set("TZ", Zone);
        ::tzset();
    }
    // Optional so that TearDown can end it at a fixed point before tzset, rather than in the
    // fixture's destructor.
    std::optional<kestrova::test::ScopedEnvironment> Environment_;
};

// Cuts each code unit to a char, which loses nothing for ASCII texts such as these dates.
std::string Narrow(const std::u16string& Text) { return std::string(Text.begin(), Text.end()); }

// Month to second are single digits, so a missing leading zero would show: the text has to be
// 20240305070809.
const LocalDateTime March5{2024, 3, 5, 7, 8, 9};

namespace {

struct ZonedFormat {
    const char* Name;
    const char* Zone;
    LocalDateTime Time;
    const char* Expected;
};

// POSIX zone texts count hours west of Greenwich as positive, the opposite of the PDF sign: XXX-1
// is expected as +01'00' and XXX3:30 as -03'30'.
const ZonedFormat kZonedFormats[] = {
    {"EastOneHour", "XXX-1", March5, "D:20240305070809+01'00'"},
    {"Utc", "UTC0", March5, "D:20240305070809Z00'00'"},
    {"WestFiveHours", "XXX5", March5, "D:20240305070809-05'00'"},
    {"WestWithAHalfHour", "XXX3:30", March5,
     "D:20240305070809-03'30'"}, // west with a half hour: both parts of the magnitude
    {"EastWithAHalfHour", "XXX-5:30", March5, "D:20240305070809+05'30'"},
    {"EastWithThreeQuartersInYear999", "XXX-5:45", {999, 12, 31, 23, 59, 59}, "D:9991231235959+05'45'"},
    // Central Europe: the winter date keeps the winter offset whenever it is formatted.
    {"CentralEuropeInWinter", "CET-1CEST,M3.5.0,M10.5.0/3", {2024, 1, 15, 12, 0, 0}, "D:20240115120000+01'00'"},
    {"CentralEuropeInSummer", "CET-1CEST,M3.5.0,M10.5.0/3", {2024, 7, 15, 12, 0, 0}, "D:20240715120000+02'00'"},
};

// The base fixture carries no parameter, so the table's row comes in through the second base.
class PdfDateFormat : public PdfDateTest, public ::testing::WithParamInterface<ZonedFormat> {};

} // namespace

TEST_P(PdfDateFormat, WritesTheOffsetInForceAtTheDate)
{
    const ZonedFormat& C = GetParam();
    InZone(C.Zone);
    EXPECT_EQ(Narrow(FormatPdfDate(C.Time)), C.Expected) << C.Zone;
}

INSTANTIATE_TEST_SUITE_P(Zones, PdfDateFormat, ::testing::ValuesIn(kZonedFormats), kestrova::test::RowName());

namespace {

struct ZonedParse {
    const char* Name;
    const char* Zone;
    const char16_t* Text;
    // Local time in Zone, or nullopt where the text must be refused.
    std::optional<LocalDateTime> Expected;
};

// A written offset is taken off to reach UTC and the local one is then added: 12:00 at -05'00' is
// 17:00 UTC, which is 18:00 in Central Europe in January and 19:00 in July. Offset zero is not
// converted: in XXX-1 the text with +00'00' stays 07:08:09 and does not become 08:08:09.
const ZonedParse kZonedParses[] = {
    {"SameZone", "XXX-1", u"D:20240305070809+01'00'", March5},
    {"EastToUtc", "UTC0", u"D:20240305070809+01'00'", LocalDateTime{2024, 3, 5, 6, 8, 9}},
    {"WestWithAHalfHourToUtc", "UTC0", u"D:20240305070809-05'30'", LocalDateTime{2024, 3, 5, 12, 38, 9}},
    {"NoPrefix", "UTC0", u"20240305070809-03'30'", LocalDateTime{2024, 3, 5, 10, 38, 9}},
    {"NoZone", "XXX-1", u"D:20240305070809", March5},  // no zone: as written
    {"ABareZ", "XXX-1", u"D:20240305070809Z", March5}, // a bare Z: as written
    {"ZWithZeroOffset", "XXX-1", u"D:20240305070809Z00'00'", March5},
    {"OffsetZero", "XXX-1", u"D:20240305070809+00'00'", March5}, // offset 0: as written
    {"APartialZone", "XXX-1", u"D:20240305070809+01", March5},   // a partial zone: as written
    {"WestToCentralEuropeInWinter", "CET-1CEST,M3.5.0,M10.5.0/3", u"D:20240115120000-05'00'",
     LocalDateTime{2024, 1, 15, 18, 0, 0}},
    {"WestToCentralEuropeInSummer", "CET-1CEST,M3.5.0,M10.5.0/3", u"D:20240715120000-05'00'",
     LocalDateTime{2024, 7, 15, 19, 0, 0}},
    {"IntoTheNextYear", "UTC0", u"D:20241231233000-01'00'", LocalDateTime{2025, 1, 1, 0, 30, 0}},
    {"TooShort", "UTC0", u"D:202403", std::nullopt},               // 13 code units or fewer
    {"SecondsCutShort", "UTC0", u"D:2024030507080", std::nullopt}, // the seconds cut short
    {"February30", "UTC0", u"D:20240230070809", std::nullopt},     // 30 February
    {"Hour25", "UTC0", u"D:20240305250809", std::nullopt},
    {"ALetterInTheDate", "UTC0", u"D:2024x305070809", std::nullopt},
    {"ALetterInTheZone", "UTC0", u"D:20240305070809+0x'00'", std::nullopt},
};

class PdfDateParse : public PdfDateTest, public ::testing::WithParamInterface<ZonedParse> {};

} // namespace

TEST_P(PdfDateParse, ConvertsAWrittenZoneToLocalTime)
{
    const ZonedParse& C = GetParam();
    InZone(C.Zone);
    const auto Parsed = ParsePdfDate(C.Text);
    // Catches a text wrongly accepted or refused; the values are compared only when both sides
    // have one.
    EXPECT_EQ(Parsed.has_value(), C.Expected.has_value()) << Narrow(C.Text);
    if (Parsed && C.Expected) {
        EXPECT_EQ(*Parsed, *C.Expected) << Narrow(C.Text) << " in " << C.Zone << ": " << Parsed->Day << " "
                                        << Parsed->Hour << ":" << Parsed->Minute;
    }
}

INSTANTIATE_TEST_SUITE_P(Texts, PdfDateParse, ::testing::ValuesIn(kZonedParses), kestrova::test::RowName());

TEST_F(PdfDateTest, FormattedDatesReadBackInEveryZone)
{
    for (const char* Zone : {"XXX-1", "UTC0", "XXX5", "XXX3:30", "XXX-5:30", "CET-1CEST,M3.5.0,M10.5.0/3"}) {
        InZone(Zone);
        // Dates on both sides of the summer-time change make the Central European zone use both
        // its offsets.
        for (const LocalDateTime Time :
             {March5, LocalDateTime{2024, 7, 1, 0, 0, 0}, LocalDateTime{2023, 12, 31, 23, 59, 59}}) {
            const auto Back = ParsePdfDate(FormatPdfDate(Time));
            ASSERT_TRUE(Back) << Zone;
            EXPECT_EQ(*Back, Time) << Zone;
        }
    }
}

TEST(SplitPdfDateTest, PartsAsNumbers)
{
    PdfDateParts Parts;
    ASSERT_TRUE(SplitPdfDate(u"D:20240305070809-05'30'", Parts));
    EXPECT_EQ(Parts.Year, 2024);
    EXPECT_EQ(Parts.Month, 3);
    EXPECT_EQ(Parts.Day, 5);
    EXPECT_EQ(Parts.Hour, 7);
    EXPECT_EQ(Parts.Minute, 8);
    EXPECT_EQ(Parts.Second, 9);
    EXPECT_EQ(Parts.ZoneSign, u'-');
    EXPECT_EQ(Parts.ZoneHours, 5);
    EXPECT_EQ(Parts.ZoneMinutes, 30);

    // Parts still holds the -05'30' of the first text, so the zeros below also show that a text
    // without a zone overwrites the old one.
    ASSERT_TRUE(SplitPdfDate(u"D:20240305070809", Parts));
    // 90 is the code of the letter Z, reported here for a text that names no zone.
    EXPECT_EQ(Parts.ZoneSign, 90);
    EXPECT_EQ(Parts.ZoneHours, 0);
    EXPECT_EQ(Parts.ZoneMinutes, 0);

    // Not checked as a date.
    ASSERT_TRUE(SplitPdfDate(u"20241399996199", Parts));
    EXPECT_EQ(Parts.Month, 13);
    EXPECT_EQ(Parts.Second, 99);

    PdfDateParts Untouched;
    Untouched.Year = 1;
    // A text that is too short is refused before anything is stored, so the year set above
    // survives.
    EXPECT_FALSE(SplitPdfDate(u"D:20240305", Untouched));
    EXPECT_EQ(Untouched.Year, 1);

    PdfDateParts Partial;
    // Fields are stored from left to right until one fails, so a refused text can leave the
    // earlier parts filled in.
    EXPECT_FALSE(SplitPdfDate(u"D:202403x5070809", Partial));
    EXPECT_EQ(Partial.Year, 2024);
    EXPECT_EQ(Partial.Month, 3);
    EXPECT_EQ(Partial.Day, 0);
}

} // namespace
