// Content elements: what the content reader hands out and the content writer
// takes. One element is one thing a content stream does (show a string, paint
// a path, draw an image, save the state, open marked content ...), together with
// the complete graphics state at that point.
//
// Kinds (the numbers are the element types the engine records):
//   0 Null               nothing (a default element)
//   1 Path               path segments and how they are painted / clipped
//   2 TextBegin          BT
//   3 Text               one string shown (Tj, TJ, ' and "): codes, characters
//   4 TextNewLine        Td, TD, T* (and the line move of ' and ")
//   5 TextEnd            ET
//   6 Image              an image XObject drawn with Do
//   7 InlineImage        BI ... ID ... EI
//   8 Shading            sh
//   9 Form               a form XObject drawn with Do (descend with ContentReader::formBegin)
//  10 GroupBegin         q
//  11 GroupEnd           Q
//  12 MarkedContentBegin BMC / BDC
//  13 MarkedContentEnd   EMC
//  14 MarkedContentPoint MP / DP
//
// Coordinates: `GState::transform` is the transformation of the content stream
// the element belongs to (identity at the start of that stream); `GState::ctm`
// maps to the user space of the page (for a form's elements it includes the
// form's Matrix and the CTM at which the form is drawn). Bounds are in page
// user space. Text positions are in text space: the coordinates that the
// element's text matrix maps to user space.
#pragma once

#include "toolkit/content_geometry.h"
#include "toolkit/object.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

struct fz_colorspace;
struct fz_image;

namespace qv::toolkit {

enum class ElementType : int {
    Null = 0,
    Path = 1,
    TextBegin = 2,
    Text = 3,
    TextNewLine = 4,
    TextEnd = 5,
    Image = 6,
    InlineImage = 7,
    Shading = 8,
    Form = 9,
    GroupBegin = 10,
    GroupEnd = 11,
    MarkedContentBegin = 12,
    MarkedContentEnd = 13,
    MarkedContentPoint = 14,
};

// ---------------------------------------------------------------------------
// Resources that elements refer to. They keep their MuPDF objects alive for as
// long as any element holds them.

// A glyph's outline: operators and their coordinates, x and y in turn.
struct GlyphOutline {
    enum Op : uint8_t {
        MoveTo = 1,    // one point
        LineTo = 2,    // one point
        CubicTo = 3,   // two control points and the end point
        QuadTo = 4,    // one control point and the end point
        ClosePath = 6, // none
    };
    std::vector<Op> ops;
    std::vector<double> coords;
};

// A font selected with Tf (or an ExtGState /Font), loaded through MuPDF's font
// loader: code lengths from its encoding CMap, widths from its metrics, Unicode
// from ToUnicode or the encoding.
class FontResource {
public:
    FontResource(const FontResource&) = delete;
    FontResource& operator=(const FontResource&) = delete;
    ~FontResource();

    // The font dictionary; empty when the content named a font that does not
    // exist (MuPDF then draws with a substitute, and so does a written copy).
    const Obj& object() const { return object_; }
    // The name the font had in the resources it was read from ("" when built).
    const std::string& resourceName() const { return resourceName_; }
    // 0 horizontal, 1 vertical.
    int writingMode() const { return wmode_; }
    // Ascender and descender in em units (descender negative).
    double ascender() const { return ascender_; }
    double descender() const { return descender_; }
    // Number of bytes (1..4) that `code` takes in a string of this font.
    int codeLength(uint32_t code) const;
    // Advance of the glyph of `code` in thousandths of the font size.
    double width(uint32_t code) const;
    // The font's code for one Unicode character; nullopt when it has none.
    std::optional<uint32_t> codeForUnicode(char32_t ch) const;
    // The outline of the glyph of `code` at font size `size`, in text space
    // with y pointing down from the baseline (parts above the baseline have
    // negative y), curves as the font gives them; nullopt when the code has
    // no glyph or the glyph has no outline (Type 3 glyphs, a space).
    std::optional<GlyphOutline> glyphOutline(uint32_t code, double size) const;

    // Toolkit only: the MuPDF font description (pdf_font_desc*).
    void* description() const { return desc_; }

private:
    friend struct FontLoader;
    FontResource() = default;
    void* desc_ = nullptr;
    Obj object_;
    std::string resourceName_;
    int wmode_ = 0;
    double ascender_ = 0.8;
    double descender_ = -0.2;
};
using Font = std::shared_ptr<const FontResource>;

enum class ColorSpaceFamily {
    DeviceGray,
    DeviceRGB,
    DeviceCMYK,
    CalGray,
    CalRGB,
    Lab,
    ICCBased,
    Indexed,
    Separation,
    DeviceN,
    Pattern,
    Unknown,
};

// A colour space selected with CS/cs (or implied by G, RG, K ...).
class ColorSpaceResource {
public:
    ColorSpaceResource(const ColorSpaceResource&) = delete;
    ColorSpaceResource& operator=(const ColorSpaceResource&) = delete;
    ~ColorSpaceResource();

    // The three device spaces, shared.
    static std::shared_ptr<const ColorSpaceResource> deviceGray();
    static std::shared_ptr<const ColorSpaceResource> deviceRGB();
    static std::shared_ptr<const ColorSpaceResource> deviceCMYK();
    // "/Pattern cs" (coloured patterns).
    static std::shared_ptr<const ColorSpaceResource> pattern();

    ColorSpaceFamily family() const { return family_; }
    bool isPattern() const { return family_ == ColorSpaceFamily::Pattern; }
    bool isDevice() const
    {
        return family_ == ColorSpaceFamily::DeviceGray || family_ == ColorSpaceFamily::DeviceRGB ||
               family_ == ColorSpaceFamily::DeviceCMYK;
    }
    // Colour components of the space (for a pattern space: of its base, 0 when none).
    int components() const { return n_; }
    // The colour space object of the resources ([/ICCBased 5 0 R], [/Pattern /DeviceRGB] ...);
    // empty for the device spaces and the plain pattern space.
    const Obj& object() const { return object_; }
    const std::string& resourceName() const { return resourceName_; }

    // Toolkit only: MuPDF's colour space used to convert colours (the base for pattern spaces).
    fz_colorspace* colorspace() const;

private:
    friend struct ColorSpaceLoader;
    ColorSpaceResource() = default;
    fz_colorspace* cs_ = nullptr;
    Obj object_;
    std::string resourceName_;
    ColorSpaceFamily family_ = ColorSpaceFamily::DeviceGray;
    int n_ = 1;
};
using ColorSpace = std::shared_ptr<const ColorSpaceResource>;

// Fill or stroke paint: a colour space and a colour, or a pattern.
struct Paint {
    static constexpr int kMaxComponents = 32;

    ColorSpace space; // never null in a graphics state
    int n = 1;        // components in `values`
    std::array<double, kMaxComponents> values{};
    Obj pattern;             // the pattern object when painting with a pattern
    std::string patternName; // its resource name

    bool isPattern() const { return space && space->isPattern(); }
    // The colour in DeviceRGB, components 0..1 (black for patterns and spaces
    // MuPDF cannot convert).
    std::array<double, 3> rgb() const;

    // Sets the colour as MuPDF does when a colour space is selected
    // (black, or full tint for Separation and DeviceN).
    void resetToInitial();
    friend bool operator==(const Paint& x, const Paint& y);
    friend bool operator!=(const Paint& x, const Paint& y) { return !(x == y); }
};

// Parameters of the text state (they persist across BT/ET and are saved by q).
struct TextState {
    Font font;
    double fontSize = 0;
    double charSpacing = 0;       // Tc
    double wordSpacing = 0;       // Tw
    double horizontalScale = 100; // Tz, in percent
    double leading = 0;           // TL
    int renderMode = 0;           // Tr
    double rise = 0;              // Ts
};

// One cm of the content: how `GState::transform` was reached. PDF readers
// concatenate in floats, so the writer repeats the very operands where it can
// rather than one combined matrix that would round differently.
struct TransformStep {
    Matrix operand;
    std::shared_ptr<const TransformStep> previous; // null: the start of the content stream
    int length = 1;                                // steps back to that start
    bool fromStart = true;                         // false when earlier steps were left out (a long chain)
};

// The complete graphics state at an element.
struct GState {
    Matrix transform;                                    // within the element's content stream
    std::shared_ptr<const TransformStep> transformSteps; // the cm operands that gave `transform`
    Matrix ctm;                                          // to page user space
    Rect clipBox = Rect::infinite();                     // bounds of the clip in page user space

    Paint fill;
    Paint stroke;

    double lineWidth = 1;
    int lineCap = 0;
    int lineJoin = 0;
    double miterLimit = 10;
    std::vector<double> dashArray;
    double dashPhase = 0;
    std::string renderingIntent = "RelativeColorimetric";
    double flatness = 1;
    std::optional<double> smoothness;
    bool strokeAdjust = false;

    double fillOpacity = 1;   // ca
    double strokeOpacity = 1; // CA
    std::string blendMode = "Normal";
    Obj softMask;             // the SMask dictionary; empty for none
    Matrix softMaskTransform; // `transform` when the soft mask was set
    bool alphaIsShape = false;
    bool textKnockout = true;
    bool overprintFill = false;
    bool overprintStroke = false;
    int overprintMode = 0;
    // Device-dependent parameters, kept as the content set them (empty: not set).
    Obj transfer;          // TR / TR2
    Obj blackGeneration;   // BG / BG2
    Obj undercolorRemoval; // UCR / UCR2
    Obj halftone;          // HT
    Obj useBlackPointCompensation;

    TextState text;

    // Initial state of a page (also of a stream read on its own).
    GState();
};

// ---------------------------------------------------------------------------
// Element payloads.

enum class PathOp : uint8_t {
    MoveTo = 1,    // 2 numbers
    LineTo = 2,    // 2 numbers
    CurveTo = 3,   // 6 numbers (v and y are stored with their implied control point)
    Rect = 5,      // 4 numbers: x, y, width, height
    ClosePath = 6, // none
};

struct PathData {
    std::vector<PathOp> ops;
    std::vector<double> points; // the numbers of all ops, in order, in stream space
    bool fill = false;
    bool fillEvenOdd = false;
    bool stroke = false;
    bool clip = false;
    bool clipEvenOdd = false;
};

// One character of a text element.
struct CharInfo {
    uint32_t code = 0;     // the character code
    uint8_t byteCount = 1; // bytes it takes in the string
    bool mapped = true;    // false when the font's encoding has no glyph for it
    int cid = 0;
    int gid = 0;
    double x = 0; // origin in text space (relative to the element's text matrix)
    double y = 0;
    double advance = 0;        // displacement to the next origin, text space (width, Tc, Tw, Tz)
    double glyphWidth = 0;     // the glyph's own width in text space
    uint32_t unicodeStart = 0; // into TextData::unicode
    uint32_t unicodeCount = 0;
};

// One piece of a shown string: string bytes, or a TJ position adjustment.
struct TextPiece {
    bool isAdjustment = false;
    double adjustment = 0; // thousandths of text space units, as in TJ
    uint32_t offset = 0;   // into TextData::bytes
    uint32_t length = 0;
};

struct TextData {
    Matrix textMatrix; // Tm when the string starts
    Matrix endMatrix;  // Tm after it
    std::string bytes; // the string bytes
    std::vector<TextPiece> pieces;
    bool array = false; // shown with TJ
    std::vector<CharInfo> chars;
    std::u32string unicode;
};

enum class NewLineOp : uint8_t { Td, TD, TStar };

struct NewLineData {
    NewLineOp op = NewLineOp::Td;
    double dx = 0; // the line offset (for T*: 0 and -leading)
    double dy = 0;
    Matrix lineBefore; // text line matrix before the move
    Matrix lineAfter;  // and after it
};

// An image shown with Do or BI. Keeps MuPDF's image (decoded lazily).
class ImageResource {
public:
    explicit ImageResource(fz_image* kept) : image_(kept) {}
    ImageResource(const ImageResource&) = delete;
    ImageResource& operator=(const ImageResource&) = delete;
    ~ImageResource();
    fz_image* image() const { return image_; }

private:
    fz_image* image_;
};

struct ImageData {
    Obj xobject;      // the image XObject (empty for inline images)
    std::string name; // its resource name
    std::shared_ptr<const ImageResource> image;
    int width = 0;
    int height = 0;
    int bitsPerComponent = 0;
    int components = 0;
    bool imageMask = false;
    bool interpolate = false;
    std::vector<double> decode; // 2 per component
    // Inline images: the colour space as the BI dictionary named it (a
    // resource name or a device abbreviation), empty when given as an array.
    std::string inlineColorSpaceName;
    ColorSpace inlineColorSpace; // that resource, when it is one
};

struct FormData {
    Obj xobject;
    std::string name;
    Matrix matrix; // the form's /Matrix
    Rect bbox;     // its /BBox (normalised)
    Obj resources; // the resources the form's content uses (its own, or the enclosing ones)
};

struct ShadingData {
    Obj shading;
    std::string name;
    Rect bounds; // page user space
};

struct MarkedContentData {
    std::string tag;
    Obj properties; // the operand as written: a name (of /Properties) or an inline dictionary
    Obj resolved;   // the properties dictionary it stands for
};

// ---------------------------------------------------------------------------

class Element {
public:
    Element() = default;
    explicit Element(ElementType type);
    Element(ElementType type, std::shared_ptr<const GState> gstate);

    ElementType type() const { return type_; }

    const GState& gstate() const { return *gstate_; }
    // A state of this element's own (copied on first change).
    GState& mutableGState();
    const std::shared_ptr<const GState>& sharedGState() const { return gstate_; }
    const Matrix& ctm() const { return gstate_->ctm; }

    // Bounds in page user space; nullopt when the element has none
    // (group and marked-content elements, text without characters, empty paths).
    std::optional<Rect> bbox() const;

    // Payloads by kind; asking for the wrong one throws std::logic_error.
    const PathData& path() const;
    PathData& path();
    const TextData& text() const;
    TextData& text();
    const NewLineData& newLine() const;
    const ImageData& image() const;
    ImageData& image();
    const FormData& form() const;
    const ShadingData& shading() const;
    const MarkedContentData& markedContent() const;

    // Text elements.
    // The shown text as UTF-16 (characters without Unicode give U+FFFD).
    std::u16string unicodeText() const;
    // The Unicode text of character `index` (one character may stand for several, as "ﬁ" for "fi").
    std::u16string charUnicode(size_t index) const;
    // The TJ adjustment that precedes the first string (0 for Tj).
    double posAdjustment() const;
    // Horizontal (vertical for vertical fonts) displacement of the whole string, text space.
    double textLength() const;
    // Origin of character `index` in page user space.
    Point charOrigin(size_t index) const;
    // Text new-line elements: the line offset.
    Point newLineOffset() const;

    // Sets the payload (used by the reader and the builder).
    template <class T>
    void setPayload(T&& payload)
    {
        payload_ = std::forward<T>(payload);
    }

private:
    ElementType type_ = ElementType::Null;
    std::shared_ptr<const GState> gstate_ = std::make_shared<const GState>();
    std::variant<std::monostate, PathData, TextData, NewLineData, ImageData, FormData, ShadingData, MarkedContentData>
        payload_;
};

} // namespace qv::toolkit
