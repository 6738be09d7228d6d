// Making the resources that elements hold (fonts, colour spaces) from MuPDF's
// objects. Toolkit only (includes MuPDF).
#pragma once

#include "toolkit/element.h"
#include "toolkit/private/mupdf_call.h"

#include <string>

namespace qv::toolkit {

struct FontLoader {
    // Wraps a font description; takes a new reference to `desc`.
    static Font wrap(pdf_font_desc* desc, Obj object, std::string resourceName);
    // Loads the font of a font dictionary (MuPDF caches loaded fonts).
    static Font load(pdf_document* doc, const Obj& fontObject);
    // A simple font for one of the 14 standard fonts ("Helvetica",
    // "Times-Roman" ...), not embedded; text fonts are WinAnsi encoded,
    // Symbol and ZapfDingbats keep their own encoding. Its dictionary is added
    // to `doc`, or, for a font that only measures, kept out of it.
    static Font standard(pdf_document* doc, const std::string& baseFontName, bool addToDocument = true);
};

struct ColorSpaceLoader {
    static ColorSpace device(ColorSpaceFamily family, int n);
    // A colour space of the resources. Takes a new reference to `cs` (which
    // may be null for spaces MuPDF does not load, such as /Pattern).
    static ColorSpace fromResource(fz_colorspace* cs, Obj object, std::string resourceName);
};

} // namespace qv::toolkit
