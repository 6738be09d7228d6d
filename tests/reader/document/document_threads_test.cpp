// The build and render threads of a document against a stand-in engine: the
// open sequence and its results, background building, the render protocol,
// saves, layout changes while rendering and building, and stopping while
// work is under way.
// The thread sanitizer runs these in the test script.
#include "reader/document/build_thread.h"
#include "reader/document/document_file.h"
#include "reader/document/render_thread.h"

#include "fake_document_engine.h"
#include "rotate_request.h"
#include "text_fixtures.h"

#include "support/temp_folder.h"
#include "support/test_root.h"
#include "support/row_name.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace {

using namespace kstv;
using namespace kestrova::test;

class DocumentThreadsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Engine_ = &FakeDocumentEngine::Install();
        File_ = Folder_.file("document.pdf");
        writeFile(File_, "not read by the stand-in");
        Doc_ = std::make_unique<TDocumentFile>();
        Doc_->SetTempFolder(Root_.Temp());
    }
    void TearDown() override
    {
        Render_.reset();
        Build_.reset();
        Doc_.reset();
        EXPECT_EQ(Engine_->LivePageRecords, 0);
        EXPECT_EQ(Engine_->OpenDocuments, 0);
        EXPECT_EQ(Engine_->LiveContexts, 0);
        EXPECT_EQ(Engine_->LiveBookmarkTrees, 0);
        EXPECT_EQ(Engine_->Overlaps, 0);
        FakeDocumentEngine::Uninstall();
    }
    std::u16string Path() const { return QString::fromStdString(File_).toStdU16String(); }
    // Both threads opened as the viewed document opens them.
    void OpenThreads(bool ResumeBuild = true)
    {
        Build_ = std::make_unique<TBuildDocumentThread>(Doc_.get());
        Render_ = std::make_unique<TRenderDocumentThread>(Doc_.get());
        Build_->Path = Render_->Path = Path();
        Build_->SetPriority(1);
        ASSERT_TRUE(Build_->Open());
        ASSERT_TRUE(Render_->Open());
        Doc_->AddPageEngine(Render_.get());
        Doc_->AddPageEngine(Build_.get());
        if (ResumeBuild)
            Build_->Resume();
        Render_->Resume();
    }
    // Queues a request for the whole page and waits until it is served.
    bool RenderWhole(std::int32_t Page, double Zoom = 1.0, TViewKind Kind = DocumentViewKind)
    {
        const auto W = std::int64_t(612 * Zoom);
        const auto H = std::int64_t(792 * Zoom);
        const ViewRect Rect{0, 0, std::int32_t(W), std::int32_t(H)};
        if (!Render_->WaitForRequest(Render_->RenderRequest(Page, Rect, Zoom, 800, 600, W, H, Kind), 30000))
            return false;
        return Doc_->RenderedPageAvailable(Page, Rect, Kind, Zoom);
    }
    void WaitUntilBuilt() { ASSERT_TRUE(Build_->WaitUntilFinished(60000)); }

    TestRoot Root_;
    TempFolder Folder_;
    std::string File_;
    FakeDocumentEngine* Engine_ = nullptr;
    std::unique_ptr<TDocumentFile> Doc_;
    std::unique_ptr<TBuildDocumentThread> Build_;
    std::unique_ptr<TRenderDocumentThread> Render_;
};

TEST_F(DocumentThreadsTest, TheOpenSequenceFillsTheModel)
{
    Engine_->PageCount = 4;
    Engine_->UnmeasuredPages = {3};
    Engine_->WithBookmarks = true;
    Engine_->Permissions = 0x3FC | 0x10000;
    TBuildDocumentThread Build(Doc_.get());
    Build.Path = Path();
    ASSERT_TRUE(Build.Open());
    EXPECT_EQ(Build.LastResult(), 1);
    EXPECT_EQ(Build.PageCount(), 4);
    EXPECT_EQ(Doc_->GetPageCount(), 4);
    const TDocProperties P = Doc_->GetProperties();
    EXPECT_EQ(P.Title, u"Fake title");
    EXPECT_EQ(P.FileName, u"document.pdf");
    EXPECT_EQ(QString::fromStdU16String(P.Location).toStdString(), Folder_.path() + "/");
    EXPECT_TRUE(P.Linearized);
    EXPECT_EQ(P.KeyBits, 128);
    EXPECT_EQ(P.Revision, 4);
    EXPECT_TRUE(P.UserPasswordRequired);
    EXPECT_FALSE(P.OwnerPasswordRequired);
    EXPECT_EQ(P.PageMode, 1);
    ASSERT_NE(Doc_->GetPDFBookmarks(), nullptr);
    std::int32_t W = 0, H = 0;
    ASSERT_TRUE(Doc_->GetAdjustedPageSize(3, W, H)); // not measured: US Letter
    EXPECT_EQ(W, 612);
    EXPECT_EQ(H, 792);
    // A second open releases the first engine document.
    ASSERT_TRUE(Build.Open());
    EXPECT_EQ(Engine_->OpenDocuments, 1);
}

TEST_F(DocumentThreadsTest, OpenResultsForPasswordsMissingFilesAndEmptyDocuments)
{
    Engine_->Password = u"secret";
    const struct {
        std::int32_t NeedCode;
        std::u16string Password;
        bool Opened;
        std::int32_t Result;
    } Cases[] = {{-3, u"", false, -3}, {-10, u"", false, -10}, {-3, u"wrong", false, -4}, {-3, u"secret", true, 1}};
    for (const auto& Case : Cases) {
        Engine_->NeedPasswordCode = Case.NeedCode;
        TBuildDocumentThread Build(Doc_.get());
        Build.Path = Path();
        Build.Password = Case.Password;
        EXPECT_EQ(Build.Open(), Case.Opened);
        EXPECT_EQ(Build.LastResult(), Case.Result);
        EXPECT_EQ(Build.Handle().document != nullptr, Case.Opened);
        EXPECT_EQ(Engine_->OpenDocuments, Case.Opened ? 1 : 0);
    }
    TBuildDocumentThread Build(Doc_.get());
    Build.Path = QString::fromStdString(Folder_.path()).toStdU16String(); // a folder
    EXPECT_FALSE(Build.Open());
    Build.Path = Path() + u".missing";
    EXPECT_FALSE(Build.Open());
    EXPECT_EQ(Build.LastResult(), 0);

    Engine_->Password.clear();
    Engine_->PageCount = 0;
    Build.Path = Path();
    EXPECT_FALSE(Build.Open());
    EXPECT_EQ(Engine_->OpenDocuments, 1); // kept until the thread goes
    // A thread that was never resumed stops normally.
}

TEST_F(DocumentThreadsTest, BackgroundBuildingConvertsEveryPageAndEnds)
{
    Engine_->PageCount = 12;
    Engine_->FailingPages = {4};
    Engine_->MisnamedPages = {7};
    OpenThreads();
    WaitUntilBuilt();
    EXPECT_TRUE(Build_->GetCompleted());
    EXPECT_EQ(Build_->Handle().document, nullptr); // freed once done
    EXPECT_EQ(Doc_->BuiltCount(), 12);
    for (std::int32_t Page = 1; Page <= 12; ++Page)
        EXPECT_EQ(Doc_->GetPage(Page) == nullptr, Page == 4 || Page == 7) << Page;
    EXPECT_EQ(Engine_->LivePageRecords, 0);
    // Failed pages are converted once and draw nothing.
    const int Renders = Engine_->TileRenders;
    EXPECT_FALSE(RenderWhole(4));
    EXPECT_EQ(Engine_->TileRenders, Renders);
    std::lock_guard Guard(Engine_->Lock);
    EXPECT_EQ(std::count(Engine_->ConvertedPages.begin(), Engine_->ConvertedPages.end(), 4), 1);
}

TEST_F(DocumentThreadsTest, RenderingBuildsTheMissingPageAndStoresItsTiles)
{
    Engine_->PageCount = 3;
    OpenThreads(false); // the build thread stays held: the render thread builds
    ASSERT_TRUE(RenderWhole(2, 2.0));
    EXPECT_NE(Doc_->GetPage(2), nullptr);
    const int Renders = Engine_->TileRenders;
    EXPECT_GT(Renders, 1);
    // The pixels come from the page's own places.
    TDrawPage Request;
    Request.PageNumber = 2;
    Request.VisibleRect = {0, 0, 1224, 1584};
    Request.PageWidth = 1224;
    Request.PageHeight = 1584;
    Request.Zoom = 2.0;
    Request.ClientWidth = 800;
    Request.ClientHeight = 600;
    ASSERT_TRUE(Doc_->GetRenderedPage(Request, DocumentViewKind));
    ASSERT_NE(Request.Geometry, nullptr);
    for (const TDrawPageRegion& Region : Request.Regions) {
        const QPoint At = Region.DestPoint;
        const QRgb Pixel = Region.Source.pixel(Region.SourceRect.topLeft());
        EXPECT_EQ(Pixel, FakePixel(At.x(), At.y()));
    }
    EXPECT_EQ(Doc_->CurrentPage(DocumentViewKind), 2);
    // Tiles that exist at the same zoom: no engine work, but the answer comes.
    ASSERT_TRUE(RenderWhole(2, 2.0));
    EXPECT_EQ(Engine_->TileRenders, Renders);
    // A thumbnail is one region.
    ASSERT_TRUE(RenderWhole(3, 0.2, ThumbnailViewKind));
    EXPECT_EQ(Engine_->TileRenders, Renders + 1);
}

// A page's rasteriser context (and with it the page's recorded drawing) is
// kept while requests alternate between pages in sight and thumbnails come
// between them; a thumbnail's own context goes with its request, the least
// recently drawn page's goes once more pages are drawn than are kept, and a
// turned page's goes with its old box.
TEST_F(DocumentThreadsTest, PagesInSightKeepTheirRasteriserContexts)
{
    Engine_->PageCount = 8;
    OpenThreads(false);
    const auto DrawPart = [&](std::int32_t Page, std::int32_t Top) {
        const ViewRect Rect{0, Top, 612, Top + 100};
        return Render_->WaitForRequest(Render_->RenderRequest(Page, Rect, 1.0, 256, 256, 612, 792, DocumentViewKind),
                                       30000);
    };
    for (const std::int32_t Top : {0, 300, 600}) {
        ASSERT_TRUE(DrawPart(1, Top));
        ASSERT_TRUE(DrawPart(2, Top));
        ASSERT_TRUE(RenderWhole(3 + Top / 300, 0.2, ThumbnailViewKind));
    }
    EXPECT_EQ(Engine_->ContextsMade, 2 + 3);
    EXPECT_EQ(Engine_->LiveContexts, 2);
    // Pages 3 to 6 drawn: page 1, the least recently drawn, is let go.
    for (std::int32_t Page = 3; Page <= 6; ++Page)
        ASSERT_TRUE(DrawPart(Page, 0));
    EXPECT_EQ(Engine_->LiveContexts, 4);
    const int Made = Engine_->ContextsMade;
    ASSERT_TRUE(DrawPart(6, 300));
    EXPECT_EQ(Engine_->ContextsMade, Made);
    ASSERT_TRUE(DrawPart(1, 700)); // the last row of tiles, not drawn yet
    EXPECT_EQ(Engine_->ContextsMade, Made + 1);
    // Turning page 6 lets its context go; the others stay.
    ASSERT_EQ(Doc_->RotatePages(RotateRequest(6, 6)), 1);
    EXPECT_EQ(Engine_->LiveContexts, 3);
}

TEST_F(DocumentThreadsTest, AWaitEndsWhenItsOwnRequestIsServed)
{
    OpenThreads(false);
    Engine_->HoldRenders = true;
    const ViewRect Rect{0, 0, 612, 792};
    const std::uint64_t First = Render_->RenderRequest(1, Rect, 1.0, 800, 600, 612, 792, DocumentViewKind);
    ASSERT_EQ(Engine_->RenderEntered.Wait(30000), platform::WAIT_OBJECT_0);
    const std::uint64_t Second = Render_->RenderRequest(2, Rect, 1.0, 800, 600, 612, 792, DocumentViewKind);
    EXPECT_GT(Second, First);
    std::thread Release([&] {
        Engine_->HoldRenders = false;
        Engine_->RenderGate.Set();
    });
    // The first request's signal comes first; the wait goes on to the second.
    EXPECT_TRUE(Render_->WaitForRequest(Second, 30000));
    Release.join();
    EXPECT_GE(Render_->ServedRequests(), Second);
    EXPECT_TRUE(Doc_->RenderedPageAvailable(2, Rect, DocumentViewKind, 1.0));
    // A ticket never served runs out of time.
    EXPECT_FALSE(Render_->WaitForRequest(Second + 5, 30));
}

// A view subscribed to the model, told on whichever thread made the change.
// Run under the thread sanitizer by the test script.
class RecordingView : public TDocumentObserver {
public:
    struct Heard {
        std::string What;
        std::int32_t Page = 0;
        bool OtherThread = false;
        bool ModelFree = false; // the view could ask the model inside the notification
    };
    explicit RecordingView(TDocumentFile& Model) : Model_(Model) {}

    void NotifyTilesReady(std::int32_t Page, TViewKind Kind) override
    {
        // Whatever the render thread holds now, the model's lock is free.
        const bool Free = Model_.RenderedPageAvailable(Page, {0, 0, 612, 792}, Kind, 1.0);
        Record({"tiles", Page, std::this_thread::get_id() != Main_, Free});
    }
    void NotifyPageChanged(std::int32_t Page) override
    {
        Record({"page", Page, std::this_thread::get_id() != Main_, Model_.GetPageObject(Page) != nullptr});
    }
    void NotifyPageLayoutChanged(const TPageLayoutChange& Change) override
    {
        // A page turned alone is told by its number; a renumbering as 0.
        const std::int32_t Page = Change.Renumbered || Change.Pages.empty() ? 0 : Change.Pages.front().Page;
        Record({"layout", Page, std::this_thread::get_id() != Main_, Model_.GetPageCount() > 0});
    }
    void NotifyTextIndexGrew(std::int32_t Page) override
    {
        Record({"text", Page, std::this_thread::get_id() != Main_, Model_.GetPage(Page) != nullptr});
    }

    // Waits until Done holds for what was heard so far.
    bool WaitFor(const std::function<bool(const std::vector<Heard>&)>& Done)
    {
        std::unique_lock Guard(Lock_);
        return Changed_.wait_for(Guard, std::chrono::seconds(60), [&] { return Done(Heard_); });
    }
    std::vector<Heard> Seen()
    {
        std::lock_guard Guard(Lock_);
        return Heard_;
    }

private:
    void Record(Heard Item)
    {
        {
            std::lock_guard Guard(Lock_);
            Heard_.push_back(std::move(Item));
        }
        Changed_.notify_all();
    }

    TDocumentFile& Model_;
    const std::thread::id Main_ = std::this_thread::get_id();
    std::mutex Lock_;
    std::condition_variable Changed_;
    std::vector<Heard> Heard_;
};

TEST_F(DocumentThreadsTest, ViewsHearOfTilesTextAndPagesOnTheThreadThatChangedThem)
{
    RecordingView View(*Doc_);
    Doc_->AddObserver(&View);
    OpenThreads();
    const auto Count = [](const std::vector<RecordingView::Heard>& Items, const std::string& What) {
        return std::count_if(Items.begin(), Items.end(), [&](const auto& H) { return H.What == What; });
    };
    // The page list came with the open, on this thread.
    ASSERT_GE(Count(View.Seen(), "layout"), 1);
    EXPECT_FALSE(View.Seen().front().OtherThread);

    // Tiles from the render thread; the wait for them is served by the same notification.
    ASSERT_TRUE(RenderWhole(2));
    ASSERT_TRUE(View.WaitFor([&](const auto& Items) { return Count(Items, "tiles") >= 1; }));
    for (const RecordingView::Heard& H : View.Seen()) {
        if (H.What != "tiles")
            continue;
        EXPECT_EQ(H.Page, 2);
        EXPECT_TRUE(H.OtherThread);
        EXPECT_TRUE(H.ModelFree);
    }

    // A page's text indexed on another thread (as the build thread indexes
    // what it converts), while this thread turns a page.
    WaitUntilBuilt();
    std::thread Indexer([&] { EXPECT_TRUE(IndexLines(*Doc_, 1, {u"first line", u"second line"})); });
    EXPECT_EQ(Doc_->RotatePages(RotateRequest(3, 3)), 1);
    Indexer.join();
    ASSERT_TRUE(View.WaitFor([&](const auto& Items) { return Count(Items, "text") >= 1; }));
    bool TurnedHeard = false;
    for (const RecordingView::Heard& H : View.Seen()) {
        if (H.What == "text") {
            EXPECT_TRUE(H.OtherThread) << H.Page;
            EXPECT_TRUE(H.ModelFree) << H.Page;
        }
        if (H.What == "layout" && H.Page == 3)
            TurnedHeard = !H.OtherThread && H.ModelFree;
    }
    EXPECT_TRUE(TurnedHeard);

    // Unsubscribed, the view hears nothing more; the render wait still ends.
    Doc_->RemoveObserver(&View);
    const std::size_t Before = View.Seen().size();
    ASSERT_TRUE(RenderWhole(1));
    EXPECT_EQ(View.Seen().size(), Before);
}

namespace {

struct TileRotation {
    const char* Name;
    std::int32_t Rotation;
    std::int32_t DisplayX;
    std::int32_t DisplayY;
    double X;
    double Y;
};

const TileRotation kTileRotations[] = {{"Upright", 0, 10, 20, 120, 240},
                                       {"TurnedOnce", 1, 10, 20, 120, 240},
                                       {"TurnedTwiceAboveTheTop", 2, 10, -20, 120, 240},
                                       {"TurnedThrice", 3, 10, 20, 120, 240}};

class DocumentThreadsTileOffsets : public DocumentThreadsTest, public ::testing::WithParamInterface<TileRotation> {};

} // namespace

TEST_P(DocumentThreadsTileOffsets, FollowTheRotationAndTheShownPart)
{
    const TileRotation& Case = GetParam();
    double X = 0, Y = 0;
    TileOffsets(Case.Rotation, Case.DisplayX, Case.DisplayY, 2.0, 100, 200, X, Y);
    EXPECT_EQ(X, Case.X) << Case.Rotation;
    EXPECT_EQ(Y, Case.Y) << Case.Rotation;
}

INSTANTIATE_TEST_SUITE_P(Rotations, DocumentThreadsTileOffsets, ::testing::ValuesIn(kTileRotations),
                         kestrova::test::RowName());

TEST_F(DocumentThreadsTest, SavesAreQueuedAndAnsweredWithTheEnginesResult)
{
    OpenThreads(false);
    Doc_->SetChanged(true);
    // Held in the engine, a save that is waited for too briefly reports false.
    Engine_->HoldSaves = true;
    EXPECT_FALSE(Render_->SaveRequest(u"/x/first.pdf", 0x23, true, false, nullptr, 20));
    ASSERT_EQ(Engine_->SaveEntered.Wait(30000), platform::WAIT_OBJECT_0);
    std::atomic<int> Calls{0};
    std::atomic<bool> Outcome{false};
    EXPECT_TRUE(Render_->SaveRequest(u"/x/second.pdf", 0, false, true, [&](bool Saved) {
        Outcome = Saved;
        ++Calls;
    }));
    Engine_->HoldSaves = false;
    Engine_->SaveGate.Set();
    EXPECT_TRUE(Render_->SaveRequest(u"", 1, true));
    EXPECT_EQ(Calls, 1);
    EXPECT_TRUE(Outcome);
    EXPECT_FALSE(Doc_->IsChanged()); // the save that marks the model
    Engine_->SaveResult = -3;
    EXPECT_FALSE(Render_->SaveRequest(u"/x/failed.pdf", 0, true));
    std::lock_guard Guard(Engine_->Lock);
    ASSERT_EQ(Engine_->Saves.size(), 4u);
    EXPECT_EQ(Engine_->Saves[0].Path, u"/x/first.pdf");
    EXPECT_EQ(Engine_->Saves[0].Flags, 0x03);
    EXPECT_EQ(Engine_->Saves[1].Path, u"/x/second.pdf");
    EXPECT_EQ(Engine_->Saves[2].Path, Path()); // its own file
    EXPECT_EQ(Engine_->Saves[3].Path, u"/x/failed.pdf");
}

TEST_F(DocumentThreadsTest, ASaveRequestedJustBeforeTheStopIsWritten)
{
    OpenThreads(false);
    EXPECT_TRUE(Render_->SaveRequest(u"/x/last.pdf", 0, false));
    Render_.reset();
    std::lock_guard Guard(Engine_->Lock);
    ASSERT_EQ(Engine_->Saves.size(), 1u);
    EXPECT_EQ(Engine_->Saves[0].Path, u"/x/last.pdf");
}

TEST_F(DocumentThreadsTest, LayoutChangesWhileRenderingAndBuildingNeverOverlapAnEngineCall)
{
    // Enough pages that the build thread still converts while pages move.
    Engine_->PageCount = 400;
    OpenThreads();
    std::atomic<bool> Done{false};
    std::thread Rotator([&] {
        for (int Round = 0; !Done; ++Round) {
            Doc_->RotatePages(RotateRequest(1 + Round % 6, 1 + Round % 6, static_cast<TRotateDirection>(Round % 3)));
            Doc_->MovePage(1 + Round % 5, 2 + Round % 7);
            Render_->SaveRequest(u"/x/copy.pdf", 0, Round % 7 == 0);
        }
    });
    const auto Rotated = [&] {
        std::lock_guard Guard(Engine_->Lock);
        return Engine_->Rotations.size();
    };
    for (int Round = 0; Round < 60 || Rotated() < 20; ++Round) {
        const double Zoom = 0.5 + (Round % 3) * 0.25;
        RenderWhole(1 + Round % 6, Zoom);
    }
    Done = true;
    Rotator.join();
    EXPECT_EQ(Engine_->Overlaps, 0);
    std::lock_guard Guard(Engine_->Lock);
    EXPECT_FALSE(Engine_->Rotations.empty());
    EXPECT_FALSE(Engine_->Moves.empty());
    EXPECT_EQ(std::count_if(Engine_->Rotations.begin(), Engine_->Rotations.end(),
                            [](const auto& R) { return R.second == 360; }),
              0); // code 4 does nothing
}

TEST_F(DocumentThreadsTest, ClosingWhileTheThreadsWorkReleasesEverything)
{
    Engine_->PageCount = 40;
    OpenThreads();
    Engine_->HoldRenders = true;
    for (std::int32_t Page = 1; Page <= 20; ++Page)
        Render_->RenderRequest(Page, {0, 0, 612, 792}, 1.0, 300, 300, 612, 792, DocumentViewKind);
    ASSERT_EQ(Engine_->RenderEntered.Wait(30000), platform::WAIT_OBJECT_0);
    // The stop waits for the tile in the engine; let it out from elsewhere.
    std::thread Release([&] {
        while (!Render_->IsFinished() && Engine_->RenderGate.WaiterCount() == 0)
            std::this_thread::yield();
        Engine_->HoldRenders = false;
        Engine_->RenderGate.Set();
    });
    Render_->WaitFor();
    Release.join();
    Render_.reset();
    Build_.reset();
    Doc_.reset();
    // TearDown checks that every record, context and document went.
}

} // namespace
