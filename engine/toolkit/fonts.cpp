/*
 * Pairs a font dictionary with MuPDF's loaded form of it and answers questions about type, flags
 * and metrics from the two. A description is filled either by loading the dictionary or by sharing
 * the font a text element already holds. Metrics come from the font descriptor where it gives a
 * number, else from the loaded font; the style flags start from the loaded font. Each description
 * with a loaded font owns one counted reference to it, which copying, moving and destruction keep
 * in balance. The free functions map base font names to standard font codes and back.
 */
#include "toolkit/fonts.h"

#include "toolkit/element.h"
#include "toolkit/private/mupdf_call.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstring>
#include <utility>

namespace qv::toolkit {
namespace {

// The index is the standard font code, so the order is fixed: "Helvetica-Bold" is 5.
const char* const kStandardFonts[14] = {
    "Times-Roman", "Times-Bold",     "Times-Italic",      "Times-BoldItalic",
    "Helvetica",   "Helvetica-Bold", "Helvetica-Oblique", "Helvetica-BoldOblique",
    "Courier",     "Courier-Bold",   "Courier-Oblique",   "Courier-BoldOblique",
    "Symbol",      "ZapfDingbats",
};

// "ABCDEF+Name" -> "Name": a subset tag is six capital letters and a plus.
std::string withoutSubsetTag(const std::string& name)
{
    // The name needs more than the seven characters of a tag: "ABCDEF+" alone is returned whole,
    // so stripping never leaves an empty name.
    if (name.size() > 7 && name[6] == '+' &&
        std::all_of(name.begin(), name.begin() + 6, [](char ch) { return ch >= 'A' && ch <= 'Z'; }))
        return name.substr(7);
    return name;
}

pdf_font_desc* loaded(void* desc) { return static_cast<pdf_font_desc*>(desc); }

} // namespace

int standardFontCode(const std::string& baseFont)
{
    const std::string bare = withoutSubsetTag(baseFont);
    // The match is exact and case-sensitive; aliases have to be translated before they get here.
    for (int code = 0; code < 14; ++code)
        if (bare == kStandardFonts[code])
            return code;
    return -1;
}

int standardFontAliasCode(const std::string& baseFont)
{
    const std::string bare = withoutSubsetTag(baseFont);
    const char* name = bare.c_str();
    // The result can be the very pointer passed in when the table has no entry, so `bare` must
    // outlive it.
    const char* clean = pdf_clean_font_name(name); // no failure path: a table look-up
    return standardFontCode(clean);
}

FontDescription FontDescription::of(const FontResource& font)
{
    FontDescription out;
    out.dict_ = font.object();
    // Takes a reference of its own, so the description stays valid after the font resource is
    // gone. Without a loaded font the description keeps its dictionary but tests false.
    if (pdf_font_desc* d = loaded(font.description()))
        out.desc_ = call([&](fz_context* c) { return pdf_keep_font(c, d); });
    return out;
}

// The range is checked before the table is indexed; addStandardFont relies on the empty string to
// detect a bad code.
std::string standardFontName(int code) { return code >= 0 && code < 14 ? kStandardFonts[code] : ""; }

FontDescription FontDescription::load(const Obj& fontDict, const Obj& resources)
{
    if (!fontDict.isDict())
        throw ToolkitError(ErrorKind::Syntax, "not a font dictionary");
    pdf_obj* dict = fontDict.raw();
    pdf_obj* rdb = resources.raw();
    FontDescription font;
    font.dict_ = fontDict;
    font.desc_ = call([&](fz_context* c) {
        // The loader needs the document the dictionary belongs to, which is found from the object
        // itself; a dictionary made outside any document is refused here.
        pdf_document* doc = pdf_get_bound_document(c, dict);
        if (!doc)
            fz_throw(c, FZ_ERROR_GENERIC, "font dictionary belongs to no document");
        return pdf_load_font(c, doc, rdb, dict);
    });
    return font;
}

FontDescription::FontDescription(const FontDescription& other) : dict_(other.dict_)
{
    if (other.desc_) {
        pdf_font_desc* d = loaded(other.desc_);
        desc_ = call([&](fz_context* c) { return pdf_keep_font(c, d); });
    }
}

// The source is left with a null font, so its destructor has nothing to drop and the reference is
// not released twice.
FontDescription::FontDescription(FontDescription&& other) noexcept
    : dict_(std::move(other.dict_)), desc_(std::exchange(other.desc_, nullptr))
{}

// The argument is already a copy or a moved value, so the swap cannot fail, self-assignment works,
// and the old font is released when `other` goes out of scope.
FontDescription& FontDescription::operator=(FontDescription other) noexcept
{
    std::swap(dict_, other.dict_);
    std::swap(desc_, other.desc_);
    return *this;
}

FontDescription::~FontDescription()
{
    if (!desc_)
        return;
    // Without a context to release with, the reference is simply left undropped.
    if (fz_context* c = ctxForRelease())
        pdf_drop_font(c, loaded(desc_));
}

Obj FontDescription::descriptor() const
{
    // A Type0 dictionary has no descriptor of its own; it belongs to the first entry of
    // DescendantFonts. Both steps may be indirect references, hence the two resolves.
    if (dict_.get("Subtype").isName("Type0"))
        return dict_.get("DescendantFonts").resolve().at(0).resolve().get("FontDescriptor");
    return dict_.get("FontDescriptor");
}

// Needs a loaded font, whose flags are the starting value. The descriptor is looked up before
// `call`, so the lambda makes only MuPDF calls.
int FontDescription::descriptorFlags() const
{
    pdf_font_desc* d = loaded(desc_);
    const bool hasDescriptor = descriptor().isDict();
    return call([&](fz_context* c) {
        int flags = d->flags;
        if (!hasDescriptor) {
            // No descriptor (a standard font named by /BaseFont alone): the
            // loaded program tells what the descriptor would have said.
            if (fz_font_is_monospaced(c, d->font))
                flags |= PDF_FD_FIXED_PITCH;
            if (fz_font_is_serif(c, d->font))
                flags |= PDF_FD_SERIF;
            if (fz_font_is_italic(c, d->font))
                flags |= PDF_FD_ITALIC;
        }
        return flags;
    });
}

bool FontDescription::isSimple() const { return !dict_.get("Subtype").isName("Type0"); }
bool FontDescription::isFixedWidth() const { return descriptorFlags() & PDF_FD_FIXED_PITCH; }
bool FontDescription::isSerif() const { return descriptorFlags() & PDF_FD_SERIF; }
bool FontDescription::isSymbolic() const { return descriptorFlags() & PDF_FD_SYMBOLIC; }
bool FontDescription::isItalic() const { return descriptorFlags() & PDF_FD_ITALIC; }
bool FontDescription::isAllCaps() const { return descriptorFlags() & PDF_FD_ALL_CAP; }
bool FontDescription::isForceBold() const { return descriptorFlags() & PDF_FD_FORCE_BOLD; }
// Writing mode 0 is horizontal; a description without a loaded font answers false.
bool FontDescription::isHorizontal() const { return desc_ && loaded(desc_)->wmode == 0; }

bool FontDescription::isCFF() const
{
    const Obj program = descriptor().get("FontFile3"); // a stream is known by its reference
    if (!program.isStream())
        return false;
    const Obj subtype = program.get("Subtype");
    return subtype.isName("Type1C") || subtype.isName("CIDFontType0C") || subtype.isName("OpenType");
}

bool FontDescription::isEmbedded() const { return (desc_ && loaded(desc_)->is_embedded) || type() == FontType::Type3; }

int FontDescription::standardCode() const
{
    // Only plain Type1 passes: a TrueType or MMType1 font named "Helvetica" gives -1, and so does
    // a Type1 font that brings its own program.
    if (type() != FontType::Type1 || isEmbedded())
        return -1;
    return standardFontCode(name());
}

FontType FontDescription::type() const
{
    const std::string subtype = dict_.get("Subtype").asName();
    static const std::pair<const char*, FontType> kTypes[] = {
        {"Type1", FontType::Type1},           {"TrueType", FontType::TrueType}, {"MMType1", FontType::MMType1},
        {"Type3", FontType::Type3},           {"Type0", FontType::Type0},       {"CIDFontType0", FontType::CIDType0},
        {"CIDFontType2", FontType::CIDType2},
    };
    // A missing or unlisted Subtype falls through to Unknown.
    for (const auto& [name, type] : kTypes)
        if (subtype == name)
            return type;
    return FontType::Unknown;
}

int FontDescription::unitsPerEm() const
{
    // 0 means that no font is loaded.
    pdf_font_desc* d = loaded(desc_);
    if (!d)
        return 0;
    return call([&](fz_context* c) {
        FT_Face face = static_cast<FT_Face>(fz_font_ft_face(c, d->font));
        // Type 3 glyphs have no em square of their own: glyph space is the
        // thousandth of the text-space unit, as for every PDF font.
        return face ? static_cast<int>(face->units_per_EM) : 1000;
    });
}

// The descriptor's own values where it gives them: the toolkit replaces them
// by the program's metrics for a standard font.
double FontDescription::ascent() const
{
    const Obj declared = descriptor().get("Ascent");
    // A declared 0 counts as given; only a missing or non-numeric entry falls back to the loaded
    // font.
    if (declared.isNumber())
        return declared.asReal();
    return desc_ ? loaded(desc_)->ascent : 0.0;
}

double FontDescription::descent() const
{
    const Obj declared = descriptor().get("Descent");
    if (declared.isNumber())
        return declared.asReal();
    return desc_ ? loaded(desc_)->descent : 0.0;
}
double FontDescription::missingWidth() const
{
    const Obj declared = descriptor().get("MissingWidth");
    if (declared.isNumber())
        return declared.asReal();
    return desc_ ? loaded(desc_)->missing_width : 0.0;
}

double FontDescription::maxWidth() const
{
    const Obj declared = descriptor().get("MaxWidth");
    if (declared.isNumber())
        return declared.asReal();
    pdf_font_desc* d = loaded(desc_);
    if (!d)
        return 0.0;
    // With no width table, every glyph has the default width, and there is no first entry to start
    // from.
    if (d->hmtx_len == 0)
        return d->dhmtx.w;
    // Once there are entries, the default width is not compared: widths of 250, 600 and 500 give
    // 600, whatever the default.
    int widest = d->hmtx[0].w;
    for (int i = 1; i < d->hmtx_len; ++i)
        widest = std::max(widest, d->hmtx[i].w);
    return widest;
}

std::array<double, 4> FontDescription::bbox() const
{
    std::array<double, 4> box{0, 0, 0, 0};
    const Obj declared = descriptor().get("FontBBox").resolve();
    bool fromDescriptor = declared.isArray() && declared.size() >= 4;
    // One entry that is not a number ends the loop and rejects the whole array. The values stored
    // so far are then replaced by the program's box, provided a font is loaded.
    for (int i = 0; fromDescriptor && i < 4; ++i) {
        const Obj v = declared.at(i);
        fromDescriptor = v.isNumber();
        box[i] = v.asReal();
    }
    if (!fromDescriptor && desc_) {
        pdf_font_desc* d = loaded(desc_);
        const fz_rect r = call([&](fz_context* c) { return fz_font_bbox(c, d->font); });
        // MuPDF gives the box in em units, so a top of 0.75 becomes 750.
        box = {r.x0 * 1000.0, r.y0 * 1000.0, r.x1 * 1000.0, r.y1 * 1000.0};
    }
    // Files may name any two opposite corners: 0 700 500 -200 becomes 0 -200 500 700.
    if (box[0] > box[2])
        std::swap(box[0], box[2]);
    if (box[1] > box[3])
        std::swap(box[1], box[3]);
    return box;
}

std::string FontDescription::name() const { return dict_.get("BaseFont").asName(); }

} // namespace qv::toolkit
