/*
 * Checks what following a link leads to, in three separate parts. PlanGoTo() turns a go-to action
 * and the current zoom mode into a plan of zoom, scrolling and target point; OpenableAddress()
 * turns an address into a URL or refuses it; LinkedDocument() resolves a file target against the
 * linking document. The opener behind OpenAddress() is shared state, so the test that replaces it
 * also resets it.
 */
#include "reader/ui/link_actions.h"

#include "support/temp_folder.h"
#include "support/row_name.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using namespace kstv;
using namespace kestrova::test;

namespace {

// One row: a fit type and the zoom mode in force, with the plan expected from them. The same type
// can ask for a zoom or keep it, depending on the mode: type 2 gives FitWidth under mode 0 but
// Keep under mode 1. Types outside 0 to 7 do not scroll.
struct GoToFit {
    const char* Name;
    std::int32_t FitType;
    std::uint8_t Mode;
    TFitZoom Zoom;
    bool Scroll;
};

const GoToFit kGoToFits[] = {
    {"Type0Mode1Keeps", 0, 1, TFitZoom::Keep, true},
    {"Type1Mode0FitsThePage", 1, 0, TFitZoom::FitPage, true},
    {"Type1Mode3Keeps", 1, 3, TFitZoom::Keep, true},
    {"Type2Mode0FitsTheWidth", 2, 0, TFitZoom::FitWidth, true},
    {"Type2Mode1Keeps", 2, 1, TFitZoom::Keep, true},
    {"Type6Mode2FitsTheWidth", 6, 2, TFitZoom::FitWidth, true},
    {"Type3Mode3FitsTheHeight", 3, 3, TFitZoom::FitHeight, true},
    {"Type7Mode2Keeps", 7, 2, TFitZoom::Keep, true},
    {"Type4Mode0Keeps", 4, 0, TFitZoom::Keep, true},
    {"Type5Mode0Keeps", 5, 0, TFitZoom::Keep, true},
    {"Type8NoScroll", 8, 0, TFitZoom::Keep, false},
    {"Type9NoScroll", 9, 1, TFitZoom::Keep, false},
    {"NegativeNoScroll", -1, 0, TFitZoom::Keep, false},
};

class LinkActionsGoTo : public ::testing::TestWithParam<GoToFit> {};

} // namespace

TEST_P(LinkActionsGoTo, PlanFollowsTheFitTypeAndTheZoomAlreadyInForce)
{
    const GoToFit& C = GetParam();
    TLinkAction Action{LinkActionGoTo, 3, C.FitType, 0, 0, {}};
    const TGoToPlan Plan = PlanGoTo(Action, C.Mode);
    EXPECT_EQ(Plan.Zoom, C.Zoom) << C.FitType << " " << int(C.Mode);
    EXPECT_EQ(Plan.Scroll, C.Scroll) << C.FitType;
    EXPECT_FALSE(Plan.UsePoint) << "no point: the page's top-left edge";
}

INSTANTIATE_TEST_SUITE_P(FitTypes, LinkActionsGoTo, ::testing::ValuesIn(kGoToFits), kestrova::test::RowName());

TEST(LinkActionsTest, GoToPlansUseTheirPointWhenGiven)
{
    // One coordinate other than zero is enough to count as a point, either one of the two. Type 9
    // ignores its point even with both given, as it does not scroll at all.
    EXPECT_TRUE(PlanGoTo({LinkActionGoTo, 3, 0, 0, 700, {}}, 0).UsePoint);
    EXPECT_TRUE(PlanGoTo({LinkActionGoTo, 3, 4, 20, 0, {}}, 0).UsePoint);
    EXPECT_FALSE(PlanGoTo({LinkActionGoTo, 3, 9, 20, 20, {}}, 0).UsePoint);
}

namespace {

// Opened is the text of the resulting URL, with the scheme in lower case. Mail addresses lose
// their attach and attachment parameters in whatever case they are written, while subject stays;
// if nothing is left of the query, its question mark goes too.
struct LinkAddress {
    const char* Name;
    const char16_t* Target;
    const char* Opened; // nullptr: refused
};

const LinkAddress kLinkAddresses[] = {
    {"Http", u"http://example.org/a?b=1", "http://example.org/a?b=1"},
    {"UpperCaseHttps", u"HTTPS://example.org/", "https://example.org/"},
    {"MixedCaseMailTo", u"MailTo:ann@example.org", "mailto:ann@example.org"},
    {"MailWithAttachments", u"mailto:ann@example.org?subject=Hi&attach=/etc/passwd&Attachment=%2Fhome",
     "mailto:ann@example.org?subject=Hi"},
    {"MailWithAnAttachmentOnly", u"mailto:ann@example.org?attach=/etc/passwd", "mailto:ann@example.org"},
    {"AFile", u"file:///etc/passwd", nullptr},
    {"JavaScript", u"javascript:alert(1)", nullptr},
    {"Ftp", u"ftp://example.org/", nullptr},
    {"APath", u"/usr/bin/xterm", nullptr},
    {"ALineBreak", u"http://example.org/\nsecond", nullptr},
    {"SchemeAlone", u"https:", nullptr},
    {"Empty", u"", nullptr},
};

class LinkActionsAddress : public ::testing::TestWithParam<LinkAddress> {};

} // namespace

TEST_P(LinkActionsAddress, OpensOnlyForTheWebAndMail)
{
    const LinkAddress& C = GetParam();
    const auto Url = OpenableAddress(C.Target);
    if (!C.Opened) {
        EXPECT_FALSE(Url) << QString::fromStdU16String(C.Target).toStdString();
    } else {
        ASSERT_TRUE(Url) << C.Opened;
        EXPECT_EQ(Url->toString().toStdString(), C.Opened);
    }
}

INSTANTIATE_TEST_SUITE_P(Addresses, LinkActionsAddress, ::testing::ValuesIn(kLinkAddresses), kestrova::test::RowName());

TEST(LinkActionsTest, LinkedFilesAreRegularPdfFilesBesideTheLinkingDocument)
{
    TempFolder Folder;
    const std::filesystem::path Base(Folder.path());
    writeFile(Folder.file("linking.pdf"), "%PDF-1.7\n");
    // The header stands on the second line here, and the file still counts as a PDF.
    writeFile(Folder.file("other file ä.pdf"), "junk\n%PDF-1.4\n");
    writeFile(Folder.file("text.txt"), "not a document");
    std::filesystem::create_directory(Base / "sub.pdf");
    const auto Linking = Base / "linking.pdf";

    const auto Sibling = LinkedDocument(u"other file ä.pdf", Linking);
    ASSERT_TRUE(Sibling);
    EXPECT_EQ(*Sibling, Base / u"other file ä.pdf");
    // An absolute target does not depend on the linking document, whose folder does not even exist
    // here.
    EXPECT_TRUE(LinkedDocument((Base / "linking.pdf").u16string(), "/nowhere/x.pdf"));
    // Dots are resolved from the linking document's folder: up one level and back down into the
    // same folder.
    EXPECT_TRUE(LinkedDocument(u"./../" + Base.filename().u16string() + u"/linking.pdf", Linking));
    EXPECT_FALSE(LinkedDocument(u"text.txt", Linking));
    // A directory with a PDF name: the ending alone is not enough.
    EXPECT_FALSE(LinkedDocument(u"sub.pdf", Linking));
    EXPECT_FALSE(LinkedDocument(u"missing.pdf", Linking));
    // It exists, but is a device and not a regular file; reading it would never reach an end.
    EXPECT_FALSE(LinkedDocument(u"/dev/zero", Linking));
    EXPECT_FALSE(LinkedDocument(u"", Linking));
}

TEST(LinkActionsTest, AddressesGoToTheOpenerInPlace)
{
    QUrl Seen;
    SetAddressOpener([&](const QUrl& Url) {
        Seen = Url;
        return true;
    });
    EXPECT_TRUE(OpenAddress(QUrl(QStringLiteral("https://example.org/"))));
    EXPECT_EQ(Seen, QUrl(QStringLiteral("https://example.org/")));
    // The lambda refers to the local Seen, so it must be taken out before the test returns.
    SetAddressOpener({});
}

} // namespace
