/*
 * Turns the caller-built records at the cursor of a change run into toolkit elements and writes
 * them into the content stream in progress. Except for rectangles, positions go from page user
 * space through the inverse of streamToUser, so content lands at the same page place whatever the
 * stream's own matrix is. The text block, form layer and new image writers run inside
 * stoppingAtFailure and advance the cursor as their last step, so a failure shows as an entry
 * still unconsumed. The two image-operation writers share placeImage and are linked through
 * objNum: one stores the number of the object it makes, the other draws the object whose number
 * the operation it refers to holds.
 */
#include "edit/caller_content_writers.h"

#include "core/base/export_guard.h"
#include "core/base/image_colorspace.h"
#include "core/document/private_layer.h"
#include "core/base/tolerated_failure.h"
#include "edit/element_paint.h"
#include "edit/image_encoding.h"
#include "edit/image_extraction.h"
#include "edit/text_object_writer.h"
#include "toolkit/element_builder.h"
#include "toolkit/toolkit_error.h"

#include <cmath>
#include <exception>
#include <new>
#include <vector>

namespace qv::edit {
namespace tk = qv::toolkit;
namespace {

constexpr double kTolerance = 1e-6;

// A size within 1e-6 of zero would make the text vanish, so it becomes 1.0. Other sizes pass
// unchanged, sign included: 0.0000001 gives 1.0, -12 stays -12.
double sizeOr1(double size) { return std::fabs(size) < kTolerance ? 1.0 : size; }

// Null means no entry or one of another kind, so callers use it both to fetch a character and to
// find where a run stops.
const PdfEditCharacter* characterAt(const ChangeRun& run, uint32_t position)
{
    const PdfEditElement* e = run.entryAt(position);
    if (!e || (e->kind != PDF_EDIT_KIND_TEXT_BLOCK_CHARACTER && e->kind != PDF_EDIT_KIND_CHARACTER))
        return nullptr;
    return reinterpret_cast<const PdfEditCharacter*>(e);
}

// A builder whose elements draw in the stream of `stream`, with page user
// space as their CTM (so that their bounds are page boxes).
tk::ElementBuilder streamBuilder(const PdfEditForm* stream)
{
    tk::ElementBuilder builder;
    builder.state().ctm = streamToUser(stream);
    return builder;
}

// Runs a writer that stops at its first failure, leaving its entry for the
// content writer to find unconsumed. Running out of memory goes on.
template <class Write>
void stoppingAtFailure(Write write)
{
    try {
        write();
    } catch (const std::exception&) {
        // std::bad_alloc is a std::exception too, so without this test the catch would swallow it.
        if (qv::core::handlingOutOfMemory())
            throw;
    }
}

// Fill and stroke of a path as a record's bits and colours ask; DeviceRGB.
void paintPath(tk::GState& gs, tk::PathData& data, uint32_t pathFlags, PdfEditColor fill, PdfEditColor stroke,
               double lineWidth, double miterLimit)
{
    // Colour, opacity and line settings are touched just for the bits that are set; for the others
    // the element keeps the builder's graphics state.
    data.fill = pathFlags & PDF_EDIT_PATH_FILLED;
    data.stroke = pathFlags & PDF_EDIT_PATH_STROKED;
    if (data.fill) {
        gs.fill = rgbPaint(fill);
        gs.fillOpacity = opacityOf(fill.transparency);
    }
    if (data.stroke) {
        gs.stroke = rgbPaint(stroke);
        gs.strokeOpacity = opacityOf(stroke.transparency);
        gs.lineWidth = lineWidth;
        applyCapAndJoin(pathFlags, miterLimit, gs);
    }
}

// The placement of an image's unit square, from page user space into the stream.
tk::Matrix placementInStream(const PdfMatrix& placement, const PdfEditForm* stream)
{
    // The left factor applies first: unit square to page, then page to stream. In a stream that is
    // drawn at twice its size, an image 100 units wide on the page gets a width of 50 here.
    return toolkitMatrix(placement) * streamToUser(stream).inverse();
}

// The group around the image keeps its matrix and transparency from reaching the content that
// follows. Transparency comes as a separate record because the image drawn and the record
// describing it need not belong to the same operation.
void placeImage(ChangeRun& run, tk::ContentWriter& w, const tk::Obj& image, const PdfMatrix& placement,
                const PdfEditImage& transparencyOf, const PdfEditForm* stream)
{
    tk::ElementBuilder builder = streamBuilder(stream);
    run.write(w, builder.groupBegin());
    tk::Element element = builder.image(image, placementInStream(placement, stream));
    PdfImageApplyTransparency(element, transparencyOf);
    run.write(w, element);
    run.write(w, builder.groupEnd());
}

} // namespace

void PdfEditWriteTextBlock(ChangeRun& run, tk::ContentWriter& w, const PdfEditForm* stream)
{
    stoppingAtFailure([&] {
        const PdfEditCharacter* first = characterAt(run, run.cursor.position);
        if (!first)
            throw tk::ToolkitError(tk::ErrorKind::Generic, "no text block at the cursor");
        // The block is the run of caller-built characters from here on.
        std::vector<uint32_t> codes;
        uint32_t count = 0;
        // Looks ahead without moving the cursor. characterAt also accepts page characters, so the
        // kind is tested again to end the block there: kinds 21, 21, 21, 4 give a count of 3.
        for (const PdfEditCharacter* c; (c = characterAt(run, run.cursor.position + count)) &&
                                        c->header.kind == PDF_EDIT_KIND_TEXT_BLOCK_CHARACTER;
             ++count)
            codes.push_back(c->charCode);
        const tk::Font font = run.font(first->fontRef);
        if (!font)
            throw tk::ToolkitError(tk::ErrorKind::Generic, "a text block without a font");

        tk::ElementBuilder builder = streamBuilder(stream);
        run.write(w, builder.textBegin());
        tk::Element text = builder.textRun(font, sizeOr1(first->fontHeight), codes);
        tk::Matrix m;
        const PdfFontListEntry* entry = first->fontRef->fontEntry;
        // A font matrix whose first and fourth entries are both near zero, such as one left all
        // zero, is not taken over, and the default matrix stays. The translation is passed as 0
        // since the origin is filled in below.
        if (std::fabs(entry->textMatrix[0]) >= kTolerance || std::fabs(entry->textMatrix[3]) >= kTolerance)
            m = tk::Matrix{
                entry->textMatrix[0], entry->textMatrix[1], entry->textMatrix[2], entry->textMatrix[3], 0, 0};
        const tk::Point origin = streamToUser(stream).inverse().apply({first->userX, first->userY});
        m.e = origin.x;
        m.f = origin.y;
        text.text().textMatrix = m;
        PdfEditApplyGState(text.mutableGState(), *first, run.transparencyCount);
        // The metrics depend on the font size, matrix and graphics state, so this has to follow
        // those settings and come before the box is read.
        tk::ElementBuilder::updateTextMetrics(text);
        // The builder's CTM leads to page user space, so this box can go into changeRect without
        // another transform.
        if (const auto box = text.bbox())
            run.page->changeRect = engineRect(box->normalized());
        run.write(w, text);
        run.write(w, builder.textEnd());
        // Moves past the whole block at once, and only after the last write has succeeded.
        run.advance(count);
    });
}

void PdfEditWriteFormLayer(ChangeRun& run, tk::ContentWriter& w, const PdfEditForm* stream)
{
    stoppingAtFailure([&] {
        const PdfEditElement* entry = run.cursor.entry;
        if (!entry || entry->kind != PDF_EDIT_KIND_FORM)
            throw tk::ToolkitError(tk::ErrorKind::Generic, "no form layer at the cursor");
        const auto& layer = *reinterpret_cast<const PdfEditForm*>(entry);
        const uint32_t n = layer.layerCharCount;
        std::vector<const PdfEditCharacter*> chars;
        // Offset 0 is the layer record itself, so its characters sit at 1 to n. They are gathered
        // before anything is written, so a layer with a missing character fails without leaving
        // output.
        for (uint32_t i = 1; i <= n; ++i) {
            const PdfEditCharacter* c = characterAt(run, run.cursor.position + i);
            if (!c)
                throw tk::ToolkitError(tk::ErrorKind::Generic, "a form layer without its characters");
            chars.push_back(c);
        }

        // The layer's matrix maps form space to the page, while its box is given on the page, so
        // the inverse yields the form's own rectangle. With a scale of 2 and a shift of 10, a box
        // from 10 to 110 becomes 0 to 50.
        const tk::Matrix toPage = toolkitMatrix(layer.matrix);
        const tk::Matrix fromPage = toPage.inverse();
        const tk::Rect area = toolkitRect(layer.bbox).normalized().transformed(fromPage);

        // The form's content goes to a writer of its own; `w` receives nothing until the form
        // object is complete.
        tk::ContentWriter inner(run.doc);
        inner.begin();
        tk::ElementBuilder builder;
        run.write(inner, builder.groupBegin());
        tk::Element frame = builder.rectangle(area.x0, area.y0, area.width(), area.height(), false, false);
        // The clip stays in force until the group ends, so it also bounds the text written below.
        frame.path().clip = true;
        const PdfEditPath* path = layer.firstPath;
        // Painting needs the framed flag, exactly one path, a rectangle in that path, and a fill
        // or stroke bit. If one of these is missing, the rectangle just clips.
        if ((layer.formFlags & PDF_EDIT_FORM_FRAMED) && layer.pathCount == 1 && path &&
            path->header.kind == PDF_EDIT_KIND_PATH && (path->pathFlags & PDF_EDIT_PATH_HAS_RECT) &&
            (path->pathFlags & (PDF_EDIT_PATH_FILLED | PDF_EDIT_PATH_STROKED)))
            paintPath(frame.mutableGState(), frame.path(), path->pathFlags, path->fillColor, path->strokeColor,
                      path->lineWidth, path->miterLimit);
        run.write(inner, frame);

        // Stays empty for a layer without characters, and changeRectCopy then becomes an empty
        // rectangle.
        PdfRect textBox{};
        if (n > 0) {
            run.write(inner, builder.textBegin());
            // An object number of 0 means the layer names no font, and Times Roman is used.
            const tk::Font font = layer.layerFontObjNum ? run.font(layer.layerFontObjNum) : run.timesRoman();
            if (!font)
                throw tk::ToolkitError(tk::ErrorKind::Generic, "a form layer's font is no font");
            std::vector<uint32_t> codes;
            for (const PdfEditCharacter* c : chars)
                codes.push_back(c->charCode);
            tk::Element text = builder.textRun(font, sizeOr1(chars[0]->fontHeight), codes);
            // This builder has no page CTM, so the text is placed in form space and its box comes
            // out there too; toPage then brings the box back to the page.
            const tk::Point origin = fromPage.apply({chars[0]->userX, chars[0]->userY});
            text.text().textMatrix = tk::Matrix::translation(origin.x, origin.y);
            PdfEditApplyGState(text.mutableGState(), *chars[0], run.transparencyCount);
            tk::ElementBuilder::updateTextMetrics(text);
            if (const auto box = text.bbox())
                textBox = engineRect(box->normalized().transformed(toPage));
            run.write(inner, text);
            run.write(inner, builder.textEnd());
        }
        run.page->changeRectCopy = textBox;
        run.write(inner, builder.groupEnd());
        // The form gets a default matrix; its whole placement is in the transform set on the
        // placing builder below. A matrix here as well would be applied on top of that one.
        const tk::Obj form = inner.endAsForm(area, tk::Matrix());
        run.page->changeRect = layer.bbox;
        qv::core::PdfSetPrivateLayerMark(form, layer.formFlags, layer.layerValue);

        tk::ElementBuilder placing = streamBuilder(stream);
        placing.state().transform = toPage * streamToUser(stream).inverse();
        run.write(w, placing.form(form));
        // The layer and its characters are consumed together: a layer with 3 characters moves the
        // cursor by 4.
        run.advance(n + 1);
    });
}

// Draws with a plain builder, so the corners are written as the record gives them, without a
// stream transform. A missing record or a style with neither bit returns quietly instead of
// throwing.
void writeRectangle(ChangeRun& run, tk::ContentWriter& w)
{
    const PdfEditRect* q = run.cursor.rect;
    if (!q || !(q->style & (PDF_EDIT_RECT_FILL | PDF_EDIT_RECT_STROKE)))
        return;
    tk::PathData data;
    const PdfRect& r = q->rect;
    data.ops = {tk::PathOp::MoveTo, tk::PathOp::LineTo, tk::PathOp::LineTo, tk::PathOp::LineTo, tk::PathOp::ClosePath};
    // Four points serve five operators, because ClosePath takes none. The corners run from (x1,
    // y1) along the x1 side and back along x2.
    data.points = {r.x1, r.y1, r.x1, r.y2, r.x2, r.y2, r.x2, r.y1};
    tk::ElementBuilder builder;
    tk::GState& gs = builder.state();
    if (q->style & PDF_EDIT_RECT_FILL) {
        data.fill = true;
        gs.fill = rgbPaint(q->fillColor);
        // The execution gives the page a transparency group when this count is above zero and the
        // page has none, so each transparent colour has to be counted.
        if (q->fillColor.transparency)
            ++run.transparencyCount;
        gs.fillOpacity = opacityOf(q->fillColor.transparency);
    }
    if (q->style & PDF_EDIT_RECT_STROKE) {
        data.stroke = true;
        gs.stroke = rgbPaint(q->strokeColor);
        if (q->strokeColor.transparency)
            ++run.transparencyCount;
        gs.strokeOpacity = opacityOf(q->strokeColor.transparency);
        gs.lineWidth = q->lineWidth;
    }
    run.write(w, builder.path(data));
}

void PdfEditWriteNewImage(ChangeRun& run, tk::ContentWriter& w, const PdfEditForm* stream)
{
    stoppingAtFailure([&] {
        const PdfEditImageChange* n = run.cursor.newImage;
        if (!n)
            throw tk::ToolkitError(tk::ErrorKind::Generic, "no new image at the cursor");
        tk::ElementBuilder builder = streamBuilder(stream);
        run.write(w, builder.groupBegin());
        tk::Image image;
        // A failed encoding is not an exception: the group is closed empty, the entry still counts
        // as consumed, and the run goes on.
        if (PdfImageEncode(run.doc, image, static_cast<int32_t>(n->encodeMode), static_cast<int32_t>(n->encodeDepth),
                           n->image.width, n->image.height, n->newPixels, n->newPixelsSize, &n->encodeOptions)) {
            const tk::Obj dict = image.object().resolve();
            // A colour key takes precedence over a mask. If building the key fails, the failure is
            // tolerated and the image is drawn without it.
            if (n->hasKeyBytes) {
                qv::core::tolerate([&] {
                    // The array holds a low and a high bound for each component in turn: depth 24
                    // gives three components and six integers, depth 8 gives one pair.
                    const int components = n->encodeDepth > 8 ? 3 : 1;
                    tk::Obj key = run.doc.newArray(2 * components);
                    for (int i = 0; i < components; ++i) {
                        key.push(tk::Obj::integer(n->keyLow[i]));
                        key.push(tk::Obj::integer(n->keyHigh[i]));
                    }
                    dict.put("Mask", key);
                });
            } else if (n->newMask && n->newMaskSize) {
                // The depth chooses the entry: 1 makes a stencil under Mask, 8 a soft mask under
                // SMask. Another depth, or a mask that cannot be encoded, leaves the image
                // unmasked.
                tk::Image mask;
                if (n->newMaskDepth == 1 && PdfImageEncodeStencilMask(run.doc, mask, n->newMaskWidth, n->newMaskHeight,
                                                                      n->newMask, n->newMaskSize, &n->encodeOptions))
                    dict.put("Mask", mask.object());
                else if (n->newMaskDepth == 8 &&
                         PdfImageEncodeSoftMask(run.doc, mask, n->newMaskWidth, n->newMaskHeight, n->newMask,
                                                n->newMaskSize, &n->encodeOptions))
                    dict.put("SMask", mask.object());
            }
            tk::Element element = builder.image(image.object(), placementInStream(n->image.ctm, stream));
            PdfImageApplyTransparency(element, n->image);
            run.write(w, element);
        }
        run.write(w, builder.groupEnd());
        run.advance();
    });
}

void PdfEditWritePlaceholderImage(ChangeRun& run, tk::ContentWriter& w, const PdfEditForm* stream)
{
    PdfEditImageOperation* q = run.cursor.imageOperation;
    const PdfEditImageOperation* target = q ? q->ref : nullptr;
    if (!target)
        throw tk::ToolkitError(tk::ErrorKind::Generic, "an image operation without the operation it refers to");
    tk::Obj dict = run.doc.newDict();
    dict.put("Type", tk::Obj::name("XObject"));
    dict.put("Subtype", tk::Obj::name("Image"));
    dict.put("Width", tk::Obj::integer(1));
    dict.put("Height", tk::Obj::integer(1));
    dict.put("ColorSpace", tk::Obj::name("DeviceGray"));
    dict.put("BitsPerComponent", tk::Obj::integer(1));
    // The length is given explicitly because a string view built from the literal alone would stop
    // at the zero byte and be empty. The single 0 sample is black in DeviceGray.
    const tk::Obj pixel = run.doc.addStream(std::string_view("\0", 1), dict);
    // An operation that refers to this one reads the number when it is written, so it has to be
    // set before then.
    q->objNum = pixel.num();
    // Placement and transparency both come from the operation referred to, not from the one at the
    // cursor.
    placeImage(run, w, pixel, target->placeMatrix, target->image, stream);
    run.advance();
}

void PdfEditWriteReferencedImage(ChangeRun& run, tk::ContentWriter& w, const PdfEditForm* stream)
{
    const PdfEditImageOperation* q = run.cursor.imageOperation;
    const PdfEditImageOperation* target = q ? q->ref : nullptr;
    // A number of 0 or below means that no object has been recorded for the target yet.
    if (!target || target->objNum <= 0)
        throw tk::ToolkitError(tk::ErrorKind::Generic, "an image operation without an image object");
    const tk::Obj image = run.doc.reference(target->objNum);
    if (!image.isStream())
        throw tk::ToolkitError(tk::ErrorKind::Generic, "the image operation's object is no image");
    qv::core::PdfImageDirectColorSpace(&image);
    // The object comes from the target, but placement and transparency come from this operation,
    // so one image can be drawn in several places.
    placeImage(run, w, image, q->placeMatrix, q->image, stream);
    run.advance();
}

} // namespace qv::edit
