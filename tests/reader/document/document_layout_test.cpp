// The model's changes of the page layout: rotations, moves and deletions
// written on the engine documents in one step with the model, told to the
// views as one notification with the pages' new sizes, and merged by a view
// that gathers several.
#include "reader/document/document_file.h"

#include "rotate_request.h"

#include "support/test_root.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using namespace kstv;
using namespace kestrova::test;

// An engine document that records what it is asked to write, and whether it
// was held (inside Exclusively) when asked.
class RecordingEngine : public TPageEngine {
public:
    // Every write is appended before the answer is given, so a refused move or deletion is listed
    // here too.
    std::vector<std::string> Writes;
    bool Refuse = false;
    bool Held = false;
    bool WroteUnheld = false;

    void Exclusively(const std::function<void(const THeld&)>& Change) override
    {
        // The flag is true just while Change runs, which lets the writes below and LayoutView tell
        // whether they were called from inside.
        Held = true;
        // The base class's Held() supplies the token that the writes ask for. It is qualified
        // because the bool member of the same name hides it in this class.
        Change(TPageEngine::Held());
        Held = false;
    }
    // A rotation gives no answer, so Refuse has no effect on it.
    void WriteRotation(const THeld&, std::int32_t Page, std::int32_t Code) override
    {
        Record("rotate " + std::to_string(Page) + " " + std::to_string(Code));
    }
    bool WriteMove(const THeld&, std::int32_t From, std::int32_t To) override
    {
        Record("move " + std::to_string(From) + " " + std::to_string(To));
        return !Refuse;
    }
    bool WriteDeletion(const THeld&, std::int32_t Page) override
    {
        Record("delete " + std::to_string(Page));
        return !Refuse;
    }

private:
    void Record(std::string Write)
    {
        // Once set, the flag stays set, so a single write outside Exclusively still shows after
        // later writes that were held.
        WroteUnheld = WroteUnheld || !Held;
        Writes.push_back(std::move(Write));
    }
};

// A view that keeps the layout notifications, and whether an engine was
// still held when one came.
class LayoutView : public TDocumentObserver {
public:
    explicit LayoutView(const RecordingEngine& Engine) : Engine_(Engine) {}
    std::vector<TPageLayoutChange> Heard;
    bool HeardWhileHeld = false;

    void NotifyPageLayoutChanged(const TPageLayoutChange& Change) override
    {
        // Sampled at the moment of the call, because by the time the test looks the engine has
        // long been released.
        HeardWhileHeld = HeardWhileHeld || Engine_.Held;
        Heard.push_back(Change);
    }

private:
    const RecordingEngine& Engine_;
};

struct LayoutCase {
    const char* Name;
    // For RotatePages the answer is the number of pages turned; the bool answers of MovePage and
    // DeletePage are cast, so 1 means done and 0 means refused or nothing to do.
    std::function<std::int32_t(TDocumentFile&)> Change; // its answer
    bool RefusedByEngine;
    std::int32_t Answer;
    std::vector<std::string> Writes;
    // The one notification expected (none when Told is false).
    bool Told;
    TPageLayoutChange Layout;
    // Not the same as Told: a rotation whose filter leaves the page out tells nobody, yet it marks
    // the document.
    bool Changed; // the document counts as changed
};

// Page n is (500 + n) x 800 points.
TPageSize Upright(std::int32_t Page, std::int32_t Number = 0) { return {Number ? Number : Page, 500 + Page, 800}; }
// A quarter turn either way swaps the sides: page 2, 502 x 800 upright, becomes 800 x 502.
TPageSize Turned(std::int32_t Page) { return {Page, 800, 500 + Page}; }

std::vector<LayoutCase> LayoutCases()
{
    // A rotation is recorded as page, then code: 1 for clockwise, 2 for a half turn, 3 for
    // counterclockwise. MovePage takes the target first, so MovePage(2, 5) reaches the engine as
    // "move 5 2"; old page 5, 505 points wide, is then number 2, and old pages 2 to 4 become 3 to
    // 5.
    return {
        {"TurningEvenPagesTellsTheirNewSizesOnce",
         [](TDocumentFile& D) { return D.RotatePages(RotateRequest(1, 5, RotateCounterclockwise, ParityEvenPages)); },
         false,
         2,
         {"rotate 2 3", "rotate 4 3"},
         true,
         {false, {Turned(2), Turned(4)}},
         true},
        {"AHalfTurnKeepsTheSizeAndIsTold",
         [](TDocumentFile& D) { return D.RotatePages(RotateRequest(3, 3, RotateHalfTurn)); },
         false,
         1,
         {"rotate 3 2"},
         true,
         {false, {Upright(3)}},
         true},
        {"AFilteredOutPageStaysButTheDocumentChanges",
         [](TDocumentFile& D) {
             // Page 2 is 502 x 800, higher than it is wide, so the landscape filter leaves it out.
             return D.RotatePages(RotateRequest(2, 2, RotateClockwise, ParityAllPages, OrientationLandscapePages));
         },
         false,
         0,
         {},
         false,
         {},
         true},
        {"PagesOutsideTheDocumentAreSkipped",
         [](TDocumentFile& D) { return D.RotatePages(RotateRequest(-3, 9, RotateClockwise, ParityOddPages)); },
         false,
         3,
         {"rotate 1 1", "rotate 3 1", "rotate 5 1"},
         true,
         {false, {Turned(1), Turned(3), Turned(5)}},
         true},
        {"AMoveRenumbersEveryPage",
         [](TDocumentFile& D) { return std::int32_t(D.MovePage(2, 5)); },
         false,
         1,
         {"move 5 2"},
         true,
         {true, {Upright(1), Upright(5, 2), Upright(2, 3), Upright(3, 4), Upright(4, 5)}},
         true},
        {"ADeletionRenumbersThePagesAfterIt",
         [](TDocumentFile& D) { return std::int32_t(D.DeletePage(3)); },
         false,
         1,
         {"delete 3"},
         true,
         {true, {Upright(1), Upright(2), Upright(4, 3), Upright(5, 4)}},
         true},
        {"AMoveTheEngineRefusesChangesNothing",
         [](TDocumentFile& D) { return std::int32_t(D.MovePage(1, 2)); },
         true,
         0,
         {"move 2 1"},
         false,
         {},
         false},
        {"ADeletionTheEngineRefusesChangesNothing",
         [](TDocumentFile& D) { return std::int32_t(D.DeletePage(1)); },
         true,
         0,
         {"delete 1"},
         false,
         {},
         false},
        {"AMoveOntoItselfIsNoChange",
         [](TDocumentFile& D) { return std::int32_t(D.MovePage(3, 3)); },
         false,
         0,
         {},
         false,
         {},
         false},
        {"ADeletionOutsideTheDocumentIsNoChange",
         [](TDocumentFile& D) { return std::int32_t(D.DeletePage(6)); },
         false,
         0,
         {},
         false,
         {},
         false},
    };
}

// GoogleTest finds this overload through the type's namespace and names the row in a failure
// instead of dumping its bytes.
void PrintTo(const LayoutCase& Case, std::ostream* Out) { *Out << Case.Name; }

class DocumentLayout : public ::testing::TestWithParam<LayoutCase> {
protected:
    void SetUp() override
    {
        Doc_.SetTempFolder(Root_.Temp());
        // A fatal failure in SetUp keeps the test body from running on a document that did not
        // open.
        ASSERT_TRUE(Doc_.Open(5));
        PowerDocPageInfo Info{};
        // The widths 501 to 505 differ from page to page, so a size still identifies its page
        // after a move or deletion has renumbered it.
        for (std::int32_t Page = 1; Page <= 5; ++Page)
            Doc_.SetPageInfo(Page, 500 + Page, 800, Info, 0, 500 + Page, 800, {0, 0, 500 + Page, 800});
        // Engine and view join after the sizes are set, so the setting of the sizes cannot leave
        // entries in their records.
        Doc_.AddPageEngine(&Engine_);
        Doc_.AddObserver(&View_);
    }
    // The pages' sizes as the model shows them, in order.
    std::vector<TPageSize> Sizes() const
    {
        std::vector<TPageSize> Result;
        for (std::int32_t Page = 1; Page <= Doc_.GetPageCount(); ++Page) {
            TPageSize Size{Page};
            Doc_.GetAdjustedPageSize(Page, Size.Width, Size.Height);
            Result.push_back(Size);
        }
        return Result;
    }

    // The order of these members matters: Root_ is destroyed after the document that uses its temp
    // folder, and Engine_ exists before View_ takes a reference to it.
    TestRoot Root_;
    TDocumentFile Doc_;
    RecordingEngine Engine_;
    LayoutView View_{Engine_};
};

TEST_P(DocumentLayout, IsWrittenOnTheEngineAndToldOnceTheLocksAreFree)
{
    const LayoutCase& Case = GetParam();
    Engine_.Refuse = Case.RefusedByEngine;
    // Taken before the change, for the rows in which the sizes must come out untouched.
    const std::vector<TPageSize> Before = Sizes();
    EXPECT_EQ(Case.Change(Doc_), Case.Answer);
    // The whole list is compared, so a missing, extra or reordered write fails as well as a wrong
    // one.
    EXPECT_EQ(Engine_.Writes, Case.Writes);
    EXPECT_FALSE(Engine_.WroteUnheld);
    EXPECT_FALSE(View_.HeardWhileHeld);
    EXPECT_EQ(Doc_.IsChanged(), Case.Changed);
    if (!Case.Told) {
        EXPECT_TRUE(View_.Heard.empty());
        EXPECT_EQ(Sizes(), Before);
        return;
    }
    // Fatal, because the lines below index the first notification.
    ASSERT_EQ(View_.Heard.size(), 1u);
    EXPECT_EQ(View_.Heard[0].Renumbered, Case.Layout.Renumbered);
    EXPECT_EQ(View_.Heard[0].Pages, Case.Layout.Pages);
    // What was told is what the model shows.
    for (const TPageSize& Told : View_.Heard[0].Pages)
        EXPECT_EQ(Sizes()[std::size_t(Told.Page - 1)], Told) << Told.Page;
}

// Test names must be unique and made of letters, digits and underscores, so a new row's Name has
// to keep to that.
INSTANTIATE_TEST_SUITE_P(Changes, DocumentLayout, ::testing::ValuesIn(LayoutCases()),
                         [](const ::testing::TestParamInfo<LayoutCase>& Info) { return std::string(Info.param.Name); });

TEST(PageLayoutChangeTest, MergesLaterChangesOverEarlierOnes)
{
    const TPageLayoutChange All{true, {{1, 10, 20}, {2, 30, 40}}};
    const TPageLayoutChange TurnSecond{false, {{2, 40, 30}}};
    const TPageLayoutChange TurnThird{false, {{3, 5, 6}}};

    TPageLayoutChange Merged = All;
    // The later size replaces the one in place: page 2 goes from 30 x 40 to 40 x 30, and
    // Renumbered stays true from the first change.
    Merged.Merge(TurnSecond);
    Merged.Merge(TurnThird); // no page 3 in the list: nothing to lay out
    EXPECT_TRUE(Merged.Renumbered);
    EXPECT_EQ(Merged.Pages, (std::vector<TPageSize>{{1, 10, 20}, {2, 40, 30}}));

    Merged = TurnSecond;
    // Without a renumbering the list is not complete, so the unknown page 3 is added here; the
    // next merge overwrites page 2 where it stands.
    Merged.Merge(TurnThird);
    Merged.Merge(TPageLayoutChange{false, {{2, 30, 40}}});
    EXPECT_FALSE(Merged.Renumbered);
    EXPECT_EQ(Merged.Pages, (std::vector<TPageSize>{{2, 30, 40}, {3, 5, 6}}));

    // A renumbering change replaces what was gathered, since the old entries go by outdated
    // numbers: page 3 is gone afterwards.
    Merged.Merge(All);
    EXPECT_TRUE(Merged.Renumbered);
    EXPECT_EQ(Merged.Pages, All.Pages);
}

} // namespace
