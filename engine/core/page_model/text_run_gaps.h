// Word gaps inside shown strings. Typesetters draw a whole line with one
// string and make the blanks between words by moving the next glyph on
// (`[(Hello,)-333(here)]TJ`), not by drawing a blank. The content conversion
// keeps the extents of the glyphs of every run whose glyphs stand apart
// somewhere, with or without character positions; the text-run layout, once
// it knows each run's word-gap threshold, splits such a run where two of its
// glyphs stand further apart than that threshold allows, so that every
// consumer of the page model meets the gap the way it meets one between two
// runs.
#pragma once

#include "quorvel/powerdoc.h"
#include "toolkit/content_geometry.h"

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace qv::core {

// Whether a unit of a run's text is a blank: a space, a tab or a line
// character. Other units below 33 stand for glyphs that map to no character
// but their code (the ligatures of a bitmap font that pdfTeX names after
// their codes): they are drawn like any letter, and a gap beside them is
// measured by their advance like one beside a letter.
constexpr bool isBlankUnit(char16_t unit) noexcept { return unit == u' ' || (unit >= u'\t' && unit <= u'\r'); }

// The glyphs of one horizontal run whose glyphs stand apart somewhere, per
// UTF-16 unit of its text. Extents along the run's baseline are measured in
// its own text space, scaled to device pixels, so that a slanted or scaled
// run, which has no character positions, is measured as an upright one is.
struct RunGlyphs {
    double originX = 0; // runs with positions: the smallest character origin, 1/256 pixel (charX is relative to it)
    double originY = 0; // the smallest character baseline, 1/256 pixel (charY is relative to it)
    // Runs without positions, whose record names no font or size: the run's
    // font and its font size measured along the baseline, device pixels.
    int32_t fontId = -1;
    double fontSize = 0;
    std::vector<double> start;      // along the baseline: where the glyph starts (its origin)
    std::vector<double> end;        // where the text state's advance (the width, Tc, Tw) takes the next glyph
    std::vector<toolkit::Rect> box; // the glyph's device box: its width, the font's height
    // Whether a gap may open before the unit: it and the unit before it are
    // not blanks and come from different glyphs (the two letters a ligature
    // stands for never part).
    std::vector<uint8_t> mayPart;

    // The smallest advance of the glyphs, device pixels; 0 without one.
    double smallestAdvance() const noexcept;
};

// What the content conversion measured of a page's runs beyond their
// records, for the layout: the glyphs of the runs whose glyphs stand apart
// somewhere, and the lines of runs without positions. Such a run on a level
// baseline (slanted, scaled or clipping text) is a line that others go on as
// they go on an upright run; turned text is not, but the pieces of a turned
// run split at its word gaps go on the line of the piece before them.
class RunGeometry {
public:
    void keep(const PowerDocTextRun* run, RunGlyphs glyphs) { runs_[run] = std::move(glyphs); }
    const RunGlyphs* find(const PowerDocTextRun* run) const
    {
        const auto it = runs_.find(run);
        return it == runs_.end() ? nullptr : &it->second;
    }
    bool empty() const { return runs_.empty(); }

    void keepLevel(const PowerDocTextRun* run) { lines_[run] = Line::Level; }
    void keepContinuing(const PowerDocTextRun* part) { lines_[part] = Line::Continues; }
    bool isLevel(const PowerDocTextRun* run) const { return lineOf(run) == Line::Level; }
    bool continuesRun(const PowerDocTextRun* part) const { return lineOf(part) == Line::Continues; }

private:
    enum class Line : uint8_t { Unknown, Level, Continues };
    Line lineOf(const PowerDocTextRun* run) const
    {
        if (lines_.empty())
            return Line::Unknown;
        const auto it = lines_.find(run);
        return it == lines_.end() ? Line::Unknown : it->second;
    }

    std::unordered_map<const PowerDocTextRun*, RunGlyphs> runs_;
    std::unordered_map<const PowerDocTextRun*, Line> lines_;
};

// The widest gap that still joins two glyphs or runs into one word, from
// their word-gap threshold (the advance of the font's narrowest character)
// and their font size: half the threshold, as a blank set between words is
// wider than half the narrowest character even in a tightly justified line
// and the small moves of kerning stay below. The threshold counts at most
// as the widest blank of the usual text faces, a third of the font size: a
// font of which the page shows only wide glyphs (a typewriter face, a
// symbol font drawing one sign between words) tells nothing of the blanks
// beside its glyphs, which belong to the text around them.
double joiningGap(double threshold, double fontSize) noexcept;

// The distance between two horizontal extents, measured as the layout
// measures it between two runs: from the end of the first to the start of
// the second, or, when the second lies to the left, from its end to the
// start of the first. Negative when they overlap.
double extentGap(double firstLeft, double firstRight, double secondLeft, double secondRight) noexcept;

// Splits every run of the list from `first` that `geometry` knows where a
// word gap opens: where the glyph of a unit stands apart from the glyphs
// before it (each taken to the end of its advance, so that kerning moves
// glyphs together and tracking is no gap) by more than the joining gap of
// the run's threshold: its `gapThreshold` (already set), or, for a run
// without positions, its font's ratio in `ratios` (indexed by font id) at
// its size. Each part gets its own text, box and, where the run
// has them, positions; every part but the last gets the word-gap mark; the
// first part keeps the marks of the run's start, the last those of its end;
// the pieces of a level run are level, those of a turned one go on its line.
// Returns the list's last run.
PowerDocTextRun* splitRunsAtWordGaps(PowerDocTextRun* first, RunGeometry& geometry, const std::vector<double>& ratios);

} // namespace qv::core
