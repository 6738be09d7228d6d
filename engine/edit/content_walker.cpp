/*
 * Reads a page's content element by element and builds the page's records: forms, paths, text
 * objects with texts and characters, and images. One walk runs per content stream, starting with
 * the page; a form drawing that the reader can enter starts a nested walk whose form is linked
 * under its parent. Ordinals, counts and boxes gather in the current form, while the fonts already
 * described are shared by the whole walk. When the last stream has ended, a finishing pass fills
 * in missing form boxes, builds and orders the text lines and counts descendants. The page
 * geometry must be read first, because the walk starts from the crop box and crop matrix. A
 * dictionary entry that cannot be read is tolerated, but a record that cannot be made ends the
 * walk with std::bad_alloc.
 */
#include "edit/content_walker.h"

#include "core/base/engine_heap.h"
#include "core/base/font_description.h"
#include "core/base/geometry.h"
#include "core/document/private_layer.h"
#include "core/base/tolerated_failure.h"
#include "edit/edit_context.h"
#include "edit/edit_memory.h"
#include "edit/element_paint.h"
#include "edit/text_lines.h"
#include "toolkit/content_reader.h"
#include "toolkit/fonts.h"
#include "toolkit/object_copy.h"
#include "toolkit/page_boxes.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <new>
#include <stdexcept>
#include <string>

namespace qv::edit {
namespace tk = qv::toolkit;
using qv::core::tolerate;

namespace {

constexpr double kTolerance = 1e-6;
// A distance of 0.1 also decides whether a rectangle matches the form's box and whether the two
// scales of a text matrix count as equal.
constexpr double kSameBaseline = 0.1;

// The calls to this stand outside the tolerate blocks, so the exception leaves the walk instead of
// being swallowed as a tolerated failure.
[[noreturn]] void recordFailed() { throw std::bad_alloc(); }

// Turns a null record into an exception, which lets the walk use the result without checking it.
template <class Record>
Record* make(PdfEditPage* page, uint32_t kind, PdfEditForm* form)
{
    auto* record = newElement<Record>(page, kind, form);
    if (!record)
        recordFailed();
    return record;
}

PdfMatrix identityMatrix()
{
    PdfMatrix m{};
    qv::core::PdfMatrixIdentity(&m);
    return m;
}

PdfRect normalized(const tk::Rect& r)
{
    PdfRect out{r.x0, r.y0, r.x1, r.y1};
    qv::core::PdfRectNormalize(&out);
    return out;
}

// The default matrix of a box: its lower left corner to the origin.
PdfMatrix defaultMatrix(const tk::Rect& box)
{
    PdfMatrix m{};
    // The smaller coordinate is taken on each axis because a stored box may have its corners
    // swapped: both (10, 20, 110, 220) and (110, 220, 10, 20) give a translation by (-10, -20).
    qv::core::PdfMatrixTranslation(-std::min(box.x0, box.x1), -std::min(box.y0, box.y1), &m);
    return m;
}

// A limit below the tolerance, such as 0, is recorded as 1.0, the smallest miter limit that has a
// meaning.
double miterOf(const tk::GState& gs) { return gs.miterLimit < kTolerance ? 1.0 : gs.miterLimit; }

// Whether the two descriptions name one font: equal descriptions of the same
// font object (two font objects that describe alike, such as one font name
// under two encodings, stay apart).
bool sameFont(const PdfFontListEntry* a, const PdfFontListEntry* b)
{
    return qv::core::PdfFontListEntryEqual(a, b, 0) && a->fontObjNum == b->fontObjNum;
}

bool namesCodec(const std::string& name, const char* codec)
{
    // The lengths are compared first, so std::equal does not run past the end of the codec name
    // and a mere prefix does not match.
    return name.size() == std::strlen(codec) && std::equal(name.begin(), name.end(), codec, [](char x, char y) {
               return std::tolower(x) == std::tolower(y);
           });
}

// Replaces the font dictionaries written directly into `resources` by
// indirect copies under the same keys. A failure skips the entry.
void importDirectFonts(const tk::Document& doc, const tk::Obj& resources)
{
    tk::Obj fonts;
    if (!tolerate([&] { fonts = resources.get("Font"); }) || !fonts.isDict())
        return;
    // The count stays 0 when the size cannot be read, and the loop then does nothing.
    int count = 0;
    tolerate([&] { count = fonts.dictSize(); });
    for (int i = 0; i < count; ++i) {
        tolerate([&] {
            const std::string key = fonts.keyAt(i);
            const tk::Obj value = fonts.valueAt(i);
            if (key.empty() || value.isIndirect() || !value.isDict())
                return;
            // A directly written dictionary has no object number of its own, and sameFont compares
            // object numbers. The copy gives the font one. The change is made in the document
            // itself, not in a private copy of the resources.
            const tk::Obj copy = doc.addObject(tk::deepCopyDirect(value));
            if (copy.isDict())
                fonts.put(key, copy);
        });
    }
}

// Holds the state of one page's walk: the nesting depth and the fonts described so far. What
// belongs to a single content stream is kept in Stream, so a nested form cannot disturb the text
// state of the stream that draws it.
class Walker {
public:
    Walker(PdfEditPage* page, const tk::Document& doc) : page_(page), doc_(doc) {}

    void walkPage(const tk::Obj& pageObject)
    {
        // The resources may be inherited from a page tree node. In that case the fonts replaced
        // below change for the other pages that share the node too.
        const tk::Obj resources = pageObject.getInheritable("Resources");
        importDirectFonts(doc_, resources);
        tk::ContentReader reader;
        reader.beginPage(doc_, pageObject);
        // The page is walked as a form without a parent. Its matrix is the identity, its ctm moves
        // the crop box to the origin, and its box is the crop box.
        walkStream(reader, nullptr, identityMatrix(), page_->cropMatrix, page_->cropBox, pageObject);
        reader.end();
        finishPage();
    }

private:
    // What the walker holds while it reads one content stream.
    struct Stream {
        // The form that receives the elements of this stream.
        PdfEditForm* form = nullptr;
        // Null outside a text object. textBegin sets it and textEnd clears it.
        PdfEditTextObject* textObject = nullptr;
        // The font of the last text in this stream, kept across text objects. It is tried first
        // when a new font is looked up and shows whether the font changes inside a text object.
        PdfEditFontRef* lastFont = nullptr;
        // Later text that is not stroked carries this value in its characters as well; it stays
        // 1.0 until some text in the stream is stroked.
        double miterLimit = 1.0; // of the last stroked text
    };

    void walkStream(tk::ContentReader& reader, PdfEditForm* parent, const PdfMatrix& matrix, const PdfMatrix& ctm,
                    const PdfRect& box, const tk::Obj& object)
    {
        // Reset for the page only, so the elements of nested forms add to the same count.
        if (!parent)
            page_->elementCount = 0;
        // Raised before the form record is made, which gives the page depth 1 and a form drawn
        // directly on it depth 2.
        ++depth_;
        Stream s;
        s.form = beginForm(parent, matrix, ctm, box, object);
        // A nested form is read to its end inside this loop by form(), after which the next call
        // goes on with this stream.
        while (const tk::Element* e = reader.next()) {
            ++page_->elementCount;
            switch (e->type()) {
            // Elements without details of their own still get a bare record, so they keep their
            // place in the reading order.
            case tk::ElementType::Null: make<PdfEditElement>(page_, PDF_EDIT_KIND_NULL, s.form); break;
            case tk::ElementType::Shading: make<PdfEditElement>(page_, PDF_EDIT_KIND_SHADING, s.form); break;
            case tk::ElementType::GroupBegin: make<PdfEditElement>(page_, PDF_EDIT_KIND_GROUP_BEGIN, s.form); break;
            case tk::ElementType::GroupEnd: make<PdfEditElement>(page_, PDF_EDIT_KIND_GROUP_END, s.form); break;
            case tk::ElementType::MarkedContentBegin:
                make<PdfEditElement>(page_, PDF_EDIT_KIND_MARKED_CONTENT_BEGIN, s.form);
                break;
            case tk::ElementType::MarkedContentEnd:
                make<PdfEditElement>(page_, PDF_EDIT_KIND_MARKED_CONTENT_END, s.form);
                break;
            case tk::ElementType::MarkedContentPoint:
                make<PdfEditElement>(page_, PDF_EDIT_KIND_MARKED_CONTENT_POINT, s.form);
                break;
            case tk::ElementType::Path: path(s, *e); break;
            case tk::ElementType::TextBegin: textBegin(s, *e); break;
            case tk::ElementType::Text: text(s, *e); break;
            case tk::ElementType::TextNewLine: newLine(s, *e); break;
            case tk::ElementType::TextEnd: textEnd(s); break;
            case tk::ElementType::Image:
            case tk::ElementType::InlineImage: image(s, *e); break;
            case tk::ElementType::Form: form(s, reader, *e); break;
            }
        }
        make<PdfEditElement>(page_, PDF_EDIT_KIND_FORM_END, s.form);
        // Taken right after the end record, before the parent's next element is recorded. The
        // page's own form gets its last index in finishPage, once the lines have been built.
        if (parent)
            s.form->lastIndex = page_->elements.length - 1;
        --depth_;
    }

    PdfEditForm* beginForm(PdfEditForm* parent, const PdfMatrix& matrix, const PdfMatrix& ctm, const PdfRect& box,
                           const tk::Obj& object)
    {
        // No form exists yet to own this record, so it is made with a null form and then set to
        // belong to itself.
        auto* f = make<PdfEditForm>(page_, PDF_EDIT_KIND_FORM, nullptr);
        f->header.form = f;
        // Form numbers start at 1; the page is made first and so has number 1.
        f->formNumber = f->header.kindIndex + 1;
        f->depth = depth_;
        f->objNum = static_cast<uint32_t>(object.num());
        f->matrix = matrix;
        f->ctm = ctm;
        if (parent) {
            // Raised before the ordinal is taken, so siblings count from 1. Forms that the reader
            // does not enter never get here and leave no gap in the numbering.
            ++parent->childCount;
            if (!parent->firstChild)
                parent->firstChild = f;
            if (parent->lastChild) {
                parent->lastChild->nextSibling = f;
                f->prevSibling = parent->lastChild;
            }
            parent->lastChild = f;
            f->siblingOrdinal = parent->childCount;
            f->parent = parent;
        }
        readLayerMarks(f, object);
        f->bbox = box;
        // A missing box stays empty here and is replaced by the content box in finishPage.
        qv::core::PdfRectNormalize(&f->bbox);
        return f;
    }

    // Replaces a text set by an earlier key, so when both text keys are present the later one
    // stays while both flags remain set.
    void setLayerText(PdfEditForm* f, const std::u16string& text, uint32_t flag)
    {
        qv::core::PdfZeroFree(reinterpret_cast<void**>(&f->layerText), true, true);
        f->layerText = qv::core::heapCopyText(text);
        // The size in bytes with the terminator: three UTF-16 units give 2 * 3 + 2 = 8.
        f->layerValue = static_cast<uint32_t>(2 * text.size() + 2);
        f->formFlags |= flag;
    }

    // The private layer keys under PieceInfo / Kestrova / Private, each read on its own.
    void readLayerMarks(PdfEditForm* f, const tk::Obj& object)
    {
        tk::Obj marks;
        if (!tolerate([&] {
                if (object.isDict())
                    marks = object.get(qv::core::kPieceInfoKey)
                                .get(qv::core::kPieceInfoEntryKey)
                                .get(qv::core::kPrivateKey);
            }) ||
            !marks.isDict())
            return;
        tolerate([&] {
            const tk::Obj ocr = marks.get(qv::core::kOcrOverlayKey);
            if (ocr.isString())
                if (const std::u16string text = ocr.asTextUtf16(); !text.empty())
                    setLayerText(f, text, PDF_EDIT_FORM_OCR_LAYER);
        });
        tolerate([&] {
            const tk::Obj layer = marks.get(qv::core::kTextLayerKey);
            if (layer.isString())
                if (const std::u16string text = layer.asTextUtf16(); !text.empty())
                    setLayerText(f, text, PDF_EDIT_FORM_TEXT_LAYER);
        });
        tolerate([&] {
            const tk::Obj rect = marks.get(qv::core::kRectOverlayKey);
            if (rect.isNumber()) {
                // The fraction is dropped and the range limited first, because converting a double
                // that int64_t cannot hold is undefined. The second cast keeps the low 32 bits:
                // 3.7 becomes 3, and -1 becomes 4294967295.
                const double value = std::clamp(std::trunc(rect.asReal()), -9.0e18, 9.0e18);
                f->layerValue = static_cast<uint32_t>(static_cast<int64_t>(value));
                f->formFlags |= PDF_EDIT_FORM_RECT_OVERLAY;
            }
        });
    }

    void path(Stream& s, const tk::Element& e)
    {
        PdfEditForm* f = s.form;
        auto* p = make<PdfEditPath>(page_, PDF_EDIT_KIND_PATH, f);
        ++f->pathCount;
        if (!f->firstPath)
            f->firstPath = p;
        p->ordinal = f->pathCount;
        // A path without bounds adds nothing to the content box.
        if (const auto bounds = e.bbox()) {
            p->bbox = normalized(*bounds);
            qv::core::PdfRectUnion(&p->bbox, &f->contentBox);
        }
        const tk::PathData& data = e.path();
        // Index into the flat list of coordinates that the operators share. A move, a line and a
        // rectangle advance it from 0 to 2, 4 and 8.
        size_t k = 0;
        for (tk::PathOp op : data.ops) {
            const size_t count = op == tk::PathOp::MoveTo || op == tk::PathOp::LineTo ? 2
                                 : op == tk::PathOp::CurveTo                          ? 6
                                 : op == tk::PathOp::Rect                             ? 4
                                                                                      : 0;
            // Stops when the list is too short for the operator, so the reads below stay inside
            // it. Operators after this one are not looked at.
            if (k + count > data.points.size())
                break;
            if (op == tk::PathOp::Rect) {
                // The rectangle segment's own numbers; the last one stays.
                const double x = data.points[k], y = data.points[k + 1];
                p->pathFlags |= PDF_EDIT_PATH_HAS_RECT;
                // Width and height become the opposite corner: 10 20 30 40 is stored as (10, 20,
                // 40, 60). The corners are not sorted, so a negative width leaves x2 below x1.
                p->rect = PdfRect{x, y, x + data.points[k + 2], y + data.points[k + 3]};
                // Marks a form whose first path contains a rectangle that agrees with the form's
                // box within 0.1 on all four sides. The numbers are compared as they stand in the
                // path, without applying a matrix. Later paths cannot set the flag, even when they
                // match.
                if (f->pathCount == 1 && std::fabs(p->rect.x1 - f->bbox.x1) <= kSameBaseline &&
                    std::fabs(p->rect.y1 - f->bbox.y1) <= kSameBaseline &&
                    std::fabs(p->rect.x2 - f->bbox.x2) <= kSameBaseline &&
                    std::fabs(p->rect.y2 - f->bbox.y2) <= kSameBaseline)
                    f->formFlags |= PDF_EDIT_FORM_FRAMED;
            }
            k += count;
        }
        const tk::GState& gs = e.gstate();
        // Clip, fill and stroke are tested separately because one path can do several of them. The
        // nonzero flags tell the winding rule from the even-odd rule.
        if (data.clip) {
            p->pathFlags |= PDF_EDIT_PATH_CLIPS;
            if (!data.clipEvenOdd)
                p->pathFlags |= PDF_EDIT_PATH_CLIP_NONZERO;
        }
        if (data.fill) {
            p->pathFlags |= PDF_EDIT_PATH_FILLED;
            if (!data.fillEvenOdd)
                p->pathFlags |= PDF_EDIT_PATH_FILL_NONZERO;
            if (gs.fill.isPattern())
                p->pathFlags |= PDF_EDIT_PATH_FILL_PATTERN;
            p->fillColor = colorOf(gs.fill, gs.fillOpacity);
        }
        if (data.stroke) {
            p->pathFlags |= PDF_EDIT_PATH_STROKED;
            if (gs.stroke.isPattern())
                p->pathFlags |= PDF_EDIT_PATH_STROKE_PATTERN;
            p->strokeColor = colorOf(gs.stroke, gs.strokeOpacity);
            p->pathFlags |= capAndJoinFlags(gs);
            // Joins 1 and 2 are round and bevel, which do not use a miter limit.
            if (gs.lineJoin != 1 && gs.lineJoin != 2)
                p->miterLimit = miterOf(gs);
            p->lineWidth = gs.lineWidth;
        }
    }

    PdfEditTextObject* textBegin(Stream& s, const tk::Element& e)
    {
        PdfEditForm* f = s.form;
        auto* o = make<PdfEditTextObject>(page_, PDF_EDIT_KIND_TEXT_OBJECT, f);
        ++f->textObjectCount;
        if (!f->firstTextObject)
            f->firstTextObject = o;
        if (f->lastTextObject) {
            f->lastTextObject->nextTextObject = o;
            o->prevTextObject = f->lastTextObject;
        }
        f->lastTextObject = o;
        o->ordinal = f->textObjectCount;
        o->ctm = engineMatrix(e.ctm());
        // Computed once per text object, from the ctm in force when it was opened.
        qv::core::PdfMatrixInverse(&o->ctm, &o->ctmInverse);
        s.textObject = o;
        return o;
    }

    // Text or a line move outside a text object opens one on the spot. It stays open in the
    // stream, so the elements that follow join it instead of each opening another.
    PdfEditTextObject* currentTextObject(Stream& s, const tk::Element& e)
    {
        return s.textObject ? s.textObject : textBegin(s, e);
    }

    void newLine(Stream& s, const tk::Element& e)
    {
        PdfEditTextObject* o = currentTextObject(s, e);
        auto* n = make<PdfEditNewLine>(page_, PDF_EDIT_KIND_NEW_LINE, s.form);
        n->textObject = o;
        if (!o->firstNewLine)
            o->firstNewLine = n;
        ++o->newLineCount;
        n->ordinal = o->newLineCount;
        const tk::Point offset = e.newLineOffset();
        n->dx = offset.x;
        n->dy = offset.y;
    }

    void textEnd(Stream& s)
    {
        // An end without an open text object leaves no record.
        if (!s.textObject)
            return;
        auto* end = make<PdfEditTextEnd>(page_, PDF_EDIT_KIND_TEXT_END, s.form);
        end->textObject = s.textObject;
        s.textObject->textEnd = end;
        s.textObject = nullptr;
    }

    // The font-list element of a text's font: one per font, shared by the
    // whole context. Fonts the reader hands out are kept by it for the walk,
    // so each is described once.
    PdfEditFontRef* fontRefOf(Stream& s, const tk::Font& font)
    {
        // Keyed by the address of the font resource. The map also holds the font itself, so that
        // address cannot pass to another font during the walk.
        auto known = fonts_.find(font.get());
        if (known != fonts_.end())
            return known->second.second;

        PdfFontListEntry description{};
        // A font the toolkit cannot describe keeps what was described.
        if (font && !font->object().empty())
            tolerate([&] { qv::core::PdfFontListEntryFill(&description, tk::FontDescription::load(font->object())); });
        PdfEditFontRef* chosen = nullptr;
        if (s.lastFont && sameFont(s.lastFont->fontEntry, &description))
            chosen = s.lastFont;
        const PdfEditPtrArray& refs = page_->kinds[PDF_EDIT_KIND_FONT_REF];
        // Searches from the newest reference back. The index runs one ahead of the slot it reads,
        // so the unsigned counter stops at 0 without wrapping.
        for (uint32_t i = refs.length; !chosen && i > 0; --i) {
            auto* ref = reinterpret_cast<PdfEditFontRef*>(refs.buffer[i - 1]);
            if (ref->fontEntry && sameFont(ref->fontEntry, &description))
                chosen = ref;
        }
        if (chosen) {
            // The existing reference has its own description, so the one just filled must be
            // released here.
            qv::core::PdfFontListEntryFree(&description);
        } else {
            auto* entry = static_cast<PdfFontListEntry*>(std::malloc(sizeof(PdfFontListEntry)));
            chosen = entry ? newElement<PdfEditFontRef>(page_, PDF_EDIT_KIND_FONT_REF, s.form) : nullptr;
            if (!chosen) {
                // entry is null when malloc itself failed, which free accepts. The description
                // still belongs to this function at this point and is released before the throw.
                std::free(entry);
                qv::core::PdfFontListEntryFree(&description);
                recordFailed();
            }
            // The bytes are moved over along with what they point to, and the reference now owns
            // it. Freeing the local description after this would leave the entry with dangling
            // pointers.
            std::memcpy(entry, &description, sizeof description);
            chosen->fontEntry = entry;
        }
        // Stored for shared references too, so a second resource that describes the same font
        // skips the search next time.
        fonts_.emplace(font.get(), std::make_pair(font, chosen));
        return chosen;
    }

    void text(Stream& s, const tk::Element& e)
    {
        PdfEditTextObject* o = currentTextObject(s, e);
        PdfEditForm* f = s.form;
        auto* t = make<PdfEditText>(page_, PDF_EDIT_KIND_TEXT, f);
        t->textObject = o;
        if (!o->firstText)
            o->firstText = t;
        ++o->textCount;
        t->ordinal = o->textCount;

        const tk::TextData& data = e.text();
        t->textMatrix = engineMatrix(data.textMatrix);
        // The text matrix applies first and the text object's ctm second, which takes text space
        // to user space. Character positions and the height below depend on this product.
        qv::core::PdfMatrixMultiply(&t->textMatrix, &o->ctm, &t->textToUser);
        t->posAdjustment = e.posAdjustment();
        t->textLength = e.textLength();
        // Must come before the character loop, since the character boxes are cut from this box.
        if (const auto bounds = e.bbox()) {
            t->bbox = normalized(*bounds);
            qv::core::PdfRectUnion(&t->bbox, &o->bbox);
            qv::core::PdfRectUnion(&t->bbox, &f->textBox);
            qv::core::PdfRectUnion(&t->bbox, &f->contentBox);
        }

        const tk::GState& gs = e.gstate();
        PdfEditFontRef* font = fontRefOf(s, gs.text.font);
        // A change counts from the second text on. The first text may differ from the last font of
        // the previous text object without clearing the flag.
        if (font != s.lastFont && o->textCount > 1)
            o->textObjectFlags &= ~uint32_t{PDF_EDIT_TEXT_OBJECT_ONE_FONT};
        s.lastFont = font;

        const double size = gs.text.fontSize;
        // The font size is sent through the matrix as an upright vector, without translation, and
        // its length is the height in user space. Size 12 under a scale of 2 gives (0, 24), a
        // square of 576 and a height of 24. A vanishing length is recorded as 1.0.
        PdfPoint up{0, size}, upUser{};
        qv::core::PdfMatrixTransformVector(&up, &t->textToUser, &upUser);
        const double square = upUser.x * upUser.x + upUser.y * upUser.y;
        const double height = square < kTolerance ? 1.0 : std::sqrt(square);
        const tk::Matrix& tm = data.textMatrix;
        // The other branch also takes skewed, mirrored and unevenly scaled text: a = 12 with d =
        // 10 counts as rotated although nothing is turned.
        if (std::fabs(tm.b) < kTolerance && std::fabs(tm.c) < kTolerance && std::fabs(tm.a - tm.d) < kSameBaseline) {
            // Meets text whose size sits in the matrix: font size 1 with a = d = 12 and an
            // identity ctm has height 12, equal to a. Under a ctm scaled by 2 the height is 24 and
            // the flag stays off.
            if (std::fabs(tm.a - height) < 0.01 && size > 0 && size - 1 < kTolerance)
                t->textFlags |= PDF_EDIT_TEXT_UNIT_SIZE;
        } else {
            t->textFlags |= PDF_EDIT_TEXT_ROTATED;
        }

        // Paint of the characters, by the render mode.
        const int mode = gs.text.renderMode;
        // Modes 0 to 2 fill, stroke or do both, 3 paints nothing, and 4 to 7 repeat these four
        // with clipping added. Mode 7 therefore sets the clip flag alone.
        uint32_t flags = 0;
        PdfEditColor fill{}, stroke{};
        double lineWidth = 0;
        if (mode >= 4 && mode <= 7)
            flags |= PDF_EDIT_CHAR_CLIPS;
        if (mode == 3)
            flags |= PDF_EDIT_CHAR_INVISIBLE;
        if (mode == 0 || mode == 2 || mode == 4 || mode == 6) {
            flags |= PDF_EDIT_CHAR_FILLED;
            if (gs.fill.isPattern())
                flags |= PDF_EDIT_CHAR_FILL_PATTERN;
            fill = colorOf(gs.fill, gs.fillOpacity);
        }
        if (mode == 1 || mode == 2 || mode == 5 || mode == 6) {
            flags |= PDF_EDIT_CHAR_STROKED;
            if (gs.stroke.isPattern())
                flags |= PDF_EDIT_CHAR_STROKE_PATTERN;
            stroke = colorOf(gs.stroke, gs.strokeOpacity);
            flags |= capAndJoinFlags(gs);
            s.miterLimit = miterOf(gs);
            lineWidth = gs.lineWidth;
        }

        PdfEditCharacter* previous = nullptr;
        for (const tk::CharInfo& info : data.chars) {
            auto* c = make<PdfEditCharacter>(page_, PDF_EDIT_KIND_CHARACTER, f);
            ++t->charCount;
            ++o->charCount;
            if (!t->firstChar)
                t->firstChar = c;
            c->text = t;
            c->ordinal = t->charCount;
            // The record holds 16 bits, so higher bits of the code are dropped.
            c->charCode = static_cast<uint16_t>(info.code);
            c->fontRef = font;
            c->fontSize = size;
            c->fontHeight = height;
            c->charFlags = flags;
            c->fillColor = fill;
            c->strokeColor = stroke;
            c->lineWidth = lineWidth;
            c->miterLimit = s.miterLimit;
            c->x = info.x;
            c->y = info.y;
            PdfPoint user{};
            qv::core::PdfMatrixTransformXY(info.x, info.y, &t->textToUser, &user);
            c->userX = user.x;
            c->userY = user.y;
            // Starts as the box of the whole text and is then cut at the next character's origin.
            // Origins at x = 10, 20 and 30 in a text from 10 to 40 give 10 to 20, 20 to 30 and 30
            // to 40. Top and bottom stay those of the text.
            c->box = t->bbox;
            if (previous) {
                c->box.x1 = c->userX;
                previous->box.x2 = c->userX;
                // Compares with the character just before, not with the first one. A step of more
                // than 0.1 in user space ends the single baseline.
                if ((t->textFlags & PDF_EDIT_TEXT_ONE_BASELINE) &&
                    std::fabs(c->userY - previous->userY) > kSameBaseline) {
                    t->textFlags &= ~uint32_t{PDF_EDIT_TEXT_ONE_BASELINE};
                    t->baselineMin = std::fmin(t->baselineMin, c->userY);
                    t->baselineMax = std::fmax(t->baselineMax, c->userY);
                }
            } else {
                t->baselineMin = t->baselineMax = c->userY;
            }
            previous = c;
        }

        if (!(t->textFlags & PDF_EDIT_TEXT_ONE_BASELINE))
            o->textObjectFlags &= ~uint32_t{PDF_EDIT_TEXT_ONE_BASELINE};
        // The first text sets the range of the text object and later texts are compared with it. A
        // first text at 100 and a second at 112 give a range of 100 to 112 and clear the flag.
        if (o->firstText == t) {
            o->baselineMin = t->baselineMin;
            o->baselineMax = t->baselineMax;
        } else {
            if (std::fabs(t->baselineMin - o->baselineMin) > kSameBaseline) {
                o->textObjectFlags &= ~uint32_t{PDF_EDIT_TEXT_ONE_BASELINE};
                o->baselineMin = std::fmin(o->baselineMin, t->baselineMin);
            }
            if (std::fabs(t->baselineMax - o->baselineMax) > kSameBaseline) {
                o->textObjectFlags &= ~uint32_t{PDF_EDIT_TEXT_ONE_BASELINE};
                o->baselineMax = std::fmax(o->baselineMax, t->baselineMax);
            }
        }
    }

    void image(Stream& s, const tk::Element& e)
    {
        PdfEditForm* f = s.form;
        auto* i = make<PdfEditImage>(page_, PDF_EDIT_KIND_IMAGE, f);
        // Starts the chain afresh when the form has no image yet; later images are linked behind
        // the last one.
        if (!f->firstImage || f->imageCount == 0) {
            f->firstImage = i;
            f->lastImage = nullptr;
            f->imageCount = 0;
        }
        ++f->imageCount;
        i->ordinal = f->imageCount;
        if (f->lastImage) {
            f->lastImage->nextImage = i;
            i->prevImage = f->lastImage;
        }
        f->lastImage = i;

        const tk::ImageData& data = e.image();
        // A negative size becomes 0, because the unsigned conversion would turn -1 into
        // 4294967295.
        i->width = static_cast<uint32_t>(std::max(data.width, 0));
        i->height = static_cast<uint32_t>(std::max(data.height, 0));
        i->ctm = engineMatrix(e.ctm());
        if (const auto bounds = e.bbox()) {
            i->bbox = normalized(*bounds);
            qv::core::PdfRectUnion(&i->bbox, &f->contentBox);
        }
        const tk::GState& gs = e.gstate();
        i->gstateCtm = engineMatrix(gs.transform);
        // The transparency fills the top byte, and the image flags are added to the same word.
        uint32_t flags = uint32_t{transparencyOf(gs.fillOpacity)} << 24;

        // Must be known before readXObjectFlags runs, which judges JBIG2 by it.
        if (data.bitsPerComponent == 1 && data.components == 1)
            flags |= PDF_EDIT_IMAGE_ONE_BIT;
        if (data.imageMask) {
            flags |= PDF_EDIT_IMAGE_IMAGE_MASK;
            if (decodeInverted(data.decode))
                flags |= PDF_EDIT_IMAGE_DECODE_INVERTED;
        }
        // An inline image has no XObject dictionary, so its masks and codecs are not looked up.
        if (e.type() == tk::ElementType::InlineImage)
            flags |= PDF_EDIT_IMAGE_INLINE;
        else
            readXObjectFlags(data.xobject, flags);
        i->imageFlags = flags;
    }

    static bool decodeInverted(const std::vector<double>& decode)
    {
        // True for a decode array that begins 1 0. An array with fewer than two numbers counts as
        // not inverted.
        return decode.size() >= 2 && std::fabs(decode[0] - 1) < kTolerance && std::fabs(decode[1]) < kTolerance;
    }

    // Masks and codecs from the image XObject's dictionary; a failure keeps the flags found so far.
    static void readXObjectFlags(const tk::Obj& xobject, uint32_t& flags)
    {
        tolerate([&] {
            const tk::Obj mask = xobject.get("Mask");
            if (mask.empty() || mask.isNull())
                return;
            // An array lists colour ranges to leave unpainted, while a stream with ImageMask set
            // is a stencil. For a stencil the inverted flag describes the mask's decode array, not
            // the image's own.
            if (mask.isArray()) {
                flags |= PDF_EDIT_IMAGE_MASKED | PDF_EDIT_IMAGE_COLOR_KEY;
            } else if (mask.get("ImageMask").asBool()) {
                flags |= PDF_EDIT_IMAGE_MASKED;
                const tk::Obj decode = mask.get("Decode");
                if (decode.isArray() && decode.size() >= 2 &&
                    decodeInverted({decode.at(0).asReal(), decode.at(1).asReal()}))
                    flags |= PDF_EDIT_IMAGE_DECODE_INVERTED;
            }
        });
        tolerate([&] {
            const tk::Obj softMask = xobject.get("SMask");
            if (!softMask.empty() && !softMask.isNull())
                flags |= PDF_EDIT_IMAGE_MASKED | PDF_EDIT_IMAGE_SOFT_MASK;
        });
        tolerate([&] {
            const tk::Obj filter = xobject.get("Filter");
            const int count = filter.isArray() ? filter.size() : 1;
            // Goes through the filter chain until a known image codec is found. With FlateDecode
            // followed by DCTDecode, the first name is passed over and the second sets the flags.
            for (int k = 0; k < count; ++k) {
                const tk::Obj name = filter.isArray() ? filter.at(k) : filter;
                if (!name.isName())
                    continue;
                const std::string codec = name.asName();
                if (namesCodec(codec, "DCTDecode")) {
                    flags |= PDF_EDIT_IMAGE_LOSSY_CODEC | PDF_EDIT_IMAGE_DCT;
                } else if (namesCodec(codec, "JBIG2Decode")) {
                    flags |= PDF_EDIT_IMAGE_JBIG2;
                    // JBIG2 counts as lossy only for an image that is not one bit deep with one
                    // component.
                    if (!(flags & PDF_EDIT_IMAGE_ONE_BIT))
                        flags |= PDF_EDIT_IMAGE_LOSSY_CODEC;
                } else if (namesCodec(codec, "JPXDecode")) {
                    flags |= PDF_EDIT_IMAGE_LOSSY_CODEC | PDF_EDIT_IMAGE_JPX;
                } else if (namesCodec(codec, "CCITTFaxDecode")) {
                    flags |= PDF_EDIT_IMAGE_CCITT;
                } else {
                    continue;
                }
                return;
            }
        });
    }

    void form(Stream& s, tk::ContentReader& reader, const tk::Element& e)
    {
        const tk::Obj xobject = e.form().xobject;
        PdfMatrix matrix = identityMatrix();
        tolerate([&] {
            const tk::Obj m = xobject.get("Matrix");
            if (m.isArray() && m.size() > 5) {
                // Filled completely before it replaces the identity, so a failure on a later
                // number cannot leave a half-read matrix.
                PdfMatrix read{};
                read.a = m.at(0).asReal();
                read.b = m.at(1).asReal();
                read.c = m.at(2).asReal();
                read.d = m.at(3).asReal();
                read.h = m.at(4).asReal();
                read.v = m.at(5).asReal();
                matrix = read;
            }
        });
        const PdfMatrix ctm = engineMatrix(e.ctm());
        PdfRect box{};
        tolerate([&] {
            const tk::Obj b = xobject.get("BBox");
            if (!b.isArray() || b.size() <= 3)
                return;
            // One entry that is not a number rejects the whole box, which then stays empty.
            for (int k = 0; k < b.size(); ++k)
                if (!b.at(k).isNumber())
                    return;
            PdfRect read{b.at(0).asReal(), b.at(1).asReal(), b.at(2).asReal(), b.at(3).asReal()};
            qv::core::PdfRectNormalize(&read);
            box = read;
        });
        // Must come before the reader enters the form, so that its content is read with the
        // indirect fonts in place.
        tolerate([&] {
            const tk::Obj resources = xobject.get("Resources");
            if (resources.isDict())
                importDirectFonts(doc_, resources);
        });
        // A form that cannot be entered gets no form record. The reader's end() belongs to a
        // successful formBegin() and is not called here.
        if (!reader.formBegin())
            return;
        walkStream(reader, s.form, matrix, ctm, box, xobject);
        reader.end();
    }

    void finishPage()
    {
        page_->contentBox = PdfRect{};
        const PdfEditPtrArray& forms = page_->kinds[PDF_EDIT_KIND_FORM];
        // Forms are listed in the order they were entered, so slot 0 is the page. A form's content
        // box covers its own paths, texts and images; only the page's total joins those of nested
        // forms.
        for (uint32_t k = 0; k < forms.length; ++k) {
            auto* f = reinterpret_cast<PdfEditForm*>(forms.buffer[k]);
            if (qv::core::PdfRectIsEmpty(&f->bbox))
                f->bbox = f->contentBox;
            qv::core::PdfRectUnion(&f->contentBox, &page_->contentBox);
            if (!buildFormLines(page_, f))
                recordFailed();
        }
        // Runs after the loop because it needs the lines of all forms.
        if (!orderLines(page_))
            recordFailed();
        auto* pageForm = reinterpret_cast<PdfEditForm*>(forms.buffer[0]);
        pageForm->lastIndex = page_->elements.length - 1;
        for (uint32_t k = forms.length; k > 0; --k) {
            auto* f = reinterpret_cast<PdfEditForm*>(forms.buffer[k - 1]);
            // Each form adds one to every ancestor. For a page that draws A, which draws B, the
            // page ends with 2 and A with 1.
            for (PdfEditForm* up = f->parent; up; up = up->parent)
                ++up->descendantCount;
        }
    }

    PdfEditPage* page_;
    const tk::Document& doc_;
    uint32_t depth_ = 0;
    // Fonts described so far (the reader's font kept alive with its element).
    std::map<const tk::FontResource*, std::pair<tk::Font, PdfEditFontRef*>> fonts_;
};

} // namespace

// Must run before walkPageContent, which takes the crop matrix and crop box from the page.
void PdfEditReadPageGeometry(PdfEditPage* page, const tk::Obj& pageObject)
{
    const tk::PageBoxes boxes = tk::readPageBoxes(pageObject);
    page->rotation = boxes.rotation;
    page->artMatrix = defaultMatrix(boxes.art);
    page->bleedMatrix = defaultMatrix(boxes.bleed);
    page->cropMatrix = defaultMatrix(boxes.crop);
    page->mediaMatrix = defaultMatrix(boxes.media);
    page->trimMatrix = defaultMatrix(boxes.trim);
    // The corners keep their stored order, swapped or not; the walk sorts its own copy of the crop
    // box.
    auto asStored = [](const tk::Rect& r) { return PdfRect{r.x0, r.y0, r.x1, r.y1}; };
    page->artBox = asStored(boxes.art);
    page->bleedBox = asStored(boxes.bleed);
    page->cropBox = asStored(boxes.crop);
    page->mediaBox = asStored(boxes.media);
    page->trimBox = asStored(boxes.trim);
}

// May change the document, since directly written fonts are replaced by indirect ones. When
// std::bad_alloc leaves this call, the page holds the records made so far without the finishing
// pass being complete.
void walkPageContent(PdfEditPage* page, const tk::Document& doc, const tk::Obj& pageObject)
{
    Walker(page, doc).walkPage(pageObject);
}

} // namespace qv::edit
