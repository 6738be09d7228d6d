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
std::vector<int32_t> partStarts(const PowerDocTextRun* run, const RunGlyphs& g)
{
    std::vector<int32_t> starts{0};
    const double least = joiningGap(run->gapThreshold, run->fontSize);
    double partLeft = g.left[0];
    double partEnd = g.end[0];
    for (int32_t u = 1; u < run->charCount; ++u) {
        const size_t i = static_cast<size_t>(u);
        if (g.mayPart[i] && extentGap(partLeft, partEnd, g.left[i], g.end[i]) > least) {
            starts.push_back(u);
            partLeft = g.left[i];
            partEnd = g.end[i];
        } else {
            partLeft = std::min(partLeft, g.left[i]);
            partEnd = std::max(partEnd, g.end[i]);
        }
    }
    return starts;
}

struct PartArrays {
    char16_t* text = nullptr;
    int32_t* charX = nullptr;
    int32_t* charY = nullptr;
    PowerDocTextRun* record = nullptr; // null for the first part, which stays in the run's own record
};

void freeParts(std::vector<PartArrays>& parts)
{
    for (PartArrays& p : parts) {
        std::free(p.text);
        std::free(p.charX);
        std::free(p.charY);
        std::free(p.record);
    }
}

// Splits `run` before each of `starts` but the first; the run stays whole
// when memory runs out. Returns the last part.
PowerDocTextRun* split(PowerDocTextRun* run, const RunGlyphs& g, const std::vector<int32_t>& starts)
{
    const size_t count = starts.size();
    std::vector<PartArrays> parts(count);
    for (size_t k = 0; k < count; ++k) {
        const int32_t end = k + 1 < count ? starts[k + 1] : run->charCount;
        const size_t units = static_cast<size_t>(end - starts[k]);
        PartArrays& p = parts[k];
        p.text = static_cast<char16_t*>(std::malloc((units + 1) * sizeof(char16_t)));
        p.charX = static_cast<int32_t*>(std::malloc(units * sizeof(int32_t)));
        p.charY = static_cast<int32_t*>(std::malloc(units * sizeof(int32_t)));
        if (k > 0)
            p.record = static_cast<PowerDocTextRun*>(std::malloc(sizeof(PowerDocTextRun)));
        if (!p.text || !p.charX || !p.charY || (k > 0 && !p.record)) {
            freeParts(parts);
            return run;
        }
    }

    const PowerDocTextRun whole = *run;
    PowerDocTextRun* previous = whole.prev;
    for (size_t k = 0; k < count; ++k) {
        const int32_t start = starts[k];
        const int32_t end = k + 1 < count ? starts[k + 1] : whole.charCount;
        PartArrays& p = parts[k];
        PowerDocTextRun* part = p.record ? p.record : run;
        *part = whole;

        int32_t minX = whole.charX[start];
        int32_t minY = whole.charY[start];
        double left = g.left[static_cast<size_t>(start)];
        double right = g.right[static_cast<size_t>(start)];
        for (int32_t u = start; u < end; ++u) {
            minX = std::min(minX, whole.charX[u]);
            minY = std::min(minY, whole.charY[u]);
            left = std::min(left, g.left[static_cast<size_t>(u)]);
            right = std::max(right, g.right[static_cast<size_t>(u)]);
        }
        const int32_t units = end - start;
        for (int32_t u = 0; u < units; ++u) {
            p.charX[u] = whole.charX[start + u] - minX;
            p.charY[u] = whole.charY[start + u] - minY;
        }
        std::memcpy(p.text, whole.text + start, static_cast<size_t>(units) * sizeof(char16_t));
        p.text[units] = 0;

        part->text = p.text;
        part->charX = p.charX;
        part->charY = p.charY;
        part->charCount = units;
        part->textBytes = 2 * units + 2;
        part->originX = deviceRound((g.originX + minX) / 256.0);
        part->baselineY = deviceRound((g.originY + minY) / 256.0);
        part->boxLeft = left;
        part->boxRight = right;
        part->left = deviceRound(left);
        part->right = deviceRound(right);
        if (k > 0)
            part->flags &= ~kStartMarks;
        if (k + 1 < count)
            part->flags = (part->flags & ~kEndMarks) | POWERDOC_RUN_WORD_GAP;

        part->prev = previous;
        if (previous && k > 0)
            previous->next = part;
        previous = part;
    }
    previous->next = whole.next;
    if (whole.next)
        whole.next->prev = previous;
    std::free(whole.text);
    std::free(whole.charX);
    std::free(whole.charY);
    return previous;
}

} // namespace

double joiningGap(double threshold, double fontSize) noexcept
{
    return 0.5 * std::min(threshold, fontSize * kWidestBlank);
}

double extentGap(double firstLeft, double firstRight, double secondLeft, double secondRight) noexcept
{
    return secondLeft >= firstRight ? secondLeft - firstRight : firstLeft - secondRight;
}

PowerDocTextRun* splitRunsAtWordGaps(PowerDocTextRun* first, const StringGaps& gaps)
{
    PowerDocTextRun* last = first;
    for (PowerDocTextRun* run = first; run; run = run->next) {
        last = run;
        const RunGlyphs* g = gaps.find(run);
        if (!g || !run->text || !run->charX || !run->charY || run->charCount < 2 ||
            g->left.size() != static_cast<size_t>(run->charCount))
            continue;
        const std::vector<int32_t> starts = partStarts(run, *g);
        if (starts.size() > 1)
            last = run = split(run, *g, starts);
    }
    return last;
}

} // namespace qv::core
