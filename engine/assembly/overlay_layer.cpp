/*
 * Draws an overlay layer into a content writer: the picture first, so that it lies beneath, then
 * the command stream. writeOverlayLayer loads the fonts and feeds each record to LayerWalk, which
 * draws into the innermost open form or the layer itself. A record that cannot be drawn as asked
 * marks the result incomplete, and the walk goes on. closeAll has to follow the last record, so
 * that the caller gets its writer back with text, groups and forms closed.
 */
#include "assembly/overlay_layer.h"

#include "assembly/ocr_xml_build.h"
#include "assembly/overlay_commands.h"
#include "assembly/overlay_image.h"
#include "assembly/overlay_matrix.h"
#include "edit/font_list.h"
#include "toolkit/element_builder.h"
#include "toolkit/font_files.h"
#include "toolkit/page_boxes.h"
#include "toolkit/tolerated_failure.h"

#include <cmath>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qv::assembly {
namespace {

using toolkit::ContentWriter;
using toolkit::Document;
using toolkit::Element;
using toolkit::ElementBuilder;
using toolkit::Font;
using toolkit::GState;
using toolkit::Matrix;
using toolkit::Obj;
using toolkit::Paint;
using toolkit::Rect;

// Font-table entry flags.
constexpr uint32_t kFontInUse = 0x1;

// Kinds 16 to 31 select an entry of kStandardFonts: kind 20 is entry 4, Times-Roman.
constexpr int32_t kFirstStandardKind = 16;
// An entry with this kind and no object number is skipped, even when it has a file path.
constexpr int32_t kNoFontKind = -1;

// The last four repeat the first four, so kinds 28 to 31 give the same fonts as 16 to 19.
constexpr const char* kStandardFonts[16] = {
    "Helvetica",  "Helvetica-Oblique", "Helvetica-Bold", "Helvetica-BoldOblique", "Times-Roman",  "Times-Italic",
    "Times-Bold", "Times-BoldItalic",  "Courier",        "Courier-Oblique",       "Courier-Bold", "Courier-BoldOblique",
    "Helvetica",  "Helvetica-Oblique", "Helvetica-Bold", "Helvetica-BoldOblique",
};

// The colour register's parts: 0xAARRGGBB, A the transparency.
Paint rgbPaint(uint32_t colour)
{
    // The top byte is not used here; opacityOf reads it separately.
    Paint p;
    p.space = toolkit::ColorSpaceResource::deviceRGB();
    p.n = 3;
    p.values[0] = ((colour >> 16) & 0xFF) / 255.0;
    p.values[1] = ((colour >> 8) & 0xFF) / 255.0;
    p.values[2] = (colour & 0xFF) / 255.0;
    return p;
}

uint32_t transparencyOf(uint32_t colour) { return colour >> 24; }
// 0x33000000 has transparency 51, which gives 1 - 51 / 255 = 0.8.
double opacityOf(uint32_t colour) { return 1 - transparencyOf(colour) / 255.0; }

// A content stream the walk writes into: the layer's own, or a nested form's.
struct Target {
    // The caller's writer for the layer itself, ownWriter for a nested form. It stays valid when
    // the vector moves the target, since ownWriter keeps its object on the heap.
    ContentWriter* writer = nullptr;
    std::unique_ptr<ContentWriter> ownWriter; // a nested form's
    ElementBuilder builder;
    std::vector<GState> groups; // the states that the open groups saved
    bool inText = false;        // BT written, ET not yet
};

// Carries out records on a stack of targets, the innermost last. The colour register and the text
// settings belong to the walk and not to a target, so a text object can go on across groups and
// forms.
class LayerWalk {
public:
    LayerWalk(const Document& doc, ContentWriter& writer, const GState& state, const OverlayFonts& fonts,
              const Rect& layerBox)
        : doc_(doc), fonts_(fonts), layerBox_(layerBox)
    {
        // The layer itself, at the bottom of the stack; formEnd and closeAll leave it there.
        Target& base = targets_.emplace_back();
        base.writer = &writer;
        base.builder.reset(state);
    }

    bool complete() const { return complete_; }
    void incomplete() { complete_ = false; }

    void draw(const OverlayCommand& c)
    {
        switch (c.opcode) {
        case PdfOverlayOpNop: break;
        case PdfOverlayOpFormBegin: formBegin(c.record.formBegin); break;
        case PdfOverlayOpFormEnd: formEnd(c.record.formEnd); break;
        case PdfOverlayOpGroupBegin: groupBegin(c.record.group.matrix); break;
        case PdfOverlayOpGroupEnd: groupEnd(current()); break;
        case PdfOverlayOpTextBegin: textBegin(c.record.textBegin.fontIndex); break;
        case PdfOverlayOpChar8: {
            const uint8_t code = c.record.character.code.byte.code8;
            text(Codes{&code, nullptr, 1}, c.record.character.textMatrix, false);
            break;
        }
        case PdfOverlayOpChar16: {
            const char16_t code = c.record.character.code.code16;
            text(Codes{nullptr, &code, 1}, c.record.character.textMatrix, false);
            break;
        }
        case PdfOverlayOpRun8:
        case PdfOverlayOpRun16: {
            const PdfOverlayRun& r = c.record.run;
            // One of the two pointers is set below, according to the opcode; makeRun tells the
            // code width by it.
            Codes codes{nullptr, nullptr, r.count};
            if (c.opcode == PdfOverlayOpRun8)
                codes.bytes = static_cast<const uint8_t*>(r.codes);
            else
                codes.units = static_cast<const char16_t*>(r.codes);
            // Only a run that claims codes needs a pointer. An empty one goes on, as it still sets
            // where a continued run starts.
            if (!r.codes && r.count != 0) {
                incomplete();
                break;
            }
            text(codes, r.textMatrix, true, (r.flags & PdfOverlayRunContinue) != 0);
            break;
        }
        case PdfOverlayOpTextNewLine:
            if (textUsable()) {
                Target& t = openText();
                t.writer->writeElement(t.builder.textNewLine(0, 0));
            }
            break;
        case PdfOverlayOpTextEnd: textEnd(); break;
        // Takes effect at the next text object: an open one keeps the colour it began with, and
        // rectangles bring their own.
        case PdfOverlayOpSetColor: colour_ = c.record.setColor.color; break;
        case PdfOverlayOpRect: rect(c.record.rect); break;
        default: break;
        }
    }

    // Closes what the stream left open: the text object, the groups, and
    // the nested forms (drawn where they would have ended).
    void closeAll()
    {
        // The order goes from the inside out: text first, then the forms, each drawn into the one
        // around it, and last the layer's groups, which those drawings may lie in.
        textEnd();
        while (targets_.size() > 1)
            finishForm(layerBox_, Matrix());
        Target& base = targets_.front();
        while (!base.groups.empty())
            groupEnd(base);
    }

private:
    struct Codes {
        const uint8_t* bytes;  // 8-bit codes, or
        const char16_t* units; // UTF-16 units
        size_t count;
    };

    // The reference does not outlast the start or end of a form, which changes the vector.
    Target& current() { return targets_.back(); }

    // Ends the BT of a target; the text object itself goes on (its next
    // text opens a new BT with the same settings).
    static void closeBt(Target& t)
    {
        if (t.inText) {
            t.writer->writeElement(t.builder.textEnd());
            t.inText = false;
        }
    }

    void groupBegin(PdfMatrix record)
    {
        Target& t = current();
        Matrix m;
        if (!toolkitMatrix(record, m))
            incomplete(); // drawn untransformed
        // PDF does not allow a graphics state to be saved or restored between BT and ET.
        closeBt(t);
        // Saved before the group changes anything, so that groupEnd can bring the builder back in
        // line with the restored graphics state.
        t.groups.push_back(t.builder.state());
        t.writer->writeElement(t.builder.groupBegin(m));
    }

    void groupEnd(Target& t)
    {
        closeBt(t);
        if (t.groups.empty())
            return; // nothing to end
        t.writer->writeElement(t.builder.groupEnd());
        t.builder.reset(t.groups.back());
        t.groups.pop_back();
    }

    void formBegin(const PdfOverlayFormBegin& record)
    {
        colour_ = record.color;
        // Has to come before the new target, while current() is still the one around the form.
        closeBt(current());
        Target& form = targets_.emplace_back();
        // The form has a stream and builder of its own, so groups and settings of the outer target
        // do not carry over.
        form.ownWriter = std::make_unique<ContentWriter>(doc_);
        form.writer = form.ownWriter.get();
        form.writer->begin();
        // Goes to the new target, now the current one; finishForm ends this group if the stream
        // did not.
        groupBegin(record.matrix);
    }

    void formEnd(const PdfOverlayFormEnd& record)
    {
        if (targets_.size() < 2)
            return; // no form to end
        Rect box{record.x1, record.y1, record.x2, record.y2};
        Matrix m;
        // A bad box or a bad matrix replaces both, since the two describe one placement.
        if (!std::isfinite(box.x0) || !std::isfinite(box.y0) || !std::isfinite(box.x1) || !std::isfinite(box.y1) ||
            !toolkitMatrix(record.matrix, m)) {
            incomplete();
            box = layerBox_;
            m = Matrix();
        }
        finishForm(box, m);
    }

    // Ends the innermost form and draws it into the target around it.
    void finishForm(const Rect& box, const Matrix& matrix)
    {
        Target& form = current();
        // Groups still open are ended here, as they have to balance within the form's own stream.
        while (!form.groups.empty())
            groupEnd(form);
        closeBt(form);
        Obj xobject = form.writer->endAsForm(box, matrix);
        // Destroys the form's writer, so the form must be complete by now; the reference form is
        // invalid from here on.
        targets_.pop_back();
        Target& outer = current();
        closeBt(outer);
        outer.writer->writeElement(outer.builder.form(xobject));
    }

    void textBegin(uint16_t fontIndex)
    {
        // A text object that was not ended is ended by the next one.
        textEnd();
        textObject_ = true;
        // An index beyond the table counts as a missing font.
        textFont_ = fontIndex < fonts_.fonts.size() ? fonts_.fonts[fontIndex] : Font();
        if (!textFont_) {
            incomplete(); // the text object's text is left out
            return;
        }
        textFill_ = rgbPaint(colour_);
        textOpacity_ = opacityOf(colour_);
        // Render mode 3 neither fills nor strokes: full transparency, as in 0xFF000000, gives text
        // that can be searched but is not seen. Other colours use mode 0, filled.
        textMode_ = transparencyOf(colour_) == 255 ? 3 : 0;
        openText();
    }

    void textEnd()
    {
        if (!textObject_)
            return;
        closeBt(current());
        textObject_ = false;
        textFont_ = Font();
    }

    bool textUsable() const { return textObject_ && textFont_; }

    // Makes sure a BT is open in the current target. The settings are put in on each call, because
    // groupEnd resets the builder's state and a new form starts without them.
    Target& openText()
    {
        Target& t = current();
        GState& g = t.builder.state();
        g.fill = textFill_;
        g.fillOpacity = textOpacity_;
        g.text.renderMode = textMode_;
        if (!t.inText) {
            t.writer->writeElement(t.builder.textBegin());
            t.inText = true;
        }
        return t;
    }

    void text(const Codes& codes, PdfMatrix record, bool run, bool continued = false)
    {
        if (!textObject_) {
            incomplete(); // text outside a text object
            return;
        }
        if (!textFont_)
            return; // the text object has no font: already reported
        Matrix tm;
        if (!toolkitMatrix(record, tm)) {
            incomplete();
            return;
        }
        // Only the horizontal position is carried on; scale, slant and height come from the
        // record's own matrix.
        if (continued)
            tm.e = runningX_;
        Target& t = openText();
        Element element = makeRun(t.builder, codes);
        element.text().textMatrix = tm;
        // The matrix was set after the run was made, so the metrics have to be worked out again
        // before the element is written.
        ElementBuilder::updateTextMetrics(element);
        if (!element.text().bytes.empty())
            t.writer->writeElement(element);
        if (run) {
            // The run's box: its advance across, the font's height up.
            Rect box = Rect{0, textFont_->descender(), element.textLength(), textFont_->ascender()}.transformed(tm);
            // For example, a run 5 units long, scaled by 12 and starting at x 100, is 60 wide, so
            // a continued run starts at 160. Single characters leave this position alone.
            runningX_ = tm.e + (box.isEmpty() ? 0 : box.width());
        }
    }

    Element makeRun(ElementBuilder& builder, const Codes& codes) const
    {
        // The font size is 1 here and below, so the text matrix alone gives the size on the page.
        if (codes.units)
            return builder.textRunUnicode(textFont_, 1, std::u16string_view(codes.units, codes.count));
        // 8-bit codes: a simple font's own codes; a composite font's codes
        // are glyph numbers, so the bytes are read as Windows-1252 text.
        if (textFont_->codeLength('A') == 1)
            return builder.textRun(textFont_, 1, std::vector<uint32_t>(codes.bytes, codes.bytes + codes.count));
        std::u16string text;
        text.reserve(codes.count);
        // Charset 0 selects the Western table, whose characters fit in one UTF-16 unit: byte 0x80
        // becomes U+20AC.
        for (size_t i = 0; i < codes.count; ++i)
            text += static_cast<char16_t>(ocrCharsetCharacter(0, codes.bytes[i]));
        return builder.textRunUnicode(textFont_, 1, text);
    }

    void rect(const PdfOverlayRect& r)
    {
        const bool fill = r.flags & PdfOverlayRectFill;
        const bool stroke = r.flags & PdfOverlayRectStroke;
        const bool clip = r.flags & PdfOverlayRectClip;
        if (!fill && !stroke && !clip)
            return;
        // The line width is checked even for a rectangle without a stroke.
        for (double v : {r.x1, r.y1, r.x2, r.y2, r.lineWidth})
            if (!std::isfinite(v)) {
                incomplete();
                return;
            }
        Target& t = current();
        // A path cannot be drawn between BT and ET; the next text opens a new BT.
        closeBt(t);
        const GState before = t.builder.state();
        GState& g = t.builder.state();
        if (fill) {
            g.fill = rgbPaint(r.fillColor);
            g.fillOpacity = opacityOf(r.fillColor);
        }
        if (stroke) {
            g.stroke = rgbPaint(r.strokeColor);
            g.strokeOpacity = opacityOf(r.strokeColor);
            g.lineWidth = r.lineWidth;
        }
        toolkit::PathData path;
        path.ops.push_back(toolkit::PathOp::Rect);
        // The corners become an origin with width and height: 10, 20, 110, 70 gives 10, 20, 100,
        // 50.
        path.points = {r.x1, r.y1, r.x2 - r.x1, r.y2 - r.y1};
        path.fill = fill;
        path.stroke = stroke;
        path.clip = clip;
        t.writer->writeElement(t.builder.path(path));
        // Keeps the rectangle's colours and line width out of what is drawn after it.
        t.builder.reset(before);
    }

    const Document& doc_;
    // Held by reference, so the fonts have to outlive the walk.
    const OverlayFonts& fonts_;
    Rect layerBox_;
    std::vector<Target> targets_;
    // Goes from true to false only, so one problem marks the whole layer.
    bool complete_ = true;
    uint32_t colour_ = 0; // the colour register
    double runningX_ = 0; // where the next continued run starts
    // Spans from a text begin to its end, whereas Target::inText tells whether a BT is written at
    // the moment.
    bool textObject_ = false;
    Font textFont_;
    Paint textFill_;
    double textOpacity_ = 1;
    int textMode_ = 0;
};

} // namespace

const char* overlayStandardFontName(int32_t kind)
{
    // The result is empty rather than null, so a caller can test its first character directly.
    if (kind < kFirstStandardKind || kind >= kFirstStandardKind + 16)
        return "";
    return kStandardFonts[kind - kFirstStandardKind];
}

OverlayFonts makeOverlayFonts(const Document& doc, PdfOverlayFont (&table)[32])
{
    OverlayFonts made;
    for (size_t i = 0; i < 32; ++i) {
        PdfOverlayFont& entry = table[i];
        if (!(entry.flags & kFontInUse) || (entry.objNum == 0 && entry.kind == kNoFontKind))
            continue;
        // A failure costs only this entry: its font stays empty, the others are still loaded, and
        // text that uses it is left out.
        const bool loaded = toolkit::tolerate([&] {
            // The sources are tried in a fixed order: an existing object, a standard font, a font
            // file.
            if (entry.objNum != 0) {
                if (!edit::isUsableFontObject(doc, entry.objNum)) {
                    made.complete = false;
                    return;
                }
                made.fonts[i] = ElementBuilder::fontFromObject(doc, doc.reference(entry.objNum));
            } else if (const char* name = overlayStandardFontName(entry.kind); *name) {
                made.fonts[i] = ElementBuilder::standardFont(doc, name);
            } else if (entry.fontFilePath) {
                // A CID font's codes are glyph numbers of its own program,
                // which is therefore always embedded, whole.
                Obj font = toolkit::addFontFromFile(doc, entry.fontFilePath, toolkit::FontFileKind::CidTrueType, true);
                // Written back into the caller's table, so a later call with that table takes the
                // object and does not add the file again.
                entry.objNum = font.num();
                made.fonts[i] = ElementBuilder::fontFromObject(doc, font);
            }
        });
        if (!loaded) {
            // Drops what the failed attempt may already have stored.
            made.fonts[i] = Font();
            made.complete = false;
        }
    }
    return made;
}

bool writeOverlayLayer(const Document& doc, ContentWriter& writer, const GState& state, PdfOverlayOptions& options)
{
    ElementBuilder builder;
    // The picture gets a builder of its own; the walk starts again from the same state.
    builder.reset(state);
    if (options.imageData && options.imageDataSize != 0)
        writeOverlayImage(doc, writer, builder, options);
    if (!options.commands || options.commandsSize == 0)
        return true;
    OverlayCommandReader reader(options.commands, options.commandsSize);
    // Returns before the fonts are made, so a stream that draws nothing adds none to the document.
    if (!reader.marked())
        return true;

    OverlayFonts fonts = makeOverlayFonts(doc, options.fonts);
    // Sizes that are no page's size make no box.
    const bool sized = toolkit::isPageSize(options.pageWidth, options.pageHeight);
    const double width = sized ? options.pageWidth : 0;
    const double height = sized ? options.pageHeight : 0;
    LayerWalk walk(doc, writer, state, fonts, Rect{0, 0, width, height});
    if (!fonts.complete)
        walk.incomplete();
    // A failure ends the stream at that record; what was drawn before it stays, and closeAll still
    // runs.
    const bool drawn = toolkit::tolerate([&] {
        while (const OverlayCommand* c = reader.next())
            walk.draw(*c);
    });
    if (!drawn || reader.overran())
        walk.incomplete();
    walk.closeAll();
    return walk.complete();
}

} // namespace qv::assembly
