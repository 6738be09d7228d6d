// The viewed document against a stand-in engine: opening with password
// attempts, the zoom and thumbnail-size steps, page moves, pages drawn by the
// render thread, rotations and their permission, both views following the
// model's changes of the page layout, saves and temporary copies.
#include "reader/ui/viewed_document.h"

#include "reader/document/build_thread.h"
#include "reader/document/render_thread.h"
#include "reader/ui/link_actions.h"

#include "../document/fake_document_engine.h"
#include "../document/rotate_request.h"
#include "qt_application.h"

#include "support/temp_folder.h"
#include "support/test_root.h"

#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPaintEvent>
#include <QTest>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <ostream>
#include <thread>

namespace {

using namespace kstv;
using namespace kestrova::test;

// Drives a real document object and its widgets while a fake engine, reached through Engine_,
// supplies pages, results and failures and records what it was asked. A test normally sets the
// engine's fields first, then opens the small file written by SetUp, acts on the document, and
// compares the views, page field and label with the engine's counters and recorded calls. Changes
// made on a worker thread show in the widgets once the test's own thread runs its event loop, so
// those tests join the worker and then wait on a condition. The engine's Rotations and Saves lists
// are read under its Lock. TearDown finally checks that the document gave back the handles and
// page records it took.
class ViewedDocumentTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Engine_ only borrows the installed fake; it is valid until Uninstall in TearDown.
        // Installing comes first so that the document built below already finds the fake.
        Engine_ = &FakeDocumentEngine::Install();
        File_ = Folder_.file("Report.pdf");
        writeFile(File_, "the file's bytes");
        std::filesystem::create_directories(Root_.Temp());
        Form_.resize(900, 700);
        // The 3 is the number that ends the names of the document's widgets, such as viewDoc3 and
        // viewBookmarks3, which later tests check.
        Doc_ = std::make_unique<TViewedDocument>(&Form_, &Sheet_, &Left_, &Bookmarks_, &Pages_, &Search_, 3, nullptr);
        Doc_->TempFolder = Root_.Temp();
        Doc_->DataFolder = Root_.Temp();
        Doc_->PageNumberEdit = &Edit_;
        Doc_->PageCountLabel = &Label_;
    }
    void TearDown() override
    {
        // The document must go before the counters are read, since a live one still holds its
        // handles and page records. The fake is uninstalled last because Engine_ is read in
        // between.
        Doc_.reset();
        EXPECT_EQ(Engine_->OpenDocuments, 0);
        EXPECT_EQ(Engine_->LivePageRecords, 0);
        FakeDocumentEngine::Uninstall();
    }
    std::u16string Path() const { return u16Path(File_); }
    // Prompts are answered from Answers in turn; Cancel at CancelAt.
    void AnswerPrompts(std::vector<std::u16string> Answers, int CancelAt = 0)
    {
        // The answers and CancelAt are captured by value because the handler runs during a later
        // Open, after this call has returned. Prompts_ is shared through the fixture and has to be
        // 0 before each Open, or the comparison with Attempt fails.
        Doc_->OnPasswordRequest = [this, Answers, CancelAt](TViewedDocument&, const std::u16string& FileName,
                                                            std::u16string& Password, std::int32_t Attempt,
                                                            bool& Cancel) {
            ++Prompts_;
            EXPECT_EQ(FileName, u"Report.pdf");
            EXPECT_EQ(Attempt, Prompts_);
            // Attempts count from 1, so the default CancelAt of 0 matches no attempt and nothing
            // is cancelled.
            Cancel = Attempt == CancelAt;
            // Attempt 1 takes Answers[0]; an attempt past the end of the list gets an empty
            // password instead of reading outside it.
            Password = std::size_t(Attempt) <= Answers.size() ? Answers[std::size_t(Attempt) - 1] : u"";
        };
    }
    // Lays the tab out and paints it as it is shown.
    void ShowTab()
    {
        // The layout gives the sheet the form's size, which fit zooms and visible page areas
        // depend on. Waiting for exposure and then running pending events lets the first layout
        // and paint happen before a test looks at the views.
        QVBoxLayout* Layout = new QVBoxLayout(&Form_);
        Layout->addWidget(&Sheet_);
        Form_.show();
        Doc_->Show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&Form_));
        QApplication::processEvents();
    }

    // Members are built in the order of their declaration, and Qt aborts when a QWidget is made
    // before the application object. This member therefore has to stay above the widgets below.
    struct ApplicationFirst {
        ApplicationFirst() { Application(); }
    } App_;
    TestRoot Root_;
    kestrova::test::TempFolder Folder_;
    std::string File_;
    FakeDocumentEngine* Engine_ = nullptr;
    QWidget Form_;
    // Declared after Form_, its parent, so it is destroyed first and takes itself off the parent's
    // list. In the other order Form_ would try to delete a member that was never allocated with
    // new.
    QWidget Sheet_{&Form_};
    QWidget Left_, Bookmarks_, Pages_, Search_;
    QLineEdit Edit_;
    QLabel Label_;
    // Last of the members that refer to one another, so even without the reset in TearDown it
    // would be destroyed before the widgets it was given.
    std::unique_ptr<TViewedDocument> Doc_;
    int Prompts_ = 0;
};

// Three refusals: a folder in place of a file, a path that does not exist, and a good file with no
// temporary folder set. Opens staying at 0 shows that each is decided before the engine is called.
TEST_F(ViewedDocumentTest, OpenRefusesWithoutFoldersOrFile)
{
    EXPECT_FALSE(Doc_->Open(u16Path(Folder_.path())));
    EXPECT_FALSE(Doc_->Open(Path() + u"x"));
    Doc_->TempFolder.clear();
    EXPECT_FALSE(Doc_->Open(Path()));
    EXPECT_EQ(Engine_->Opens, 0);
    EXPECT_EQ(Doc_->BuildThread(), nullptr);
    EXPECT_EQ(Doc_->Model(), nullptr);
    EXPECT_EQ(Doc_->GetProperties(), nullptr);
}

TEST_F(ViewedDocumentTest, PasswordAttempts)
{
    Engine_->Password = u"right";
    const struct {
        std::int32_t NeedCode;
        std::vector<std::u16string> Answers;
        int CancelAt;
        bool Opened;
        // One try without a password plus one for each prompt that was not cancelled. Answers a,
        // b, c give 1 + 3 = 4; a followed by an empty answer gives 1 + 2 = 3, so the empty answer
        // is itself still tried before the prompts end.
        int Opens;
        int Prompts;
    } Cases[] = {
        {-3, {u"x"}, 1, false, 1, 1},              // cancelled at the first prompt
        {-3, {u"a", u"b", u"c"}, 0, false, 4, 3},  // three wrong passwords
        {-3, {u"a", u""}, 0, false, 3, 2},         // an empty answer ends them
        {-10, {u""}, 0, false, 2, 1},              // strong encryption, empty answer
        {-3, {u"wrong", u"right"}, 0, true, 3, 2}, // right at the second prompt
    };
    for (const auto& Case : Cases) {
        Engine_->NeedPasswordCode = Case.NeedCode;
        Engine_->Opens = 0;
        Prompts_ = 0;
        AnswerPrompts(Case.Answers, Case.CancelAt);
        EXPECT_EQ(Doc_->Open(Path()), Case.Opened);
        // A successful open is counted once more than the table says. For the last case the engine
        // sees 4 opens, and 4 - 1 = 3 is compared.
        EXPECT_EQ(Engine_->Opens - (Case.Opened ? 1 : 0), Case.Opens) << Case.Opens; // the render thread's open
        EXPECT_EQ(Prompts_, Case.Prompts);
        // After a failure no tried password may remain stored; after success it is the one that
        // worked, not the first one answered.
        EXPECT_EQ(Doc_->Password(), Case.Opened ? u"right" : u"");
        Doc_->Clear();
    }
    EXPECT_EQ(Engine_->OpenDocuments, 0);
}

TEST_F(ViewedDocumentTest, OpensOnPageOneWithThePageFields)
{
    Engine_->PageCount = 7;
    ASSERT_TRUE(Doc_->Open(Path()));
    EXPECT_EQ(Doc_->GetPageCount(), 7);
    EXPECT_EQ(Doc_->CurrentPage(), 1);
    EXPECT_EQ(Edit_.text(), "1");
    EXPECT_EQ(Label_.text(), "/ 7");
    EXPECT_EQ(Doc_->DocView()->objectName(), "viewDoc3");
    EXPECT_EQ(Doc_->ThumbView()->objectName(), "viewThumb3");
    EXPECT_EQ(Doc_->DocView()->Pages().size(), 7u);
    EXPECT_EQ(Doc_->ThumbView()->Pages().size(), 7u);
    EXPECT_EQ(Doc_->GetProperties()->FileName, u"Report.pdf");
    // The two numbers just outside the valid range of 1 to 7. Such a request leaves the current
    // page alone and is not moved to the nearest page.
    for (std::int32_t Page : {0, 8}) {
        Doc_->GotoPage(Page);
        EXPECT_EQ(Doc_->CurrentPage(), 1);
    }
    Doc_->GotoLastPage();
    EXPECT_EQ(Doc_->CurrentPage(), 7);
    EXPECT_EQ(Edit_.text(), "7");
    Doc_->GotoNextPage();
    EXPECT_EQ(Doc_->CurrentPage(), 7);
    Doc_->GotoPreviousPage();
    EXPECT_EQ(Doc_->CurrentPage(), 6);
    EXPECT_TRUE(Doc_->HasPanelContent(LeftPanelPages));
    EXPECT_FALSE(Doc_->HasPanelContent(LeftPanelBookmarks));
    EXPECT_EQ(Doc_->GetLeftPanelWidth(LeftPanelPages), 165);
    EXPECT_EQ(Doc_->GetLeftPanelWidth(LeftPanelSearch), 300);
}

TEST_F(ViewedDocumentTest, ZoomAndThumbnailSteps)
{
    ASSERT_TRUE(Doc_->Open(Path()));
    // A Step of -1 goes to the next larger zoom level and -2 to the next smaller, so 110 becomes
    // 125 or 100. A positive Step is itself the wanted percentage, held within 25 to 6400: 10
    // becomes 25, 10000 becomes 6400 and 333 stays. With no zoom yet, either step gives 100.
    const struct {
        double From;
        double Step;
        double To;
    } Zooms[] = {{110, -1, 125},   {110, -2, 100}, {30, -2, 25},       {6400, -1, 6400},
                 {25, -2, 25},     {0, -1, 100},   {0, -2, 100},       {10, -1, 25},
                 {9000, -2, 6400}, {100, 10, 25},  {100, 10000, 6400}, {100, 333, 333}};
    double Raised = -1; // outlives the handler, which a skipped case leaves set
    for (const auto& Case : Zooms) {
        Doc_->SetZoomDoc(100);
        if (Case.From > 0)
            Doc_->SetZoomDoc(Case.From);
        // No zoom can be -1, so the later comparison proves that the handler ran. It must run even
        // when the zoom stays put, as for a step up from 6400.
        Raised = -1;
        Doc_->OnZoomChanged = [&](TViewedDocument&, double Zoom) { Raised = Zoom; };
        if (Case.From <= 0) {
            // A fresh document before its first layout has no zoom yet.
            ASSERT_TRUE(Doc_->Open(Path()));
        } else if (Case.From < 25 || Case.From > 6400) {
            continue; // SetZoomDoc keeps zooms within the limits
        }
        Doc_->ZoomStep(Case.Step);
        EXPECT_EQ(Doc_->ZoomPercent(), Case.To) << Case.From << " " << Case.Step;
        EXPECT_EQ(Raised, Case.To);
        // Mode 0 means a fixed percentage: after a step the zoom no longer follows the size of the
        // view.
        EXPECT_EQ(Doc_->ZoomMode(), 0);
        Doc_->OnZoomChanged = nullptr;
    }
    EXPECT_EQ(TViewedDocument::ValidateZoomDoc(10), 25);
    EXPECT_EQ(TViewedDocument::ValidateZoomDoc(10000), 6400);

    // SetThumbSize takes both sizes and steps: -1 is the next larger, -2 the next smaller, and
    // other values are held within 100 to 600. Stepping up ends at 300, though 600 can be set
    // directly and steps down to 300.
    const struct {
        std::int32_t From;
        std::int32_t Step;
        std::int32_t To;
    } Thumbs[] = {{125, -1, 150}, {125, -2, 100}, {125, 700, 600}, {300, -1, 300},
                  {100, -2, 100}, {600, -2, 300}, {150, 90, 100}};
    for (const auto& Case : Thumbs) {
        Doc_->SetThumbSize(Case.From);
        Doc_->SetThumbSize(Case.Step);
        EXPECT_EQ(Doc_->ThumbSize(), Case.To) << Case.From << " " << Case.Step;
    }
}

TEST_F(ViewedDocumentTest, TheViewsDrawThePagesTheRenderThreadRendered)
{
    Engine_->PageCount = 3;
    ASSERT_TRUE(Doc_->Open(Path()));
    ShowTab();
    TDocMView& View = *Doc_->DocView();
    // The buffer has exactly the size of the view's client area, so a position in the view is also
    // a position in the image.
    QImage Buffer(View.ClientWidth(), View.ClientHeight(), QImage::Format_ARGB32_Premultiplied);
    View.PaintPages(Buffer, QRect());
    // Fit width: the first page fills the view's width less the gaps.
    const TDocPageInfo& First = View.Pages().front();
    EXPECT_GT(Doc_->ZoomPercent(), 0);
    // Page positions are in document coordinates; taking off the scroll offset turns them into
    // view coordinates. The point is 20 pixels into page 1, clear of the gap around it.
    const QPoint Inside(int(First.PageLeft - View.ScrollX() + 20), int(First.PageTop - View.ScrollY() + 20));
    const QRgb Pixel = Buffer.pixel(Inside);
    // The expected colour depends on the position within the page, so a tile drawn at the wrong
    // offset or never drawn would show a different value.
    EXPECT_EQ(Pixel, FakePixel(20, 20)) << std::hex << Pixel;
    EXPECT_GT(Engine_->TileRenders, 0);
    EXPECT_EQ(Doc_->Model()->CurrentPage(DocumentViewKind), 1);
}

// The area a widget was asked to paint.
class PaintRecorder : public QObject {
public:
    // Grows with every paint event, so a repaint that is too large or in the wrong place stays
    // visible in the union.
    QRegion Painted;

protected:
    bool eventFilter(QObject*, QEvent* Event) override
    {
        if (Event->type() == QEvent::Paint)
            Painted += static_cast<QPaintEvent*>(Event)->region();
        // Returning false passes the event on, so the watched widget still paints as usual.
        return false;
    }
};

TEST_F(ViewedDocumentTest, TheViewsRepaintWhatTheModelSaysChangedOnTheirOwnThread)
{
    Engine_->PageCount = 3;
    ASSERT_TRUE(Doc_->Open(Path()));
    ShowTab();
    TDocMView& View = *Doc_->DocView();
    // The first tiles have to be rendered and painted before the recorder is installed, or their
    // repaints would be counted as caused by the change below.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Engine_->TileRenders > 0; }, 30000));
    QApplication::processEvents();
    PaintRecorder Paints;
    View.viewport()->installEventFilter(&Paints);

    // Pages change on another thread, as the render thread reloads a page's
    // annotations: page 3 lies out of view, page 1 fills it.
    std::thread Worker([&] {
        Doc_->Model()->ClearPageAnnotations(3);
        Doc_->Model()->ClearPageAnnotations(1);
    });
    Worker.join();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Paints.Painted.isEmpty(); }, 30000));
    const TDocPageInfo& First = View.Pages().front();
    // Only the part of page 1 inside the viewport can be painted. Comparing for equality also
    // proves that page 3, which is out of view, caused no painting and that the gaps were left
    // alone.
    const QRect Shown = QRect(int(First.PageLeft - View.ScrollX()), int(First.PageTop - View.ScrollY()),
                              int(First.PageWidth), int(First.PageHeight))
                            .intersected(View.viewport()->rect());
    EXPECT_EQ(Paints.Painted, QRegion(Shown));

    // The page list changes: both views follow it, and the page count shown.
    Worker = std::thread([&] { Doc_->Model()->DeletePage(2); });
    Worker.join();
    ASSERT_TRUE(QTest::qWaitFor([&] { return View.Pages().size() == 2; }, 30000));
    // Read without another wait: by the time the main view shows two pages, the thumbnails and the
    // label must have followed as well.
    EXPECT_EQ(Doc_->ThumbView()->Pages().size(), 2u);
    EXPECT_EQ(Label_.text(), "/ 2");
    EXPECT_EQ(Doc_->CurrentPage(), 1);
    EXPECT_EQ(View.CurrentPageNumber(), 1);
}

TEST_F(ViewedDocumentTest, RotationNeedsTheAssemblyPermission)
{
    Engine_->PageCount = 4;
    Engine_->Permissions = 0x3FC & ~0x200u;
    ASSERT_TRUE(Doc_->Open(Path()));
    TRotateInfo Info;
    Info.MinPage = 1;
    Info.MaxPage = 4;
    Info.RangeKind = RotateAllPages;
    std::u16string Refusal;
    // The request itself covers valid pages, so the refusal comes from the permissions. It has to
    // come before any work: the model stays unchanged and the engine is not asked to rotate.
    EXPECT_FALSE(Doc_->RotatePage(Info, &Refusal));
    EXPECT_FALSE(Doc_->Model()->IsChanged());
    std::lock_guard Guard(Engine_->Lock);
    EXPECT_TRUE(Engine_->Rotations.empty());
}

TEST_F(ViewedDocumentTest, RotatingPagesTurnsTheModelTheEngineAndTheViews)
{
    Engine_->PageCount = 4;
    ASSERT_TRUE(Doc_->Open(Path()));
    TRotateInfo Info;
    Info.MinPage = 1;
    Info.MaxPage = 4;
    Info.RangeKind = RotatePageRange;
    Info.FirstPage = 1;
    Info.LastPage = 4;
    Info.PageParity = ParityEvenPages;
    Info.Direction = RotateCounterclockwise;
    ASSERT_TRUE(Doc_->RotatePage(Info));
    EXPECT_TRUE(Doc_->Model()->IsChanged());
    {
        // The block frees the lock as soon as the list is read, well before RotatePage is called
        // again below.
        std::lock_guard Guard(Engine_->Lock);
        // Of pages 1 to 4 the even ones are 2 and 4, and a quarter turn counterclockwise is
        // recorded as 270 degrees. The widths below follow: 612 x 792 becomes 792 x 612 for those
        // pages only.
        EXPECT_EQ(Engine_->Rotations, (std::vector<std::pair<std::int32_t, std::int32_t>>{{2, 270}, {4, 270}}));
    }
    EXPECT_EQ(Doc_->DocView()->Pages()[1].BaseWidth, 792);
    EXPECT_EQ(Doc_->ThumbView()->Pages()[3].BaseWidth, 792);
    EXPECT_EQ(Doc_->DocView()->Pages()[0].BaseWidth, 612);
    // The current page only, with none current: nothing.
    Doc_->SetCurrentPage(0);
    Info.RangeKind = RotateCurrentPage;
    EXPECT_FALSE(Doc_->RotatePage(Info));
}

// The page layout changed through the model's operations, on another thread
// as any thread may change it, and both views' pages as the notifications
// lay them out: "P" upright (612 x 792), "L" turned (792 x 612), in page order.
struct ViewLayoutCase {
    // Becomes part of the test's name, so it may hold only letters, digits and underscores and
    // must differ between cases.
    const char* Name;
    std::function<void(TDocumentFile&)> Change;
    // One letter per page left after the change, so its length is also the expected page count.
    std::string Shapes;
};

// GoogleTest finds this overload through the type's namespace and prints the name; without it a
// failing case would be shown as raw bytes.
void PrintTo(const ViewLayoutCase& Case, std::ostream* Out) { *Out << Case.Name; }

std::vector<ViewLayoutCase> ViewLayoutCases()
{
    return {
        {"EvenPagesTurned",
         [](TDocumentFile& M) { M.RotatePages(RotateRequest(1, 4, RotateCounterclockwise, ParityEvenPages)); }, "PLPL"},
        {"ATurnedPageMovedLast",
         [](TDocumentFile& M) {
             M.RotatePages(RotateRequest(2, 2));
             // The target position comes first, then the page to move. Turning page 2 gives PLPP,
             // and moving it to position 4 gives PPPL.
             M.MovePage(4, 2);
         },
         "PPPL"},
        {"ATurnedPageMovedFirst",
         [](TDocumentFile& M) {
             M.RotatePages(RotateRequest(3, 3));
             M.MovePage(1, 3);
         },
         "LPPP"},
        {"APageBeforeATurnedOneDeleted",
         [](TDocumentFile& M) {
             M.RotatePages(RotateRequest(3, 3));
             // PPLP without its first page is PLP: the turned page moves from position 3 to 2 and
             // has to keep its shape under the new number.
             M.DeletePage(1);
         },
         "PLP"},
        {"TurnedBackAgain",
         [](TDocumentFile& M) {
             M.RotatePages(RotateRequest(1, 2));
             // The first request gives LLPP; turning page 2 back restores its upright size and
             // leaves LPPP.
             M.RotatePages(RotateRequest(2, 2, RotateCounterclockwise));
         },
         "LPPP"},
    };
}

class ViewedDocumentLayout : public ViewedDocumentTest, public ::testing::WithParamInterface<ViewLayoutCase> {};

TEST_P(ViewedDocumentLayout, BothViewsLayOutWhatTheModelTells)
{
    const ViewLayoutCase& Case = GetParam();
    Engine_->PageCount = 4;
    ASSERT_TRUE(Doc_->Open(Path()));
    ShowTab();
    std::thread Worker([&] { Case.Change(*Doc_->Model()); });
    Worker.join();
    // A page out of its place shows as "?".
    const auto Shapes = [](const TDocMView& View) {
        std::string Result;
        for (std::size_t K = 0; K < View.Pages().size(); ++K) {
            const TDocPageInfo& Page = View.Pages()[K];
            // Page numbers count from 1 and the index from 0. The numbers must have been renewed
            // after a move or a deletion, not merely carried along with the pages.
            if (Page.PageNumber != std::int32_t(K + 1))
                Result += '?';
            else if (Page.BaseWidth == 792 && Page.BaseHeight == 612)
                Result += 'L';
            else if (Page.BaseWidth == 612 && Page.BaseHeight == 792)
                Result += 'P';
            else
                Result += '?';
        }
        return Result;
    };
    // Both views are compared in one condition, since each is laid out by notifications that
    // arrive while the wait runs events. On failure the shapes actually reached are printed.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return Shapes(*Doc_->DocView()) == Case.Shapes && Shapes(*Doc_->ThumbView()) == Case.Shapes; }, 30000))
        << Shapes(*Doc_->DocView()) << " " << Shapes(*Doc_->ThumbView());
    EXPECT_EQ(Label_.text(), QString::fromStdU16String(FormatPageCountText(std::int32_t(Case.Shapes.size()))));
    // The cases move and delete pages, so no fixed page is expected, only a valid one on which
    // document and view agree.
    EXPECT_GE(Doc_->CurrentPage(), 1);
    EXPECT_EQ(Doc_->DocView()->CurrentPageNumber(), Doc_->CurrentPage());
}

INSTANTIATE_TEST_SUITE_P(ModelChanges, ViewedDocumentLayout, ::testing::ValuesIn(ViewLayoutCases()),
                         [](const ::testing::TestParamInfo<ViewLayoutCase>& Info) {
                             return std::string(Info.param.Name);
                         });

TEST_F(ViewedDocumentTest, RotatingTheCurrentPageKeepsItCurrentInViewAndTheZoomShownIsTheOneDrawn)
{
    // A narrow view: fit page is limited by the width, which a landscape
    // page changes, as fit width is.
    Engine_->PageCount = 60;
    Form_.resize(500, 700);
    ASSERT_TRUE(Doc_->Open(Path()));
    ShowTab();
    const struct {
        const char* Name;
        // A null pointer stands for the mode without a fit, where a zoom of 200 percent is set
        // instead.
        void (TViewedDocument::*Fit)();
    } Modes[] = {{"fit page", &TViewedDocument::ZoomDocFitToPage},
                 {"fit width", &TViewedDocument::ZoomDocFitToWidth},
                 {"200 %", nullptr}};
    TRotateInfo Info;
    Info.MinPage = 1;
    Info.MaxPage = 60;
    Info.RangeKind = RotateCurrentPage; // clockwise
    // Each mode turns a page of its own: 49, 50, then 51. Turning the same page twice would bring
    // it back upright, and the check that it is wider than high would fail.
    std::int32_t Page = 49;
    for (const auto& Mode : Modes) {
        SCOPED_TRACE(Mode.Name);
        if (Mode.Fit)
            (Doc_.get()->*Mode.Fit)();
        else
            Doc_->SetZoomDoc(200);
        Doc_->GotoPage(Page);
        TDocMView& View = *Doc_->DocView();
        // How far the view's top lies from the page's top, negative when the gap above the page
        // shows. Taken before the rotation, because pages above and the page itself may change
        // their scaled height when the zoom changes.
        const std::int64_t Into = View.ScrollY() - View.Pages()[std::size_t(Page - 1)].PageTop;
        double Raised = -1;
        // Set after the zoom and the page were chosen, so Raised can hold only a zoom reported
        // during the rotation.
        Doc_->OnZoomChanged = [&](TViewedDocument&, double Zoom) { Raised = Zoom; };
        ASSERT_TRUE(Doc_->RotatePage(Info));
        Doc_->OnZoomChanged = nullptr;
        // Looked up again after the rotation, as the page's position and size are no longer those
        // used for Into.
        const TDocPageInfo& Rotated = View.Pages()[std::size_t(Page - 1)];
        EXPECT_GT(Rotated.BaseWidth, Rotated.BaseHeight);
        EXPECT_EQ(Doc_->CurrentPage(), Page);
        EXPECT_EQ(View.CurrentPageNumber(), Page);
        EXPECT_EQ(Doc_->ThumbView()->CurrentPageNumber(), Page);
        EXPECT_EQ(Edit_.text(), QString::number(Page));
        // Its top where it was: the gap above it at the view's top.
        EXPECT_EQ(View.ScrollY() - Rotated.PageTop, Into);
        // PageAtPoint gives an index counted from 0, hence Page - 1. The middle of the view must
        // lie on the rotated page, not on a neighbour.
        EXPECT_EQ(View.PageAtPoint(View.ClientWidth() / 2, View.ClientHeight() / 2), Page - 1);
        EXPECT_DOUBLE_EQ(Doc_->DeviceZoom(), View.Zoom() * 100);
        // A fit zoom is worked out anew for the turned page and has to be reported, while a fixed
        // 200 percent must stay as it was.
        if (Mode.Fit)
            EXPECT_DOUBLE_EQ(Raised, Doc_->ZoomPercent());
        else
            EXPECT_EQ(Doc_->ZoomPercent(), 200);
        ++Page;
    }
}

TEST_F(ViewedDocumentTest, SavesChangeThePathAndTheChangedStateOnlyWhenTheyWorked)
{
    ASSERT_TRUE(Doc_->Open(Path()));
    // Gives the failing save below something to lose: the changed mark must survive it and be
    // cleared only by a save that worked.
    Doc_->Model()->SetChanged(true);
    // Another letter case is another file here.
    const std::u16string Other = u16Path(Folder_.file("report.pdf"));
    Engine_->SaveResult = -3;
    EXPECT_FALSE(Doc_->SaveAs(Other, 0, true));
    EXPECT_TRUE(Doc_->Model()->IsChanged());
    EXPECT_EQ(Doc_->FilePath(), Path());
    Engine_->SaveResult = 1;
    EXPECT_TRUE(Doc_->SaveAs(Other, 0, true));
    EXPECT_FALSE(Doc_->Model()->IsChanged());
    EXPECT_EQ(Doc_->FilePath(), Other);
    EXPECT_EQ(Doc_->GetProperties()->FileName, u"report.pdf");
    // Over the open file, through another spelling of its path.
    writeFile(Folder_.file("report.pdf"), "saved");
    EXPECT_TRUE(Doc_->SaveAs(u16Path(Folder_.path() + "/./report.pdf"), 0, true));
    // The spelling with "/./" names the file already open, so the document keeps its path, and the
    // engine is given that same path too, as Saves[2] shows.
    EXPECT_EQ(Doc_->FilePath(), Other);
    // Without waiting the path follows once the save is done.
    const std::u16string Third = u16Path(Folder_.file("third.pdf"));
    EXPECT_TRUE(Doc_->SaveAs(Third, 0, false));
    QTRY_VERIFY_WITH_TIMEOUT(Doc_->FilePath() == Third, 30000);
    std::lock_guard Guard(Engine_->Lock);
    // The failed attempt is recorded as well: entry 0 failed, entry 1 succeeded, entry 2 went over
    // the open file and entry 3 was the save without waiting.
    ASSERT_EQ(Engine_->Saves.size(), 4u);
    EXPECT_EQ(Engine_->Saves[0].Path, Other);
    EXPECT_EQ(Engine_->Saves[2].Path, Other);
    EXPECT_EQ(Engine_->Saves[3].Path, Third);
}

TEST_F(ViewedDocumentTest, TemporaryCopiesAreCopiedOrSavedUnderPrivateNames)
{
    ASSERT_TRUE(Doc_->Open(Path()));
    std::u16string Copy;
    ASSERT_TRUE(Doc_->MakeTempCopy(Copy, true));
    const std::filesystem::path CopyPath = QString::fromStdU16String(Copy).toStdString();
    EXPECT_EQ(CopyPath.parent_path(), Root_.Temp());
    // Searching backwards from position 0 can match only at the start, so this checks that the
    // name begins with "pdp".
    EXPECT_EQ(CopyPath.filename().string().rfind("pdp", 0), 0u);
    std::ifstream In(CopyPath);
    std::string Bytes((std::istreambuf_iterator<char>(In)), {});
    EXPECT_EQ(Bytes, "the file's bytes");

    // An unchanged document is copied byte for byte; a changed one has to be saved by the engine,
    // or the copy would lack the changes. The single entry in Saves below proves that the first
    // copy did not use the engine.
    Doc_->Model()->SetChanged(true);
    std::u16string Saved;
    ASSERT_TRUE(Doc_->MakeTempCopy(Saved, true));
    EXPECT_NE(Saved, Copy);
    {
        std::lock_guard Guard(Engine_->Lock);
        ASSERT_EQ(Engine_->Saves.size(), 1u);
        EXPECT_EQ(Engine_->Saves[0].Path, Saved);
    }
    Engine_->SaveResult = -3;
    std::u16string Failed;
    EXPECT_FALSE(Doc_->MakeTempCopy(Failed, true));
    // A failed copy leaves no name behind, so a caller cannot take it for a file that exists.
    EXPECT_TRUE(Failed.empty());
    Doc_->TempFolder.clear();
    EXPECT_FALSE(Doc_->MakeTempCopy(Failed, true));
}

TEST_F(ViewedDocumentTest, ActionsGoToPagesOpenLinkedPdfFilesAndOnlyWebOrMailAddresses)
{
    Engine_->PageCount = 7;
    ASSERT_TRUE(Doc_->Open(Path()));
    const std::uint8_t Mode = Doc_->ZoomMode();
    Doc_->RunAction({LinkActionGoTo, 5, 9, 0, 0, {}});
    EXPECT_EQ(Doc_->CurrentPage(), 5);
    EXPECT_EQ(Doc_->ZoomMode(), Mode) << "fit type 9 only changes the page";
    // Fit type 2 changes the page and also sets zoom mode 1, unlike type 9 above. Page 99 below
    // lies beyond the 7 pages, and that action leaves the page unchanged.
    Doc_->RunAction({LinkActionGoTo, 3, 2, 0, 0, {}});
    EXPECT_EQ(Doc_->CurrentPage(), 3);
    EXPECT_EQ(Doc_->ZoomMode(), 1);
    Doc_->RunAction({LinkActionGoTo, 99, 0, 0, 0, {}});
    EXPECT_EQ(Doc_->CurrentPage(), 3);

    std::vector<std::pair<std::u16string, std::int32_t>> Opened;
    Doc_->RunAction({LinkActionGoToFile, 2, 0, 0, 0, u"Other.pdf"}); // no handler: nothing
    Doc_->OnOpenLink = [&](TViewedDocument&, const std::u16string& File, std::int32_t Page) {
        Opened.emplace_back(File, Page);
    };
    writeFile(Folder_.file("Other.pdf"), "%PDF-1.4\n");
    writeFile(Folder_.file("Notes.txt"), "plain text");
    // Only the first target reaches the handler, as a full path in the open document's folder. The
    // others are an existing file that is no PDF, a missing file, an empty name and a device whose
    // content never ends.
    for (const char16_t* Target : {u"Other.pdf", u"Notes.txt", u"Missing.pdf", u"", u"/dev/zero"})
        Doc_->RunAction({LinkActionGoToFile, 4, 0, 0, 0, Target});
    ASSERT_EQ(Opened.size(), 1u);
    EXPECT_EQ(Opened[0].first, u16Path(Folder_.file("Other.pdf")));
    EXPECT_EQ(Opened[0].second, 4);

    std::vector<QString> Addresses;
    // Takes the place of the desktop's opener, so no browser or mail program starts. It refers to
    // the local list and is therefore reset below, before that list goes out of scope.
    SetAddressOpener([&](const QUrl& Url) {
        Addresses.push_back(Url.toString());
        return true;
    });
    for (const char16_t* Target : {u"https://example.org/", u"javascript:alert(1)", u"file:///etc/passwd",
                                   u"mailto:ann@example.org?attach=/etc/passwd"})
        Doc_->RunAction({LinkActionOpenAddress, 0, 0, 0, 0, Target});
    SetAddressOpener({});
    // Script and file addresses are dropped altogether, while the mail address is kept without its
    // query, so the attachment it asked for is lost.
    EXPECT_EQ(Addresses, (std::vector<QString>{"https://example.org/", "mailto:ann@example.org"}));
}

TEST_F(ViewedDocumentTest, TheBookmarkTreeFollowsTheOutlineDownToTheEnginesDepth)
{
    Engine_->WithBookmarks = true;
    // Far deeper than any stack of calls per level would survive.
    Engine_->BookmarkDepth = 200000;
    // Plain colours let a single pixel from the middle tell which of the two images an icon drew.
    QPixmap Normal(16, 16), Selected(16, 16);
    Normal.fill(Qt::red);
    Selected.fill(Qt::blue);
    Doc_->SetViewBookmarkImages({Normal, Selected});
    ASSERT_TRUE(Doc_->Open(Path()));
    EXPECT_EQ(Engine_->LiveBookmarkTrees, 0) << "the engine's tree is freed once turned into the tree";
    EXPECT_TRUE(Doc_->HasPanelContent(LeftPanelBookmarks));
    QTreeWidget& Tree = *Doc_->BookmarkTree();
    EXPECT_EQ(Tree.objectName(), "viewBookmarks3");
    ASSERT_EQ(Tree.topLevelItemCount(), 2);
    EXPECT_TRUE(Tree.topLevelItem(0)->isExpanded());

    // Levels 0 to the engine's limit less one, each the first child of the last.
    int Levels = 0;
    // Goes down by a loop, not by recursion, and ends when an item has no first child. The count
    // of at most one child shows that levels cut off at the limit were not hung onto another item.
    for (QTreeWidgetItem* Item = Tree.topLevelItem(0); Item; Item = Item->child(0)) {
        EXPECT_EQ(Item->text(0), QStringLiteral("Level %1").arg(Levels));
        EXPECT_LE(Item->childCount(), 1);
        ++Levels;
    }
    EXPECT_EQ(Levels, POWERDOC_MAX_BOOKMARK_DEPTH);

    // Siblings keep their order; every item carries its data and the icon.
    QTreeWidgetItem* Second = Tree.topLevelItem(1);
    ASSERT_EQ(Second->childCount(), 2);
    const struct {
        QTreeWidgetItem* Item;
        const char* Title;
        std::int32_t Page;
    } Cases[] = {{Second, "Second", 3}, {Second->child(0), "Second.1", 1}, {Second->child(1), "Second.2", 2}};
    for (const auto& Case : Cases) {
        EXPECT_EQ(Case.Item->text(0), Case.Title);
        const TBookmarkData* Data = TViewedDocument::BookmarkOf(Case.Item);
        ASSERT_NE(Data, nullptr) << Case.Title;
        EXPECT_EQ(Data->DestPage, Case.Page);
        EXPECT_EQ(Data->ActionKind, 1);
        const QIcon Icon = Case.Item->icon(0);
        EXPECT_EQ(Icon.pixmap(16, 16, QIcon::Normal).toImage().pixelColor(8, 8), QColor(Qt::red));
        EXPECT_EQ(Icon.pixmap(16, 16, QIcon::Selected).toImage().pixelColor(8, 8), QColor(Qt::blue));
    }

    // A bookmark of this document selected in the tree shows its page.
    Tree.setCurrentItem(Second);
    EXPECT_EQ(Doc_->CurrentPage(), 3);
    // Clear empties the tree but keeps the widget, so the reference taken above can still be used.
    Doc_->Clear();
    EXPECT_EQ(Tree.topLevelItemCount(), 0);
}

TEST_F(ViewedDocumentTest, ContextMenusPopUpAndARightClickOnAnotherPageMakesItCurrentFirst)
{
    Engine_->PageCount = 4;
    QMenu PageMenu, ThumbMenu;
    PageMenu.addAction(QStringLiteral("page"));
    ThumbMenu.addAction(QStringLiteral("thumbnail"));
    Doc_->PagePopupMenu = &PageMenu;
    Doc_->ThumbPopupMenu = &ThumbMenu;
    ASSERT_TRUE(Doc_->Open(Path()));
    ShowTab();
    // This widget has no parent and is not part of the form ShowTab lays out, so it needs its own
    // size and has to be shown separately for the thumbnails to take clicks.
    Pages_.resize(200, 700);
    Pages_.show();
    // At 25 percent page 2 is in view together with page 1 and can be clicked without scrolling,
    // which could itself change the current page.
    Doc_->SetZoomDoc(25);
    QApplication::processEvents();
    const auto Inside = [](TDocMView& View, std::size_t Index) {
        const TDocPageInfo& Page = View.Pages()[Index];
        return QPoint(int(Page.PageLeft - View.ScrollX() + 10), int(Page.PageTop - View.ScrollY() + 10));
    };

    TDocMView& View = *Doc_->DocView();
    ASSERT_EQ(Doc_->CurrentPage(), 1);
    // The index counts from 0, so 1 is page 2. The click has to change the current page first, so
    // that the menu's commands apply to the page under the mouse.
    QTest::mouseClick(View.viewport(), Qt::RightButton, Qt::NoModifier, Inside(View, 1));
    EXPECT_EQ(Doc_->CurrentPage(), 2);
    EXPECT_TRUE(PageMenu.isVisible());
    EXPECT_FALSE(ThumbMenu.isVisible());
    // Hidden before the next click, so that the later check of this menu shows whether the
    // thumbnails wrongly opened it.
    PageMenu.hide();

    TDocMView& Thumbs = *Doc_->ThumbView();
    // A click outside the visible part would reach no thumbnail, and the menu check would then
    // fail for a misleading reason.
    ASSERT_TRUE(Thumbs.viewport()->rect().contains(Inside(Thumbs, 2)));
    QTest::mouseClick(Thumbs.viewport(), Qt::RightButton, Qt::NoModifier, Inside(Thumbs, 2));
    EXPECT_TRUE(ThumbMenu.isVisible());
    EXPECT_FALSE(PageMenu.isVisible());
    ThumbMenu.hide();
}

} // namespace
