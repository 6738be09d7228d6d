#include "reader/ui/link_actions.h"

#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using namespace kstv;
using namespace kestrova::test;

TEST(LinkActionsTest, GoToPlansFollowTheFitTypeAndTheZoomAlreadyInForce)
{
    struct Case {
        std::int32_t FitType;
        std::uint8_t Mode;
        TFitZoom Zoom;
        bool Scroll;
    };
    const Case Cases[] = {
        {0, 1, TFitZoom::Keep, true},      {1, 0, TFitZoom::FitPage, true}, {1, 3, TFitZoom::Keep, true},
        {2, 0, TFitZoom::FitWidth, true},  {2, 1, TFitZoom::Keep, true},    {6, 2, TFitZoom::FitWidth, true},
        {3, 3, TFitZoom::FitHeight, true}, {7, 2, TFitZoom::Keep, true},    {4, 0, TFitZoom::Keep, true},
        {5, 0, TFitZoom::Keep, true},      {8, 0, TFitZoom::Keep, false},   {9, 1, TFitZoom::Keep, false},
        {-1, 0, TFitZoom::Keep, false},
    };
    for (const Case& C : Cases) {
        TLinkAction Action{LinkActionGoTo, 3, C.FitType, 0, 0, {}};
        const TGoToPlan Plan = PlanGoTo(Action, C.Mode);
        EXPECT_EQ(Plan.Zoom, C.Zoom) << C.FitType << " " << int(C.Mode);
        EXPECT_EQ(Plan.Scroll, C.Scroll) << C.FitType;
        EXPECT_FALSE(Plan.UsePoint) << "no point: the page's top-left edge";
    }
    EXPECT_TRUE(PlanGoTo({LinkActionGoTo, 3, 0, 0, 700, {}}, 0).UsePoint);
    EXPECT_TRUE(PlanGoTo({LinkActionGoTo, 3, 4, 20, 0, {}}, 0).UsePoint);
    EXPECT_FALSE(PlanGoTo({LinkActionGoTo, 3, 9, 20, 20, {}}, 0).UsePoint);
}

TEST(LinkActionsTest, OnlyWebAndMailAddressesOpen)
{
    struct Case {
        const char16_t* Target;
        const char* Opened; // nullptr: refused
    };
    const Case Cases[] = {
        {u"http://example.org/a?b=1", "http://example.org/a?b=1"},
        {u"HTTPS://example.org/", "https://example.org/"},
        {u"MailTo:ann@example.org", "mailto:ann@example.org"},
        {u"mailto:ann@example.org?subject=Hi&attach=/etc/passwd&Attachment=%2Fhome",
         "mailto:ann@example.org?subject=Hi"},
        {u"mailto:ann@example.org?attach=/etc/passwd", "mailto:ann@example.org"},
        {u"file:///etc/passwd", nullptr},
        {u"javascript:alert(1)", nullptr},
        {u"ftp://example.org/", nullptr},
        {u"/usr/bin/xterm", nullptr},
        {u"http://example.org/\nsecond", nullptr},
        {u"https:", nullptr},
        {u"", nullptr},
    };
    for (const Case& C : Cases) {
        const auto Url = OpenableAddress(C.Target);
        if (!C.Opened) {
            EXPECT_FALSE(Url) << QString::fromStdU16String(C.Target).toStdString();
        } else {
            ASSERT_TRUE(Url) << C.Opened;
            EXPECT_EQ(Url->toString().toStdString(), C.Opened);
        }
    }
}

TEST(LinkActionsTest, LinkedFilesAreRegularPdfFilesBesideTheLinkingDocument)
{
    TempFolder Folder;
    const std::filesystem::path Base(Folder.path());
    writeFile(Folder.file("linking.pdf"), "%PDF-1.7\n");
    writeFile(Folder.file("other file ä.pdf"), "junk\n%PDF-1.4\n");
    writeFile(Folder.file("text.txt"), "not a document");
    std::filesystem::create_directory(Base / "sub.pdf");
    const auto Linking = Base / "linking.pdf";

    const auto Sibling = LinkedDocument(u"other file ä.pdf", Linking);
    ASSERT_TRUE(Sibling);
    EXPECT_EQ(*Sibling, Base / u"other file ä.pdf");
    EXPECT_TRUE(LinkedDocument((Base / "linking.pdf").u16string(), "/nowhere/x.pdf"));
    EXPECT_TRUE(LinkedDocument(u"./../" + Base.filename().u16string() + u"/linking.pdf", Linking));
    EXPECT_FALSE(LinkedDocument(u"text.txt", Linking));
    EXPECT_FALSE(LinkedDocument(u"sub.pdf", Linking));
    EXPECT_FALSE(LinkedDocument(u"missing.pdf", Linking));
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
    SetAddressOpener({});
}

} // namespace
