// The overlay's layer: the picture, then the fonts of the font table and the
// drawing stream, written into a content stream that has begun (a form's
// content, or the page's own).
#pragma once

#include "quorvel/ocr_overlay.h"
#include "toolkit/content_writer.h"
#include "toolkit/document.h"
#include "toolkit/element.h"

#include <array>

namespace qv::assembly {

// The standard font of a font-table kind (16 to 31); "" for another kind.
const char* overlayStandardFontName(int32_t kind);

// The fonts of the table, by index; a null entry made no font. `complete`
// is false when an entry in use could not be made. File fonts get their
// object number written into the entry's objNum.
struct OverlayFonts {
    std::array<toolkit::Font, 32> fonts;
    bool complete = true;
};
OverlayFonts makeOverlayFonts(const toolkit::Document& doc, PdfOverlayFont (&table)[32]);

// Writes the picture and, when the options have a drawing stream, the fonts
// and the stream. `state` is the graphics state the stream starts in. Every
// text object, group and form the stream opens is closed before this
// returns. True when the layer was drawn whole; false when it was drawn only
// in part (a stream that runs past its size, a font that could not be made
// or is missing where a text object asks for it, a record that could not be
// drawn).
bool writeOverlayLayer(const toolkit::Document& doc, toolkit::ContentWriter& writer, const toolkit::GState& state,
                       PdfOverlayOptions& options);

} // namespace qv::assembly
