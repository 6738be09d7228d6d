/*
 * Cuts a text run into several list entries wherever a glyph stands too far from those before it
 * to belong to the same word. For a run with measured glyphs, splitRunsAtWordGaps works out the
 * widest gap that still joins, partStarts turns it into the units where pieces begin, and split
 * rebuilds the records and links. Thresholds and font ratios must be set before the walk, since
 * that gap is derived from them. Pieces stay in the same doubly linked list, and those of runs
 * without positions are also noted in the geometry the layout reads later.
 */
#include "core/page_model/text_run_gaps.h"

#include "core/page_model/device_space.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace qv::core {
namespace {

// The widest blank of the usual text faces, as a share of the font size.
constexpr double kWidestBlank = 1.0 / 3.0;

// Run marks that belong to the start of what the run drew, and those that
// belong to its end.
constexpr uint32_t kStartMarks = POWERDOC_RUN_FIRST_IN_OBJECT | POWERDOC_RUN_STYLE_CHANGED | POWERDOC_RUN_FONT_CHANGED;
constexpr uint32_t kEndMarks = POWERDOC_RUN_OBJECT_ENDED | POWERDOC_RUN_NEWLINE_OPERATOR | POWERDOC_RUN_LINE_END |
                               POWERDOC_RUN_LAST_CHAR_BLANK | POWERDOC_RUN_NEXT_CHAR_BLANK | POWERDOC_RUN_WORD_GAP |
                               POWERDOC_RUN_HYPHEN_JOIN;

// Where the pieces of a split run begin: unit 0 and every unit before which a
// word gap opens.
std::vector<int32_t> partStarts(const PowerDocTextRun* run, const RunGlyphs& g, double least)
{
    // With a least gap of 2 and glyphs at 0 to 5, 5.5 to 10 and 14 to 19, the gaps are 0.5 and 4,
    // so the result is {0, 2}.
    std::vector<int32_t> starts{0};
    double partStart = g.start[0];
    double partEnd = g.end[0];
    for (int32_t u = 1; u < run->charCount; ++u) {
        const size_t i = static_cast<size_t>(u);
        if (g.mayPart[i] && extentGap(partStart, partEnd, g.start[i], g.end[i]) > least) {
            starts.push_back(u);
            partStart = g.start[i];
            partEnd = g.end[i];
        } else {
            // The extent only widens, so a glyph drawn back over earlier ones does not pull the
            // end back and make the next letter look far away.
            partStart = std::min(partStart, g.start[i]);
            partEnd = std::max(partEnd, g.end[i]);
        }
    }
    return starts;
}

// There is no destructor: until split hands these arrays to the records, freeParts has to release
// them.
struct PartArrays {
    char16_t* text = nullptr;
    int32_t* charX = nullptr;
    int32_t* charY = nullptr;
    PowerDocTextRun* record = nullptr; // null for the first part, which stays in the run's own record
};

void freeParts(std::vector<PartArrays>& parts)
{
    // A set filled only in part is fine, as the remaining pointers are still null and free ignores
    // null.
    for (PartArrays& p : parts) {
        std::free(p.text);
        std::free(p.charX);
        std::free(p.charY);
        std::free(p.record);
    }
}

// Splits `run` before each of `starts` but the first; the run stays whole
// when memory runs out. Each piece's box holds its glyphs' boxes; the pieces of
// a run with positions get positions. Returns the last piece.
PowerDocTextRun* split(PowerDocTextRun* run, const RunGlyphs& g, const std::vector<int32_t>& starts,
                       RunGeometry& geometry)
{
    const size_t count = starts.size();
    const bool positioned = run->charX && run->charY;
    // Everything is allocated before the run is touched, so a failure leaves the run and its list
    // as they were.
    std::vector<PartArrays> parts(count);
    for (size_t k = 0; k < count; ++k) {
        const int32_t end = k + 1 < count ? starts[k + 1] : run->charCount;
        const size_t units = static_cast<size_t>(end - starts[k]);
        PartArrays& p = parts[k];
        p.text = static_cast<char16_t*>(std::malloc((units + 1) * sizeof(char16_t)));
        if (positioned) {
            p.charX = static_cast<int32_t*>(std::malloc(units * sizeof(int32_t)));
            p.charY = static_cast<int32_t*>(std::malloc(units * sizeof(int32_t)));
        }
        if (k > 0)
            p.record = static_cast<PowerDocTextRun*>(std::malloc(sizeof(PowerDocTextRun)));
        if (!p.text || (positioned && (!p.charX || !p.charY)) || (k > 0 && !p.record)) {
            freeParts(parts);
            return run;
        }
    }

    // The first piece is written over the run itself, so the later pieces need this copy for the
    // old text, positions, flags and next link.
    const PowerDocTextRun whole = *run;
    PowerDocTextRun* previous = whole.prev;
    for (size_t k = 0; k < count; ++k) {
        const int32_t start = starts[k];
        const int32_t end = k + 1 < count ? starts[k + 1] : whole.charCount;
        PartArrays& p = parts[k];
        // Reusing the run's record keeps its address good for the list's head, the run before it
        // and the keys of the geometry.
        PowerDocTextRun* part = p.record ? p.record : run;
        *part = whole;

        toolkit::Rect box = g.box[static_cast<size_t>(start)];
        for (int32_t u = start + 1; u < end; ++u)
            box = box.united(g.box[static_cast<size_t>(u)]);
        const int32_t units = end - start;
        std::memcpy(p.text, whole.text + start, static_cast<size_t>(units) * sizeof(char16_t));
        p.text[units] = 0;
        part->text = p.text;
        part->charCount = units;
        part->textBytes = 2 * units + 2;
        setDeviceBox(*part, box);
        if (positioned) {
            // Positions are relative to the piece's own smallest one: from charX {0, 2560, 7680,
            // 10240}, a piece starting at unit 2 gets {0, 2560} and an origin 7680 / 256 = 30
            // pixels further on. The origin is rounded from the measured 1/256 pixels.
            const int32_t minX = *std::min_element(whole.charX + start, whole.charX + end);
            const int32_t minY = *std::min_element(whole.charY + start, whole.charY + end);
            for (int32_t u = 0; u < units; ++u) {
                p.charX[u] = whole.charX[start + u] - minX;
                p.charY[u] = whole.charY[start + u] - minY;
            }
            part->charX = p.charX;
            part->charY = p.charY;
            part->originX = deviceRound((g.originX + minX) / 256.0);
            part->baselineY = deviceRound((g.originY + minY) / 256.0);
        }
        // A middle piece loses both sets of marks and gets only the word gap; the last keeps the
        // run's end marks, including a word gap already set there.
        if (k > 0)
            part->flags &= ~kStartMarks;
        if (k + 1 < count)
            part->flags = (part->flags & ~kEndMarks) | POWERDOC_RUN_WORD_GAP;

        part->prev = previous;
        if (previous && k > 0)
            previous->next = part;
        previous = part;
    }
    // Both directions must be relinked past the last piece, because the layout walks by next and
    // looks back by prev.
    previous->next = whole.next;
    if (whole.next)
        whole.next->prev = previous;
    std::free(whole.text);
    std::free(whole.charX);
    std::free(whole.charY);
    // The list is whole again before anything more is allocated.
    if (!positioned) {
        // The first piece still has the run's address and so its entry; only the new records need
        // one. This adds to the geometry's lines, not its glyphs, so `g` stays valid.
        const bool level = geometry.isLevel(run);
        for (PowerDocTextRun* part = run->next; part != whole.next; part = part->next)
            level ? geometry.keepLevel(part) : geometry.keepContinuing(part);
    }
    return previous;
}

} // namespace

double RunGlyphs::smallestAdvance() const noexcept
{
    // Zero doubles as "none found yet", which is why advances of zero or less are skipped: {6, 0,
    // 3} gives 3.
    double smallest = 0;
    for (size_t u = 0; u < start.size(); ++u) {
        const double advance = end[u] - start[u];
        if (advance > 0 && (smallest == 0 || advance < smallest))
            smallest = advance;
    }
    return smallest;
}

// At size 12 the cap is 4, so a threshold of 2.5 gives 1.25 and one of 6 gives 2; a threshold of 0
// gives 0.
double joiningGap(double threshold, double fontSize) noexcept
{
    return 0.5 * std::min(threshold, fontSize * kWidestBlank);
}

// From 0 to 10, an extent at 12 to 15 and one at -5 to -2 both give 2. One at 8 to 14 gives -14:
// for overlaps only the sign has meaning, not the amount.
double extentGap(double firstLeft, double firstRight, double secondLeft, double secondRight) noexcept
{
    return secondLeft >= firstRight ? secondLeft - firstRight : firstLeft - secondRight;
}

PowerDocTextRun* splitRunsAtWordGaps(PowerDocTextRun* first, RunGeometry& geometry, const std::vector<double>& ratios)
{
    PowerDocTextRun* last = first;
    for (PowerDocTextRun* run = first; run; run = run->next) {
        last = run;
        const RunGlyphs* g = geometry.find(run);
        // partStarts and split index the glyph arrays by text unit, so a run whose count differs
        // from the measured one is left whole.
        if (!g || !run->text || run->charCount < 2 || g->start.size() != static_cast<size_t>(run->charCount))
            continue;
        const bool positioned = run->charX && run->charY;
        const double least = positioned ? joiningGap(run->gapThreshold, run->fontSize)
                             : g->fontId >= 0 && static_cast<size_t>(g->fontId) < ratios.size()
                                 ? joiningGap(g->fontSize * ratios[static_cast<size_t>(g->fontId)], g->fontSize)
                                 : 0.0;
        // With no known threshold, any gap above zero would count as a word gap and tear words
        // apart.
        if (least <= 0)
            continue;
        const std::vector<int32_t> starts = partStarts(run, *g, least);
        // Going on from the last piece keeps the walk from visiting the new pieces. If split ran
        // out of memory, this is the unsplit run and the walk continues as usual.
        if (starts.size() > 1)
            last = run = split(run, *g, starts, geometry);
    }
    return last;
}

} // namespace qv::core
