/*
 * Checks printer selection, settings and print jobs without real queues: tests hand the shared
 * Printer() a FakeCapabilitySource, then read back its index, its settings record and the
 * PrinterSupports answers. The job tests set the hooks and PrintOutputFileName before BeginDoc and
 * print to a PDF in a scratch directory. The printer, the hooks and the file name outlive a test,
 * so the fixture puts them back to an empty state in TearDown. One test builds its own TPrinter on
 * the CUPS source and asserts just what must hold on whatever machine it runs.
 */
#include "foundation/ui/printer.h"
#include "foundation/ui/printer_queries.h"

#include "qt_test_application.h"
#include "support/row_name.h"

#include <gtest/gtest.h>

#include <QFile>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace foundation;

// Printers as a test describes them; the build machine has no print queues.
class FakeCapabilitySource : public PrinterCapabilitySource {
public:
    FakeCapabilitySource(std::vector<std::pair<QString, std::optional<PrinterCapabilities>>> Printers, QString Default)
        : Printers_(std::move(Printers)), Default_(std::move(Default))
    {}
    // The position of a name in this list is the index the tests select by, so the order given to
    // the constructor has to be kept.
    QStringList PrinterNames() override
    {
        QStringList Names;
        for (const auto& Entry : Printers_)
            Names << Entry.first;
        return Names;
    }
    QString DefaultPrinterName() override { return Default_; }
    // Gives nullopt in two cases: the name is not in the list, or its entry was built without
    // capabilities, which is how a test describes a queue that is listed but does not answer.
    std::optional<PrinterCapabilities> Capabilities(const QString& Name) override
    {
        ++Asked;
        for (const auto& Entry : Printers_)
            if (Entry.first == Name)
                return Entry.second;
        return std::nullopt;
    }
    int Asked = 0;

private:
    std::vector<std::pair<QString, std::optional<PrinterCapabilities>>> Printers_;
    QString Default_;
};

// Callers pass four bare bools, so their order counts: colour, colour by default, copies, collate.
// Capable(true, false, true, true) is a colour printer that starts in grey.
PrinterCapabilities Capable(bool Color, bool ColorByDefault, bool Copies, bool Collate)
{
    PrinterCapabilities C;
    C.Color = Color;
    C.ColorByDefault = ColorByDefault;
    C.Copies = Copies;
    C.Collate = Collate;
    return C;
}

class PrinterTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        // Hooks set by the tests capture locals by reference, and those locals are gone once the
        // test body has ended, so a later print job must not find them.
        PrintPageHook = nullptr;
        PrintAbortHook = nullptr;
        PrintOutputFileName.clear();
        Printer().SetCapabilitySource(std::make_unique<FakeCapabilitySource>(
            std::vector<std::pair<QString, std::optional<PrinterCapabilities>>>{}, QString()));
        if (!Scratch_.empty())
            fs::remove_all(Scratch_);
    }

    void UsePrinters(std::vector<std::pair<QString, std::optional<PrinterCapabilities>>> Printers, QString Default = {})
    {
        Printer().SetCapabilitySource(std::make_unique<FakeCapabilitySource>(std::move(Printers), std::move(Default)));
    }

    fs::path ScratchFile(const char* Name)
    {
        // The directory is made at the first request and shared by later files of the same test.
        // mkdtemp writes the chosen name over the X's, so the template has to be a writable array,
        // not a literal.
        if (Scratch_.empty()) {
            char Template[] = "/tmp/kestrova-print-test-XXXXXX";
            EXPECT_NE(::mkdtemp(Template), nullptr);
            Scratch_ = Template;
        }
        return Scratch_ / Name;
    }

    fs::path Scratch_;
};

namespace {

struct CapabilityFields {
    const char* Name;
    PrinterCapabilities Capabilities;
    std::uint32_t Fields;
    bool Color, Copies, Collate;
    // 2 is expected when the printer has colour and starts in it, otherwise 1. The Copies row sets
    // ColorByDefault without Color and still expects 1.
    int ColorMode;
};

// The last row gives its fields as a number, which pins the flag values themselves: 0x8000 collate
// + 0x800 colour + 0x100 copies + 0x1 orientation = 0x8901.
const CapabilityFields kCapabilityFields[] = {
    {"Nothing", Capable(false, false, false, false), DM_ORIENTATION, false, false, false, 1},
    {"ColourInColour", Capable(true, true, false, false), DM_ORIENTATION | DM_COLOR, true, false, false, 2},
    {"ColourInGrey", Capable(true, false, false, false), DM_ORIENTATION | DM_COLOR, true, false, false, 1},
    {"Copies", Capable(false, true, true, false), DM_ORIENTATION | DM_COPIES, false, true, false, 1},
    {"CopiesAndCollate", Capable(false, false, true, true), DM_ORIENTATION | DM_COPIES | DM_COLLATE, false, true, true,
     1},
    {"Everything", Capable(true, true, true, true), 0x8901, true, true, true, 2},
};

// WithParamInterface adds the parameter alone; TestWithParam would bring in a second
// ::testing::Test base beside the one PrinterTest already has.
class PrinterCapabilityBits : public PrinterTest, public ::testing::WithParamInterface<CapabilityFields> {};

} // namespace

TEST_P(PrinterCapabilityBits, BecomeTheSettingsFields)
{
    const CapabilityFields& C = GetParam();
    EXPECT_EQ(DefaultDevMode(C.Capabilities).dmFields, C.Fields);
    UsePrinters({{QStringLiteral("Office"), C.Capabilities}});
    // Zero is neither of the expected modes, so the check below also proves that the call wrote
    // the value.
    int ColorMode = 0;
    EXPECT_EQ(PrinterSupportsColor(ColorMode), C.Color) << C.Fields;
    EXPECT_EQ(ColorMode, C.ColorMode) << C.Fields;
    EXPECT_EQ(PrinterSupportsCopies(), C.Copies) << C.Fields;
    EXPECT_EQ(PrinterSupportsCollate(), C.Collate) << C.Fields;
}

INSTANTIATE_TEST_SUITE_P(Capabilities, PrinterCapabilityBits, ::testing::ValuesIn(kCapabilityFields),
                         kestrova::test::RowName());

TEST_F(PrinterTest, NoPrinterIsANormalState)
{
    UsePrinters({});
    EXPECT_EQ(Printer().PrinterIndex(), -1);
    EXPECT_EQ(Printer().DevMode(), nullptr);
    int ColorMode = 0;
    EXPECT_FALSE(PrinterSupportsColor(ColorMode));
    EXPECT_EQ(ColorMode, 1);
    EXPECT_FALSE(PrinterSupportsCopies());
    EXPECT_FALSE(PrinterSupportsCollate());
    EXPECT_FALSE(ResetPrinterDevMode());
    EXPECT_FALSE(Printer().BeginDoc());

    // A queue that cannot be asked has no settings either.
    UsePrinters({{QStringLiteral("Gone"), std::nullopt}});
    // The queue becomes current by being listed, with no default named; its missing capabilities
    // show up later, when settings are wanted.
    EXPECT_EQ(Printer().PrinterIndex(), 0);
    EXPECT_FALSE(PrinterSupportsCopies());
    EXPECT_FALSE(ResetPrinterDevMode());
}

TEST_F(PrinterTest, TheRealQueuesCanBeAskedWithoutAServer)
{
    // Whatever this machine has, asking must end and give a consistent answer.
    TPrinter Local(MakeCupsCapabilitySource());
    // Compares two bools, so it holds with and without queues: the index is negative exactly when
    // the list is empty.
    EXPECT_EQ(Local.PrinterIndex() < 0, Local.Printers().isEmpty());
}

TEST_F(PrinterTest, SelectionDefaultsAndReset)
{
    UsePrinters({{QStringLiteral("Mono"), Capable(false, false, true, false)},
                 {QStringLiteral("Colour"), Capable(true, true, true, true)}},
                QStringLiteral("Colour"));
    TPrinter& P = Printer();
    EXPECT_EQ(P.PrinterIndex(), 1) << "the default printer is current";
    P.SetCopies(3);
    P.SetLandscape(true);
    P.SetPrinterIndex(1); // the same printer keeps its settings
    EXPECT_EQ(P.Copies(), 3);
    EXPECT_TRUE(P.Landscape());

    ASSERT_TRUE(ResetPrinterDevMode());
    EXPECT_EQ(P.Copies(), 1);
    EXPECT_FALSE(P.Landscape());

    // Switching printers gives the other one's defaults; a saved copy can be put back.
    const PrinterDevMode Saved = *P.DevMode();
    P.SetPrinterIndex(0);
    EXPECT_EQ(P.DevMode()->dmFields, DM_ORIENTATION | DM_COPIES);
    ASSERT_TRUE(P.SetPrinter(QStringLiteral("Colour"), &Saved));
    EXPECT_EQ(P.DevMode()->dmFields, Saved.dmFields);
    EXPECT_FALSE(P.SetPrinter(QStringLiteral("Nowhere"), nullptr));
}

// Counts page objects in the raw bytes. The character after "/Page" is part of each pattern so
// that the page tree's "/Type /Pages" is not counted. An unreadable file gives -1, which cannot
// match a real page count.
int PdfPageCount(const fs::path& File)
{
    QFile In(QString::fromStdString(File.string()));
    if (!In.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray Data = In.readAll();
    return int(Data.count("/Type /Page\n") + Data.count("/Type /Page\r") + Data.count("/Type /Page ") +
               Data.count("/Type /Page/") + Data.count("/Type /Page>"));
}

TEST_F(PrinterTest, HooksRunAtTheirPointsOfTheJob)
{
    kestrova::test::EnsureQtApplication();
    UsePrinters({{QStringLiteral("Office"), Capable(true, false, true, true)}}, QStringLiteral("Office"));
    const fs::path Output = ScratchFile("job.pdf");
    PrintOutputFileName = QString::fromStdString(Output.string());

    std::vector<std::string> Calls;
    PrintPageHook = [&](QPainter* DC, PrinterDevMode* DevMode) {
        // A failing ASSERT leaves the lambda alone, not the test; it compiles here because the
        // hook returns void.
        ASSERT_NE(DevMode, nullptr);
        Calls.push_back(DC == nullptr ? "page(before start)" : "page");
        // What the print code does: ask for landscape sheets from the second page on.
        if (DC != nullptr)
            DevMode->dmOrientation = DMORIENT_LANDSCAPE;
    };
    PrintAbortHook = [&](QPainter* DC, int ErrorCode) {
        EXPECT_NE(DC, nullptr);
        EXPECT_EQ(ErrorCode, 0);
        Calls.push_back("abort");
    };

    TPrinter& P = Printer();
    P.Title = QStringLiteral("KSTV-report.pdf");
    ASSERT_TRUE(P.BeginDoc());
    EXPECT_TRUE(P.Printing());
    ASSERT_NE(P.Canvas(), nullptr);
    EXPECT_EQ(P.Device()->docName(), QStringLiteral("KSTV-report.pdf"));
    EXPECT_EQ(P.Device()->pageLayout().orientation(), QPageLayout::Portrait);
    P.Canvas()->fillRect(100, 100, 50, 50, Qt::black);
    // The abort hook runs first, then the page hook with a painter, whose landscape request takes
    // effect on the page being opened. Page one stayed portrait because its hook call came with a
    // null painter.
    ASSERT_TRUE(P.NewPage());
    EXPECT_EQ(P.Device()->pageLayout().orientation(), QPageLayout::Landscape);
    P.Canvas()->fillRect(200, 100, 50, 50, Qt::black);
    ASSERT_TRUE(P.NewPage());
    EXPECT_EQ(P.PageNumber(), 3);
    ASSERT_TRUE(P.EndDoc());
    EXPECT_FALSE(P.Printing());

    // BeginDoc gives the first entry, the two NewPage calls give "abort", "page" each, and EndDoc
    // gives the last "abort".
    EXPECT_EQ(Calls, (std::vector<std::string>{"page(before start)", "abort", "page", "abort", "page", "abort"}));
    EXPECT_EQ(PdfPageCount(Output), 3);
}

TEST_F(PrinterTest, FirstPageHookSettingsReachTheJob)
{
    kestrova::test::EnsureQtApplication();
    UsePrinters({{QStringLiteral("Office"), Capable(true, true, true, true)}});
    PrintOutputFileName = QString::fromStdString(ScratchFile("settings.pdf").string());
    PrintPageHook = [](QPainter*, PrinterDevMode* DevMode) {
        // The printer starts in colour with one copy in portrait, so the values read from the
        // device below can have come from this hook alone, which BeginDoc calls before the job
        // starts.
        DevMode->dmFields |= DM_COPIES | DM_COLLATE | DM_COLOR | DM_ORIENTATION;
        DevMode->dmCopies = 3;
        DevMode->dmCollate = DMCOLLATE_TRUE;
        DevMode->dmColor = DMCOLOR_MONOCHROME;
        DevMode->dmOrientation = DMORIENT_LANDSCAPE;
    };
    TPrinter& P = Printer();
    ASSERT_TRUE(P.BeginDoc());
    EXPECT_EQ(P.Device()->copyCount(), 3);
    EXPECT_TRUE(P.Device()->collateCopies());
    EXPECT_EQ(P.Device()->colorMode(), QPrinter::GrayScale);
    EXPECT_EQ(P.Device()->pageLayout().orientation(), QPageLayout::Landscape);
    EXPECT_FALSE(P.BeginDoc()) << "one job at a time";
    EXPECT_TRUE(P.EndDoc());
}

TEST_F(PrinterTest, AbortHookCanStopTheJob)
{
    kestrova::test::EnsureQtApplication();
    UsePrinters({{QStringLiteral("Office"), Capable(false, false, false, false)}});
    PrintOutputFileName = QString::fromStdString(ScratchFile("aborted.pdf").string());
    int AbortCalls = 0;
    PrintAbortHook = [&](QPainter*, int) {
        // BeginDoc does not call this hook, so call 1 falls in the first NewPage and call 2 in the
        // second. That second NewPage returns false, and the job is already over when EndDoc is
        // tried.
        if (++AbortCalls == 2)
            Printer().Abort();
    };
    TPrinter& P = Printer();
    ASSERT_TRUE(P.BeginDoc());
    EXPECT_TRUE(P.NewPage());
    EXPECT_FALSE(P.NewPage());
    EXPECT_TRUE(P.Aborted());
    EXPECT_FALSE(P.Printing());
    EXPECT_EQ(P.Canvas(), nullptr);
    EXPECT_FALSE(P.EndDoc());

    // The next job starts clean.
    PrintAbortHook = nullptr;
    ASSERT_TRUE(P.BeginDoc());
    EXPECT_FALSE(P.Aborted());
    EXPECT_TRUE(P.EndDoc());
}

} // namespace
