// The markup exports: adding, changing and deleting markup annotations with
// their popups, and returning the records they hand out.
#include "core/markup/annot_reader.h"
#include "core/page_model/annot_records.h"
#include "core/base/pdf_date.h"
#include "core/base/engine_document.h"
#include "core/base/engine_lock.h"
#include "core/base/export_guard.h"
#include "core/markup/markup_appearance.h"
#include "core/page_model/page_boxes.h"
#include "core/page_model/page_model.h"
#include "core/base/tolerated_failure.h"
#include "quorvel/annots.h"
#include "toolkit/loaded_page.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <unordered_set>

namespace qv::core {

namespace {

using toolkit::Document;
using toolkit::Obj;

// The records handed out that a page model owns, so that returning them
// through PdfFreeMarkupAnnotPointers does not free them a second time. An
// address handed out as the caller's is taken off (the heap may reuse the
// address of a record the model has freed). Never destroyed, so that records
// can be returned while the process exits.
std::unordered_set<const PowerDocAnnot*>& modelOwned()
{
    static auto* records = new std::unordered_set<const PowerDocAnnot*>;
    return *records;
}

void handOut(PowerDocAnnot** out, PowerDocAnnot* record, bool ownedByModel)
{
    if (!out || !record)
        return;
    {
        std::lock_guard<std::mutex> lock(EngineLock());
        if (ownedByModel)
            modelOwned().insert(record);
        else
            modelOwned().erase(record);
    }
    *out = record;
}

// True when `record` was handed out as the model's; forgets it.
bool takeModelOwned(const PowerDocAnnot* record)
{
    std::lock_guard<std::mutex> lock(EngineLock());
    return modelOwned().erase(record) != 0;
}

void forgetModelOwned(const PowerDocAnnot* record)
{
    std::lock_guard<std::mutex> lock(EngineLock());
    modelOwned().erase(record);
}

struct RecordRelease {
    void operator()(PowerDocAnnot* record) const noexcept { releaseAnnotRecord(record); }
};
using RecordPtr = std::unique_ptr<PowerDocAnnot, RecordRelease>;

RecordPtr newRecord()
{
    RecordPtr record(newAnnotRecord());
    if (!record)
        throw std::bad_alloc();
    return record;
}

bool hasText(const char* text) { return text && text[0] != '\0'; }

// The page record of page `pageNumber` in a page model, or null.
PowerDocPage* pageRecord(PowerDoc* pd, int32_t pageNumber)
{
    if (!powerDocReadable(pd) || !pd->pages || pageNumber < 1 || pageNumber > pd->pageCount)
        return nullptr;
    return &pd->pages[pageNumber - 1];
}

PowerDocAnnot* findRecord(PowerDocPage* page, int32_t objNum)
{
    for (PowerDocAnnot* a = page ? page->annotHead : nullptr; a; a = a->next)
        if (a->objNum == objNum)
            return a;
    return nullptr;
}

void appendRecord(PowerDocPage* page, PowerDocAnnot* record)
{
    PowerDocAnnot** tail = &page->annotHead;
    while (*tail)
        tail = &(*tail)->next;
    *tail = record;
}

// Unlinks the first record of `objNum` from the page's list and frees it.
void removeRecord(PowerDocPage* page, int32_t objNum)
{
    if (!page || objNum == 0)
        return;
    for (PowerDocAnnot** link = &page->annotHead; *link; link = &(*link)->next) {
        if ((*link)->objNum != objNum)
            continue;
        PowerDocAnnot* found = *link;
        *link = found->next;
        forgetModelOwned(found);
        releaseAnnotRecord(found);
        return;
    }
}

int32_t rounded(double v)
{
    // Adding 0.5 and truncating toward zero, kept inside the 32-bit range.
    const double r = std::trunc(v + 0.5);
    if (!(r >= std::numeric_limits<int32_t>::min()))
        return std::isnan(r) ? 0 : std::numeric_limits<int32_t>::min();
    if (r > std::numeric_limits<int32_t>::max())
        return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(r);
}

// The device rectangle of a record: with a page record as the page
// conversion maps it (scaled, from the record's rounded height), else in
// points from the top of the media box.
void setDeviceRect(PowerDocAnnot& record, const PowerDocPage* page, double mediaHeight)
{
    const PdfRect& r = record.rect;
    const double x1 = std::min(r.x1, r.x2), x2 = std::max(r.x1, r.x2);
    const double y1 = std::min(r.y1, r.y2), y2 = std::max(r.y1, r.y2);
    const double sx = page ? page->scaleX : 1, sy = page ? page->scaleY : 1;
    const double h = page ? page->height : mediaHeight;
    int32_t left = rounded(sx * x1), right = rounded(sx * x2);
    int32_t top = rounded(sy * (h - y2)), bottom = rounded(sy * (h - y1));
    record.devLeft = std::min(left, right);
    record.devRight = std::max(left, right);
    record.devTop = std::min(top, bottom);
    record.devBottom = std::max(top, bottom);
}

// The page model's height of the page (US Letter's for a missing media box).
double pageModelHeight(const Obj& page) { return page.isDict() ? mediaHeight(readRecordBoxes(page)) : 792; }

PdfRect rectOf(const Obj& annot)
{
    PdfRect r{};
    const Obj rect = annot.get("Rect");
    if (rect.isArray() && rect.size() >= 4) {
        r.x1 = rect.at(0).asReal();
        r.y1 = rect.at(1).asReal();
        r.x2 = rect.at(2).asReal();
        r.y2 = rect.at(3).asReal();
    }
    return r;
}

uint8_t colourByte(double c) { return static_cast<uint8_t>(std::clamp(c, 0.0, 1.0) * 255); }

Obj numberArray(const Document& doc, std::initializer_list<double> values)
{
    Obj array = doc.newArray(static_cast<int>(values.size()));
    for (double v : values)
        array.push(Obj::real(std::isfinite(v) ? v : 0));
    return array;
}

Obj rectArray(const Document& doc, const PdfRect& r) { return numberArray(doc, {r.x1, r.y1, r.x2, r.y2}); }

Obj colourArray(const Document& doc, const PowerDocAnnotDetail& d)
{
    return numberArray(doc, {d.colorR, d.colorG, d.colorB});
}

Obj flagsNumber(uint32_t flags) { return Obj::integer(static_cast<int64_t>(flags)); }

// What both the markup record and the popup record take from their dictionary.
void fillCommon(PowerDocAnnot& record, const Obj& dict, const PowerDocPage* page, double pageHeight)
{
    record.rect = rectOf(dict);
    setDeviceRect(record, page, pageHeight);
    record.borderWidth = 1.0;
    record.borderHRadius = 0;
    record.borderVRadius = 0;
}

// Fills the markup record of `annot` (add step 6): a fresh detail read back
// from the dictionary replaces the record's old one.
void fillMarkupRecord(PowerDocAnnot& record, const Obj& annot, const PowerDocAnnotDetail& given,
                      const PowerDocPage* page, double pageHeight)
{
    std::unique_ptr<PowerDocAnnotDetail, void (*)(PowerDocAnnotDetail*)> detail(newAnnotDetail(),
                                                                                [](PowerDocAnnotDetail* d) {
                                                                                    PowerDocAnnot holder{};
                                                                                    holder.detail = d;
                                                                                    PowerDocAnnotFree(&holder);
                                                                                });
    if (!detail)
        throw std::bad_alloc();
    detail->page = given.page;

    PowerDocAnnot fresh{};
    fresh.objNum = annot.num();
    fresh.kind = POWERDOC_ANNOT_TEXT;
    fresh.flags = given.flags;
    // An annotation without "C" is drawn without a colour of its own: black.
    const auto rgb = annotColourRgb(annot).value_or(std::array<double, 3>{0, 0, 0});
    fresh.red = colourByte(rgb[0]);
    fresh.green = colourByte(rgb[1]);
    fresh.blue = colourByte(rgb[2]);
    fillCommon(fresh, annot, page, pageHeight);
    const Obj modified = annot.get("M");
    if (modified.isString())
        fresh.modDate = readPdfDate(modified.asBytes());
    fresh.detail = detail.get();
    PdfReadAnnotRecord(annot, &fresh);

    // Only now, with nothing left to fail, the record changes.
    PowerDocAnnot* next = record.next;
    PowerDocAnnotFree(&record);
    record = fresh;
    record.next = next;
    detail.release();
}

void fillPopupRecord(PowerDocAnnot& record, const Obj& popup, const PowerDocAnnotDetail& given,
                     const PowerDocPage* page, double pageHeight, bool keepOpen)
{
    record.objNum = popup.num();
    record.kind = POWERDOC_ANNOT_POPUP;
    record.flags = given.popupFlags;
    record.destFit = record.destLeft = record.destTop = record.destZoom = 0;
    fillCommon(record, popup, page, pageHeight);
    record.destPage = 0;
    record.action = 0;
    if (given.popupOpen)
        record.open = 1;
    else if (!keepOpen)
        record.open = 0;
    record.detail = nullptr;
    record.fieldObjNum = 0;
}

// Removes `key`; the toolkit failing to remove it is of no consequence.
void erase(const Obj& dict, const char* key)
{
    tolerate([&] { dict.remove(key); });
}

// A name when given (also an empty one), else the key goes.
void putNameOrErase(const Obj& dict, const char* key, const char* name)
{
    if (name)
        dict.put(key, Obj::name(name));
    else
        erase(dict, key);
}

// A text when given (an empty one leaves the key as it is), else the key goes.
void putTextOrErase(const Obj& dict, const char* key, const char16_t* text)
{
    if (text)
        PdfPutTextString(dict, key, text, false);
    else
        erase(dict, key);
}

// The reply keys: written when the detail names the annotation replied to.
void writeReply(const Document& doc, const Obj& annot, const PowerDocAnnotDetail& d)
{
    annot.put("IRT", doc.reference(d.irtObjNum));
    putTextOrErase(annot, "StateModel", d.stateModel);
    putTextOrErase(annot, "State", d.state);
    putNameOrErase(annot, "RT", d.rt);
    putNameOrErase(annot, "IT", d.it);
}

// The index of `object` in `array`, or -1.
int indexIn(const Obj& array, const Obj& object)
{
    for (int i = 0, n = array.size(); i < n; ++i)
        if (array.at(i).sameObject(object))
            return i;
    return -1;
}

void removeFrom(const Obj& array, const Obj& object)
{
    const int at = indexIn(array, object);
    if (at >= 0)
        array.erase(at);
}

// The page's "Annots" array, made (indirect) when it is missing or no array.
Obj annotsOf(const Document& doc, const Obj& page)
{
    Obj annots = page.get("Annots");
    if (!annots.isArray()) {
        page.put("Annots", doc.addObject(doc.newArray()));
        annots = page.get("Annots");
    }
    if (!annots.isArray())
        failWith(PDF_MARKUP_NO_ANNOTS, "the page has no \"Annots\" array");
    return annots;
}

int32_t pageCountOr(const Document& doc, int32_t code)
{
    return failingWith(code, [&] {
        if (doc.needsPassword())
            failWith(code, "the document is locked");
        return doc.pageCount();
    });
}

// The default quadrilateral of a text markup: the outline's upper left, upper
// right, lower left and lower right corners.
Obj defaultQuadPoints(const Document& doc, const PdfRect& r)
{
    const OutlinePoints p = PdfRectCornerPoints(r.x1, r.y1, r.x2, r.y2);
    Obj quad = doc.newArray(8);
    for (int n : {4, 5, 1, 8}) {
        quad.push(Obj::real(std::isfinite(p[n].x) ? p[n].x : 0));
        quad.push(Obj::real(std::isfinite(p[n].y) ? p[n].y : 0));
    }
    return quad;
}

Obj quadPoints(const Document& doc, const PowerDocAnnotDetail& d)
{
    if (d.quadCount <= 0 || !d.quads)
        return defaultQuadPoints(doc, d.rect);
    // Only a first capacity: the array grows as the numbers are pushed.
    Obj quads = doc.newArray(static_cast<int>(std::min<int64_t>(int64_t{8} * d.quadCount, 1024)));
    for (int64_t i = 0; i < int64_t{8} * d.quadCount; ++i)
        quads.push(Obj::real(std::isfinite(d.quads[i]) ? d.quads[i] : 0));
    return quads;
}

// Steps 3 of adding: the annotation dictionary, not yet on the page.
Obj writeNewAnnot(const Document& doc, const Obj& page, const PowerDocAnnotDetail& d, bool buildAppearance)
{
    const Obj annot = doc.addObject(doc.newDict());
    if (hasText(d.name))
        annot.put("Name", Obj::name(d.name));
    annot.put("Type", Obj::name("Annot"));
    annot.put("Subtype", Obj::name(d.subtype));
    annot.put("F", flagsNumber(d.flags));
    annot.put("Rect", rectArray(doc, d.rect));
    PdfPutTextString(annot, "NM", d.nm, false);
    PdfPutTextString(annot, "CreationDate", d.creationDateText, false);
    PdfPutTextString(annot, "M", d.modDateText, false);
    for (auto [key, text] : {std::pair{"T", d.t}, std::pair{"Subj", d.subj}, std::pair{"Contents", d.contents}})
        if (text)
            annot.put(key, Obj::textString(std::u16string_view(text)));
    if (d.defaultFlags & POWERDOC_ANNOT_DEFAULT_QUADPOINTS)
        annot.put("QuadPoints", quadPoints(doc, d));
    if (d.hasColor)
        annot.put("C", colourArray(doc, d));
    if (buildAppearance)
        PdfBuildMarkupAppearance(doc, annot, d);
    if (d.irtObjNum != 0)
        writeReply(doc, annot, d);
    annot.put("P", page);
    return annot;
}

Obj writeNewPopup(const Document& doc, const Obj& annot, const PowerDocAnnotDetail& d)
{
    const Obj popup = doc.addObject(doc.newDict());
    popup.put("Subtype", Obj::name("Popup"));
    popup.put("Type", Obj::name("Annot"));
    popup.put("Open", Obj::boolean(d.popupOpen != 0));
    popup.put("F", flagsNumber(d.popupFlags));
    popup.put("Rect", rectArray(doc, d.popupRect));
    popup.put("Parent", annot);
    return popup;
}

// Where the records of a call go: the page model's list (owned there) and the
// caller's out pointers.
struct RecordTargets {
    PowerDocPage* page;
    PowerDocAnnot** markupOut;
    PowerDocAnnot** popupOut;
};

// Add steps 6 to 9: the records of the new annotation and its popup.
int32_t recordsOfNew(const Document& doc, const Obj& page, const Obj& annot, const Obj& popup,
                     const PowerDocAnnotDetail& d, const RecordTargets& to)
{
    const double pageHeight = pageModelHeight(page);
    RecordPtr markup = newRecord();
    fillMarkupRecord(*markup, annot, d, to.page, pageHeight);
    // The popup's record is made only where someone holds it.
    RecordPtr popupRecord;
    if (to.page || to.popupOut) {
        popupRecord = newRecord();
        fillPopupRecord(*popupRecord, popup, d, to.page, pageHeight, false);
    }
    toolkit::retirePage(doc, page);

    // Nothing fails from here on.
    PowerDocAnnot* m = markup.release();
    PowerDocAnnot* p = popupRecord.release();
    if (to.page) {
        m->next = p;
        appendRecord(to.page, m);
        handOut(to.markupOut, m, true);
        handOut(to.popupOut, p, true);
        return PDF_MARKUP_DONE;
    }
    if (to.markupOut && to.popupOut)
        m->next = p;
    handOut(to.popupOut, p, false);
    if (to.markupOut)
        handOut(to.markupOut, m, false);
    else
        releaseAnnotRecord(m);
    return PDF_MARKUP_DONE;
}

int32_t addMarkup(EngineDocument& e, const PowerDocAnnotDetail& d, bool buildAppearance, const RecordTargets& to)
{
    const Document& doc = e.document;
    const int32_t count = pageCountOr(doc, PDF_MARKUP_ADD_NO_PAGE_COUNT);
    if (d.page < 1 || d.page > count)
        return PDF_MARKUP_ADD_BAD_PAGE;

    const Obj page = doc.pageObject(d.page);
    const Obj annots = annotsOf(doc, page);
    Obj annot, popup;
    return failingWith(PDF_MARKUP_WRITE_FAILED, [&] {
        try {
            annot = writeNewAnnot(doc, page, d, buildAppearance);
            annots.push(annot);
            popup = writeNewPopup(doc, annot, d);
            annots.push(popup);
            annot.put("Popup", popup);
            return recordsOfNew(doc, page, annot, popup, d, to);
        } catch (...) {
            // A retry must not find half of this call on the page. The
            // failure goes on to the trap, also when taking back fails.
            tolerate([&] {
                if (!popup.empty())
                    removeFrom(annots, popup);
                if (!annot.empty())
                    removeFrom(annots, annot);
                toolkit::retirePage(doc, page);
            });
            throw;
        }
    });
}

int32_t modifyMarkup(EngineDocument& e, PowerDoc* pd, int32_t objNum, const PowerDocAnnotDetail& d,
                     bool buildAppearance, const RecordTargets& to)
{
    const Document& doc = e.document;
    const int32_t count = pageCountOr(doc, PDF_MARKUP_MODIFY_NO_PAGE_COUNT);
    if (d.page < 1 || d.page > count)
        return PDF_MARKUP_MODIFY_BAD_PAGE;
    const Obj page = doc.pageObject(d.page);
    if (!page.get("Annots").isArray())
        return PDF_MARKUP_NO_ANNOTS;

    // By reference, so that the records learn the object numbers.
    const Obj annot = doc.reference(objNum);
    if (!annot.isDict())
        failWith(PDF_MARKUP_WRITE_FAILED, "no annotation of that number");
    putNameOrErase(annot, "Name", d.name);
    annot.put("Type", Obj::name("Annot"));
    annot.put("Subtype", Obj::name(d.subtype));
    annot.put("F", flagsNumber(d.flags));
    annot.put("Rect", rectArray(doc, d.rect));
    for (auto [key, text] :
         {std::pair{"NM", d.nm}, std::pair{"CreationDate", d.creationDateText}, std::pair{"M", d.modDateText}}) {
        if (text)
            PdfPutTextString(annot, key, text, false);
        else
            erase(annot, key);
    }
    for (auto [key, text] : {std::pair{"T", d.t}, std::pair{"Subj", d.subj}, std::pair{"Contents", d.contents}}) {
        if (text)
            annot.put(key, Obj::textString(std::u16string_view(text)));
        else
            erase(annot, key);
    }
    if (d.hasColor) {
        annot.put("C", colourArray(doc, d));
    } else {
        erase(annot, "C");
    }
    if (buildAppearance)
        PdfBuildMarkupAppearance(doc, annot, d);
    if (d.irtObjNum != 0) {
        writeReply(doc, annot, d);
    } else {
        // A note that is no longer a reply keeps its state.
        for (const char* key : {"IRT", "StateModel", "RT", "IT"})
            erase(annot, key);
    }

    Obj popup;
    if (d.popupObjNum != 0) {
        popup = doc.reference(d.popupObjNum);
        if (popup.isDict()) {
            popup.put("Open", Obj::boolean(d.popupOpen != 0));
            popup.put("F", flagsNumber(d.popupFlags));
            popup.put("Rect", rectArray(doc, d.popupRect));
        } else {
            popup = Obj();
        }
    }
    toolkit::retirePage(doc, page);
    // The page the annotation is on, when the detail named another.
    if (const Obj onPage = annot.get("P"); onPage.isDict() && !onPage.sameObject(page))
        toolkit::retirePage(doc, onPage);

    const double pageHeight = pageModelHeight(page);
    // The markup record: the model's own one, else a new one for the caller.
    PowerDocAnnot* markup = nullptr;
    RecordPtr made;
    if (pd) {
        if (!to.page || !(markup = findRecord(to.page, annot.num())))
            return PDF_MARKUP_DONE;
        fillMarkupRecord(*markup, annot, d, to.page, pageHeight);
        handOut(to.markupOut, markup, true);
    } else if (to.markupOut || to.popupOut) {
        made = newRecord();
        fillMarkupRecord(*made, annot, d, nullptr, pageHeight);
    }
    if (popup.empty()) {
        if (made)
            handOut(to.markupOut, to.markupOut ? made.release() : nullptr, false);
        return PDF_MARKUP_DONE;
    }

    if (pd) {
        PowerDocAnnot* record = findRecord(to.page, popup.num());
        if (!record)
            return PDF_MARKUP_DONE;
        fillPopupRecord(*record, popup, d, to.page, pageHeight, true);
        handOut(to.popupOut, record, true);
        return PDF_MARKUP_DONE;
    }
    RecordPtr popupRecord;
    if (to.popupOut) {
        popupRecord = newRecord();
        fillPopupRecord(*popupRecord, popup, d, nullptr, pageHeight, true);
        if (made && to.markupOut)
            made->next = popupRecord.get();
        handOut(to.popupOut, popupRecord.release(), false);
    }
    if (made && to.markupOut)
        handOut(to.markupOut, made.release(), false);
    return PDF_MARKUP_DONE;
}

int32_t deleteAnnot(EngineDocument& e, PowerDoc* pd, int32_t pageNumber, int32_t objNum)
{
    const Document& doc = e.document;
    const int32_t count = pageCountOr(doc, PDF_DELETE_ANNOT_NO_PAGE_COUNT);
    if (pageNumber < 1 || pageNumber > count)
        return PDF_DELETE_ANNOT_BAD_PAGE;
    return failingWith(PDF_DELETE_ANNOT_FAILED, [&] {
        const Obj page = doc.pageObject(pageNumber);
        const Obj annots = page.get("Annots");
        if (annots.empty() || annots.isNull())
            return PDF_DELETE_ANNOT_NO_ANNOTS;
        const Obj annot = objNum > 0 ? doc.reference(objNum) : Obj();
        const Obj resolved = objNum > 0 ? doc.fetch(objNum) : Obj();
        // A popup goes with its annotation: left behind it would point at a
        // parent that is gone.
        Obj popup;
        if (resolved.isDict()) {
            const Obj p = resolved.get("Popup");
            if (p.isDict() && !p.sameObject(annot))
                popup = p;
        }
        if (annots.isArray() && !annot.empty()) {
            removeFrom(annots, annot);
            if (!popup.empty())
                removeFrom(annots, popup);
        }
        toolkit::retirePage(doc, page);
        PowerDocPage* record = pageRecord(pd, pageNumber);
        removeRecord(record, objNum);
        if (!popup.empty())
            removeRecord(record, popup.num());
        return PDF_DELETE_ANNOT_DONE;
    });
}

bool hasSubtype(const PowerDocAnnotDetail* d) { return d && hasText(d->subtype); }

void clearOut(PowerDocAnnot** markupRecord, PowerDocAnnot** popupRecord)
{
    if (markupRecord)
        *markupRecord = nullptr;
    if (popupRecord)
        *popupRecord = nullptr;
}

} // namespace
} // namespace qv::core

using qv::core::EngineDocument;
using qv::core::withChangedDocument;

extern "C" {

QV_API int32_t PdfAddMarkupAnnot(PdfDocHandle* handle, PowerDoc* pd, const PowerDocAnnotDetail* detail,
                                 int32_t buildAppearance, PowerDocAnnot** markupRecord,
                                 PowerDocAnnot** popupRecord) noexcept
{
    qv::core::clearOut(markupRecord, popupRecord);
    return withChangedDocument(
        handle, PDF_MARKUP_NULL_HANDLE, PDF_MARKUP_WRITE_FAILED, [&](EngineDocument& e) -> int32_t {
            if (!detail)
                return PDF_MARKUP_ADD_NO_DETAIL;
            if (!qv::core::hasSubtype(detail))
                return PDF_MARKUP_ADD_NO_SUBTYPE;
            const qv::core::RecordTargets to{qv::core::pageRecord(pd, detail->page), markupRecord, popupRecord};
            return qv::core::addMarkup(e, *detail, buildAppearance != 0, to);
        });
}

QV_API int32_t PdfModifyMarkupAnnot(PdfDocHandle* handle, PowerDoc* pd, int32_t objNum,
                                    const PowerDocAnnotDetail* detail, int32_t buildAppearance,
                                    PowerDocAnnot** markupRecord, PowerDocAnnot** popupRecord) noexcept
{
    qv::core::clearOut(markupRecord, popupRecord);
    return withChangedDocument(
        handle, PDF_MARKUP_NULL_HANDLE, PDF_MARKUP_WRITE_FAILED, [&](EngineDocument& e) -> int32_t {
            if (objNum == 0)
                return PDF_MARKUP_MODIFY_NO_OBJECT;
            if (!detail)
                return PDF_MARKUP_MODIFY_NO_DETAIL;
            if (!qv::core::hasSubtype(detail))
                return PDF_MARKUP_MODIFY_NO_SUBTYPE;
            const qv::core::RecordTargets to{qv::core::pageRecord(pd, detail->page), markupRecord, popupRecord};
            return qv::core::modifyMarkup(e, pd, objNum, *detail, buildAppearance != 0, to);
        });
}

QV_API int32_t PdfDeleteAnnot(PdfDocHandle* handle, PowerDoc* pd, int32_t page, int32_t objNum) noexcept
{
    return withChangedDocument(handle, PDF_DELETE_ANNOT_NULL_HANDLE, PDF_DELETE_ANNOT_FAILED,
                               [&](EngineDocument& e) { return qv::core::deleteAnnot(e, pd, page, objNum); });
}

QV_API void PdfFreeMarkupAnnotPointers(PowerDocAnnot** markupRecord, PowerDocAnnot** popupRecord) noexcept
{
    qv::core::guardedVoid([&] {
        if (markupRecord && *markupRecord) {
            PowerDocAnnot* record = *markupRecord;
            *markupRecord = nullptr;
            if (!qv::core::takeModelOwned(record))
                qv::core::releaseAnnotRecord(record);
        }
        if (popupRecord && *popupRecord) {
            PowerDocAnnot* record = *popupRecord;
            *popupRecord = nullptr;
            // A popup record owns nothing, but freeing what it might own costs nothing.
            if (!qv::core::takeModelOwned(record))
                qv::core::releaseAnnotRecord(record);
        }
    });
}

} // extern "C"
