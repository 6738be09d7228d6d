#include "core/page_model/text_run_layout.h"

#include "quorvel/powerdoc.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace qv::core {
namespace {

bool below33(char16_t ch) { return ch < 33; }

bool hasText(const PowerDocTextRun* run) { return run->text && run->charCount > 0; }

char16_t firstChar(const PowerDocTextRun* run) { return run->text[0]; }
char16_t lastChar(const PowerDocTextRun* run) { return run->text[run->charCount - 1]; }

// The run's smallest advance in device pixels: the box width for one
// character, the first advance of fixed-pitch text, else the smallest of
// all; 0.2 of the font size for a run without positions. A move back (a
// string that goes on to the left of where it was) is no advance: 0 when
// the run has none but such moves.
double smallestAdvance(const PowerDocTextRun* run)
{
    if (!(run->flags & POWERDOC_RUN_POSITIONED) || !run->charX || run->charCount < 1)
        return run->fontSize * 0.2;
    if (run->charCount == 1)
        return run->boxRight - run->boxLeft;
    if (run->flags & POWERDOC_RUN_FIXED_PITCH)
        return (run->charX[1] - run->charX[0]) / 256.0;
    double smallest = 0;
    for (int32_t i = 1; i < run->charCount; ++i) {
        const double advance = (run->charX[i] - run->charX[i - 1]) / 256.0;
        if (advance > 0 && (smallest == 0 || advance < smallest))
            smallest = advance;
    }
    return smallest;
}

// The widest gap that joins two runs into one word: the smaller of their
// joining gaps when both have one.
double joiningGapBetween(const PowerDocTextRun* p, const PowerDocTextRun* c)
{
    const double before = joiningGap(p->gapThreshold, p->fontSize);
    const double after = joiningGap(c->gapThreshold, c->fontSize);
    if (before > 0 && after > 0)
        return std::min(before, after);
    return after;
}

void markLineEnd(PowerDocTextRun* previous, const PowerDocTextRun* current)
{
    previous->flags |= POWERDOC_RUN_LINE_END;
    if (hasText(previous) && hasText(current)) {
        if (below33(lastChar(previous)))
            previous->flags |= POWERDOC_RUN_LAST_CHAR_BLANK;
        if (below33(firstChar(current)))
            previous->flags |= POWERDOC_RUN_NEXT_CHAR_BLANK;
    }
}

// Whether `c` is drawn back over the text of `p`: it starts left of where p
// ends by more than the height of their boxes and reaches into it. Kerns and
// accents move back by less than a character; text set over text (an
// overlay, an underlay, a stamp) moves back over words.
bool drawnOver(const PowerDocTextRun& c, const PowerDocTextRun& p)
{
    const double height = std::min(c.boxBottom - c.boxTop, p.boxBottom - p.boxTop);
    return c.boxLeft < p.boxRight - height && c.boxRight > p.boxLeft;
}

// Whether two runs with positions stand on baselines further apart than
// half the larger font size. Sub- and superscripts and raised or lowered
// letters stay closer to the line's baseline; a glyph that hangs far below
// its own baseline (the radical sign of TeX's math fonts, a large operator
// or delimiter) and the numerator and denominator of a fraction share the line's height, not its
// baseline.
bool baselinesApart(const PowerDocTextRun& a, const PowerDocTextRun& b)
{
    if (!(a.flags & b.flags & POWERDOC_RUN_POSITIONED) || ((a.flags | b.flags) & POWERDOC_RUN_VERTICAL))
        return false;
    const double shift = static_cast<double>(a.baselineY) - static_cast<double>(b.baselineY);
    return std::fabs(shift) > 0.5 * std::max(a.fontSize, b.fontSize);
}

} // namespace

bool sharesLine(const PowerDocTextRun& a, const PowerDocTextRun& b) noexcept
{
    const double overlap = std::min(a.boxBottom, b.boxBottom) - std::max(a.boxTop, b.boxTop);
    return overlap > 0.5 * std::min(a.boxBottom - a.boxTop, b.boxBottom - b.boxTop);
}

void PowerDocLayoutTextRuns(PowerDocTextRun* first, RunGeometry geometry)
{
    if (!first)
        return;

    // 1. The smallest advance-to-size ratio of each font. Runs with a
    // negative font id name no font and are left out. A run without
    // positions whose glyphs the conversion measured gives its font's ratio
    // from them, in its own text space.
    std::vector<double> ratios;
    for (PowerDocTextRun* run = first; run; run = run->next) {
        const bool positioned = run->flags & POWERDOC_RUN_POSITIONED;
        const RunGlyphs* glyphs = positioned ? nullptr : geometry.find(run);
        const int32_t fontId = glyphs ? glyphs->fontId : run->fontId;
        const double fontSize = glyphs ? glyphs->fontSize : run->fontSize;
        if (fontId < 0)
            continue;
        const size_t id = static_cast<size_t>(fontId);
        if (id >= ratios.size())
            ratios.resize(id + 16, 0.0);
        const double advance = glyphs ? glyphs->smallestAdvance() : smallestAdvance(run);
        // A run that measured no advance (a glyph without width, only moves
        // back) tells nothing about its font.
        if ((glyphs || (positioned && run->charX)) && advance <= 0 && fontSize >= 0.0001)
            continue;
        const double ratio = fontSize < 0.0001 ? 0.0 : std::fabs(advance / fontSize);
        double& entry = ratios[id];
        if (entry < 0.0001 || ratio < std::fabs(entry))
            entry = ratio;
    }

    // 2. Word-gap thresholds.
    for (PowerDocTextRun* run = first; run; run = run->next)
        run->gapThreshold = run->fontId < 0 ? 0.0 : run->fontSize * ratios[static_cast<size_t>(run->fontId)];

    // Word gaps inside runs: the pieces take their run's threshold and carry
    // the word-gap mark; the steps below treat them as any other runs.
    if (!geometry.empty())
        splitRunsAtWordGaps(first, geometry, ratios);

    // 3 and 4, run after run: line ends, then the word gap or hyphen join
    // between a run and the one before it.
    //
    // 3. Line ends. A run stays on the line while its box shares more than
    // half the smaller height with the box of the run before it or of the
    // run that started the line, in either direction: raised and lowered
    // letters, sub- and superscripts and symbols set a little off the
    // baseline stay on their line, and a move to where the text no longer
    // shares the line's height, up or down, ends it, and so does text drawn
    // back over the text before it. Only a run on a level baseline (with
    // positions, or slanted, scaled or clipping text, which the conversion
    // measured) is a line that others can go on: turned text may join a
    // line, but none joins it, as its box stands across the lines beside it;
    // only the pieces of a turned run go on its line.
    //
    // 4. Word gaps and hyphen joins. A gap is a word gap when it is wider
    // than the joining gap, as inside a run (text_run_gaps.h): producers
    // that place each word or each character themselves leave a blank's
    // width between words, which in many fonts is no wider than their
    // narrowest character. Where the font changes at the gap, the blank may
    // be of either font: the smaller threshold of the two counts (a word in
    // a typewriter font set between words of a proportional one is still a
    // word of its own). Two runs of a line of which one stands off the
    // line's baseline, and off each other's, are words of their own however
    // close (baselinesApart). A glyph that maps to no character stands
    // beside a gap as a letter does (isBlankUnit).
    const PowerDocTextRun* lineStart = first;
    const auto goesOn = [&geometry](const PowerDocTextRun& c, const PowerDocTextRun& on) {
        return ((on.flags & POWERDOC_RUN_POSITIONED) || geometry.isLevel(&on)) && sharesLine(c, on);
    };
    for (PowerDocTextRun* c = first->next; c; c = c->next) {
        PowerDocTextRun* p = c->prev ? c->prev : first;
        const PowerDocTextRun& line = *lineStart;
        if (drawnOver(*c, *p) || !(geometry.continuesRun(c) || goesOn(*c, *p) || goesOn(*c, line))) {
            if (!(c->flags & POWERDOC_RUN_PRIVATE_TEXT))
                markLineEnd(p, c);
            lineStart = c;
        }

        if (!hasText(p) || !hasText(c))
            continue;
        const bool lineEnd = p->flags & POWERDOC_RUN_LINE_END;
        if (!lineEnd && !isBlankUnit(firstChar(c)) && !isBlankUnit(lastChar(p))) {
            const double gap = c->boxLeft >= p->boxRight ? c->boxLeft - p->boxRight : p->boxLeft - c->boxRight;
            const bool offBaseline = baselinesApart(*p, *c) && (baselinesApart(*p, line) || baselinesApart(*c, line));
            if (gap > joiningGapBetween(p, c) || offBaseline)
                p->flags |= POWERDOC_RUN_WORD_GAP;
        }
        if (lineEnd && !below33(firstChar(c)) && lastChar(p) == u'-')
            p->flags |= POWERDOC_RUN_HYPHEN_JOIN;
    }

    // 5. Runs of blanks only.
    for (PowerDocTextRun* run = first; run; run = run->next) {
        if (!hasText(run))
            continue;
        if (std::all_of(run->text, run->text + run->charCount, below33))
            run->flags |= POWERDOC_RUN_ALL_BLANK;
    }
}

} // namespace qv::core
