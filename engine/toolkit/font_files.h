// Fonts added to a document for new text: made from a font file, or one of the
// 14 standard fonts.
//
// Use:
//   Obj f = addFontFromFile(doc, "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
//                           FontFileKind::CidTrueType, true);   // Type0, Identity-H
//   Obj s = addStandardFont(doc, 5);                               // Helvetica-Bold
//
// Every call adds new objects to the document and returns the reference to the
// font dictionary; every call may throw ToolkitError.
#pragma once

#include "toolkit/document.h"
#include "toolkit/object.h"

#include <string>

namespace qv::toolkit {

enum class FontFileKind {
    TrueType,    // a simple TrueType font, WinAnsiEncoding
    CidTrueType, // a Type0 font over a CIDFontType2, Identity-H (codes are glyph ids, two bytes each)
    Type1,       // a simple Type 1 font (a Type 1 or bare CFF program), WinAnsiEncoding
};

// The font of the file at `utf8Path`. TrueType and Type1 fonts carry the
// program when `embed` is set, else only their metrics and descriptor. A CID
// TrueType font always carries it: its codes are glyph ids of this very
// program. The whole program is embedded (no subset). Throws ToolkitError for
// a file that cannot be read, and for a file whose program is not of `kind`
// (a TrueType kind needs TrueType outlines; Type1 takes Type 1 or CFF).
Obj addFontFromFile(const Document& doc, const std::string& utf8Path, FontFileKind kind, bool embed);

// Standard font `code` (0..13 in the order of standardFontCode), not embedded,
// with WinAnsiEncoding except Symbol and ZapfDingbats.
Obj addStandardFont(const Document& doc, int code);

} // namespace qv::toolkit
