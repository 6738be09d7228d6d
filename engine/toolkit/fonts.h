// Font descriptions: a font dictionary of a document together with the
// toolkit's loaded font, queried for the facts the engine's font description
// records hold. (The font that text elements carry, for laying out and writing
// text, is `Font` in element.h.)
//
// Use:
//   FontDescription f = FontDescription::load(fontDict);  // a font dictionary or a reference to one
//   int code = f.standardCode();                          // 0..13 for the standard 14 fonts, else -1
//   double a = f.ascent();                                // glyph space: 1/1000 of the em
//
// Metrics are in glyph space (thousandths of the em), as PDF font dictionaries
// give them; the toolkit's em-normalised values are scaled by 1000. Every
// query may throw ToolkitError.
#pragma once

#include "toolkit/object.h"

#include <array>
#include <string>

namespace qv::toolkit {

class FontResource;

// Font types in the engine's order.
enum class FontType {
    Unknown = -1,
    Type1 = 0,
    TrueType = 1,
    MMType1 = 2,
    Type3 = 3,
    Type0 = 4,
    CIDType0 = 5,
    CIDType2 = 6
};

class FontDescription {
public:
    FontDescription() = default;
    // Loads the font made of `fontDict` (the reference is kept, so the
    // dictionary's object number and indirectness stay known). `resources`
    // are those a Type 3 font's glyph procedures fall back on; may be empty.
    static FontDescription load(const Obj& fontDict, const Obj& resources = Obj());
    // The description of a font that text elements carry (element.h), without
    // loading it again. A font the content named but that does not exist has
    // an empty dictionary: its queries answer for the substitute drawn instead.
    static FontDescription of(const FontResource& font);

    FontDescription(const FontDescription& other);
    FontDescription(FontDescription&& other) noexcept;
    FontDescription& operator=(FontDescription other) noexcept;
    ~FontDescription();

    explicit operator bool() const { return desc_ != nullptr; }
    // The font dictionary as it was given (possibly an indirect reference).
    const Obj& dict() const { return dict_; }

    bool isSimple() const; // not a composite (Type0) font
    bool isFixedWidth() const;
    bool isSerif() const;
    bool isSymbolic() const;
    bool isItalic() const;
    bool isAllCaps() const;
    bool isForceBold() const;
    bool isHorizontal() const;
    bool isCFF() const;      // the program is CFF (FontFile3 Type1C, CIDFontType0C or OpenType)
    bool isEmbedded() const; // Type 3 fonts count as embedded: their glyphs live in the file

    // 0..13 in the order Times-Roman, Times-Bold, Times-Italic,
    // Times-BoldItalic, Helvetica, Helvetica-Bold, Helvetica-Oblique,
    // Helvetica-BoldOblique, Courier, Courier-Bold, Courier-Oblique,
    // Courier-BoldOblique, Symbol, ZapfDingbats for a non-embedded Type 1
    // font whose base name (subset tag removed) is exactly one of them;
    // otherwise -1.
    int standardCode() const;
    FontType type() const;

    int unitsPerEm() const;
    double ascent() const;
    double descent() const;
    double maxWidth() const;
    double missingWidth() const;
    // x1, y1, x2, y2, normalised.
    std::array<double, 4> bbox() const;

    // /BaseFont as written (with any subset tag); empty when there is none.
    std::string name() const;
    // The font descriptor as stored (the descendant's for a Type0 font);
    // empty when there is none.
    Obj descriptor() const;

private:
    int descriptorFlags() const;
    Obj dict_;
    // The toolkit's loaded font (a pdf_font_desc), one reference held.
    void* desc_ = nullptr;
};

// The standard font code of a base font name (subset tag allowed), or -1.
int standardFontCode(const std::string& baseFont);
// The same, also for the names under which the standard fonts usually stand
// in files ("Arial" and "ArialMT" for Helvetica, "Arial,Bold" and
// "Arial-BoldMT" for Helvetica-Bold, "TimesNewRoman" for Times-Roman,
// "CourierNew,Italic" for Courier-Oblique, ...).
int standardFontAliasCode(const std::string& baseFont);
// The base font name of standard font `code` (0..13); "" for another code.
std::string standardFontName(int code);

} // namespace qv::toolkit
