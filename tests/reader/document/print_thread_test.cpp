// The print thread against a stand-in engine and a recording printer: copies
// and collation left to the printer or made here, page ranges, the placement
// of pages and grids on the sheet, the job's life from queue to clean-up,
// passwords and cancelling.
#include "reader/document/engine_binding.h"
#include "reader/document/print_placement.h"
#include "reader/document/print_thread.h"
#include "reader/document/printer_geometry.h"

#include "fake_document_engine.h"

#include "support/temp_folder.h"
#include "support/test_root.h"
#include "support/row_name.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace kstv;
using namespace kestrova::test;
using foundation::PrinterDevMode;

// ---- A page's boxes and the drawing calls, as the stand-in engine keeps them

struct PageBoxes {
    // US Letter in points, 72 to the inch: 8.5 x 11 inches.
    PdfRect Media{0, 0, 612, 792};
    PdfRect Crop{0, 0, 612, 792};
    std::int32_t Rotation = 0;
};

struct DrawCall {
    std::int32_t Page = 0;
    EngineRect Cell;
    std::int32_t CropFlag = 0;
    std::int32_t Turn = 0;
    std::int32_t Sheet = 0; // the printer's sheet it was drawn on (1-based)
};

// Guards Boxes and Draws. The engine's entry points are plain functions without a context
// argument, so their state lives at namespace scope, and queued jobs draw on the print thread
// while the tests read from their own.
std::mutex DrawLock;
std::map<std::int32_t, PageBoxes> Boxes; // pages not named have the default boxes
std::vector<DrawCall> Draws;
// Set by the printer when a sheet starts and read in Draw; atomic because the printer writes it
// without holding DrawLock.
std::atomic<std::int32_t> CurrentSheet{0};

// Fills one record for each page from First to Last, both included, so Pages must have room for
// Last - First + 1 of them. The index counts from the start of the range: for pages 3 to 6, page 3
// goes to Pages[0].
std::int32_t PrintRangeInfo(PdfDocHandle*, std::int32_t First, std::int32_t Last, std::int32_t, std::int32_t,
                            PowerDocPageInfo* Pages) noexcept
{
    std::lock_guard Guard(DrawLock);
    for (std::int32_t Page = First; Page <= Last; ++Page) {
        // Looks before indexing, since operator[] on its own would insert an entry for a page that
        // was not named.
        const PageBoxes B = Boxes.count(Page) ? Boxes[Page] : PageBoxes{};
        PowerDocPageInfo& I = Pages[Page - First];
        I.mediaBox = B.Media;
        I.cropBox = B.Crop;
        I.rotation = B.Rotation;
        I.pageNumber = Page;
    }
    return Last - First + 1;
}

// Records the call instead of painting. The page number is the answer on success; without a device
// context it is negative and differs by page, for instance -9 for page 1.
std::int32_t Draw(PdfDocHandle*, RasterDeviceContext* Dc, std::int32_t Left, std::int32_t Top, std::int32_t Right,
                  std::int32_t Bottom, std::int32_t CropFlag, std::int32_t Page, std::int32_t, std::int32_t,
                  std::int32_t Turn, std::int32_t, std::int32_t, std::int32_t) noexcept
{
    if (Dc == nullptr)
        return -(Page + 8);
    std::lock_guard Guard(DrawLock);
    Draws.push_back({Page, {Left, Top, Right, Bottom}, CropFlag, Turn, CurrentSheet.load()});
    return Page;
}

// ---- A printer that records what it is asked to do

// Letter at 72 dpi with a margin of 18 points all round.
TPrinterDeviceCaps LetterAt72() { return {18, 18, 612, 792, 576, 756, 72, 72}; }

// Kept outside the printer because the thread owns the printer and destroys it, while tests still
// read the log after Thread_.reset().
struct PrinterLog {
    std::vector<std::string> Calls; // "Begin", "NewPage", "End", "Abort"
    PrinterDevMode JobSettings;     // as the page hook left them at the start
    std::u16string Title;
    // Sheets started since the log was last emptied, across jobs, and therefore also the 1-based
    // number of the current sheet.
    int Sheets = 0;
};

// Behaves like a spooler: BeginDoc starts the first sheet, NewPage the next one, and EndDoc or
// Abort closes the job. Offers adds field bits to the settings that CurrentSettings hands out,
// which is how a test makes a printer with or without copies, collation or colour.
class RecordingPrinter final : public TPrintDevice {
public:
    RecordingPrinter(PrinterLog& Log, std::uint32_t Offers) : Log_(Log)
    {
        Settings_.dmFields = foundation::DM_ORIENTATION | Offers;
        // Starts as colour, so a monochrome value in the log must come from the job.
        Settings_.dmColor = foundation::DMCOLOR_COLOR;
    }

    TPrinterDeviceCaps Caps = LetterAt72();
    bool LandscapeSheet = false;
    // Called at the start of each sheet (1-based) before it is drawn.
    std::function<void(int Sheet)> OnSheet;
    // The printer refuses to start a job.
    bool RefusesJobs = false;

    bool CurrentSettings(PrinterDevMode& Settings) override
    {
        Settings = Settings_;
        return true;
    }
    bool Landscape() override { return LandscapeSheet; }
    void SetTitle(const std::u16string& Title) override { Log_.Title = Title; }
    void SetHooks(PageHook Page, AbortHook Abort) override
    {
        Page_ = std::move(Page);
        Abort_ = std::move(Abort);
    }
    bool BeginDoc() override
    {
        // A refusal returns before anything is logged, so Calls stays empty for a job that never
        // started.
        if (RefusesJobs)
            return false;
        Log_.Calls.push_back("Begin");
        // The page hook changes a copy. Settings_ stays as it was built, so each sheet begins from
        // the same settings and the log keeps what the hook made of them at the start.
        PrinterDevMode Job = Settings_;
        if (Page_)
            Page_(Job);
        Log_.JobSettings = Job;
        // Set before the sheet starts, so that when OnSheet throws, the printer is still in a job
        // that can be aborted.
        Printing_ = true;
        StartSheet();
        return true;
    }
    bool NewPage() override
    {
        // The hook goes first because it may abort the job; Printing_ is then false and the sheet
        // is refused without a NewPage entry.
        if (Abort_)
            Abort_();
        if (!Printing_)
            return false;
        Log_.Calls.push_back("NewPage");
        PrinterDevMode Next = Settings_;
        if (Page_)
            Page_(Next);
        StartSheet();
        // Read again, since the page hook or OnSheet may have aborted the job in the meantime.
        return Printing_;
    }
    bool EndDoc() override
    {
        // The hook runs once more before the job is closed, so a cancel during the last sheet can
        // still be noticed.
        if (Abort_)
            Abort_();
        Log_.Calls.push_back("End");
        Printing_ = false;
        return true;
    }
    void Abort() override
    {
        Log_.Calls.push_back("Abort");
        Printing_ = false;
    }
    bool Printing() const override { return Printing_; }
    // There is a context only while a job runs; Draw answers a null one with a negative value and
    // records nothing.
    RasterDeviceContext* SheetDC() override { return Printing_ ? &Dc_ : nullptr; }
    bool DeviceCaps(TPrinterDeviceCaps& Out) override
    {
        Out = Caps;
        return Printing_;
    }

private:
    // Publishes the sheet number before OnSheet runs and before a page is drawn, so Draw files
    // each call under the right sheet. The context wraps a single four-byte pixel because nothing
    // is painted; its resolution comes from Caps.
    void StartSheet()
    {
        ++Log_.Sheets;
        CurrentSheet = Log_.Sheets;
        Dc_ = RasterDeviceContext{Pixel_, 1, 1, 4, Caps.LogPixelsX, Caps.LogPixelsY};
        if (OnSheet)
            OnSheet(Log_.Sheets);
    }

    PrinterLog& Log_;
    PrinterDevMode Settings_;
    PageHook Page_;
    AbortHook Abort_;
    bool Printing_ = false;
    std::uint8_t Pixel_[4] = {};
    RasterDeviceContext Dc_{};
};

class PrintThreadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Engine_ = &FakeDocumentEngine::Install();
        Engine_->PageCount = 3;
        // Bound after Install, so these functions are the ones in force whatever Install has
        // bound.
        SetEngineEntryPoint("Pdf2PowerDocPageRangeInfo", reinterpret_cast<void*>(&PrintRangeInfo));
        SetEngineEntryPoint("Pdf2HDC", reinterpret_cast<void*>(&Draw));
        std::lock_guard Guard(DrawLock);
        // These are globals that outlive a test, so boxes and draws of the previous one have to
        // go.
        Boxes.clear();
        Draws.clear();
    }
    void TearDown() override
    {
        // The thread ends first, as it may still hold a document open: the count below and the
        // uninstalling make sense only once it has finished.
        Thread_.reset();
        EXPECT_EQ(Engine_->OpenDocuments, 0);
        FakeDocumentEngine::Uninstall();
    }

    // A thread (held at its gate unless resumed) on a printer offering the
    // given field bits.
    TPrintDocumentThread& MakeThread(std::uint32_t Offers = 0)
    {
        auto Printer = std::make_unique<RecordingPrinter>(Log_, Offers);
        // Taken before the printer is moved into the thread; valid only as long as that thread
        // lives.
        Printer_ = Printer.get();
        // If a thread were still there, it would be destroyed only after the new one is built, so
        // tests that make several reset Thread_ in between.
        Thread_ = std::make_unique<TPrintDocumentThread>(std::move(Printer));
        Thread_->TempFolder = u16Path(Folder_.path());
        return *Thread_;
    }
    // A job over a real file that it deletes when done.
    TPrintDocInfo Job(std::int32_t First = 1, std::int32_t Last = 3)
    {
        // The running number gives each job of a test its own file, so one file's deletion can be
        // told from another's.
        const std::string File = Folder_.file("pdp" + std::to_string(++Files_) + ".tmp");
        writeFile(File, "copy");
        TPrintDocInfo J;
        J.File = u16Path(File);
        // Unlike the file's name on purpose of the checks: the title, the password prompt and the
        // list of failed jobs are expected to use the last part, report.pdf.
        J.DocumentName = u"/home/user/report.pdf";
        J.FirstPage = J.LowestPage = First;
        J.LastPage = J.HighestPage = Last;
        J.DeleteFileWhenDone = true;
        return J;
    }
    static std::vector<std::int32_t> PagesDrawn()
    {
        // Takes the lock itself, and std::mutex is not recursive, so callers must not hold
        // DrawLock.
        std::lock_guard Guard(DrawLock);
        std::vector<std::int32_t> Pages;
        for (const DrawCall& Call : Draws)
            Pages.push_back(Call.Page);
        return Pages;
    }
    // Cuts each code unit to a char, so it works for ASCII paths.
    static bool Exists(const std::u16string& Path) { return fileExists(std::string(Path.begin(), Path.end())); }

    TestRoot Root_;
    TempFolder Folder_;
    FakeDocumentEngine* Engine_ = nullptr;
    PrinterLog Log_;
    RecordingPrinter* Printer_ = nullptr;
    // Declared after Folder_ and Log_, which it works with, so it is destroyed before them if a
    // test leaves it running.
    std::unique_ptr<TPrintDocumentThread> Thread_;
    int Files_ = 0;
};

// ---- Copies and collation

struct CopiesCase {
    const char* Name;
    std::int32_t Copies;
    bool Collate;
    bool DeviceCopies;
    bool DeviceCollate;
    bool CollateOverride;
    bool CopyOverride;
    // Expected: field bits, values, passes and repeats.
    std::uint32_t Fields;
    std::int16_t DevCopies;
    std::int16_t DevCollate;
    // Passes run through the whole range again (1 2 3 1 2 3), while Repeats print a page several
    // times in a row (1 1 2 2 3 3).
    std::int32_t Passes;
    std::int32_t Repeats;
};

TEST(PrintCopiesTest, PlanFollowsThePrinterAndTheOverrides)
{
    using foundation::DM_COLLATE;
    using foundation::DM_COPIES;
    // In each row DevCopies x Passes x Repeats equals the copies asked for: three collated copies
    // on a printer that only copies are 1 x 3 x 1. Collation is left to the printer when it offers
    // both copies and collation; with just one of them the passes are made here. Fields follows
    // what the printer offers and not what is asked, so the bits are there for a single copy too.
    const CopiesCase Cases[] = {
        {"one copy, bare printer", 1, false, false, false, false, false, 0, 1, 0, 1, 1},
        {"one copy, collate asked", 1, true, true, true, false, false, DM_COLLATE | DM_COPIES, 1, 0, 1, 1},
        {"collated by the printer", 3, true, true, true, false, false, DM_COPIES | DM_COLLATE, 3, 1, 1, 1},
        {"collated, printer only copies", 3, true, true, false, false, false, DM_COPIES, 1, 0, 3, 1},
        {"collated, printer only collates", 3, true, false, true, false, false, DM_COLLATE, 1, 0, 3, 1},
        {"collated, bare printer", 3, true, false, false, false, false, 0, 1, 0, 3, 1},
        {"uncollated, printer copies", 3, false, true, true, false, false, DM_COLLATE | DM_COPIES, 3, 0, 1, 1},
        {"uncollated, bare printer", 3, false, false, false, false, false, 0, 1, 0, 1, 3},
        {"collate override on a collating printer", 2, true, true, true, true, false, DM_COPIES | DM_COLLATE, 1, 0, 2,
         1},
        {"collate override wins over copy override", 2, false, true, false, true, true, DM_COPIES, 1, 0, 2, 1},
        {"copy override", 3, false, true, true, false, true, DM_COLLATE | DM_COPIES, 1, 0, 1, 3},
        {"copy override after printer collation", 3, true, true, true, false, true, DM_COPIES | DM_COLLATE, 1, 1, 1, 3},
        {"overrides ignored for one copy", 1, false, true, false, true, true, DM_COPIES, 1, 0, 1, 1},
    };
    for (const CopiesCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        const TCopyPlan Plan =
            PlanCopies(C.Copies, C.Collate, C.DeviceCopies, C.DeviceCollate, C.CollateOverride, C.CopyOverride);
        EXPECT_EQ(Plan.Fields, C.Fields);
        EXPECT_EQ(Plan.Copies, C.DevCopies);
        EXPECT_EQ(Plan.Collate, C.DevCollate);
        EXPECT_EQ(Plan.Passes, C.Passes);
        EXPECT_EQ(Plan.Repeats, C.Repeats);
    }
}

namespace {

struct PrinterCopies {
    const char* Name;
    std::uint32_t Offers;
    std::int32_t Copies;
    bool Collate;
    bool CollateOverride;
    // Order matters as well as number, since it tells passes from repeats.
    std::vector<std::int32_t> Pages; // in the order they go to the printer
    std::int16_t PrinterCopies;
    std::int16_t PrinterCollate;
};

// In the first row the pages are drawn once and the printer multiplies them, so its copy count is
// 3; in the others the repeats are drawn here and the count must be 1, or the copies would be
// multiplied twice.
const PrinterCopies kPrinterCopies[] = {
    {"the printer collates three copies",
     foundation::DM_COPIES | foundation::DM_COLLATE,
     3,
     true,
     false,
     {1, 2, 3},
     3,
     1},
    {"three collated passes on a printer that cannot collate",
     foundation::DM_COPIES,
     3,
     true,
     false,
     {1, 2, 3, 1, 2, 3, 1, 2, 3},
     1,
     0},
    {"each page three times on a printer without copies", 0, 3, false, false, {1, 1, 1, 2, 2, 2, 3, 3, 3}, 1, 0},
    {"collate override makes two passes on a collating printer",
     foundation::DM_COPIES | foundation::DM_COLLATE,
     2,
     true,
     true,
     {1, 2, 3, 1, 2, 3},
     1,
     0},
};

class PrintThreadCopies : public PrintThreadTest, public ::testing::WithParamInterface<PrinterCopies> {};

} // namespace

TEST_P(PrintThreadCopies, ReachThePrinterOrRepeatPagesAndPasses)
{
    using namespace foundation;
    const PrinterCopies& C = GetParam();
    SCOPED_TRACE(C.Name);
    Log_ = PrinterLog{};
    {
        std::lock_guard Guard(DrawLock);
        Draws.clear();
    }
    TPrintDocumentThread& T = MakeThread(C.Offers);
    TPrintDocInfo J = Job();
    J.Copies = C.Copies;
    J.Collate = C.Collate;
    J.CollateOverride = C.CollateOverride;
    // Print needs no Resume: the job is over when it returns, so the log and the draws can be read
    // straight away.
    ASSERT_TRUE(T.Print(J));
    EXPECT_EQ(PagesDrawn(), C.Pages);
    // Without a grid a sheet carries one page, so copies made here use a sheet for each repeated
    // page.
    EXPECT_EQ(Log_.Sheets, int(C.Pages.size()));
    EXPECT_EQ(Log_.JobSettings.dmCopies, C.PrinterCopies);
    EXPECT_EQ(Log_.JobSettings.dmCollate, C.PrinterCollate);
    EXPECT_EQ(Log_.Calls.back(), "End");
    // The title is built from the last part of the document's path, so the folder does not reach
    // the print queue.
    EXPECT_EQ(Log_.Title, u"KSTV-report.pdf");
    Thread_.reset();
}

INSTANTIATE_TEST_SUITE_P(Printers, PrintThreadCopies, ::testing::ValuesIn(kPrinterCopies), kestrova::test::RowName());

TEST_F(PrintThreadTest, ColourAndOrientationAreAskedOfThePrinter)
{
    using namespace foundation;
    TPrintDocumentThread& T = MakeThread(DM_COLOR);
    Printer_->LandscapeSheet = true;
    TPrintDocInfo J = Job(1, 1);
    J.ForceMonoAtPrinter = true;
    ASSERT_TRUE(T.Print(J));
    // Orientation follows the printer's sheet: the page itself is upright Letter.
    EXPECT_EQ(Log_.JobSettings.dmOrientation, DMORIENT_LANDSCAPE);
    EXPECT_EQ(Log_.JobSettings.dmColor, DMCOLOR_MONOCHROME);
    EXPECT_NE(Log_.JobSettings.dmFields & DM_COLOR, 0u);
}

// ---- Ranges, boxes and the grid

TEST_F(PrintThreadTest, RangePastTheLastPageEndsThere)
{
    TPrintDocumentThread& T = MakeThread();
    // The engine has three pages, so pages 4 to 9 are dropped and the job still counts as printed.
    TPrintDocInfo J = Job(2, 9);
    ASSERT_TRUE(T.Print(J));
    EXPECT_EQ(PagesDrawn(), (std::vector<std::int32_t>{2, 3}));
    std::int32_t Printed = 0, Total = 0;
    TPrintDocProgress::Clock::time_point Start;
    double Percent = 0;
    T.Progress().GetProgress(Printed, Total, Start, Percent);
    EXPECT_EQ(Total, 0) << "the progress stops with the job";
    EXPECT_FALSE(T.Progress().IsRunning());
}

TEST_F(PrintThreadTest, MediaBoxOptionPrintsTheMediaBox)
{
    // No scaling and no turning: the cell is the box at the sheet's 72 dpi.
    for (bool MediaBox : {false, true}) {
        SCOPED_TRACE(MediaBox ? "media box" : "crop box");
        {
            std::lock_guard Guard(DrawLock);
            Draws.clear();
            // The crop box measures 300 x 400 points (400 - 100 by 500 - 100) and the media box
            // 612 x 792. At 72 dpi a point is one device unit, so the cell's size tells which box
            // was placed.
            Boxes[1] = {{0, 0, 612, 792}, {100, 100, 400, 500}, 0};
        }
        TPrintDocumentThread& T = MakeThread();
        TPrintDocInfo J = Job(1, 1);
        J.PageScaling = ScalingNone;
        J.RotatePagesToFit = false;
        J.PrintMediaBox = MediaBox;
        ASSERT_TRUE(T.Print(J));
        // Taken only after Print has returned: Draw locks the same mutex, so holding it during the
        // job would block the job for good.
        std::lock_guard Guard(DrawLock);
        ASSERT_EQ(Draws.size(), 1u);
        // The flag must agree with the box used for placement, or the engine would draw one box
        // into a cell sized for the other.
        EXPECT_EQ(Draws[0].CropFlag, MediaBox ? 0 : 1);
        EXPECT_EQ(Draws[0].Cell.Right - Draws[0].Cell.Left, MediaBox ? 612 : 300);
        EXPECT_EQ(Draws[0].Cell.Bottom - Draws[0].Cell.Top, MediaBox ? 792 : 400);
        Thread_.reset();
    }
}

TEST_F(PrintThreadTest, EachSheetOfAGridTakesTheNextPagesOfTheRange)
{
    // Letter pages on letter sheets, 2 x 2 without rotate: the cells lie from
    // the printable origin, 288 x 372 each.
    const EngineRect TopLeft{0, 0, 288, 372}, TopRight{288, 0, 576, 372};
    // The width sets the scale: half of 576 is 288, which gives a height of about 372.7, less than
    // the 378 that half of 756 would allow. The second row follows directly at 372, as nothing is
    // centred without rotate.
    const EngineRect BottomLeft{0, 372, 288, 744}, BottomRight{288, 372, 576, 744};
    struct Drawn {
        std::int32_t Sheet;
        std::int32_t Page;
        EngineRect Cell;
    };
    struct Case {
        const char* Name;
        std::int32_t First, Last;
        bool RightToLeft;
        std::vector<Drawn> Draws;
    } Cases[] = {
        {"five pages",
         1,
         5,
         false,
         {{1, 1, TopLeft}, {1, 2, TopRight}, {1, 3, BottomLeft}, {1, 4, BottomRight}, {2, 5, TopLeft}}},
        {"read from the right",
         1,
         5,
         true,
         {{1, 1, TopRight}, {1, 2, TopLeft}, {1, 3, BottomRight}, {1, 4, BottomLeft}, {2, 5, TopRight}}},
        {"a range of four from page 3",
         3,
         6,
         false,
         {{1, 3, TopLeft}, {1, 4, TopRight}, {1, 5, BottomLeft}, {1, 6, BottomRight}}},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        Log_ = PrinterLog{};
        {
            std::lock_guard Guard(DrawLock);
            Draws.clear();
        }
        // More pages than the ranges use, so none of them is cut at the document's end.
        Engine_->PageCount = 10;
        TPrintDocumentThread& T = MakeThread();
        T.RightToLeft = C.RightToLeft;
        std::vector<std::int32_t> Totals;
        // The progress has to be read from inside the job, because the total is back at 0 once the
        // job ends. Each sheet adds one total to the list.
        Printer_->OnSheet = [&](int) {
            std::int32_t Printed = 0, Total = 0;
            TPrintDocProgress::Clock::time_point Start;
            double Percent = 0;
            T.Progress().GetProgress(Printed, Total, Start, Percent);
            Totals.push_back(Total);
        };
        TPrintDocInfo J = Job(C.First, C.Last);
        J.HighestPage = 10;
        J.PagesAcross = 2;
        J.PagesDown = 2;
        J.RotatePagesToFit = false;
        J.PageScaling = ScalingFitToPage;
        ASSERT_TRUE(T.Print(J));
        // The last expected draw lies on the last sheet, so its sheet number is the count: five
        // pages in grids of four need 2.
        const int Sheets = C.Draws.back().Sheet;
        EXPECT_EQ(Log_.Sheets, Sheets);
        // Progress counts sheets.
        EXPECT_EQ(Totals, std::vector<std::int32_t>(std::size_t(Sheets), Sheets));
        std::lock_guard Guard(DrawLock);
        // Must hold before the loop, which indexes both lists by the same K.
        ASSERT_EQ(Draws.size(), C.Draws.size());
        for (std::size_t K = 0; K < Draws.size(); ++K) {
            EXPECT_EQ(Draws[K].Sheet, C.Draws[K].Sheet) << K;
            EXPECT_EQ(Draws[K].Page, C.Draws[K].Page) << K;
            EXPECT_EQ(Draws[K].Cell.Left, C.Draws[K].Cell.Left) << K;
            EXPECT_EQ(Draws[K].Cell.Top, C.Draws[K].Cell.Top) << K;
            EXPECT_EQ(Draws[K].Cell.Right, C.Draws[K].Cell.Right) << K;
            EXPECT_EQ(Draws[K].Cell.Bottom, C.Draws[K].Cell.Bottom) << K;
        }
        Thread_.reset();
    }
}

TEST_F(PrintThreadTest, PageWithoutABoxLeavesItsSheetBlank)
{
    {
        std::lock_guard Guard(DrawLock);
        Boxes[2] = {{0, 0, 0, 0}, {0, 0, 0, 0}, 0};
    }
    TPrintDocumentThread& T = MakeThread();
    TPrintDocInfo J = Job();
    ASSERT_TRUE(T.Print(J));
    // The sheet of page 2 is started although nothing is drawn on it, so page 3 keeps its place on
    // the third sheet.
    EXPECT_EQ(Log_.Sheets, 3);
    EXPECT_EQ(PagesDrawn(), (std::vector<std::int32_t>{1, 3}));
}

struct PlacementCase {
    const char* Name;
    double BoxWidth;
    double BoxHeight;
    // 1 exchanges the page's width and height: the 300 x 400 page with this code takes a cell 400
    // wide and 300 high when it is not turned to fit.
    std::int32_t RotationCode;
    std::int32_t Across;
    std::int32_t Down;
    bool Rotate;
    std::int32_t Scaling;
    std::int32_t CustomScale;
    // 3 is expected where the page is turned to fit the sheet and 4 where it is not.
    std::int32_t Turn;
    // Measured from the printable origin and not from the paper's edge, so -18, -18 is the corner
    // of the sheet itself.
    std::vector<EngineRect> Cells;
};

// Fit to page takes the smaller ratio: 576 / 612 is below 756 / 792, so an upright page is 576
// wide and about 745 high, and centring leaves (756 - 745) / 2, or 5, above it. Custom 10 % makes
// 61 x 79; with rotate on it is centred at (576 - 61) / 2 = 257 and (756 - 79) / 2 = 338.
// Shrinking leaves 300 x 400 as it is, at 138, 178.
TEST(PrintPlacementTest, CellsFollowScalingTurningAndCentring)
{
    // Letter at 72 dpi, printable area 576 x 756 from (18, 18).
    const PlacementCase Cases[] = {
        {"fit to page, upright", 612, 792, 0, 1, 1, true, ScalingFitToPage, 100, 4, {{0, 5, 576, 750}}},
        {"fit to page, landscape page turned", 792, 612, 0, 1, 1, true, ScalingFitToPage, 100, 3, {{0, 5, 576, 750}}},
        {"fit to page, page rotated by its own rotation",
         612,
         792,
         1,
         1,
         1,
         true,
         ScalingFitToPage,
         100,
         3,
         {{0, 5, 576, 750}}},
        {"landscape page not turned with rotate off",
         792,
         612,
         0,
         1,
         1,
         false,
         ScalingFitToPage,
         100,
         4,
         {{0, 155, 576, 600}}},
        {"custom 10 % without centring sits at the printable origin",
         612,
         792,
         0,
         1,
         1,
         false,
         ScalingCustom,
         10,
         4,
         {{0, 0, 61, 79}}},
        {"custom 10 % with rotate centres", 612, 792, 0, 1, 1, true, ScalingCustom, 10, 4, {{257, 338, 318, 417}}},
        {"no scaling with rotate sits on the physical sheet",
         612,
         792,
         0,
         1,
         1,
         true,
         ScalingNone,
         100,
         4,
         {{-18, -18, 594, 774}}},
        {"shrink leaves a small page its size, centred",
         300,
         400,
         0,
         1,
         1,
         true,
         ScalingShrinkLarge,
         100,
         4,
         {{138, 178, 438, 578}}},
        {"shrink fits a large page", 1224, 1584, 0, 1, 1, true, ScalingShrinkLarge, 100, 4, {{0, 5, 576, 750}}},
        {"no scaling, rotation 1, keeps to the right edge",
         300,
         400,
         1,
         1,
         1,
         false,
         ScalingNone,
         100,
         4,
         {{194, -18, 594, 282}}},
        {"grid 2 x 1 without rotate from the printable origin",
         612,
         792,
         0,
         2,
         1,
         false,
         ScalingFitToPage,
         100,
         4,
         {{0, 0, 288, 373}, {288, 0, 576, 373}}},
        {"grid 2 x 1 with rotate turns pages and stacks them",
         612,
         792,
         0,
         2,
         1,
         true,
         ScalingFitToPage,
         100,
         3,
         {{43, 0, 532, 378}, {43, 378, 532, 756}}},
    };
    // In the 2 x 1 grid with rotate, each turned page gets a strip of 576 x 378. The height
    // decides: 792 x 378 / 612 is about 489 wide, which leaves 43 on either side. The unscaled
    // page with rotation 1 ends at the sheet's right edge, 576 + 18 = 594, and so starts at 594 -
    // 400 = 194.
    for (const PlacementCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        TPlacementInput In;
        const TPrinterDeviceCaps Caps = LetterAt72();
        // The sheet record is derived from the capabilities, so the expected cells rest on the
        // margins computed there as well.
        ASSERT_TRUE(GetPrinterPageInfo(&Caps, &In.Sheet));
        In.BoxWidth = C.BoxWidth;
        In.BoxHeight = C.BoxHeight;
        In.RotationCode = C.RotationCode;
        In.Across = C.Across;
        In.Down = C.Down;
        In.RotateToFit = C.Rotate;
        In.PageScaling = C.Scaling;
        In.CustomScale = C.CustomScale;
        const TPlacement P = PlacePage(In);
        EXPECT_EQ(P.Turn, C.Turn);
        // Guards the indexing below, and fails when a grid yields another number of cells than
        // across times down.
        ASSERT_EQ(P.Cells.size(), C.Cells.size());
        for (std::size_t K = 0; K < C.Cells.size(); ++K) {
            EXPECT_EQ(P.Cells[K].Left, C.Cells[K].Left) << K;
            EXPECT_EQ(P.Cells[K].Top, C.Cells[K].Top) << K;
            EXPECT_EQ(P.Cells[K].Right, C.Cells[K].Right) << K;
            EXPECT_EQ(P.Cells[K].Bottom, C.Cells[K].Bottom) << K;
        }
    }
}

namespace {

struct GridTurn {
    const char* Name;
    // Device pixels, while the page is in points: at 300 dpi a Letter page of 612 x 792 points is
    // 2550 x 3300 pixels.
    std::int32_t SheetW, SheetH;
    double PageW, PageH;
    std::int32_t Scaling, Custom, Across, Down;
    // Whether the pages are turned, then whether across and down change places.
    TGridTurn Expected;
};

// A 400 x 300 point page is 1667 x 1250 pixels. Two across need 3333 of the 2550 available;
// stacked they fit, turned side by side they fit at 2500 x 1667, and turned and stacked they need
// 3333 of 3300. The expected answer is the turned pair, so turning is tried after stacking. On a
// tie, the fit row expects the grid unchanged, whereas the custom overlap row expects it turned
// and stacked.
const GridTurn kGridTurns[] = {
    // Letter pages two across on a Letter sheet at 300 dpi: turned and
    // stacked fills most of the sheet.
    {"fit: 2 x 1 portrait on portrait", 2550, 3300, 612, 792, ScalingFitToPage, 100, 2, 1, {true, true}},
    // Square pages on a square sheet: every arrangement fits as well.
    {"fit: equal areas keep the later arrangement", 3000, 3000, 500, 500, ScalingFitToPage, 100, 2, 1, {false, false}},
    {"custom: a grid that fits stays", 2550, 3300, 100, 100, ScalingCustom, 100, 2, 1, {false, false}},
    {"custom: the last arrangement that fits", 2550, 3300, 400, 300, ScalingCustom, 100, 2, 1, {true, false}},
    // On a tall narrow sheet three arrangements cover as much; the
    // last of them wins.
    {"custom: none fits, the largest overlap", 600, 2000, 720, 360, ScalingCustom, 100, 2, 1, {true, true}},
    {"no scaling counts as custom at 100 %", 2550, 3300, 100, 100, ScalingNone, 10, 2, 1, {false, false}},
    {"shrink: a grid that fits stays", 2550, 3300, 100, 100, ScalingShrinkLarge, 100, 2, 1, {false, false}},
    {"shrink: large pages as for fit", 2550, 3300, 612, 792, ScalingShrinkLarge, 100, 2, 1, {true, true}},
    {"other scaling changes nothing", 2550, 3300, 612, 792, 7, 100, 2, 1, {false, false}},
};

class PrintPlacementGridTurn : public ::testing::TestWithParam<GridTurn> {};

} // namespace

TEST_P(PrintPlacementGridTurn, TakesTheLargestFitOrTheLaterOnTies)
{
    const GridTurn& C = GetParam();
    SCOPED_TRACE(C.Name);
    const TGridTurn T =
        RotateToFitGrid(C.SheetW, C.SheetH, C.PageW, C.PageH, 300, 300, C.Scaling, C.Custom, C.Across, C.Down);
    EXPECT_EQ(T.TurnPage, C.Expected.TurnPage);
    EXPECT_EQ(T.SwapAcrossDown, C.Expected.SwapAcrossDown);
}

INSTANTIATE_TEST_SUITE_P(Grids, PrintPlacementGridTurn, ::testing::ValuesIn(kGridTurns), kestrova::test::RowName());

TEST(PrinterGeometryTest, SheetRecordAndAspectFit)
{
    TPrinterPageInfo I{};
    // Offsets 10 and 20, sheet 600 x 800, printable 570 x 750, 72 by 96 dpi. The right margin is
    // 600 - 570 - 10 = 20 and the bottom one 800 - 750 - 20 = 30. The widest of the four, 30,
    // matches the common margin: the inside is 600 - 60 by 800 - 60, and less the offsets 20 and
    // 10 remain.
    const TPrinterDeviceCaps Caps{10, 20, 600, 800, 570, 750, 72, 96};
    ASSERT_TRUE(GetPrinterPageInfo(&Caps, &I));
    EXPECT_EQ(I.RightMargin, 20);
    EXPECT_EQ(I.BottomMargin, 30);
    EXPECT_EQ(I.MarginLeft, 30);
    EXPECT_EQ(I.MarginBottom, 30);
    EXPECT_EQ(I.InsideWidth, 540);
    EXPECT_EQ(I.InsideHeight, 740);
    EXPECT_EQ(I.MarginLessOffsetX, 20);
    EXPECT_EQ(I.MarginLessOffsetY, 10);
    EXPECT_EQ(I.DpiY, 96);
    // Without a physical size the printable size stands in for it.
    const TPrinterDeviceCaps NoPhysical{0, 0, 0, 0, 500, 700, 300, 300};
    ASSERT_TRUE(GetPrinterPageInfo(&NoPhysical, &I));
    EXPECT_EQ(I.PhysicalWidth, 500);
    EXPECT_EQ(I.PhysicalHeight, 700);
    EXPECT_FALSE(GetPrinterPageInfo(&Caps, nullptr));

    // The box allows 300 / 100 = 3 across and 300 / 200 = 1.5 down. Both ratios are reported, but
    // the smaller one sizes the target: 150 x 300.
    TFitInfo Fit{100, 200, 300, 300, 0, 0};
    ASSERT_TRUE(FitKeepingAspect(Fit));
    EXPECT_DOUBLE_EQ(Fit.TargetWidth, 150);
    EXPECT_DOUBLE_EQ(Fit.TargetHeight, 300);
    EXPECT_DOUBLE_EQ(Fit.ScaleX, 3);
    EXPECT_DOUBLE_EQ(Fit.ScaleY, 1.5);
    // A source without width has no ratio, so it is refused instead of divided by.
    TFitInfo Empty{0, 200, 300, 300, 0, 0};
    EXPECT_FALSE(FitKeepingAspect(Empty));
}

// ---- The job's life

namespace {

struct JobEnd {
    const char* Name;
    std::uint32_t Permissions;
    std::int32_t PageCount;
    bool Printed;
};

// The refused row clears the bits 0x8 and 0x10 together. The row with 16 alone still prints, so
// that bit is enough without the others.
const JobEnd kJobEnds[] = {
    {"printed", 0x3FC, 3, true},
    {"high-quality printing alone still prints", 16, 3, true},
    {"printing refused", 0x3FC & ~0x18u, 3, false},
    {"no pages", 0x3FC, 0, false},
};

class PrintThreadJobFile : public PrintThreadTest, public ::testing::WithParamInterface<JobEnd> {};

} // namespace

TEST_P(PrintThreadJobFile, IsDeletedOnEveryEnd)
{
    const JobEnd& C = GetParam();
    SCOPED_TRACE(C.Name);
    Log_ = PrinterLog{};
    Engine_->Permissions = C.Permissions;
    Engine_->PageCount = C.PageCount;
    TPrintDocumentThread& T = MakeThread();
    TPrintDocInfo J = Job();
    // Checked beforehand, so that the file's absence afterwards proves it was deleted.
    ASSERT_TRUE(Exists(J.File));
    EXPECT_EQ(T.Print(J), C.Printed);
    EXPECT_FALSE(Exists(J.File));
    // A job refused for its permissions or for having no pages must stop before BeginDoc, so the
    // log holds not even an Abort.
    EXPECT_EQ(Log_.Calls.empty(), !C.Printed);
    EXPECT_EQ(Engine_->OpenDocuments, 0);
    EXPECT_FALSE(T.Progress().IsRunning());
    Thread_.reset();
}

INSTANTIATE_TEST_SUITE_P(Ends, PrintThreadJobFile, ::testing::ValuesIn(kJobEnds), kestrova::test::RowName());

TEST_F(PrintThreadTest, InvalidJobsAreRefusedAndKeepTheirFile)
{
    TPrintDocumentThread& T = MakeThread();
    // PrintRequest checks a job before queueing it: a range that runs backwards, no copies or an
    // unknown mode is turned down. The thread takes over the file only with a job it has queued.
    TPrintDocInfo Backwards = Job(3, 2);
    EXPECT_FALSE(T.PrintRequest(Backwards));
    TPrintDocInfo NoCopies = Job();
    NoCopies.Copies = 0;
    EXPECT_FALSE(T.PrintRequest(NoCopies));
    TPrintDocInfo BadMode = Job();
    BadMode.PrintMode = 2;
    EXPECT_FALSE(T.PrintRequest(BadMode));
    EXPECT_EQ(T.GetJobCount(), 0u);
    EXPECT_TRUE(Exists(Backwards.File)) << "the caller deletes what was not queued";

    // Without a temporary folder nothing prints, and the file still goes.
    T.TempFolder.clear();
    TPrintDocInfo J = Job();
    EXPECT_FALSE(T.Print(J));
    EXPECT_TRUE(Log_.Calls.empty());
    EXPECT_FALSE(Exists(J.File));
}

TEST_F(PrintThreadTest, CancelBeforeTheFirstSheetSpoolsNothingAndLaterAborts)
{
    // Before the first sheet: the job is cancelled while it asks for its
    // password, after it has left the queue.
    TPrintDocumentThread& T = MakeThread();
    // Stays set until a wait takes it, so a post that arrives before the test starts waiting is
    // not lost.
    platform::Event Posted(platform::EventReset::Automatic);
    T.PostProgress = [&] { Posted.Set(); };
    Engine_->Password = u"secret";
    T.OnPasswordRequest = [&](const std::u16string& FileName, std::u16string& Password, std::int32_t, bool& Cancel,
                              platform::Event&) {
        EXPECT_EQ(FileName, u"report.pdf");
        EXPECT_TRUE(T.IsBusy());
        Password = u"secret";
        Cancel = false;
        // The password is right and Cancel is false, so the job would go on to print if CancelAll
        // reached just the queue and not the job in hand.
        T.CancelAll();
    };
    TPrintDocInfo J = Job();
    ASSERT_TRUE(T.PrintRequest(J));
    T.Resume();
    // The count leaves out the job in hand, so both conditions are needed. A post says merely that
    // something has changed, hence the new look after each; the limit of 30 seconds turns a
    // missing post into a failure instead of a hang.
    while (T.GetJobCount() > 0 || T.IsBusy())
        ASSERT_EQ(Posted.Wait(30000), platform::WAIT_OBJECT_0);
    EXPECT_TRUE(Log_.Calls.empty()) << "nothing spooled";
    EXPECT_FALSE(Exists(J.File));
    EXPECT_FALSE(T.Progress().IsRunning());
    Thread_.reset();

    // Later: the spool job is aborted and not ended.
    Engine_->Password.clear();
    Log_ = PrinterLog{};
    TPrintDocumentThread& Later = MakeThread();
    Printer_->OnSheet = [&](int Sheet) {
        // Sets a flag while sheet 2 is starting, so NewPage is already in the log. The job must
        // notice the flag afterwards and end with Abort in place of End.
        if (Sheet == 2)
            Later.Progress().SetCancelled(true);
    };
    TPrintDocInfo J2 = Job();
    EXPECT_FALSE(Later.Print(J2));
    EXPECT_EQ(Log_.Calls, (std::vector<std::string>{"Begin", "NewPage", "Abort"}));
    EXPECT_FALSE(Exists(J2.File));
}

TEST_F(PrintThreadTest, PasswordIsAskedAtMostThreeTimes)
{
    Engine_->Password = u"secret";
    struct Case {
        const char* Name;
        std::vector<std::u16string> Answers; // empty text: cancel
        // One open without a password and one more for each answer: right at the second answer
        // makes 1 + 2 = 3, three wrong answers make 1 + 3 = 4.
        int Opens;
        bool Printed;
    } Cases[] = {
        {"right at the second answer", {u"wrong", u"secret"}, 3, true},
        {"three wrong answers: four opens", {u"a", u"b", u"c", u"d"}, 4, false},
        {"cancelled", {u""}, 1, false},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        // The engine is shared by the cases, so its count has to start again for each.
        Engine_->Opens = 0;
        TPrintDocumentThread& T = MakeThread();
        std::size_t Asked = 0;
        std::vector<std::int32_t> Attempts;
        T.OnPasswordRequest = [&](const std::u16string&, std::u16string& Password, std::int32_t Attempt, bool& Cancel,
                                  platform::Event&) {
            Attempts.push_back(Attempt);
            // The first case's answers run out after the right one; at() would throw on a further
            // prompt rather than read past the list.
            const std::u16string Answer = C.Answers.at(Asked++);
            Cancel = Answer.empty();
            Password = Answer;
        };
        TPrintDocInfo J = Job(1, 1);
        EXPECT_EQ(T.Print(J), C.Printed);
        EXPECT_EQ(Engine_->Opens, C.Opens);
        for (std::size_t K = 0; K < Attempts.size(); ++K)
            EXPECT_EQ(Attempts[K], std::int32_t(K + 1));
        EXPECT_EQ(Engine_->OpenDocuments, 0);
        Thread_.reset();
    }
    // Without a handler a protected job ends at its first open.
    Engine_->Opens = 0;
    TPrintDocumentThread& T = MakeThread();
    TPrintDocInfo J = Job(1, 1);
    EXPECT_FALSE(T.Print(J));
    EXPECT_EQ(Engine_->Opens, 1);
}

// A job that fails on the thread is kept for the user to be told, by its
// document's name; one that prints or that the user ends is not.
TEST_F(PrintThreadTest, JobsThatFailAreToldByTheirDocumentsName)
{
    struct Case {
        const char* What;
        // Runs after the thread is made and before it is resumed, so nothing it changes is in use
        // yet.
        std::function<void(TPrintDocumentThread&, RecordingPrinter&)> Arrange;
        bool Failed;
    };
    const Case Cases[] = {
        {"printed", [](TPrintDocumentThread&, RecordingPrinter&) {}, false},
        {"the printer refuses the job", [](TPrintDocumentThread&, RecordingPrinter& P) { P.RefusesJobs = true; }, true},
        {"the printer throws",
         [](TPrintDocumentThread&, RecordingPrinter& P) {
             // Leaves BeginDoc by exception on the print thread. The thread must catch it, record
             // the job as failed and still become idle, or the wait below would run out.
             P.OnSheet = [](int) { throw std::runtime_error("printer gone"); };
         },
         true},
        {"cancelled on a sheet",
         [](TPrintDocumentThread& T, RecordingPrinter& P) {
             // The handler is stored in the printer, which the thread owns, so T outlives it.
             P.OnSheet = [&T](int) { T.Progress().SetCancelled(true); };
         },
         false},
        {"its password prompt cancelled",
         [this](TPrintDocumentThread& T, RecordingPrinter&) {
             Engine_->Password = u"secret";
             T.OnPasswordRequest = [](const std::u16string&, std::u16string&, std::int32_t, bool& Cancel,
                                      platform::Event&) { Cancel = true; };
         },
         false},
        {"its file unreadable", [this](TPrintDocumentThread&, RecordingPrinter&) { Engine_->PageCount = 0; }, true},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.What);
        // Earlier rows change the password or the page count of the shared engine, so both go back
        // to their starting values.
        Engine_->Password.clear();
        Engine_->PageCount = 3;
        TPrintDocumentThread& T = MakeThread();
        platform::Event Posted(platform::EventReset::Automatic);
        T.PostProgress = [&] { Posted.Set(); };
        C.Arrange(T, *Printer_);
        ASSERT_TRUE(T.PrintRequest(Job()));
        T.Resume();
        do
            ASSERT_EQ(Posted.Wait(30000), platform::WAIT_OBJECT_0);
        while (T.GetJobCount() > 0 || T.IsBusy());
        EXPECT_EQ(T.TakeFailedJobs(),
                  C.Failed ? std::vector<std::u16string>{u"report.pdf"} : std::vector<std::u16string>{});
        EXPECT_TRUE(T.TakeFailedJobs().empty()); // told once
        Thread_.reset();
    }
}

TEST_F(PrintThreadTest, QueuedJobsPrintInOrderAndCancelAllDropsTheRest)
{
    TPrintDocumentThread& T = MakeThread();
    platform::Event Posted(platform::EventReset::Automatic);
    T.PostProgress = [&] { Posted.Set(); };
    // The first job holds at its first sheet until the test lets it go.
    platform::Event Release(platform::EventReset::Manual);
    // Together with Release this forms a handshake: the job reports that it has reached its first
    // sheet and then holds there, which gives the test a fixed state to look at.
    platform::Event AtSheet(platform::EventReset::Manual);
    Printer_->OnSheet = [&](int Sheet) {
        // Sheets are counted over the log and not by job. The first job has sheets 1 and 2 and the
        // second has sheet 3, which does not hold. Once the log is emptied below, the fourth job
        // starts at 1 and holds again.
        if (Sheet == 1) {
            AtSheet.Set();
            Release.Wait(30000);
        }
    };
    TPrintDocInfo First = Job(1, 2);
    TPrintDocInfo Second = Job(3, 3);
    TPrintDocInfo Third = Job(1, 1);
    ASSERT_TRUE(T.PrintRequest(First));
    ASSERT_TRUE(T.PrintRequest(Second));
    T.Resume();
    ASSERT_EQ(AtSheet.Wait(30000), platform::WAIT_OBJECT_0);
    EXPECT_TRUE(T.IsBusy());
    EXPECT_TRUE(T.GetActive());
    // The first job is in hand and no longer counted; the second is the one waiting.
    EXPECT_EQ(T.GetJobCount(), 1u);
    std::int32_t Printed = 0, Total = 0;
    TPrintDocProgress::Clock::time_point Start;
    double Percent = 0;
    T.Progress().GetProgress(Printed, Total, Start, Percent);
    // The sheet being drawn counts as printed already: 1 of 2 sheets is 50 %.
    EXPECT_EQ(Printed, 1);
    EXPECT_EQ(Total, 2);
    EXPECT_DOUBLE_EQ(Percent, 50);
    Release.Set();
    while (T.GetJobCount() > 0 || T.IsBusy())
        ASSERT_EQ(Posted.Wait(30000), platform::WAIT_OBJECT_0);
    EXPECT_EQ(PagesDrawn(), (std::vector<std::int32_t>{1, 2, 3}));

    // Queued behind a held job, a job is dropped with its file.
    Log_ = PrinterLog{};
    {
        std::lock_guard Guard(DrawLock);
        Draws.clear();
    }
    // Both events are manual and still set from the first round. Left so, the fourth job would not
    // hold and the wait below would return at once. They must be reset before the request, as the
    // thread is running and may take the job immediately.
    Release.Reset();
    AtSheet.Reset();
    TPrintDocInfo Fourth = Job(1, 2);
    ASSERT_TRUE(T.PrintRequest(Fourth));
    ASSERT_EQ(AtSheet.Wait(30000), platform::WAIT_OBJECT_0);
    // Requested after the fourth job is known to hold, so this one is certain to be still in the
    // queue when CancelAll comes.
    ASSERT_TRUE(T.PrintRequest(Third));
    T.CancelAll();
    EXPECT_EQ(T.GetJobCount(), 0u);
    // The queued job's file is gone at once, while the job in hand is still held at its sheet.
    EXPECT_FALSE(Exists(Third.File));
    Release.Set();
    while (T.GetJobCount() > 0 || T.IsBusy())
        ASSERT_EQ(Posted.Wait(30000), platform::WAIT_OBJECT_0);
    // The fourth job has two pages, but the cancel is noticed before the second sheet, so no
    // NewPage is logged.
    EXPECT_EQ(Log_.Calls, (std::vector<std::string>{"Begin", "Abort"}));
    EXPECT_FALSE(Exists(Fourth.File));
    EXPECT_FALSE(T.Progress().IsRunning());
    // The thread posts through the events above: it ends before they do.
    Thread_.reset();
}

TEST_F(PrintThreadTest, StoppingTheThreadEndsAPasswordWaitAndCleansUp)
{
    Engine_->Password = u"secret";
    TPrintDocumentThread& T = MakeThread();
    platform::Event Asking(platform::EventReset::Manual);
    T.OnPasswordRequest = [&](const std::u16string&, std::u16string&, std::int32_t, bool& Cancel,
                              platform::Event& Terminate) {
        Asking.Set();
        // The user-interface thread never answers; the stop ends the wait.
        Cancel = true;
        // Holds the print thread until the reset below signals the stop. Cancel is set beforehand,
        // so the answer is in place when the wait ends.
        Terminate.Wait();
    };
    TPrintDocInfo J = Job();
    TPrintDocInfo Queued = Job();
    ASSERT_TRUE(T.PrintRequest(J));
    ASSERT_TRUE(T.PrintRequest(Queued));
    T.Resume();
    // Waits until the prompt is open, so the stop arrives during the password wait and the second
    // job is still queued.
    ASSERT_EQ(Asking.Wait(30000), platform::WAIT_OBJECT_0);
    // Has to signal Terminate and wait for the thread to finish. The checks after it cover both
    // the job in hand and the queued one: their files are deleted and the printer was not started.
    Thread_.reset();
    EXPECT_FALSE(Exists(J.File));
    EXPECT_FALSE(Exists(Queued.File));
    EXPECT_TRUE(Log_.Calls.empty());
}

} // namespace
