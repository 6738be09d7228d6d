// The document model: the build order, the caches of tiles and thumbnails
// with their budgets, the changed state, page removal and moves, bookmarks,
// permissions and the small helpers of bounded waits.
#include "reader/document/document_file.h"

#include "fake_document_engine.h"
#include "page_fixtures.h"
#include "rotate_request.h"

#include "reader/document/engine_binding.h"

#include "foundation/translate_str.h"
#include "support/test_root.h"
#include "support/row_name.h"

#include <gtest/gtest.h>

namespace {

using namespace kstv;
using namespace kestrova::test;

// Holds one document with pages of 612 x 792 points and a clock that the tests move by hand. Build
// stands for the building of a page, Render for the render thread and Look for the user; most
// tests are a sequence of these three.
class DocumentModelTest : public ::testing::Test {
protected:
    // An ASSERT that fails in this or another helper leaves the helper alone; the calling test is
    // marked as failed but goes on.
    void Open(std::int32_t Count)
    {
        Doc_.SetTempFolder(Root_.Temp());
        // Every permission bit is set, so no operation is turned down for want of a permission.
        Doc_.UpdateProperties([&](TDocProperties& P) { P.Permissions = 0xFFFFFFFF; });
        ASSERT_TRUE(Doc_.Open(Count));
        PowerDocPageInfo Info{};
        for (std::int32_t Page = 1; Page <= Count; ++Page)
            Doc_.SetPageInfo(Page, 612, 792, Info, 0, 612, 792, {0, 0, 612, 792});
        // The clock reads Now_ whenever it is asked, so adding to Now_ is enough to let time pass
        // for the caches.
        Doc_.SetClock([this] { return Now_; });
    }
    // AddPDPage answers false for a page that has failed, so Build can be used for pages without
    // an error only.
    void Build(std::int32_t Page) { ASSERT_TRUE(Doc_.AddPDPage(Page, nullptr, nullptr)); }
    void BuildAll()
    {
        for (std::int32_t Page = 1; Page <= Doc_.GetPageCount(); ++Page)
            Build(Page);
    }
    // The user looks at Page: its draw request is served from the cache.
    TDrawPage Look(std::int32_t Page, double Zoom = 1.0, std::int32_t Client = 800)
    {
        // Client is both the width and the height of the view; the cache budget is worked out from
        // it, as four bytes a pixel times ten screens while the document is shown.
        TDrawPage Request = DrawRequest({0, 0, 612, 792}, 612, 792, Zoom, Client, Client);
        Request.PageNumber = Page;
        // The answer is dropped on purpose: a page without pixels leaves Regions empty, and a
        // caller that cares checks that.
        Doc_.GetRenderedPage(Request, DocumentViewKind);
        return Request;
    }
    // The render thread's work for the page's whole area at Zoom.
    void Render(std::int32_t Page, double Zoom = 1.0, std::int32_t Client = 800, TViewKind Kind = DocumentViewKind)
    {
        // The area is the page in pixels at Zoom, for example 306 x 396 at 0.5, which makes 306 x
        // 396 x 4 = 484,704 bytes once rendered.
        TDrawPage Request = DrawRequest({0, 0, std::int32_t(612 * Zoom), std::int32_t(792 * Zoom)},
                                        std::int64_t(612 * Zoom), std::int64_t(792 * Zoom), Zoom, Client, Client);
        Request.PageNumber = Page;
        // The rendering comes first and the cache list is told second, so the list and its trims
        // work with the bytes the page then holds. RenderFor is false when nothing is left to
        // render, so rendering the same area twice fails here.
        ASSERT_TRUE(RenderFor(*Doc_.GetPageObject(Page), Request, Kind));
        Doc_.UpdateCachedImages(Page, Kind);
    }
    std::vector<std::int32_t> Listed(TViewKind Kind = DocumentViewKind) const
    {
        std::vector<std::int32_t> Pages;
        // A zero marks an empty slot; the pages that remain keep their order in the list.
        for (std::int32_t Page : Doc_.CacheList(Kind))
            if (Page)
                Pages.push_back(Page);
        return Pages;
    }

    TestRoot Root_;
    TDocumentFile Doc_;
    // Starts above zero because a last use of 0 stands for never.
    std::uint32_t Now_ = 1000;
};

TEST_F(DocumentModelTest, TheBuildOrderFollowsTheReadersDirection)
{
    Open(100);
    // The gaps are deliberate: 4 is the first unbuilt page, while 30 and 40 can be looked at with
    // unbuilt pages on both sides.
    for (std::int32_t Page : {1, 2, 3, 30, 40})
        Build(Page);
    std::int32_t Page = 0;
    bool Urgent = false;
    // Nothing looked at yet: onwards from page 0, the first unbuilt page.
    ASSERT_TRUE(Doc_.GetNextBuildPage(Page, Urgent));
    EXPECT_EQ(Page, 4);

    Look(30); // not rendered: the current page stays
    // Looking at 30 and then at 40 makes the direction forward, so the search starts at 41.
    Render(30);
    Look(30);
    Render(40);
    Look(40);
    ASSERT_EQ(Doc_.CurrentPage(DocumentViewKind), 40);
    const struct {
        std::int32_t Expected;
        bool Urgent;
    } Forward[] = {{41, true}};
    for (const auto& Case : Forward) {
        ASSERT_TRUE(Doc_.GetNextBuildPage(Page, Urgent));
        EXPECT_EQ(Page, Case.Expected);
        EXPECT_EQ(Urgent, Case.Urgent);
    }
    // The ten pages ahead of the current one are urgent: with 41 to 50 built, the next page is 51,
    // still offered but no longer urgent.
    for (std::int32_t P = 41; P <= 50; ++P)
        Build(P);
    ASSERT_TRUE(Doc_.GetNextBuildPage(Page, Urgent));
    EXPECT_EQ(Page, 51);
    EXPECT_FALSE(Urgent);

    // Back from 40 to 20: downwards from 19, urgent down to page 10.
    Build(20);
    // The page must be rendered before the look, since a look that finds no pixels would leave 40
    // as the current page and the direction forward.
    Render(20);
    Look(20);
    ASSERT_TRUE(Doc_.GetNextBuildPage(Page, Urgent));
    EXPECT_EQ(Page, 19);
    EXPECT_TRUE(Urgent);
    // Ten pages count in this direction too: 20 - 10 = 10 is the last urgent one, so 9 is offered
    // without urgency.
    for (std::int32_t P = 10; P <= 19; ++P)
        Build(P);
    ASSERT_TRUE(Doc_.GetNextBuildPage(Page, Urgent));
    EXPECT_EQ(Page, 9);
    EXPECT_FALSE(Urgent);
}

TEST_F(DocumentModelTest, OnePageIsOfferedUntilBuiltAndAFailedPageIsNeverOfferedAgain)
{
    Open(1);
    std::int32_t Page = 0;
    // Starts as true so that the false below shows the call writes it.
    bool Urgent = true;
    ASSERT_TRUE(Doc_.GetNextBuildPage(Page, Urgent));
    EXPECT_EQ(Page, 1);
    EXPECT_FALSE(Urgent);
    // A failed page counts as built, which ends the search for pages: the answer is false and Page
    // is set to 0.
    Doc_.AddPageError(1);
    EXPECT_EQ(Doc_.BuiltCount(), 1);
    EXPECT_FALSE(Doc_.GetNextBuildPage(Page, Urgent));
    EXPECT_EQ(Page, 0);
    // GetPage hides a failed page, while GetPageObject still gives the object, so its status can
    // be read.
    EXPECT_EQ(Doc_.GetPage(1), nullptr);
    ASSERT_NE(Doc_.GetPageObject(1), nullptr);
    EXPECT_EQ(Doc_.GetPageObject(1)->Status(), PageFailed);
    EXPECT_FALSE(Doc_.AddPDPage(1, nullptr, nullptr));
    EXPECT_FALSE(Doc_.RenderedPageAvailable(1, {0, 0, 10, 10}, static_cast<TViewKind>(5), 1.0));
    TDrawPage Request = DrawRequest({0, 0, 612, 792}, 612, 792, 1.0);
    EXPECT_FALSE(Doc_.GetRenderedPage(Request, DocumentViewKind));
    // Outside the document.
    EXPECT_FALSE(Doc_.UpdateCachedImages(0, DocumentViewKind));
    EXPECT_FALSE(Doc_.UpdateCachedImages(2, DocumentViewKind));
    // The 1 is there to be overwritten: a page outside the document answers false and also clears
    // the size.
    std::int32_t W = 1, H = 1;
    EXPECT_FALSE(Doc_.GetAdjustedPageSize(2, W, H));
    EXPECT_EQ(W, 0);
}

TEST_F(DocumentModelTest, TheFiftyFirstPageEvictsTheLastSlot)
{
    Open(60);
    BuildAll();
    // A budget far above fifty pages: only the list's length bounds it.
    Look(1, 1.0, 4000);
    // Fifty pages take 50 x 612 x 792 x 4 = 96,940,800 bytes, against 4000 x 4000 x 4 x 10 =
    // 640,000,000 for ten screens, so no page leaves for its size.
    for (std::int32_t Page = 1; Page <= 50; ++Page)
        Render(Page, 1.0, 4000);
    ASSERT_EQ(Listed().size(), 50u);
    // Read from the list instead of being assumed, as the test is about the slot and not about
    // which page happens to sit in it.
    const std::int32_t Last = Listed().back();
    EXPECT_TRUE(Doc_.GetPage(Last)->GetCachedDocAvailable());
    // The page that loses its slot must lose its pixels too; otherwise memory would be held that
    // no list accounts for.
    Render(51, 1.0, 4000);
    const std::vector<std::int32_t> After = Listed();
    EXPECT_EQ(After.size(), 50u);
    EXPECT_FALSE(Doc_.GetPage(Last)->GetCachedDocAvailable());
    EXPECT_EQ(std::count(After.begin(), After.end(), Last), 0);
    EXPECT_EQ(std::count(After.begin(), After.end(), 51), 1);
}

TEST_F(DocumentModelTest, TrimsKeepThePageInViewAndThePageJustRendered)
{
    Open(10);
    BuildAll();
    // A 100 x 100 client: a budget of ten screens (400,000 bytes), about
    // two pages of 612 x 792 at zoom 0.5 (about 242,000 bytes each).
    Render(1, 0.5, 100);
    // This look puts page 1 in view, which protects it from the trims that follow.
    ASSERT_TRUE(Look(1, 0.5, 100).Regions.size() > 0);
    EXPECT_EQ(Doc_.DocCacheBudget(), 100 * 100 * 4 * 10);
    for (std::int32_t Page = 2; Page <= 6; ++Page)
        Render(Page, 0.5, 100);
    // Page 1 alone is over the budget: each new page pushes out the one
    // rendered before it.
    EXPECT_EQ(Listed(), (std::vector<std::int32_t>{1, 6}));
    // Checked on the pages themselves, since a page missing from the list could still hold its
    // pixels.
    for (std::int32_t Page = 2; Page <= 5; ++Page)
        EXPECT_EQ(Doc_.GetPage(Page)->GetCachedDocSize(), 0) << Page;
    EXPECT_TRUE(Doc_.GetPage(1)->GetCachedDocAvailable());
    EXPECT_TRUE(Doc_.GetPage(6)->GetCachedDocAvailable());
}

TEST_F(DocumentModelTest, HidingATabHalvesTheBudgetsAndTrimsShowingRaisesThemOnly)
{
    Open(10);
    BuildAll();
    Render(1, 0.5, 200);
    Look(1, 0.5, 200);
    // A budget of 200 x 200 x 4 x 10 = 1,600,000 bytes has room for three pages of 484,704 bytes;
    // half of it, 800,000, has room for one.
    for (std::int32_t Page = 2; Page <= 5; ++Page) {
        Render(Page, 0.5, 200);
        Render(Page, 0.25, 200, ThumbnailViewKind);
    }
    EXPECT_EQ(Doc_.DocCacheBudget(), 200 * 200 * 4 * 10);
    EXPECT_EQ(Doc_.ThumbCacheBudget(), ShownThumbCacheBudget);
    const std::size_t ShownPages = Listed().size();
    // Hiding trims at once, without waiting for the next rendering, and page 1, the page in view,
    // stays first in the list.
    Doc_.SetCacheSizedForShowing(false);
    EXPECT_EQ(Doc_.DocCacheBudget(), 200 * 200 * 4 * 5);
    EXPECT_EQ(Doc_.ThumbCacheBudget(), HiddenThumbCacheBudget);
    EXPECT_LT(Listed().size(), ShownPages);
    EXPECT_EQ(Listed()[0], 1);
    const std::size_t HiddenPages = Listed().size();
    // The larger budget brings nothing back: trimmed pages return when they are rendered again.
    Doc_.SetCacheSizedForShowing(true);
    EXPECT_EQ(Doc_.DocCacheBudget(), 200 * 200 * 4 * 10);
    EXPECT_EQ(Listed().size(), HiddenPages);
}

TEST_F(DocumentModelTest, LargeImagesLeaveAfterFifteenSecondsWithoutUse)
{
    Open(3);
    BuildAll();
    // Thumbnails at zoom 0.5 (484,704 bytes) are over the stale limit.
    const auto LookThumb = [&](std::int32_t Page) {
        TDrawPage Request = DrawRequest({0, 0, 306, 396}, 306, 396, 0.5);
        Request.PageNumber = Page;
        return Doc_.GetRenderedPage(Request, ThumbnailViewKind);
    };
    Render(1, 0.5, 800, ThumbnailViewKind);
    ASSERT_TRUE(LookThumb(1));
    Render(2, 0.5, 800, ThumbnailViewKind);
    // Going unused matters for images above this size only, so the test would prove nothing if the
    // thumbnail were smaller.
    ASSERT_GT(Doc_.GetPage(2)->GetCachedThumbSize(), LargeThumbCacheBytes);
    Now_ += 100;
    ASSERT_TRUE(LookThumb(2)); // page 2 in view, page 1 last used at 1000
    // Page 1 has now been unused for StaleCacheMs + 100, page 2 for exactly StaleCacheMs.
    Now_ += StaleCacheMs;
    Render(3, 0.1, 800, ThumbnailViewKind); // new in the list: a trim
    EXPECT_EQ(Doc_.GetPage(1)->GetCachedThumbSize(), 0);
    EXPECT_GT(Doc_.GetPage(2)->GetCachedThumbSize(), 0); // in view
    EXPECT_GT(Doc_.GetPage(3)->GetCachedThumbSize(), 0);
    EXPECT_EQ(Listed(ThumbnailViewKind), (std::vector<std::int32_t>{2, 3}));
}

TEST_F(DocumentModelTest, ThePageInViewKeepsItsOwnTilesWithinTheBudget)
{
    // With a single page there is nothing else to evict, and the page in view is never dropped as
    // a whole, so the limit has to come from its own tiles.
    Open(1);
    BuildAll();
    // 100 x 100 tiles of a page at zoom 4 (2448 x 3168 pixels): scrolling
    // over it renders every tile, the budget holds ten screens.
    for (std::int32_t Top = 0; Top < 3168; Top += 100) {
        TDrawPage Request = DrawRequest({0, Top, 100, Top + 100}, 2448, 3168, 4.0, 100, 100);
        // Render only on a miss, as a view does: tiles that merely touched an earlier request were
        // rendered with it and may serve this one.
        if (!Doc_.GetRenderedPage(Request, DocumentViewKind)) {
            ASSERT_TRUE(RenderFor(*Doc_.GetPageObject(1), Request));
            Doc_.UpdateCachedImages(1, DocumentViewKind);
            // One column of tiles down the page makes 100 x 3168 x 4 = 1,267,200 bytes, three
            // times the budget of 400,000, so without this trim the limit below would be passed.
            Doc_.TrimPageTiles(1, Request.VisibleRect);
        }
        // The tiles in sight (up to four) may go beyond it.
        EXPECT_LE(Doc_.GetPage(1)->GetCachedDocSize(), Doc_.DocCacheBudget() + 4 * 100 * 100 * 4);
        // The trim must leave the visible area drawable, or the view would ask for the same tiles
        // again and again.
        EXPECT_TRUE(Doc_.GetRenderedPage(Request, DocumentViewKind));
    }
}

TEST_F(DocumentModelTest, ChangedStateOfTheDocumentAndItsPages)
{
    Open(3);
    BuildAll();
    // Starts at -1 so that the 0 below shows that Count is written even when the answer is false.
    std::int32_t Count = -1;
    EXPECT_FALSE(Doc_.GetChanged(Count));
    EXPECT_EQ(Count, 0);
    // One clockwise turn gives rotation 1 and swaps 612 x 792 to 792 x 612. GetAdjustedPageSize
    // takes the width first, unlike SetRotate of the page.
    ASSERT_EQ(Doc_.RotatePages(RotateRequest(2, 2)), 1);
    std::int32_t Height = 0, Width = 0;
    ASSERT_TRUE(Doc_.GetAdjustedPageSize(2, Width, Height));
    EXPECT_EQ(Doc_.GetPage(2)->Rotation(), 1);
    EXPECT_EQ(Width, 792);
    EXPECT_EQ(Height, 612);
    EXPECT_TRUE(Doc_.GetChanged(Count));
    EXPECT_EQ(Count, 1);
    // A landscape page refused by the portrait filter still marks the document.
    Doc_.SetChanged(false);
    // Clearing the state does not undo the turn: page 2 is still 792 x 612, which is why the
    // portrait filter refuses it next.
    EXPECT_FALSE(Doc_.IsChanged());
    EXPECT_EQ(Doc_.RotatePages(RotateRequest(2, 2, RotateClockwise, ParityAllPages, OrientationPortraitPages)), 0);
    EXPECT_EQ(Doc_.GetPage(2)->Rotation(), 1);
    EXPECT_TRUE(Doc_.IsChanged());
    EXPECT_EQ(Doc_.RotatePages(RotateRequest(9, 9)), 0);
}

TEST_F(DocumentModelTest, DeletingAndMovingPagesRenumbersThem)
{
    Open(5);
    BuildAll();
    // Plain pointers serve as identities here: renumbering must move the page objects themselves,
    // not make new ones or copy their contents.
    std::vector<const TDocumentPage*> Objects;
    for (std::int32_t Page = 1; Page <= 5; ++Page)
        Objects.push_back(Doc_.GetPage(Page).get());
    // This reference keeps the removed page alive, so its number can still be read after the
    // deletion.
    const std::shared_ptr<const TDocumentPage> Third = Doc_.GetPage(3);
    EXPECT_TRUE(Doc_.DeletePage(3));
    EXPECT_EQ(Doc_.GetPageCount(), 4);
    EXPECT_EQ(Third->PageNumber(), 3); // the removed page lives while it is held
    EXPECT_EQ(Doc_.GetPage(3).get(), Objects[3]);
    for (std::int32_t Page = 1; Page <= 4; ++Page)
        EXPECT_EQ(Doc_.GetPage(Page)->PageNumber(), Page);
    EXPECT_TRUE(Doc_.IsChanged());

    // After the deletion the order is old 1, 2, 4, 5. Taking position 4 to position 2 gives old 1,
    // 5, 2, 4; in Objects, which counts from 0, those are entries 0, 4, 1, 3.
    EXPECT_TRUE(Doc_.MovePage(2, 4)); // old page 5 to position 2
    EXPECT_EQ(Doc_.GetPage(2).get(), Objects[4]);
    EXPECT_EQ(Doc_.GetPage(3).get(), Objects[1]);
    EXPECT_EQ(Doc_.GetPage(4).get(), Objects[3]);
    // The target comes first: position 2 goes to position 4, which undoes the move before it and
    // restores old 1, 2, 4, 5.
    EXPECT_TRUE(Doc_.MovePage(4, 2));
    for (std::int32_t Page = 1; Page <= 4; ++Page)
        EXPECT_EQ(Doc_.GetPage(Page)->PageNumber(), Page);
    EXPECT_EQ(Doc_.GetPage(2).get(), Objects[1]);
    EXPECT_EQ(Doc_.GetPage(4).get(), Objects[4]);
}

TEST_F(DocumentModelTest, TheBookmarkTreeIsFreedThroughTheEngineOnce)
{
    // The fake engine counts the bookmark trees that are still alive, which is how the test sees a
    // tree freed or leaked.
    FakeDocumentEngine& Engine = FakeDocumentEngine::Install();
    Engine.WithBookmarks = true;
    {
        TDocumentFile Doc;
        PowerDocBookmark* Tree = nullptr;
        ASSERT_EQ(CallPdf2PowerDocExtractBookmarks(nullptr, &Tree), 1);
        // From here the document owns the tree and frees it through the engine, so the test must
        // not free it as well.
        Doc.SetPDFBookmarks(Tree);
        EXPECT_EQ(Doc.GetPDFBookmarks(), Tree);
        Doc.FreePDFBookmarks();
        EXPECT_EQ(Doc.GetPDFBookmarks(), nullptr);
        EXPECT_EQ(Engine.LiveBookmarkTrees, 0);
        // With no tree left this call must do nothing; the pointer was cleared by the first one.
        Doc.FreePDFBookmarks();
        ASSERT_EQ(CallPdf2PowerDocExtractBookmarks(nullptr, &Tree), 1);
        Doc.SetPDFBookmarks(Tree);
    }
    EXPECT_EQ(Engine.LiveBookmarkTrees, 0); // the model's destructor
    // Must come after the inner scope, because the document's destructor still calls the engine to
    // free the second tree.
    FakeDocumentEngine::Uninstall();
}

namespace {

// Bit is what an action asks for and may combine several bits; Word is what the document grants.
struct PermissionBit {
    const char* Name;
    std::uint32_t Bit;
    std::uint32_t Word;
    bool Allowed;
};

// Printing (8) and modifying (16) each pass on the other's bit. 0x3DC lacks 32 and 0x1FC lacks
// 512, so those are refused. The last two rows ask for 4 and 32 together: 0x24 holds both and
// passes, 0x20 holds 32 alone and does not. Asking for 0 passes with any word shown.
const PermissionBit kPermissionBits[] = {{"PrintByModify", 8, 16, true},
                                         {"ModifyByPrint", 16, 8, true},
                                         {"CopyRefused", 32, 0x3DC, false},
                                         {"NoBit", 0, 0, true},
                                         {"EveryBit", 0, 0xFFFFFFFF, true},
                                         {"AssembleRefused", 512, 0x1FC, false},
                                         {"TwoBitsOneGranted", 4 | 32, 0x24, true},
                                         {"TwoBitsNoneGranted", 4 | 32, 0x20, false}};

class DocumentHelpersPermission : public ::testing::TestWithParam<PermissionBit> {};

} // namespace

TEST_P(DocumentHelpersPermission, IsAllowedByTheWord)
{
    const PermissionBit& Case = GetParam();
    EXPECT_EQ(IsPermission(Case.Bit, Case.Word), Case.Allowed) << Case.Bit << " " << Case.Word;
}

INSTANTIATE_TEST_SUITE_P(Bits, DocumentHelpersPermission, ::testing::ValuesIn(kPermissionBits),
                         kestrova::test::RowName());

TEST(DocumentHelpersTest, PermissionMessagesPageCountTextAndRemainingTime)
{
    // The old text must not survive, whether the action is allowed, refused without a translator
    // or refused without a message of its own.
    std::u16string Text = u"old";
    EXPECT_TRUE(GetPermissionMessage(512, 0x3FC, nullptr, Text));
    EXPECT_TRUE(Text.empty());
    EXPECT_FALSE(GetPermissionMessage(512, 0x1FC, nullptr, Text));
    EXPECT_TRUE(Text.empty());
    foundation::TTranslateStr Translator;
    ASSERT_TRUE(Translator.LoadTranslations());
    EXPECT_FALSE(GetPermissionMessage(512, 0x1FC, &Translator, Text));
    EXPECT_EQ(Text, u"Security permissions do not allow document assembly including rotating, inserting, or deleting "
                    u"pages.");
    EXPECT_FALSE(GetPermissionMessage(16, 0, &Translator, Text));
    EXPECT_EQ(Text, u"Security permissions do not allow this document to be printed.");
    // Bit 1024 is refused like the others but has no message, so a caller cannot take an empty
    // text for permission; the answer decides.
    EXPECT_FALSE(GetPermissionMessage(1024, 0, &Translator, Text));
    EXPECT_TRUE(Text.empty());

    EXPECT_EQ(FormatPageCountText(12), u"/ 12");
    // The arguments are start, limit and now: 10000 + 5000 - 12000 leaves 3000, and a time past
    // the end gives 0. The last case relies on unsigned subtraction: 0x100 - 0xFFFFFF00 is 512,
    // and 5000 - 512 = 4488.
    EXPECT_EQ(RemainingMs(10000, 5000, 12000), 3000u);
    EXPECT_EQ(RemainingMs(10000, 5000, 16000), 0u);
    EXPECT_EQ(RemainingMs(10000, 5000, 10000), 5000u);
    // Across the counter's wrap.
    EXPECT_EQ(RemainingMs(0xFFFFFF00u, 5000, 0x100), 4488u);
}

} // namespace
