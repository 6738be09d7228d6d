// One text element into a PowerDocTextRun: its text and device box, and for
// upright text its character positions, style and glyph band.
#include "core/page_model/content_conversion.h"
#include "core/page_model/page_model.h"
#include "core/page_model/text_run_gaps.h"
#include "platform/unicode_text.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace qv::core {
namespace {

using toolkit::Element;
using toolkit::Matrix;
using toolkit::Paint;
using toolkit::Point;

uint8_t colourByte(double component)
{
    return static_cast<uint8_t>(std::clamp(truncatedToInt32(component * 255.0), 0, 255));
}

uint8_t transparencyByte(double opacity)
{
    return static_cast<uint8_t>(std::clamp(deviceRound(255.0 - 255.0 * opacity), 0, 255));
}

// Blue, green, red, transparency. A pattern paints black as a fill and is
// recorded as blue as a stroke.
void paintBytes(const Paint& paint, double opacity, bool stroke, uint8_t out[4])
{
    if (paint.isPattern()) {
        out[0] = stroke ? 255 : 0;
        out[1] = 0;
        out[2] = 0;
    } else {
        const auto rgb = paint.rgb();
        out[0] = colourByte(rgb[2]);
        out[1] = colourByte(rgb[1]);
        out[2] = colourByte(rgb[0]);
    }
    out[3] = transparencyByte(opacity);
}

// A representative dash length in user units: the mean dash, or (2 dash +
// gap) / 3 when both means are non-zero. A class with one value or none keeps
// its sum.
double representativeDash(const std::vector<double>& dashes)
{
    double dashSum = 0, gapSum = 0;
    int dashCount = 0, gapCount = 0;
    for (size_t i = 0; i < dashes.size(); ++i) {
        if (i % 2 == 0) {
            dashSum += dashes[i];
            ++dashCount;
        } else {
            gapSum += dashes[i];
            ++gapCount;
        }
    }
    const double dash = dashCount > 1 ? dashSum / dashCount : dashSum;
    const double gap = gapCount > 1 ? gapSum / gapCount : gapSum;
    if (deviceRound(dash) != 0 && deviceRound(gap) != 0)
        return (2 * dash + gap) / 3;
    return dash;
}

// A device size kept as a 16-bit value, sign-extended.
int32_t sixteenBits(int32_t value) { return static_cast<int16_t>(static_cast<uint16_t>(value & 0xFFFF)); }

// A character through the one codec; a value that is no character (a
// surrogate, beyond U+10FFFF) becomes U+FFFD.
void appendUtf16(char32_t cp, std::u16string& out)
{
    const bool character = cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
    platform::AppendUtf16(out, character ? cp : platform::ReplacementCharacter);
}

// The letters a Latin typographic ligature stands for (U+FB00..U+FB06), so
// that a search for "file" finds a word set with the "fi" ligature; null
// for any other character.
const char16_t* ligatureLetters(char32_t cp)
{
    static const char16_t* const kLetters[] = {u"ff", u"fi", u"fl", u"ffi", u"ffl", u"st", u"st"};
    return cp >= 0xFB00 && cp <= 0xFB06 ? kLetters[cp - 0xFB00] : nullptr;
}

// The element's text as UTF-16 and, per UTF-16 unit, the character it comes
// from and its share of that character (a glyph that stands for "fi" gives
// two units that split the glyph's advance).
struct UnitSource {
    uint32_t charIndex; // the character
    uint8_t part;       // which of its units
    uint8_t parts;      // of how many
};

struct UnitText {
    std::u16string text;
    std::vector<UnitSource> from; // one per unit of `text`
};

UnitText unitText(const toolkit::TextData& t)
{
    UnitText u;
    // One unit a character is the rule; ligatures and characters beyond the
    // basic plane give more.
    u.text.reserve(t.chars.size());
    u.from.reserve(t.chars.size());
    for (size_t i = 0; i < t.chars.size(); ++i) {
        const toolkit::CharInfo& ch = t.chars[i];
        const size_t before = u.text.size();
        if (ch.unicodeCount == 0)
            u.text.push_back(u'\uFFFD');
        for (uint32_t k = 0; k < ch.unicodeCount; ++k) {
            const char32_t cp = t.unicode[ch.unicodeStart + k];
            if (const char16_t* letters = ligatureLetters(cp))
                u.text += letters;
            else
                appendUtf16(cp, u.text);
        }
        const size_t n = u.text.size() - before;
        for (size_t k = 0; k < n; ++k)
            u.from.push_back({static_cast<uint32_t>(i), static_cast<uint8_t>(k), static_cast<uint8_t>(n)});
    }
    return u;
}

PowerDocTextRun* appendRun(PowerDocPage* page, const std::u16string& text)
{
    auto* run = static_cast<PowerDocTextRun*>(std::calloc(1, sizeof(PowerDocTextRun)));
    auto* copy = static_cast<char16_t*>(std::malloc((text.size() + 1) * sizeof(char16_t)));
    if (!run || !copy) {
        std::free(run);
        std::free(copy);
        throw std::bad_alloc();
    }
    std::memcpy(copy, text.c_str(), (text.size() + 1) * sizeof(char16_t));
    run->text = copy;
    run->charCount = static_cast<int32_t>(text.size());
    run->textBytes = 2 * run->charCount + 2;
    run->prev = page->textRunTail;
    if (page->textRunTail)
        page->textRunTail->next = run;
    else
        page->textRunHead = run;
    page->textRunTail = run;
    return run;
}

// The style a positioned run records, compared with the page's last one.
struct Style {
    int32_t fontId;
    uint8_t fill[4];
    int32_t stroked;
    uint8_t stroke[4];
    int32_t lineWidth;
    int32_t dash;
    int32_t sizeX;
    int32_t sizeY;
    int32_t vertical;
};

// Compares with the page's text state, marks the run and records the style.
void recordStyle(PowerDocTextState& state, const Style& s, PowerDocTextRun* run)
{
    if (state.styleSet) {
        const bool fontChanged = state.styleFontId != s.fontId || state.styleVertical != s.vertical ||
                                 state.styleSizeX != s.sizeX || state.styleSizeY != s.sizeY;
        const bool changed = fontChanged || std::memcmp(state.styleFill, s.fill, 4) != 0 ||
                             state.styleStroked != s.stroked || std::memcmp(state.styleStroke, s.stroke, 4) != 0 ||
                             state.styleLineWidth != s.lineWidth || state.styleDash != s.dash || state.styleConst != 1;
        if (changed)
            run->flags |= POWERDOC_RUN_STYLE_CHANGED;
        if (fontChanged)
            run->flags |= POWERDOC_RUN_FONT_CHANGED;
    }
    state.styleSet = 1;
    state.styleFontId = s.fontId;
    std::memcpy(state.styleFill, s.fill, 4);
    state.styleStroked = s.stroked;
    std::memcpy(state.styleStroke, s.stroke, 4);
    state.styleLineWidth = s.lineWidth;
    state.styleDash = s.dash;
    state.styleConst = 1;
    state.styleSizeX = s.sizeX;
    state.styleSizeY = s.sizeY;
    state.styleVertical = s.vertical;
}

// Upright text: no rotation or skew, not mirrored, in device space (the
// text matrix and the transformation together, so that a page that flips
// its coordinates and flips its text back reads as upright).
bool isUpright(const Matrix& m)
{
    const double scale = std::fabs(m.a) + std::fabs(m.d);
    return std::fabs(m.b) <= 1e-5 * scale && std::fabs(m.c) <= 1e-5 * scale && m.a > 0 && m.d > 0;
}

// Keeps the glyphs of a horizontal run for the layout when two of them,
// neither a blank, stand further apart than their advance takes them. `g`
// comes with what the kind of run needs besides (its origin, or its font and
// size); extents along the baseline are the text space's, scaled to device
// pixels by the baseline's length.
void keepApartGlyphs(const toolkit::Element& e, const UnitText& units, const Matrix& toUser, const DeviceSpace& space,
                     RunGlyphs g, const PowerDocTextRun* run, RunGeometry& geometry)
{
    const toolkit::TextData& data = e.text();
    // Without a move inside the string every glyph starts where the one
    // before it ends its advance.
    if (std::none_of(data.pieces.begin(), data.pieces.end(),
                     [](const toolkit::TextPiece& p) { return p.isAdjustment && p.adjustment != 0; }))
        return;
    const Point axis = (toUser * space.device).applyVector({1, 0});
    const double length = std::hypot(axis.x, axis.y);
    const toolkit::TextState& ts = e.gstate().text;
    const double ascender = ts.fontSize * (ts.font ? ts.font->ascender() : 0.8);
    const double descender = ts.fontSize * (ts.font ? ts.font->descender() : -0.2);
    const size_t count = units.text.size();
    g.start.resize(count);
    g.end.resize(count);
    g.box.resize(count);
    g.mayPart.assign(count, 0);
    bool apart = false;
    for (size_t u = 0; u < count; ++u) {
        const UnitSource& from = units.from[u];
        const toolkit::CharInfo& ch = data.chars[from.charIndex];
        // A glyph that stands for several units gives each an even share.
        const double glyph = ch.glyphWidth / from.parts;
        const double advance = ch.advance / from.parts;
        const double x = ch.x + advance * from.part;
        g.start[u] = x * length;
        g.end[u] = std::max(x, x + advance) * length;
        g.box[u] = space.deviceBox(toolkit::Rect{x, ch.y + descender, x + glyph, ch.y + ascender}.transformed(toUser));
        if (u > 0 && from.charIndex != units.from[u - 1].charIndex && !isBlankUnit(units.text[u]) &&
            !isBlankUnit(units.text[u - 1])) {
            g.mayPart[u] = 1;
            apart = apart || extentGap(g.start[u - 1], g.end[u - 1], g.start[u], g.end[u]) > 0;
        }
    }
    if (apart)
        geometry.keep(run, std::move(g));
}

// What the layout needs of a horizontal run without positions (turned,
// slanted or scaled text, or text that only clips), which its record does
// not carry: whether its baseline is level, left to right, and, where its
// glyphs stand apart, the glyphs with its font and its font size measured
// along the baseline, as its advances are, so that their ratios are its
// font's however the text matrix scales it.
void measureWithoutPositions(const toolkit::Element& e, const UnitText& units, const Matrix& toUser,
                             const DeviceSpace& space, const FontUse& font, const PowerDocTextRun* run,
                             RunGeometry& geometry)
{
    const Matrix toDevice = toUser * space.device;
    const Point axis = toDevice.applyVector({1, 0});
    const double length = std::hypot(axis.x, axis.y);
    if (!(length > 0) || !std::isfinite(length))
        return;
    if (axis.x > 0 && std::fabs(axis.y) <= 1e-5 * axis.x)
        geometry.keepLevel(run);
    RunGlyphs g;
    g.fontId = font.fontId;
    g.fontSize = std::fabs(e.gstate().text.fontSize) * length;
    keepApartGlyphs(e, units, toUser, space, std::move(g), run, geometry);
}

} // namespace

void convertTextElement(const Element& e, PowerDoc* doc, const DeviceSpace& space, ConversionFonts& fonts,
                        RunGeometry& geometry, uint32_t* flags, bool privateText, bool& firstRun)
{
    PowerDocPage* page = currentPageRecord(doc);
    if (!page)
        return;
    const toolkit::GState& gs = e.gstate();
    const toolkit::TextData& data = e.text();

    // 1-4: what the rendering mode paints, and with which colours.
    const int mode = gs.text.renderMode;
    const bool fill = mode == 0 || mode == 2 || mode == 4 || mode == 6;
    const bool stroke = mode == 1 || mode == 2 || mode == 5 || mode == 6;
    const bool invisible = mode == 3;
    const double rootScale = std::sqrt(static_cast<double>(space.scaleX) * space.scaleY);
    Style style{};
    if (fill)
        paintBytes(gs.fill, gs.fillOpacity, false, style.fill);
    if (stroke) {
        paintBytes(gs.stroke, gs.strokeOpacity, true, style.stroke);
        style.stroked = 1;
        style.lineWidth = std::max(1, deviceRound(100.0 * gs.lineWidth * rootScale));
        style.dash = deviceRound(representativeDash(gs.dashArray) * rootScale);
    }
    if (invisible) {
        style.fill[3] = 255;
        style.stroke[3] = 255;
    }
    if (stroke && !fill)
        style.fill[3] = 255;

    // 5: the font.
    const FontUse* font = fonts.identify(doc, gs.text.font, flags);
    if (!font)
        return;
    style.fontId = font->fontId;
    style.vertical = font->vertical ? 1 : 0;

    // 6-8: the run with its text and device box.
    const Matrix toUser = data.textMatrix * gs.ctm;
    const Matrix toDevice = toUser * space.device;
    const auto box = e.bbox();
    PowerDocTextRun* run = nullptr;
    UnitText units;
    if (box) {
        units = unitText(data);
        if (!units.text.empty()) {
            run = appendRun(page, units.text);
            if (firstRun)
                run->flags |= POWERDOC_RUN_FIRST_IN_OBJECT;
            firstRun = false;
            if (privateText)
                run->flags |= POWERDOC_RUN_PRIVATE_TEXT;
            setDeviceBox(*run, space.deviceBox(*box));
        }
    }

    // 9-11: sizes in device pixels, and whether the text stands upright.
    const double fontSize = gs.text.fontSize;
    const Point size = toUser.applyVector({fontSize, fontSize});
    const double deviceFontSize = std::fabs(size.y) * space.scaleY;
    style.sizeX = sixteenBits(deviceRound(std::fabs(size.x) * space.scaleX));
    style.sizeY = sixteenBits(deviceRound(deviceFontSize));
    if (!isUpright(toUser) || style.sizeX == 0 || style.sizeY == 0 || style.sizeX != style.sizeY) {
        page->textState.styleFontId = font->fontId;
        if (run && !font->vertical) {
            try {
                measureWithoutPositions(e, units, toUser, space, *font, run, geometry);
            } catch (const std::bad_alloc&) {
                *flags |= POWERDOC_CONVERT_POSITIONS_FAILED;
            }
        }
        return;
    }
    if (!(fill || stroke || invisible) || !run || units.text.empty())
        return;

    // 12-13: one position per UTF-16 unit of the text, in 1/256 pixel,
    // measured from the smallest: found first, then each position written
    // straight into the run's arrays.
    try {
        const size_t count = units.text.size();
        const auto unitOrigin = [&](size_t u) {
            const UnitSource& from = units.from[u];
            const toolkit::CharInfo& ch = data.chars[from.charIndex];
            const double share = ch.advance * from.part / from.parts;
            const Point origin = font->vertical ? Point{ch.x, ch.y + share} : Point{ch.x + share, ch.y};
            const Point p = toDevice.apply(origin);
            return Point{p.x * 256.0, p.y * 256.0};
        };
        double minX = 0, minY = 0;
        for (size_t u = 0; u < count; ++u) {
            const Point p = unitOrigin(u);
            minX = u == 0 ? p.x : std::min(minX, p.x);
            minY = u == 0 ? p.y : std::min(minY, p.y);
        }
        auto* charX = static_cast<int32_t*>(std::malloc(count * sizeof(int32_t)));
        auto* charY = static_cast<int32_t*>(std::malloc(count * sizeof(int32_t)));
        if (!charX || !charY) {
            std::free(charX);
            std::free(charY);
            throw std::bad_alloc();
        }
        for (size_t u = 0; u < count; ++u) {
            const Point p = unitOrigin(u);
            charX[u] = deviceRound(p.x - minX);
            charY[u] = deviceRound(p.y - minY);
        }
        recordStyle(page->textState, style, run);
        page->textState.positionedChars += static_cast<int32_t>(count);

        run->flags |= POWERDOC_RUN_POSITIONED;
        run->originX = deviceRound(minX / 256.0);
        run->baselineY = deviceRound(minY / 256.0);
        run->charX = charX;
        run->charY = charY;
        if (font->vertical)
            run->flags |= POWERDOC_RUN_VERTICAL;
        run->fontId = font->fontId;
        std::memcpy(run->fillColor, style.fill, 4);
        if (stroke)
            run->flags |= POWERDOC_RUN_STROKED;
        std::memcpy(run->strokeColor, style.stroke, 4);
        run->lineWidth = style.lineWidth;
        run->dashLength = style.dash;
        run->styleMark = 1;
        run->sizeX = style.sizeX;
        run->sizeY = style.sizeY;
        run->fontSize = deviceFontSize;

        double top = run->baselineY - font->boxTop * deviceFontSize * 0.001;
        double bottom = run->baselineY - font->boxBottom * deviceFontSize * 0.001;
        int32_t topPx = truncatedToInt32(std::floor(top));
        int32_t bottomPx = truncatedToInt32(std::ceil(bottom));
        if (topPx > bottomPx)
            std::swap(topPx, bottomPx);
        if (top > bottom)
            std::swap(top, bottom);
        run->glyphTop = top;
        run->glyphBottom = bottom;
        run->glyphTopPx = topPx;
        run->glyphBottomPx = bottomPx;
        if (font->fixedPitch)
            run->flags |= POWERDOC_RUN_FIXED_PITCH;
        if (!font->vertical) {
            RunGlyphs g;
            g.originX = minX;
            g.originY = minY;
            keepApartGlyphs(e, units, toUser, space, std::move(g), run, geometry);
        }
    } catch (const std::bad_alloc&) {
        *flags |= POWERDOC_CONVERT_POSITIONS_FAILED;
    }
}

} // namespace qv::core
