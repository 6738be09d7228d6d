// Word gaps inside shown strings. Typesetters draw a whole line with one
// string and make the blanks between words by moving the next glyph on
// (`[(Hello,)-333(here)]TJ`), not by drawing a blank. The content conversion
// keeps the device extents of the glyphs of every run whose glyphs stand
// apart somewhere; the text-run layout, once it knows each run's word-gap
// threshold, splits such a run where two of its glyphs stand further apart
// than that threshold, so that every consumer of the page model meets the
// gap the way it meets one between two runs.
#pragma once

#include "quorvel/powerdoc.h"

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

// The glyphs of one positioned horizontal run, per UTF-16 unit of its text.
struct RunGlyphs {
    double originX = 0;        // the smallest character origin, 1/256 pixel (charX is relative to it)
    double originY = 0;        // the smallest character baseline, 1/256 pixel (charY is relative to it)
    std::vector<double> left;  // the glyph's left edge (its origin), device pixels
    std::vector<double> right; // its right edge: the origin and the glyph's width
    std::vector<double> end;   // where the text state's advance (the width, Tc, Tw) takes the next glyph
    // Whether a gap may open before the unit: it and the unit before it are
    // not blanks and come from different glyphs (the two letters a ligature
    // stands for never part).
    std::vector<uint8_t> mayPart;
};

// The runs of one page whose glyphs stand apart somewhere.
class StringGaps {
public:
    void keep(const PowerDocTextRun* run, RunGlyphs glyphs) { runs_[run] = std::move(glyphs); }
    const RunGlyphs* find(const PowerDocTextRun* run) const
    {
        const auto it = runs_.find(run);
        return it == runs_.end() ? nullptr : &it->second;
    }
    bool empty() const { return runs_.empty(); }

private:
    std::unordered_map<const PowerDocTextRun*, RunGlyphs> runs_;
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

// Splits every run of the list from `first` that `gaps` knows where a word
// gap opens: where the glyph of a unit stands apart from the glyphs before it
// (each taken to the end of its advance, so that kerning moves glyphs
// together and tracking is no gap) by more than the joining gap of the run's
// `gapThreshold` (already set). Each part gets its own text, box, positions and glyph band and every
// part but the last the word-gap mark; the first part keeps the marks of the
// run's start, the last those of its end. Returns the list's last run.
PowerDocTextRun* splitRunsAtWordGaps(PowerDocTextRun* first, const StringGaps& gaps);

} // namespace qv::core
