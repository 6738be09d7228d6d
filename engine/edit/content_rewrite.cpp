/*
 * Copies a page's content from the reader to the writer element by element, and replaces, drops or
 * adds elements where the cursor's current entry says so. Content and list advance together: an
 * element is compared with the current entry only, by form number and ordinal, so entries must
 * come in the order the content meets them. A touched form is entered and written anew through
 * form(), rebuild() and writeStream(); other forms are copied as one drawing. After the last entry
 * the rest is copied unchanged. ExtractionWalk follows the same numbering but writes no content.
 */
#include "edit/content_rewrite.h"

#include "core/document/private_layer.h"
#include "core/base/export_guard.h"
#include "core/base/geometry.h"
#include "core/base/tolerated_failure.h"
#include "edit/caller_content_writers.h"
#include "edit/change_preparation.h"
#include "edit/element_paint.h"
#include "edit/image_extraction.h"
#include "edit/image_hooks.h"
#include "edit/text_object_writer.h"
#include "toolkit/element_builder.h"
#include "toolkit/object_copy.h"
#include "toolkit/toolkit_error.h"

#include <exception>
#include <new>
#include <optional>
#include <string>

namespace qv::edit {
namespace tk = qv::toolkit;
using qv::core::tolerate;

namespace {

// Placement codes of caller-built form layers (changeWord1).
enum : uint32_t { kLayerBefore = 0, kLayerBeforeForm = 1, kLayerAfterForm = 2, kLayerAtEnd = 3 };
// Placement codes of text blocks (changeWord1) and new images (imagePlacement).
enum : uint32_t { kPlaceBefore = 0, kPlaceAfter = 1 };

// optionBits of image operations (kind 27), as the content writer reads them.
enum : uint32_t {
    kOpActive = 0x2,
    kOpPlaceholder = 0x20,
    kOpReferenced = 0x40,
    kOpLater = 0x80,
    kOpFirst = 0x100,
    kOpSecond = 0x200,
    kOpHere = 0x1000,
    kOpElsewhere = 0x2000,
};

// True only when every wanted bit is set; where one bit is enough, the code uses a plain &.
bool has(uint32_t bits, uint32_t wanted) { return (bits & wanted) == wanted; }

// Keys of a form XObject that the rebuilt form gets afresh.
bool isOwnFormKey(const std::string& key)
{
    // Length, Filter and their like describe the bytes of the old stream; copied onto the new one
    // they would make it unreadable.
    static const char* const keys[] = {"Length", "Filter", "DecodeParms", "F",    "FFilter", "FDecodeParms", "DL",
                                       "BBox",   "Matrix", "Resources",   "Type", "Subtype", "FormType"};
    for (const char* k : keys)
        if (key == k)
            return true;
    return false;
}

// A missing, short or unreadable Matrix gives no value, and rebuild() then uses the default
// matrix. Entries past the sixth are ignored.
std::optional<tk::Matrix> readMatrix(const tk::Obj& xobject)
{
    std::optional<tk::Matrix> matrix;
    tolerate([&] {
        const tk::Obj m = xobject.get("Matrix");
        if (m.isArray() && m.size() > 5)
            matrix = tk::Matrix{m.at(0).asReal(), m.at(1).asReal(), m.at(2).asReal(),
                                m.at(3).asReal(), m.at(4).asReal(), m.at(5).asReal()};
    });
    return matrix;
}

std::optional<tk::Rect> readBox(const tk::Obj& xobject)
{
    std::optional<tk::Rect> box;
    tolerate([&] {
        const tk::Obj b = xobject.get("BBox");
        if (!b.isArray() || b.size() <= 3)
            return;
        // One entry that is no number voids the whole box; rebuild() then falls back on the box in
        // the form's record.
        for (int k = 0; k < 4; ++k)
            if (!b.at(k).isNumber())
                return;
        box = tk::Rect{b.at(0).asReal(), b.at(1).asReal(), b.at(2).asReal(), b.at(3).asReal()}.normalized();
    });
    return box;
}

// One rewriter serves the page and all forms nested in it. What belongs to a single stream is in
// Stream, on the stack; the cursor and finishedHere_ are shared by all levels.
class ContentRewriter {
public:
    explicit ContentRewriter(ChangeRun& run) : run_(run), c_(run.cursor) {}

    bool writeStream(tk::ContentWriter& w, PdfEditForm* r)
    {
        ++c_.depth;
        try {
            const bool ok = stream(w, r);
            --c_.depth;
            return ok;
        } catch (const std::exception&) {
            // The depth is put back before either way out. A failure in the content becomes false,
            // while exhausted memory goes on to the caller as an exception.
            --c_.depth;
            if (qv::core::handlingOutOfMemory())
                throw;
            return false;
        }
    }

private:
    // What one content stream's walk holds.
    struct Stream {
        PdfEditForm* form = nullptr;
        // cur is the number of the form being walked and ent that of the current entry's form, -1
        // for none. An entry is due in this stream only while the two are equal.
        int64_t cur = 0;
        int64_t ent = -1;
        // While one of these is false, the stream's own text objects or images are copied without
        // being compared with the list.
        bool textsMatched = true;
        bool imagesMatched = true;
        // The ordinals count from 1 within this stream and are raised before the comparison: the
        // third path met has the ordinal 3. Elements that are only copied count as well.
        uint32_t pathOrdinal = 0;
        uint32_t textOrdinal = 0;
        uint32_t imageOrdinal = 0;
        // The pending flags mark an entry that is current already but whose content goes behind
        // the stream's own; insertAtEnd() acts on them.
        bool pendingTextBlock = false;
        bool pendingNewImage = false;
        bool pendingPlaceholder = false;
        bool pendingReferenced = false;
        bool inText = false;
    };

    // Needed after anything that moves the cursor; otherwise matches() would compare with the form
    // of an entry already passed.
    void refresh(Stream& s) { s.ent = run_.entryFormNumber(); }

    bool stream(tk::ContentWriter& w, PdfEditForm* r)
    {
        c_.formOrdinal = r->formNumber;
        c_.currentForm = r;
        Stream s;
        s.form = r;
        s.cur = r->formNumber;
        refresh(s);

        // An element the text writer has read past the end of its text object. The reader will not
        // give it again, so it is handled before the next one is read.
        const tk::Element* pending = nullptr;
        if (insertBeforeContent(w, s) && run_.finished())
            return copyRest(w, nullptr);

        for (;;) {
            const tk::Element* e = pending ? pending : run_.reader.next();
            pending = nullptr;
            if (!e)
                break;
            const tk::ElementType type = e->type();
            // Text or a new line met outside a text object starts one too and takes an ordinal. In
            // TextBegin, Text, TextEnd, Text, the ordinals are 1 at TextBegin and 2 at the last
            // Text.
            const bool textStart =
                type == tk::ElementType::TextBegin ||
                (!s.inText && (type == tk::ElementType::Text || type == tk::ElementType::TextNewLine));
            if (textStart)
                s.inText = true;
            else if (type == tk::ElementType::TextEnd)
                s.inText = false;

            if (type == tk::ElementType::Form) {
                if (!form(w, s, *e))
                    return false;
            } else if (type == tk::ElementType::Path) {
                ++s.pathOrdinal;
                if (matches(s) && c_.isPath && c_.path && c_.path->ordinal == s.pathOrdinal) {
                    run_.write(w, changedPath(*e, *c_.path));
                    if (consume(s))
                        return copyRest(w, nullptr);
                } else {
                    run_.write(w, *e);
                }
            } else if (textStart) {
                ++s.textOrdinal;
                if (s.textsMatched && matches(s) && c_.inTextObject && c_.textObject &&
                    c_.textObject->ordinal == s.textOrdinal) {
                    // The text writer moves the cursor and the reader itself, which is why
                    // consume() is not called here and inText is cleared by hand: the end of the
                    // text object does not come past this loop.
                    const TextObjectResult written = writeTextObject(run_, w, *e, c_.textObject);
                    if (!written.written)
                        return false;
                    s.inText = false;
                    pending = written.next;
                    if (run_.finished())
                        return copyRest(w, pending);
                    refresh(s);
                } else {
                    run_.write(w, *e);
                }
            } else if (type == tk::ElementType::Image || type == tk::ElementType::InlineImage) {
                ++s.imageOrdinal;
                if (s.imagesMatched && matches(s) && (c_.isImage || c_.isImageOperation) && c_.image &&
                    c_.image->ordinal == s.imageOrdinal) {
                    if (!PdfEditRewriteImage(run_, w, *e, type == tk::ElementType::InlineImage, s.imagesMatched))
                        return false;
                    if (consume(s))
                        return copyRest(w, nullptr);
                } else {
                    run_.write(w, *e);
                }
            } else {
                run_.write(w, *e);
            }
            // Cleared before copying because the enclosing streams share it; rebuild() sets it
            // again for the stream outside when the list is finished.
            if (finishedHere_) {
                finishedHere_ = false;
                return copyRest(w, nullptr);
            }
        }
        insertAtEnd(w, s);
        return true;
    }

    bool matches(const Stream& s) const { return c_.entry && s.ent == s.cur; }

    // Moves past the current entry; true when it was the last.
    bool consume(Stream& s)
    {
        // Precondition: the current entry has been dealt with, as nothing returns to it.
        run_.advance();
        if (run_.finished())
            return true;
        refresh(s);
        return false;
    }

    bool copyRest(tk::ContentWriter& w, const tk::Element* pending)
    {
        // The pending element was read before anything the reader gives next, so it goes first.
        // Forms met from here on are copied as drawings and not entered.
        if (pending)
            run_.write(w, *pending);
        while (const tk::Element* e = run_.reader.next())
            run_.write(w, *e);
        return true;
    }

    bool isCallerLayer(const PdfEditElement* e) const
    {
        return e && e->kind == PDF_EDIT_KIND_FORM && (e->flags & PDF_EDIT_CALLER_BUILT);
    }

    // Content the list inserts before the stream's own. True when something was written.
    bool insertBeforeContent(tk::ContentWriter& w, Stream& s)
    {
        bool wrote = false;
        if (isCallerLayer(c_.entry) && c_.entry->changeWord1 == kLayerBefore && s.ent == s.cur) {
            PdfEditWriteFormLayer(run_, w, s.form);
            wrote = true;
            refresh(s);
        }
        const PdfEditElement* e = c_.entry;
        if (e && e->kind == PDF_EDIT_KIND_TEXT_BLOCK_CHARACTER && (e->flags & PDF_EDIT_CALLER_BUILT) &&
            s.ent == s.cur) {
            // Stays off for the rest of this stream, also after the block is written.
            s.textsMatched = false;
            if (e->changeWord1 == kPlaceBefore) {
                PdfEditWriteTextBlock(run_, w, s.form);
                wrote = true;
                refresh(s);
            } else if (e->changeWord1 == kPlaceAfter) {
                s.pendingTextBlock = true;
            }
        }
        // Read again, since the writers called above can have moved the cursor; a layer, a text
        // block and an image can thus follow one another here.
        e = c_.entry;
        if (e && e->kind == PDF_EDIT_KIND_NEW_IMAGE && (e->flags & PDF_EDIT_CALLER_BUILT) &&
            !(e->flags & PDF_EDIT_CHANGE_REWRITE) && s.ent == s.cur) {
            s.imagesMatched = false;
            const int32_t placement = reinterpret_cast<const PdfEditImageChange*>(e)->imagePlacement;
            if (placement == static_cast<int32_t>(kPlaceBefore)) {
                PdfEditWriteNewImage(run_, w, s.form);
                wrote = true;
                refresh(s);
            } else if (placement == static_cast<int32_t>(kPlaceAfter)) {
                s.pendingNewImage = true;
            }
        } else if (c_.isImageOperation && c_.imageOperation && s.ent == s.cur &&
                   (c_.imageOperation->optionBits & kOpActive)) {
            // The call stands first: the other way round, a true wrote would skip it.
            wrote = imageOperationBefore(w, s) || wrote;
        }
        return wrote;
    }

    // The placement table of image operations (kind 27) met before a stream's content.
    bool imageOperationBefore(tk::ContentWriter& w, Stream& s)
    {
        const PdfEditImageOperation& q = *c_.imageOperation;
        const uint32_t b = q.optionBits;
        const PdfEditImageOperation* ref = q.ref;
        const uint32_t refBits = ref ? ref->optionBits : 0;
        // -1 when there is no referenced operation or its form is not one of this context's.
        const int64_t refForm =
            ref && run_.isContextForm(ref->image.header.form) ? int64_t{ref->image.header.form->formNumber} : -1;
        // Off unless a row below turns it on. The rows are tried in order and the first that fits
        // is used, so their order matters.
        s.imagesMatched = false;
        if (has(b, kOpPlaceholder | kOpFirst | kOpHere) && refForm == s.ent) {
            PdfEditWritePlaceholderImage(run_, w, s.form);
            s.imagesMatched = true;
            refresh(s);
            return true;
        }
        // Comes before the next row because an operation that also has kOpHere fits both, and
        // there it would lose its pendingReferenced.
        if (has(b, kOpReferenced | kOpFirst) && (refBits & kOpElsewhere) && refForm == s.ent) {
            s.pendingReferenced = true;
            s.imagesMatched = true;
        } else if (has(b, kOpReferenced | kOpFirst | kOpHere)) {
            s.imagesMatched = true;
        } else if (has(b, kOpReferenced | kOpSecond | kOpHere)) {
            PdfEditWriteReferencedImage(run_, w, s.form);
            refresh(s);
            return true;
        } else if (has(b, kOpPlaceholder | kOpFirst | kOpElsewhere)) {
            // kOpLater works in opposite ways in this row and the next: here it puts the
            // placeholder at the end of the stream, there it lets the stream's images be matched.
            if (b & kOpLater)
                s.pendingPlaceholder = true;
            else
                s.imagesMatched = true;
        } else if (has(b, kOpPlaceholder | kOpSecond | kOpElsewhere)) {
            if (b & kOpLater)
                s.imagesMatched = true;
            else
                s.pendingReferenced = true;
        } else if (has(b, kOpPlaceholder | kOpFirst | kOpHere)) {
            PdfEditWritePlaceholderImage(run_, w, s.form);
            s.imagesMatched = true;
            refresh(s);
            return true;
        }
        // Nothing has been written yet, even if a pending flag was set, so stream() must go on to
        // walk the content.
        return false;
    }

    // Content the list appends after the stream's own.
    void insertAtEnd(tk::ContentWriter& w, Stream& s)
    {
        // The kind is tested again because the walk in between can have moved the cursor to
        // another entry.
        if (s.pendingTextBlock && c_.entry && c_.entry->kind == PDF_EDIT_KIND_TEXT_BLOCK_CHARACTER)
            PdfEditWriteTextBlock(run_, w, s.form);
        if (s.pendingNewImage && c_.newImage)
            PdfEditWriteNewImage(run_, w, s.form);
        // At most one of the two is written, and the placeholder goes first.
        if (s.pendingPlaceholder && c_.imageOperation)
            PdfEditWritePlaceholderImage(run_, w, s.form);
        else if (s.pendingReferenced && c_.imageOperation)
            PdfEditWriteReferencedImage(run_, w, s.form);
        refresh(s);
        if (isCallerLayer(c_.entry) && c_.entry->changeWord1 == kLayerAtEnd && s.ent == s.cur) {
            PdfEditWriteFormLayer(run_, w, s.form);
            refresh(s);
        }
        // Rectangles close the page's own content.
        if (!s.form->parent && s.ent == s.cur) {
            while (c_.isRect) {
                writeRectangle(run_, w);
                run_.advance();
            }
        }
    }

    // A path element changed in place: a new rectangle, a new paint.
    tk::Element changedPath(const tk::Element& e, const PdfEditPath& p)
    {
        // Works on a copy, so the element the reader holds keeps its old path and paint.
        tk::Element changed = e;
        tk::PathData& data = changed.path();
        if (p.header.flags & PDF_EDIT_CHANGE_KEEP_PLACE) {
            // The path becomes the one rectangle segment (its old segments would not fit the new numbers).
            data.ops = {tk::PathOp::Rect};
            // The segment takes a corner, a width and a height: corners 10,20 and 110,70 become 10
            // 20 100 50.
            data.points = {p.rect.x1, p.rect.y1, p.rect.x2 - p.rect.x1, p.rect.y2 - p.rect.y1};
        }
        if (p.header.flags & PDF_EDIT_CHANGE_IN_PLACE) {
            tk::GState& gs = changed.mutableGState();
            const uint32_t f = p.pathFlags;
            data.clip = f & PDF_EDIT_PATH_CLIPS;
            // The flags name the nonzero rule, the path data the even-odd one, hence the negation:
            // without the flag the path is even-odd.
            data.clipEvenOdd = !(f & PDF_EDIT_PATH_CLIP_NONZERO);
            data.fill = f & PDF_EDIT_PATH_FILLED;
            data.fillEvenOdd = !(f & PDF_EDIT_PATH_FILL_NONZERO);
            data.stroke = f & PDF_EDIT_PATH_STROKED;
            if (data.fill) {
                // A pattern cannot be expressed by the record's colour, so it stays as the paint
                // and only the opacity changes.
                if (!(f & PDF_EDIT_PATH_FILL_PATTERN))
                    gs.fill = rgbPaint(p.fillColor);
                gs.fillOpacity = opacityOf(p.fillColor.transparency);
            }
            if (data.stroke) {
                if (!(f & PDF_EDIT_PATH_STROKE_PATTERN))
                    gs.stroke = rgbPaint(p.strokeColor);
                gs.strokeOpacity = opacityOf(p.strokeColor.transparency);
                gs.lineWidth = p.lineWidth;
                applyCapAndJoin(f, p.miterLimit, gs);
            }
        }
        return changed;
    }

    // A form XObject drawn in the stream: passed, removed, given a new matrix, or rebuilt.
    bool form(tk::ContentWriter& w, Stream& s, const tk::Element& e)
    {
        const tk::FormData& data = e.form();
        // formOrdinal is the slot of the next form to meet. Slots count from 0 and form numbers
        // run one ahead, so a stream's own number is the slot of its first nested form.
        PdfEditForm* n = run_.formAt(c_.formOrdinal);
        // formOrdinal is left alone here, so the next drawing is compared with this same record.
        if (!n || n->parent != s.form || static_cast<int>(n->objNum) != data.xobject.num()) {
            run_.write(w, e); // a drawing the walk did not enter
            return true;
        }
        const int64_t nNumber = n->formNumber;
        PdfEditForm* target = c_.isForm ? c_.form : nullptr;
        const bool layer = isCallerLayer(c_.entry);
        auto pass = [&] {
            // Steps over the form and everything nested in it: form 2 with 3 descendants gives
            // slot 5, which holds form 6.
            c_.formOrdinal = n->formNumber + n->descendantCount;
            run_.write(w, e);
        };
        // The current entry waits for the end of this stream, so no change is due inside the forms
        // before it and they pass whole.
        if (layer && c_.entry->changeWord1 == kLayerAtEnd && s.ent == s.cur) {
            pass();
            return true;
        }
        if (layer && c_.entry->changeWord1 == kLayerBeforeForm && s.ent == nNumber) {
            PdfEditWriteFormLayer(run_, w, s.form);
            refresh(s);
            pass();
            return true;
        }
        if (target && s.ent == nNumber &&
            (target->header.flags & (PDF_EDIT_CHANGE_REMOVE | PDF_EDIT_CHANGE_RECTANGLES))) {
            if (target->header.flags & PDF_EDIT_CHANGE_RECTANGLES) {
                // rectanglesAtTheEnd() starts changeRect without the forms; the area of each form
                // dropped here is added as it is met.
                const PdfRect area = formAreaOnPage(*target, target->bbox);
                qv::core::PdfRectUnion(&area, &run_.page->changeRect);
            }
            // Nothing is written for this drawing, which is what removes it; its descendants are
            // stepped over, so the next form is still found.
            c_.formOrdinal = n->formNumber + n->descendantCount;
            finishedHere_ = consume(s);
            return true;
        }
        // An unmarked form has no entry in it or below it, so its content need not be read.
        if (!n->header.touched) {
            pass();
            return true;
        }

        const uint32_t targetFlags = target ? target->header.flags : 0;
        const bool namesN = target && s.ent == nNumber;
        // With REPLACE as well, the form has a new box and is rebuilt instead.
        if (namesN && has(targetFlags, PDF_EDIT_CHANGE_REWRITE | PDF_EDIT_CHANGE_KEEP_PLACE) &&
            !(targetFlags & PDF_EDIT_CHANGE_REPLACE)) {
            // A new Matrix for the form object, so for every drawing of it;
            // made once the page is written.
            const tk::Matrix matrix = toolkitMatrix(target->matrix);
            const uint32_t layerFlags = target->formFlags;
            const uint32_t layerValue = target->layerValue;
            const tk::Obj xobject = data.xobject;
            const tk::Document& doc = run_.doc;
            // Takes copies of the record's values, because it runs long after the cursor has left
            // this entry. The document is held by reference and must outlive the run.
            run_.defer([&doc, xobject, matrix, layerFlags, layerValue] {
                tk::Obj m = doc.newArray(6);
                for (double v : {matrix.a, matrix.b, matrix.c, matrix.d, matrix.e, matrix.f})
                    m.push(tk::Obj::real(v));
                xobject.resolve().put("Matrix", m);
                qv::core::PdfSetPrivateLayerMark(xobject, layerFlags, layerValue);
            });
            pass();
            finishedHere_ = consume(s);
            return true;
        }
        return rebuild(w, s, e, n, namesN ? target : nullptr);
    }

    // The drawing of `n` rebuilt: its content written anew into a new form
    // XObject that keeps the old one's Matrix and its other entries.
    bool rebuild(tk::ContentWriter& w, Stream& s, const tk::Element& e, PdfEditForm* n, PdfEditForm* target)
    {
        const tk::Obj xobject = e.form().xobject.resolve();
        const tk::Matrix matrix = readMatrix(xobject).value_or(tk::Matrix());
        std::optional<tk::Rect> box = readBox(xobject);
        if (target &&
            has(target->header.flags, PDF_EDIT_CHANGE_REWRITE | PDF_EDIT_CHANGE_KEEP_PLACE | PDF_EDIT_CHANGE_REPLACE)) {
            box = toolkitRect(target->newBox).normalized(); // a new box, in the form's own space
            // The entry for the form itself is used up before its content is walked, so that the
            // inner stream starts at the entry behind it.
            run_.advance();
        }
        if (!box)
            box = toolkitRect(n->bbox).normalized();

        tk::ContentWriter inner(run_.doc);
        inner.begin();
        tk::ElementBuilder builder;
        run_.write(inner, builder.groupBegin());
        // Each successful formBegin() needs the end() below, also when the content could not be
        // written; otherwise the reader would stay inside the form.
        if (!run_.reader.formBegin())
            return false;
        const bool written = writeStream(inner, n);
        // The inner walk left the cursor on its own form and on a slot that depends on where it
        // stopped. Both are set back, so the outer stream finds the next form even if the inner
        // one ended by plain copying.
        c_.currentForm = s.form;
        run_.reader.end();
        c_.formOrdinal = n->formNumber + n->descendantCount;
        if (!written)
            return false;
        run_.write(inner, builder.groupEnd());
        const tk::Obj rebuilt = inner.endAsForm(*box, matrix);
        const tk::Obj rebuiltDict = rebuilt.resolve();
        for (int i = 0, count = xobject.dictSize(); i < count; ++i) {
            const std::string key = xobject.keyAt(i);
            if (isOwnFormKey(key))
                continue;
            // Each entry is tried alone, so one that cannot be read does not lose the others.
            tolerate([&] {
                const tk::Obj value = xobject.valueAt(i);
                // An indirect value is shared by its reference; a direct one belongs to the old
                // dictionary and is copied.
                rebuiltDict.put(key, value.isIndirect() ? value : tk::deepCopyDirect(value));
            });
        }
        tk::ElementBuilder placing;
        // The old drawing's graphics state puts the new form in the same place. Other drawings of
        // the old object are not affected, unlike with the queued Matrix change.
        placing.reset(e.gstate());
        run_.write(w, placing.form(rebuilt));

        refresh(s);
        // The layer is tied to the form just drawn by its record, not by the stream's number.
        if (isCallerLayer(c_.entry) && c_.entry->changeWord1 == kLayerAfterForm && c_.entry->form == n) {
            PdfEditWriteFormLayer(run_, w, s.form);
            refresh(s);
        }
        // An image operation can become due only now, when the entries inside the form are used
        // up. The stream's start is past, so flags are set for what follows and nothing is written
        // here.
        if (c_.isImageOperation && c_.imageOperation && s.ent == s.cur) {
            const uint32_t b = c_.imageOperation->optionBits;
            if (has(b, kOpActive | kOpPlaceholder)) {
                if (has(b, kOpFirst | kOpLater)) {
                    s.pendingPlaceholder = true;
                    s.imagesMatched = false;
                } else if (has(b, kOpSecond | kOpElsewhere)) {
                    if (b & kOpLater) {
                        s.imagesMatched = true;
                    } else {
                        s.pendingReferenced = true;
                        s.imagesMatched = false;
                    }
                } else if (has(b, kOpSecond | kOpHere)) {
                    s.imagesMatched = true;
                }
            }
        }
        // Tells stream() that the list ended inside this form, so the rest of the outer stream is
        // copied.
        if (run_.finished())
            finishedHere_ = true;
        return true;
    }

    ChangeRun& run_;
    PdfEditChangeCursor& c_;
    // The last entry was consumed by a form rule: the stream's rest is copied.
    bool finishedHere_ = false;
};

// The extraction walk: only images are looked at, and only forms that hold a
// request are entered.
class ExtractionWalk {
public:
    explicit ExtractionWalk(ChangeRun& run) : run_(run), c_(run.cursor) {}

    bool walk(PdfEditForm* r)
    {
        ++c_.depth;
        c_.formOrdinal = r->formNumber;
        c_.currentForm = r;
        const int64_t cur = r->formNumber;
        int64_t ent = run_.entryFormNumber();
        uint32_t imageOrdinal = 0;
        bool ok = true;
        // Ends with the last request, leaving the rest of the content unread.
        while (ok && !run_.finished()) {
            const tk::Element* e = run_.reader.next();
            if (!e)
                break;
            const tk::ElementType type = e->type();
            if (type == tk::ElementType::Image || type == tk::ElementType::InlineImage) {
                ++imageOrdinal;
                // Within a stream the requests must come in rising ordinals: one for image 2
                // listed behind one for image 5 would not be met any more.
                if (ent == cur && c_.entry && c_.isImage && c_.image && c_.image->ordinal == imageOrdinal) {
                    ok = PdfEditExtractImage(c_, *e);
                    if (ok) {
                        run_.advance();
                        ent = run_.entryFormNumber();
                    }
                }
            } else if (type == tk::ElementType::Form) {
                PdfEditForm* n = run_.formAt(c_.formOrdinal);
                if (!n || n->parent != r || static_cast<int>(n->objNum) != e->form().xobject.num())
                    continue;
                // An unmarked form holds no request and is not opened, but formOrdinal still moves
                // past it and its descendants below.
                if (n->header.touched && run_.reader.formBegin()) {
                    ok = walk(n);
                    c_.currentForm = r;
                    run_.reader.end();
                    ent = run_.entryFormNumber();
                }
                c_.formOrdinal = n->formNumber + n->descendantCount;
            }
        }
        --c_.depth;
        // True means that no extraction failed, not that each request was met; the cursor shows
        // how far the list got.
        return ok;
    }

private:
    ChangeRun& run_;
    PdfEditChangeCursor& c_;
};

} // namespace

bool PdfEditExtractContent(ChangeRun& run, PdfEditForm* form)
{
    try {
        return ExtractionWalk(run).walk(form);
    } catch (const std::exception&) {
        if (qv::core::handlingOutOfMemory())
            throw;
        return false;
    }
}

bool PdfEditWriteContent(ChangeRun& run, tk::ContentWriter& w, PdfEditForm* form)
{
    // A new rewriter for each call starts with a clear finishedHere_. Matrix changes queued on the
    // way are still waiting in the run when this returns.
    return ContentRewriter(run).writeStream(w, form);
}

} // namespace qv::edit
