/*
 * Implements the resources, paints and graphics states that content elements carry, and the
 * geometry and text queries answered from them. Font, colour space and image resources each hold a
 * MuPDF reference that their destructors give back, and elements share them through shared
 * pointers. A loader fills a resource, a paint in a graphics state points at it, and an element
 * combines that state with one payload. Queries such as bounds and character origins take
 * positions from the payload and matrices from the state. MuPDF functions that can fail run inside
 * call(), while plain table look-ups use the context directly.
 */
#include "toolkit/element.h"

#include "toolkit/private/element_resources.h"
#include "toolkit/private/mupdf_call.h"
#include "toolkit/tolerated_failure.h"

#include "platform/unicode_text.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <initializer_list>
#include <new>
#include <stdexcept>

namespace qv::toolkit {
namespace {

std::shared_ptr<const ColorSpaceResource> makeDevice(ColorSpaceFamily family, int n)
{
    return ColorSpaceLoader::device(family, n);
}

ColorSpaceFamily familyOfName(std::string_view name)
{
    static const std::pair<std::string_view, ColorSpaceFamily> names[] = {
        {"DeviceGray", ColorSpaceFamily::DeviceGray},
        {"G", ColorSpaceFamily::DeviceGray},
        {"DeviceRGB", ColorSpaceFamily::DeviceRGB},
        {"RGB", ColorSpaceFamily::DeviceRGB},
        {"DeviceCMYK", ColorSpaceFamily::DeviceCMYK},
        {"CMYK", ColorSpaceFamily::DeviceCMYK},
        {"CalGray", ColorSpaceFamily::CalGray},
        {"CalRGB", ColorSpaceFamily::CalRGB},
        {"Lab", ColorSpaceFamily::Lab},
        {"ICCBased", ColorSpaceFamily::ICCBased},
        {"Indexed", ColorSpaceFamily::Indexed},
        {"I", ColorSpaceFamily::Indexed},
        {"Separation", ColorSpaceFamily::Separation},
        {"DeviceN", ColorSpaceFamily::DeviceN},
        {"Pattern", ColorSpaceFamily::Pattern},
    };
    for (const auto& [n, family] : names)
        if (n == name)
            return family;
    return ColorSpaceFamily::Unknown;
}

} // namespace

// Leaves cs_ null on purpose: colorspace() looks the device space up by family, so the object is
// tied to no context. The constructor is private and open to this loader as a friend, which is why
// plain new is used instead of make_shared.
ColorSpace ColorSpaceLoader::device(ColorSpaceFamily family, int n)
{
    auto cs = std::shared_ptr<ColorSpaceResource>(new ColorSpaceResource());
    cs->family_ = family;
    cs->n_ = n;
    return cs;
}

// Takes its own reference on cs, so the caller keeps the one it has. A null cs is accepted and
// gives a space with 0 components. The family comes from the PDF object first, a bare name or the
// first entry of an array: [/ICCBased 5 0 R] gives ICCBased.
ColorSpace ColorSpaceLoader::fromResource(fz_colorspace* cs, Obj object, std::string resourceName)
{
    auto res = std::shared_ptr<ColorSpaceResource>(new ColorSpaceResource());
    // The resource already exists when the reference is taken, so if a later step throws, its
    // destructor drops the reference.
    if (cs)
        res->cs_ = call([&](fz_context* c) { return fz_keep_colorspace(c, cs); });
    res->n_ = cs ? cs->n : 0;
    ColorSpaceFamily family = ColorSpaceFamily::Unknown;
    if (object.isName())
        family = familyOfName(object.asName());
    else if (object.isArray() && object.size() > 0)
        family = familyOfName(object.at(0).asName());
    // Reached when the object's name says nothing useful. Gray, RGB and CMYK types become ICCBased
    // and not the device families, so isDevice() stays false and paints using the space are
    // compared by their resource object.
    if (family == ColorSpaceFamily::Unknown && cs) {
        switch (cs->type) {
        case FZ_COLORSPACE_GRAY: family = ColorSpaceFamily::ICCBased; break;
        case FZ_COLORSPACE_RGB:
        case FZ_COLORSPACE_BGR: family = ColorSpaceFamily::ICCBased; break;
        case FZ_COLORSPACE_CMYK: family = ColorSpaceFamily::ICCBased; break;
        case FZ_COLORSPACE_LAB: family = ColorSpaceFamily::Lab; break;
        case FZ_COLORSPACE_INDEXED: family = ColorSpaceFamily::Indexed; break;
        case FZ_COLORSPACE_SEPARATION: family = ColorSpaceFamily::Separation; break;
        default: break;
        }
    }
    res->family_ = family;
    res->object_ = std::move(object);
    res->resourceName_ = std::move(resourceName);
    return res;
}

// ---------------------------------------------------------------------------
// Fonts

FontResource::~FontResource()
{
    // A resource without a description has nothing to release. Otherwise the drop needs a context,
    // and it is skipped when ctxForRelease() has none to give.
    if (!desc_)
        return;
    if (fz_context* c = ctxForRelease())
        pdf_drop_font(c, static_cast<pdf_font_desc*>(desc_));
}

// The integer has lost its leading zero bytes, so the length must come from the encoding's
// codespace ranges. Code 0x41 inside a two-byte range 0000 to FFFF takes 2 bytes, although its
// value would fit in one. The first range that contains the code decides.
int FontResource::codeLength(uint32_t code) const
{
    auto* desc = static_cast<pdf_font_desc*>(desc_);
    pdf_cmap* cmap = desc ? desc->encoding : nullptr;
    if (cmap) {
        for (int i = 0; i < cmap->codespace_len; ++i) {
            if (code >= cmap->codespace[i].low && code <= cmap->codespace[i].high)
                return std::clamp(cmap->codespace[i].n, 1, 4);
        }
        // Applies to small codes; a larger unmatched code falls through to the size of its value.
        // With ranges of 2 and 3 bytes, an unmatched 0x41 is given 2.
        if (cmap->codespace_len > 0 && code <= 0xFF) {
            // Outside every range: MuPDF then reads the shortest code length.
            int shortest = 4;
            for (int i = 0; i < cmap->codespace_len; ++i)
                shortest = std::min(shortest, cmap->codespace[i].n);
            return std::max(shortest, 1);
        }
    }
    // Without a matching range the length is the fewest bytes that hold the value: 0x41 takes 1,
    // 0x1234 takes 2 and 0x12345 takes 3.
    if (code <= 0xFF)
        return 1;
    if (code <= 0xFFFF)
        return 2;
    if (code <= 0xFFFFFF)
        return 3;
    return 4;
}

// Maps the code to a CID through the encoding, then reads the metrics for the font's writing
// direction. A font without a description, or a code the encoding does not map, has width 0.
double FontResource::width(uint32_t code) const
{
    auto* desc = static_cast<pdf_font_desc*>(desc_);
    if (!desc)
        return 0;
    // Table look-ups over the loaded font: they neither allocate nor throw.
    int cid = pdf_lookup_cmap(desc->encoding, code);
    if (cid < 0)
        return 0;
    fz_context* c = ctx();
    // In vertical writing the advance runs along y, so it comes from the vertical metrics table
    // and not from the horizontal widths.
    if (desc->wmode == 1)
        return pdf_lookup_vmtx(c, desc, cid).w;
    return pdf_lookup_hmtx(c, desc, cid).w;
}

namespace {

// Collects a glyph outline for fz_walk_path. Called by MuPDF, so nothing may
// leave it: a failure (an allocation) is kept and thrown once MuPDF returned.
struct OutlineSink {
    GlyphOutline* out;
    std::exception_ptr failure;

    // Must not throw: MuPDF is C code that unwinds with longjmp, and a C++ exception may not pass
    // through its frames. After the first failure further segments are ignored, since the outline
    // is already incomplete and will be discarded.
    void add(GlyphOutline::Op op, std::initializer_list<float> coords) noexcept
    {
        if (failure)
            return;
        try {
            out->ops.push_back(op);
            out->coords.insert(out->coords.end(), coords.begin(), coords.end());
        } catch (...) {
            failure = std::current_exception();
        }
    }
    static OutlineSink& of(void* arg) { return *static_cast<OutlineSink*>(arg); }
    static void moveTo(fz_context*, void* arg, float x, float y) { of(arg).add(GlyphOutline::MoveTo, {x, y}); }
    static void lineTo(fz_context*, void* arg, float x, float y) { of(arg).add(GlyphOutline::LineTo, {x, y}); }
    static void curveTo(fz_context*, void* arg, float x1, float y1, float x2, float y2, float x3, float y3)
    {
        of(arg).add(GlyphOutline::CubicTo, {x1, y1, x2, y2, x3, y3});
    }
    static void quadTo(fz_context*, void* arg, float x1, float y1, float x2, float y2)
    {
        of(arg).add(GlyphOutline::QuadTo, {x1, y1, x2, y2});
    }
    static void closePath(fz_context*, void* arg) { of(arg).add(GlyphOutline::ClosePath, {}); }
};

} // namespace

// Goes from code to CID to glyph index, lets MuPDF build the scaled path, and copies its segments
// through OutlineSink. Errors raised by MuPDF leave through call(); errors raised while storing
// segments are held in the sink until the walk is over.
std::optional<GlyphOutline> FontResource::glyphOutline(uint32_t code, double size) const
{
    auto* desc = static_cast<pdf_font_desc*>(desc_);
    if (!desc || !desc->font)
        return std::nullopt;
    const int cid = pdf_lookup_cmap(desc->encoding, code);
    if (cid < 0)
        return std::nullopt;
    GlyphOutline outline;
    OutlineSink sink{&outline, nullptr};
    OutlineSink* sinkPtr = &sink;
    // The negative y factor turns the font's upward axis downward: at size 10 the em point (0.5,
    // 0.7) becomes (5, -7).
    const fz_matrix scale = fz_scale(static_cast<float>(size), static_cast<float>(-size));
    const bool found = call([&](fz_context* c) {
        if (fz_font_t3_procs(c, desc->font))
            return false; // Type 3 glyphs are drawn by content, not outlined
        fz_path* path = fz_outline_glyph(c, desc->font, pdf_font_cid_to_gid(c, desc, cid), scale);
        if (!path)
            return false;
        // The order is fixed by MuPDF's struct, with closePath ahead of quadTo. The entries left
        // null are optional shorthand segments, which MuPDF then reports through the basic
        // callbacks, so the five functions here see the whole path.
        static const fz_path_walker walker = {OutlineSink::moveTo,
                                              OutlineSink::lineTo,
                                              OutlineSink::curveTo,
                                              OutlineSink::closePath,
                                              OutlineSink::quadTo,
                                              nullptr,
                                              nullptr,
                                              nullptr};
        // The path belongs to this function, so it is dropped whether or not the walk fails. The
        // error is then raised again for the enclosing call().
        fz_try(c) fz_walk_path(c, path, &walker, sinkPtr);
        fz_always(c) fz_drop_path(c, path);
        fz_catch(c) fz_rethrow(c);
        return true;
    });
    // Safe to throw here because MuPDF's frames have returned. Checking this before the result
    // keeps a half-collected outline from reaching the caller.
    if (sink.failure)
        std::rethrow_exception(sink.failure);
    if (!found || outline.ops.empty())
        return std::nullopt;
    return outline;
}

// Searches in order: the font's own character map for Identity encodings, the CID to Unicode
// table, then the ToUnicode ranges. The first hit wins. Character 0 is refused at the start, as it
// would otherwise match any zero entry in the table.
std::optional<uint32_t> FontResource::codeForUnicode(char32_t ch) const
{
    auto* desc = static_cast<pdf_font_desc*>(desc_);
    if (!desc || ch == 0)
        return std::nullopt;
    const char* cmapName = desc->encoding ? desc->encoding->cmap_name : "";
    bool identity = std::string_view(cmapName) == "Identity-H" || std::string_view(cmapName) == "Identity-V";

    // Composite fonts with Identity encoding and no CIDToGIDMap: the code is the glyph.
    if (identity && desc->cid_to_gid_len == 0 && desc->font) {
        // Glyph 0 is the missing glyph, so a result of 0 does not count as a hit and the search
        // goes on in the tables below.
        int gid = call([&](fz_context* c) { return fz_encode_character(c, desc->font, static_cast<int>(ch)); });
        if (gid > 0)
            return static_cast<uint32_t>(gid);
    }
    // The tables below yield CIDs, and turning one back into a code is done only where the two are
    // taken as equal: a single one-byte codespace range, or Identity. For other encodings
    // codeOfCid gives nothing, so those fonts end with nullopt.
    bool simple = desc->encoding && desc->encoding->codespace_len == 1 && desc->encoding->codespace[0].n == 1;
    auto codeOfCid = [&](int cid) -> std::optional<uint32_t> {
        if (simple || identity)
            return static_cast<uint32_t>(cid);
        return std::nullopt;
    };
    if (desc->cid_to_ucs) {
        for (size_t cid = 0; cid < desc->cid_to_ucs_len; ++cid) {
            if (desc->cid_to_ucs[cid] == ch) {
                if (auto code = codeOfCid(static_cast<int>(cid)))
                    return code;
            }
        }
    }
    if (pdf_cmap* tu = desc->to_unicode) {
        for (int i = 0; i < tu->rlen; ++i) {
            const pdf_range& r = tu->ranges[i];
            // A range maps low..high onto consecutive characters starting at out, so the offset
            // carries over. With low 3, high 10 and out 0x41, the character 0x43 is 2 past the
            // start and gives 5.
            if (ch >= r.out && ch <= static_cast<char32_t>(r.out + (r.high - r.low)))
                if (auto code = codeOfCid(r.low + static_cast<int>(ch - r.out)))
                    return code;
        }
        for (int i = 0; i < tu->xlen; ++i) {
            const pdf_xrange& r = tu->xranges[i];
            if (ch >= r.out && ch <= r.out + (r.high - r.low))
                if (auto code = codeOfCid(static_cast<int>(r.low + (ch - r.out))))
                    return code;
        }
    }
    return std::nullopt;
}

// ---------------------------------------------------------------------------
// Colour spaces and paints

ColorSpaceResource::~ColorSpaceResource()
{
    if (!cs_)
        return;
    if (fz_context* c = ctxForRelease())
        fz_drop_colorspace(c, cs_);
}

// Created on first use and shared from then on, so paints in this space usually hold the same
// pointer and compare quickly. The other shared spaces below work the same way.
std::shared_ptr<const ColorSpaceResource> ColorSpaceResource::deviceGray()
{
    static const auto gray = makeDevice(ColorSpaceFamily::DeviceGray, 1);
    return gray;
}

std::shared_ptr<const ColorSpaceResource> ColorSpaceResource::deviceRGB()
{
    static const auto rgb = makeDevice(ColorSpaceFamily::DeviceRGB, 3);
    return rgb;
}

std::shared_ptr<const ColorSpaceResource> ColorSpaceResource::deviceCMYK()
{
    static const auto cmyk = makeDevice(ColorSpaceFamily::DeviceCMYK, 4);
    return cmyk;
}

std::shared_ptr<const ColorSpaceResource> ColorSpaceResource::pattern()
{
    static const auto pattern = makeDevice(ColorSpaceFamily::Pattern, 0);
    return pattern;
}

// Returns a borrowed pointer; callers must not drop it. A space that was loaded without a MuPDF
// counterpart, or a pattern space without a base, gives null, and callers must check for that.
fz_colorspace* ColorSpaceResource::colorspace() const
{
    if (cs_)
        return cs_;
    // The device spaces belong to the current toolkit context.
    switch (family_) {
    case ColorSpaceFamily::DeviceGray: return fz_device_gray(ctx());
    case ColorSpaceFamily::DeviceRGB: return fz_device_rgb(ctx());
    case ColorSpaceFamily::DeviceCMYK: return fz_device_cmyk(ctx());
    default: return nullptr;
    }
}

// DeviceRGB and DeviceGray are clamped and returned directly; other spaces go through MuPDF's
// conversion. Black is the answer for patterns, a missing space and a failed conversion. A gray
// value of 1.2 is clamped to 1 and gives {1, 1, 1}.
std::array<double, 3> Paint::rgb() const
{
    std::array<double, 3> out{0, 0, 0};
    if (!space || isPattern())
        return out;
    fz_colorspace* cs = space->colorspace();
    if (!cs)
        return out;
    if (space->family() == ColorSpaceFamily::DeviceRGB) {
        for (int i = 0; i < 3; ++i)
            out[i] = std::clamp(values[i], 0.0, 1.0);
        return out;
    }
    if (space->family() == ColorSpaceFamily::DeviceGray) {
        double g = std::clamp(values[0], 0.0, 1.0);
        return {g, g, g};
    }
    // MuPDF reads as many components as its colour space has, which may differ from n, so the
    // whole array is filled and the entries past n are zero.
    float src[kMaxComponents];
    int count = std::min(n, kMaxComponents);
    for (int i = 0; i < kMaxComponents; ++i)
        src[i] = i < count ? static_cast<float>(values[i]) : 0.0f;
    float dst[3] = {0, 0, 0};
    float* s = src;
    float* d = dst;
    // A colour that cannot be converted must not stop the caller from handling the element, so the
    // failure is absorbed and black is returned.
    const bool converted = tolerate([&] {
        call([&](fz_context* c) {
            float clamped[FZ_MAX_COLORS];
            fz_clamp_color(c, cs, s, clamped);
            fz_convert_color(c, cs, clamped, fz_device_rgb(c), d, nullptr, fz_default_color_params);
        });
    });
    if (!converted)
        return out;
    for (int i = 0; i < 3; ++i)
        out[i] = std::clamp(static_cast<double>(dst[i]), 0.0, 1.0);
    return out;
}

// Set the space before calling this, because the component count is read from it. Without a space
// one component is assumed.
void Paint::resetToInitial()
{
    n = space ? space->components() : 1;
    values.fill(0);
    // Set for every space, giving {0, 0, 0, 1} for CMYK. In spaces with fewer than four components
    // the entry lies past n, where neither comparison nor conversion looks at it.
    values[3] = 1; // black in DeviceCMYK
    if (space && (space->family() == ColorSpaceFamily::Separation || space->family() == ColorSpaceFamily::DeviceN)) {
        for (int i = 0; i < n && i < kMaxComponents; ++i)
            values[i] = 1;
    }
    if (space && space->isPattern()) {
        pattern = Obj();
        patternName.clear();
    }
}

// Compares what is painted and not how it is named: patternName takes no part, while the pattern
// object does. Only the first n values count, so leftovers beyond them make no difference.
bool operator==(const Paint& x, const Paint& y)
{
    if (x.space != y.space) {
        // Two loads of one resource are the same space.
        if (!x.space || !y.space || x.space->family() != y.space->family())
            return false;
        // Device spaces of one family are equal, and so are two pattern spaces without an object.
        // Any other pair must refer to the same resource object; if the first has none, the paints
        // are treated as different even when their families agree.
        if (!x.space->isDevice() && !(x.space->family() == ColorSpaceFamily::Pattern && x.space->object().empty() &&
                                      y.space->object().empty())) {
            if (x.space->object().empty() || !x.space->object().sameObject(y.space->object()))
                return false;
        }
    }
    if (x.n != y.n)
        return false;
    for (int i = 0; i < x.n && i < Paint::kMaxComponents; ++i)
        if (x.values[i] != y.values[i])
            return false;
    if (x.pattern.empty() != y.pattern.empty())
        return false;
    if (!x.pattern.empty() && !x.pattern.sameObject(y.pattern))
        return false;
    return true;
}

// The space is assigned first because resetToInitial reads it. Fill becomes DeviceGray 0, which is
// black, and stroke starts as a copy.
GState::GState()
{
    fill.space = ColorSpaceResource::deviceGray();
    fill.resetToInitial();
    stroke = fill;
}

// Gives back the reference handed to the constructor, which stores the pointer without taking one
// of its own. Whoever creates the resource must therefore pass a reference it owns.
ImageResource::~ImageResource()
{
    if (!image_)
        return;
    if (fz_context* c = ctxForRelease())
        fz_drop_image(c, image_);
}

// ---------------------------------------------------------------------------
// Elements

Element::Element(ElementType type) : type_(type) {}

Element::Element(ElementType type, std::shared_ptr<const GState> gstate) : type_(type), gstate_(std::move(gstate))
{
    // gstate() dereferences the pointer without a check, so a null argument is replaced by the
    // initial state.
    if (!gstate_)
        gstate_ = std::make_shared<const GState>();
}

// Copies the state first when anything else shares it, so other elements do not see the change.
// Fetch the reference anew for each round of edits: copying the element afterwards shares the
// state again, and writing through an old reference would alter both. A reference obtained earlier
// from gstate() may also refer to the state before the copy.
GState& Element::mutableGState()
{
    if (gstate_.use_count() != 1)
        gstate_ = std::make_shared<const GState>(*gstate_);
    return const_cast<GState&>(*gstate_);
}

namespace {
// Checks the stored payload and not type_, so an element built with a type but without setPayload
// also throws. The const accessors cast constness away to share this one template and hand the
// result back as const.
template <class T>
T& payloadOf(std::variant<std::monostate, PathData, TextData, NewLineData, ImageData, FormData, ShadingData,
                          MarkedContentData>& v,
             const char* what)
{
    if (auto* p = std::get_if<T>(&v))
        return *p;
    throw std::logic_error(std::string("element is not ") + what);
}
} // namespace

const PathData& Element::path() const { return payloadOf<PathData>(const_cast<Element*>(this)->payload_, "a path"); }
PathData& Element::path() { return payloadOf<PathData>(payload_, "a path"); }
const TextData& Element::text() const { return payloadOf<TextData>(const_cast<Element*>(this)->payload_, "text"); }
TextData& Element::text() { return payloadOf<TextData>(payload_, "text"); }
const NewLineData& Element::newLine() const
{
    return payloadOf<NewLineData>(const_cast<Element*>(this)->payload_, "a text new line");
}
const ImageData& Element::image() const
{
    return payloadOf<ImageData>(const_cast<Element*>(this)->payload_, "an image");
}
ImageData& Element::image() { return payloadOf<ImageData>(payload_, "an image"); }
const FormData& Element::form() const { return payloadOf<FormData>(const_cast<Element*>(this)->payload_, "a form"); }
const ShadingData& Element::shading() const
{
    return payloadOf<ShadingData>(const_cast<Element*>(this)->payload_, "a shading");
}
const MarkedContentData& Element::markedContent() const
{
    return payloadOf<MarkedContentData>(const_cast<Element*>(this)->payload_, "marked content");
}

namespace {
// One character can own several code points, or none, which is shown as U+FFFD. The slice is not
// range-checked here, so unicodeStart plus unicodeCount must stay within the text's unicode
// string.
void appendUnicodeOf(const TextData& t, const CharInfo& ch, std::u16string& out)
{
    if (ch.unicodeCount == 0) {
        out.push_back(u'\uFFFD');
        return;
    }
    for (uint32_t i = 0; i < ch.unicodeCount; ++i) {
        const char32_t u = t.unicode[ch.unicodeStart + i];
        out += platform::Utf16FromUtf32(std::u32string_view(&u, 1));
    }
}
} // namespace

std::u16string Element::unicodeText() const
{
    const TextData& t = text();
    std::u16string out;
    // This is a starting size and not a limit: ligatures, and code points above U+FFFF that need
    // two UTF-16 units, make the result longer than the character count.
    out.reserve(t.chars.size());
    for (const CharInfo& ch : t.chars)
        appendUnicodeOf(t, ch, out);
    return out;
}

// An index past the last character throws std::out_of_range, from the checked at().
std::u16string Element::charUnicode(size_t index) const
{
    const TextData& t = text();
    std::u16string out;
    appendUnicodeOf(t, t.chars.at(index), out);
    return out;
}

// Looks at the first piece alone. Adjustments between later strings are not included.
double Element::posAdjustment() const
{
    const TextData& t = text();
    if (!t.pieces.empty() && t.pieces.front().isAdjustment)
        return t.pieces.front().adjustment;
    return 0;
}

double Element::textLength() const
{
    const TextData& t = text();
    // The end matrix is the start matrix moved along the baseline.
    Matrix inv = t.textMatrix.inverse();
    // The inverse takes the start origin to (0, 0), so the mapped end origin is the displacement
    // itself. With a text matrix that scales by 2 and moves to (100, 50), and an end origin of
    // (160, 50), the result is 30.
    Point p = inv.apply({t.endMatrix.e, t.endMatrix.f});
    const Font& font = gstate().text.font;
    if (font && font->writingMode() == 1)
        return p.y;
    return p.x;
}

Point Element::charOrigin(size_t index) const
{
    const TextData& t = text();
    const CharInfo& ch = t.chars.at(index);
    // The text matrix applies first and the CTM second; swapping the factors would give a wrong
    // position whenever the two do not commute.
    return (t.textMatrix * ctm()).apply({ch.x, ch.y});
}

Point Element::newLineOffset() const
{
    const NewLineData& n = newLine();
    return {n.dx, n.dy};
}

// The type picks the case and the payload accessor then checks the variant, so a type whose
// payload was not set throws. Line width and the clip box are not taken into account.
std::optional<Rect> Element::bbox() const
{
    const Matrix& m = ctm();
    switch (type_) {
    case ElementType::Path: {
        const PathData& p = path();
        Rect r = Rect::empty();
        // Index of the next unread number in points. Each operator must advance it by exactly the
        // numbers it owns, or later operators read the wrong ones. If the numbers run out, the
        // whole path has no bounds.
        size_t k = 0;
        for (PathOp op : p.ops) {
            switch (op) {
            case PathOp::MoveTo:
            case PathOp::LineTo:
                if (k + 2 > p.points.size())
                    return std::nullopt;
                r.include(m.apply({p.points[k], p.points[k + 1]}));
                k += 2;
                break;
            case PathOp::CurveTo:
                if (k + 6 > p.points.size())
                    return std::nullopt;
                // The control points are included too. A Bézier curve lies inside the hull of its
                // points, so the box surely contains it but can be larger than the curve.
                for (int i = 0; i < 3; ++i)
                    r.include(m.apply({p.points[k + 2 * i], p.points[k + 2 * i + 1]}));
                k += 6;
                break;
            case PathOp::Rect: {
                if (k + 4 > p.points.size())
                    return std::nullopt;
                double x = p.points[k], y = p.points[k + 1], w = p.points[k + 2], h = p.points[k + 3];
                // Width or height may be negative, so the corners are sorted before transforming:
                // x 10 with width -4 spans 6 to 10.
                r = r.united(Rect{x, y, x + w, y + h}.normalized().transformed(m));
                k += 4;
                break;
            }
            case PathOp::ClosePath: break;
            }
        }
        if (r.isEmpty())
            return std::nullopt;
        return r;
    }
    case ElementType::Text: {
        const TextData& t = text();
        if (t.chars.empty())
            return std::nullopt;
        const TextState& ts = gstate().text;
        double size = ts.fontSize;
        // The fallbacks used without a font equal the defaults of FontResource.
        double asc = ts.font ? ts.font->ascender() : 0.8;
        double desc = ts.font ? ts.font->descender() : -0.2;
        bool vertical = ts.font && ts.font->writingMode() == 1;
        Matrix toUser = t.textMatrix * m;
        Rect r = Rect::empty();
        for (const CharInfo& ch : t.chars) {
            Rect box;
            // Vertical glyphs are centred on the origin, half the font size to each side, and
            // extend along y by their width. Sorting the corners handles either sign of that
            // width.
            if (vertical)
                box = Rect{ch.x - size / 2, ch.y + ch.glyphWidth, ch.x + size / 2, ch.y}.normalized();
            else
                box = Rect{ch.x, ch.y + desc * size, ch.x + ch.glyphWidth, ch.y + asc * size}.normalized();
            r = r.united(box.transformed(toUser));
        }
        return r;
    }
    case ElementType::Image:
    // PDF draws an image into the unit square, so the CTM alone gives its place and size; the
    // pixel dimensions do not matter.
    case ElementType::InlineImage: return Rect{0, 0, 1, 1}.transformed(m);
    case ElementType::Form: {
        const FormData& f = form();
        // The box is in the form's own space, so the form's matrix applies before the CTM.
        return f.bbox.transformed(f.matrix * m);
    }
    case ElementType::Shading: {
        const ShadingData& s = shading();
        if (s.bounds.isEmpty())
            return std::nullopt;
        // These bounds are already in page user space, so the CTM must not be applied again.
        return s.bounds;
    }
    default: return std::nullopt;
    }
}

} // namespace qv::toolkit
