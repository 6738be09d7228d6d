// The optional-content group of watermarks: one per document and usage
// setting, found again by later watermarks of the same setting, so that
// viewers, printers and exporters show or hide every stamp of it together.
#pragma once

#include "toolkit/document.h"

namespace qv::assembly {

struct WatermarkUsage {
    bool foreground = false; // "PageElement" "FG", else "BG"
    bool exportOn = true;
    bool printOn = true; // also the group's initial state
    bool viewOn = true;
};

// The first group of the catalogue's "OCProperties" "OCGs" named "Watermark"
// or "Background" whose usage matches; otherwise a new group ("Watermark" in
// front of the page, "Background" behind it), entered into "OCGs" and into
// the default configuration's "AS" and "ON" or "OFF".
toolkit::Obj watermarkLayer(const toolkit::Document& doc, const WatermarkUsage& usage);

// A new membership dictionary ("OCMD") that makes content depend on `layer`.
toolkit::Obj layerMembership(const toolkit::Document& doc, const toolkit::Obj& layer);

} // namespace qv::assembly
