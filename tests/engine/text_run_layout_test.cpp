// Text-run layout on run lists built by hand: word-gap thresholds, line ends,
// word gaps, hyphen joins and blank runs.
#include "core/page_model/text_run_layout.h"
#include "quorvel/powerdoc.h"
#include "support/row_name.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

namespace {

// A list of runs that owns their texts and positions.
class Runs {
public:
    struct Spec {
        std::u16string text;
        double left;
        double baseline;    // device y of the baseline
        double size = 10;   // font size in pixels
        double advance = 5; // between characters; 0 leaves the run without positions
        int32_t fontId = 0;
        uint32_t flags = 0;
    };

    PowerDocTextRun* add(const Spec& s)
    {
        PowerDocTextRun& r = runs_.emplace_back();
        texts_.push_back(s.text);
        r.text = texts_.back().data();
        r.charCount = static_cast<int32_t>(s.text.size());
        r.fontId = s.fontId;
        r.fontSize = s.size;
        r.flags = s.flags;
        const size_t n = s.text.size();
        r.boxLeft = s.left;
        r.boxRight = s.left + (s.advance > 0 ? s.advance : s.size * 0.5) * static_cast<double>(n);
        r.boxTop = s.baseline - 0.8 * s.size;
        r.boxBottom = s.baseline + 0.2 * s.size;
        if (s.advance > 0) {
            auto& x = positions_.emplace_back();
            for (size_t i = 0; i < n; ++i)
                x.push_back(static_cast<int32_t>(i * s.advance * 256));
            r.charX = x.data();
            r.flags |= POWERDOC_RUN_POSITIONED;
            r.glyphTop = s.baseline - 0.9 * s.size;
            r.glyphBottom = s.baseline + 0.25 * s.size;
        }
        if (!runs_.empty() && runs_.size() > 1) {
            PowerDocTextRun& prev = runs_[runs_.size() - 2];
            prev.next = &r;
            r.prev = &prev;
        }
        return &r;
    }
    PowerDocTextRun* first() { return runs_.empty() ? nullptr : &runs_.front(); }
    PowerDocTextRun& operator[](size_t i) { return runs_[i]; }
    void layout() { qv::core::PowerDocLayoutTextRuns(first()); }

private:
    std::deque<PowerDocTextRun> runs_;
    std::deque<std::u16string> texts_;
    std::deque<std::vector<int32_t>> positions_;
};

constexpr uint32_t kLineFlags = POWERDOC_RUN_LINE_END | POWERDOC_RUN_LAST_CHAR_BLANK | POWERDOC_RUN_NEXT_CHAR_BLANK;

TEST(TextRunLayout, NothingToLayOut) { qv::core::PowerDocLayoutTextRuns(nullptr); }

TEST(TextRunLayout, ThresholdIsTheFontsSmallestAdvanceRatioTimesTheRunsSize)
{
    Runs runs;
    runs.add({u"wide", 0, 100, 12, 6});
    runs.add({u"narrow", 40, 100, 12, 4.8});
    runs.add({u"small", 0, 130, 10, 5});
    runs.add({u"other", 0, 160, 10, 8, 1});
    runs.add({u"one", 80, 160, 10, 8, 1}); // one character: its box width counts
    runs.layout();
    // Positions are whole 1/256 pixels: 4.8 pixels are kept as 4.797.
    EXPECT_NEAR(runs[0].gapThreshold, 0.4 * 12, 0.01);
    EXPECT_NEAR(runs[1].gapThreshold, 0.4 * 12, 0.01);
    EXPECT_NEAR(runs[2].gapThreshold, 0.4 * 10, 0.01);
    EXPECT_DOUBLE_EQ(runs[3].gapThreshold, 0.8 * 10);
}

TEST(TextRunLayout, RunWithoutPositionsOrSizeTakesTheFontsRatio)
{
    struct Case {
        const char* name;
        std::vector<Runs::Spec> specs;
        double expected; // threshold of the first run
    };
    const std::vector<Case> cases = {
        // No positions: a fifth of the size; no size: ratio 0, replaced by the next one.
        {"no positions", {{u"abc", 0, 100, 10, 0}}, 0.2 * 10},
        {"no size then positions", {{u"abc", 0, 100, 0, 0}, {u"def", 0, 130, 10, 3}}, 0.0},
        {"ratio 0 replaced", {{u"abc", 0, 100, 0, 0}, {u"def", 0, 130, 10, 3}, {u"ghi", 0, 160, 20, 6}}, 0.0},
        // A negative font id names no font: no threshold, and nothing breaks.
        {"no font", {{u"abc", 0, 100, 10, 5, -3}}, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Runs runs;
        for (const auto& s : c.specs)
            runs.add(s);
        runs.layout();
        EXPECT_DOUBLE_EQ(runs[0].gapThreshold, c.expected);
        if (c.specs.size() > 1) {
            EXPECT_DOUBLE_EQ(runs[1].gapThreshold, 0.3 * 10);
        }
    }
}

namespace {

struct SecondWord {
    const char* name;
    double secondLeft;
    bool gap;
};

// "Hello" ends at 25; the threshold is 0.5 * 10 = 5, which counts as no
// more than a third of the size (3.33), and a gap wider than half of
// that is a word gap.
const SecondWord kSecondWords[] = {{"WellBeyond", 31, true},
                                   {"Beyond", 29, true},
                                   {"Touching", 25, false},
                                   {"BeyondByHalfTheSize", 30, true},
                                   {"BeyondHalfTheThreshold", 27.5, true},
                                   {"JustBeyondHalfTheThreshold", 27, true},
                                   {"WithinHalfTheThreshold", 26.5, false}};

class TextRunLayoutWordGap : public ::testing::TestWithParam<SecondWord> {};

} // namespace

TEST_P(TextRunLayoutWordGap, FollowsTheThreshold)
{
    const SecondWord& c = GetParam();
    SCOPED_TRACE(c.secondLeft);
    Runs runs;
    runs.add({u"Hello", 0, 100});
    runs.add({u"World", c.secondLeft, 100});
    runs.layout();
    EXPECT_EQ((runs[0].flags & POWERDOC_RUN_WORD_GAP) != 0, c.gap);
    EXPECT_EQ(runs[0].flags & POWERDOC_RUN_LINE_END, 0u);
}

INSTANTIATE_TEST_SUITE_P(Lefts, TextRunLayoutWordGap, ::testing::ValuesIn(kSecondWords), kestrova::test::RowName());

TEST(TextRunLayout, MovesBackAreNoAdvance)
{
    // A string that goes back to the left of where it began: its move back
    // does not make the font's threshold, its advances do.
    Runs runs;
    PowerDocTextRun* back = runs.add({u"abcd", 0, 100});
    back->charX[2] = -40 * 256;
    back->charX[3] = -35 * 256;
    runs.layout();
    EXPECT_NEAR(runs[0].gapThreshold, 5, 0.01);
}

TEST(TextRunLayout, GapBetweenFontsTakesTheSmallerThreshold)
{
    // "Hello" (threshold 5) and a word in a wider font (threshold 10), a gap
    // of 3 between them in either order: a blank of the narrower font.
    for (const bool narrowFirst : {true, false}) {
        SCOPED_TRACE(narrowFirst);
        Runs runs;
        if (narrowFirst) {
            runs.add({u"Hello", 0, 100});
            runs.add({u"World", 28, 100, 10, 10, 1});
        } else {
            runs.add({u"World", 0, 100, 10, 10, 1});
            runs.add({u"Hello", 53, 100});
        }
        runs.layout();
        EXPECT_TRUE(runs[0].flags & POWERDOC_RUN_WORD_GAP);
    }
}

TEST(TextRunLayout, LineEndsBlanksAndHyphens)
{
    Runs runs;
    runs.add({u"exam-", 0, 100});
    runs.add({u"ple ", 0, 115});
    runs.add({u" next", 0, 130});
    runs.add({u"   ", 30, 130});
    runs.add({u"word", 45, 130});
    runs.layout();
    EXPECT_EQ(runs[0].flags & (kLineFlags | POWERDOC_RUN_HYPHEN_JOIN),
              POWERDOC_RUN_LINE_END | POWERDOC_RUN_HYPHEN_JOIN);
    EXPECT_EQ(runs[1].flags & kLineFlags, kLineFlags);
    EXPECT_EQ(runs[2].flags & kLineFlags, 0u);
    EXPECT_TRUE(runs[3].flags & POWERDOC_RUN_ALL_BLANK);
    EXPECT_FALSE(runs[2].flags & POWERDOC_RUN_ALL_BLANK);
    EXPECT_FALSE(runs[4].flags & (POWERDOC_RUN_LINE_END | POWERDOC_RUN_WORD_GAP));
}

TEST(TextRunLayout, PrivateTextTakesItsLineEndsFromTheContentOnly)
{
    Runs runs;
    runs.add({u"first", 0, 100, 10, 5, 0, POWERDOC_RUN_PRIVATE_TEXT});
    runs.add({u"second", 0, 130, 10, 5, 0, POWERDOC_RUN_PRIVATE_TEXT});
    runs.add({u"third", 0, 160});
    runs.layout();
    EXPECT_FALSE(runs[0].flags & POWERDOC_RUN_LINE_END);
    EXPECT_TRUE(runs[1].flags & POWERDOC_RUN_LINE_END); // the next run is not private
}

TEST(TextRunLayout, BandThatOnlyTouchesTheNextRunEndsTheLine)
{
    Runs runs;
    runs.add({u"upper", 0, 100}); // box 92 .. 102
    PowerDocTextRun* lower = runs.add({u"lower", 30, 120});
    lower->boxTop = 102;
    runs.layout();
    EXPECT_TRUE(runs[0].flags & POWERDOC_RUN_LINE_END);
}

namespace {

struct BoxPair {
    const char* name;
    double topA, bottomA, topB, bottomB;
    bool shared;
};

const BoxPair kBoxPairs[] = {
    {"OneUnitOfTenTheNextLine", 0, 10, 9, 20, false}, // one unit of ten: the next line
    {"Touching", 0, 10, 10, 20, false},               // touching
    {"NoHeight", 5, 5, 0, 10, false},                 // no height
    {"ShiftedByLessThanHalf", 0, 10, 4, 14, true},    // shifted by less than half
    {"ShiftedByHalf", 0, 10, 5, 15, false},           // by half
    {"ASmallRaisedBoxMostlyAbove", 0, 10, -6, 0.5, false},
    {"ASmallRaisedBoxMostlyWithin", 0, 10, -3, 4, true}, // a small raised box: most of it within
    {"ASmallLoweredBox", 0, 10, 6, 12, true},            // a small lowered one
};

class TextRunLayoutSharedLine : public ::testing::TestWithParam<BoxPair> {};

} // namespace

TEST_P(TextRunLayoutSharedLine, WhileTheBoxesShareMoreThanHalfTheSmallerHeight)
{
    const BoxPair& c = GetParam();
    SCOPED_TRACE(testing::Message() << c.topB << " .. " << c.bottomB);
    PowerDocTextRun a{}, b{};
    a.boxTop = c.topA;
    a.boxBottom = c.bottomA;
    b.boxTop = c.topB;
    b.boxBottom = c.bottomB;
    EXPECT_EQ(qv::core::sharesLine(a, b), c.shared);
    EXPECT_EQ(qv::core::sharesLine(b, a), c.shared);
}

INSTANTIATE_TEST_SUITE_P(Boxes, TextRunLayoutSharedLine, ::testing::ValuesIn(kBoxPairs), kestrova::test::RowName());

TEST(TextRunLayout, SuperscriptStaysOnItsLine)
{
    Runs runs;
    runs.add({u"E = mc", 0, 100, 16, 8});
    runs.add({u"2", 48, 94, 10, 5});
    runs.add({u"after", 60, 100, 16, 8});
    runs.add({u"below", 0, 140, 16, 8});
    runs.layout();
    EXPECT_FALSE(runs[0].flags & POWERDOC_RUN_LINE_END);
    EXPECT_FALSE(runs[1].flags & POWERDOC_RUN_LINE_END);
    EXPECT_TRUE(runs[2].flags & POWERDOC_RUN_LINE_END);
}

} // namespace
