// Text runs: how the codes of a shown string become characters. Shared by the
// content reader (strings read from a stream) and the element builder (runs
// made by the engine), so that both lay out characters exactly alike and alike
// to MuPDF's own drawing: code lengths from the font's encoding CMap, widths
// from its metrics, Tc/Tw/Tz/Ts applied as MuPDF applies them, positions in
// doubles.
//
// Toolkit only (includes MuPDF).
#pragma once

#include "toolkit/element.h"
#include "toolkit/private/element_resources.h"
#include "toolkit/private/mupdf_call.h"

#include <string>
#include <string_view>

namespace qv::toolkit {

inline pdf_font_desc* fontDescription(const FontResource& font)
{
    return static_cast<pdf_font_desc*>(font.description());
}

// Fills `data.chars`, `data.unicode` and `data.endMatrix` from
// `data.textMatrix`, `data.bytes` and `data.pieces`, with the text state `ts`.
// Without a font (text shown before any Tf) there are no characters and the
// text matrix does not move, as in MuPDF.
void layoutText(const TextState& ts, TextData& data);

// Encodes codes as string bytes, each with the length the font's codespace
// gives it (big-endian, as PDF strings hold multi-byte codes).
std::string encodeCodes(const FontResource& font, const uint32_t* codes, size_t count);

} // namespace qv::toolkit
