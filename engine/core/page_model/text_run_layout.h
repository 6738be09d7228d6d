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
// Runs whose glyphs `geometry` knows are split where their glyphs stand
// further apart than their word-gap threshold allows (text_run_gaps.h): the
// new runs follow the run they came from.
void PowerDocLayoutTextRuns(PowerDocTextRun* first, RunGeometry geometry = RunGeometry());

// Whether two runs stand on one line: their boxes (top <= bottom, device
// space) share more than half the height of the lower of the two, which
// holds while their baselines lie within a fraction of the font size of each
// other. A box of no height shares no line.
bool sharesLine(const PowerDocTextRun& a, const PowerDocTextRun& b) noexcept;

} // namespace qv::core
