// Text-run layout: after a page's content was converted, marks on its runs
// where lines end, where word gaps lie, where a hyphen joins a word across a
// line end and which runs hold only blanks, and gives every run its word-gap
// threshold. Nothing is removed; a run is split only where a word gap lies
// inside it.
#pragma once

#include "core/page_model/text_run_gaps.h"
#include "quorvel/powerdoc.h"

namespace qv::core {

// Lays out the runs from `first` on (the page's first run; null does nothing).
// Runs that `gaps` knows are split where their glyphs stand further apart
// than their word-gap threshold (text_run_gaps.h): the new runs follow the
// run they came from.
void PowerDocLayoutTextRuns(PowerDocTextRun* first, const StringGaps& gaps = StringGaps());

// Whether a run's box meets the glyph band of the line being built. Both
// span the run's own width, so only their vertical extents (top <= bottom,
// device space) are compared: ranges that only touch do not meet, and
// neither does a range of no height.
bool meetsBand(double bandTop, double bandBottom, double boxTop, double boxBottom) noexcept;

} // namespace qv::core
