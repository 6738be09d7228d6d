/*
 * Turns the annotations of a PDF page into PowerDocAnnot records on the page's list.
 * buildPageAnnots walks "Annots", and buildRecord picks the kind from "Subtype", allocates a
 * record and reads what belongs to that kind, such as a link target or widget actions. readCommon
 * then adds the rectangle, flags, colour, date, border and markup detail. Failures before the
 * record is built drop that annotation, while later ones leave the fields already read. A holder
 * owns the record until it is appended, after which the page owns it. Widgets can also extend the
 * handle's field list.
 */
#include "core/page_model/annot_conversion.h"

#include "core/markup/annot_reader.h"
#include "core/page_model/annot_records.h"
#include "core/base/pdf_date.h"
#include "core/document/destinations.h"
#include "core/base/engine_heap.h"
#include "core/forms/field_list.h"
#include "core/forms/field_tree.h"
#include "core/base/numeric_truncation.h"
#include "core/base/tolerated_failure.h"
#include "quorvel/fields.h"
#include "toolkit/text_encoding.h"

#include <algorithm>
#include <memory>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

namespace qv::core {
namespace {

using toolkit::Document;
using toolkit::Obj;

// Action codes of PowerDocAnnot.action and action2.
namespace ActionCode {
constexpr int32_t goTo = 1;
constexpr int32_t goToRemote = 2;
constexpr int32_t uri = 6;
constexpr int32_t submitForm = 11;
constexpr int32_t resetForm = 12;
constexpr int32_t importData = 13;
} // namespace ActionCode

// A missing entry and an explicit PDF null both count as absent.
bool present(const Obj& value) { return !value.empty() && !value.isNull(); }

// The copy goes into a record, where PowerDocAnnotFree later releases it with free, so it must
// stay a separate heap block.
char16_t* wideCopy(const std::u16string& text) { return heapCopyText(std::u16string_view(text)); }

// The page number of a destination array's first element: a page reference,
// or an integer counted from 0 as some writers put it. 0 for no page.
int32_t destinationPage(const Document& doc, const Obj& first)
{
    // In a ten-page document index 0 gives page 1 and 9 gives 10, while 10 or -1 gives 0. Adding 1
    // keeps 0 free to mean "no page".
    if (first.isInt()) {
        const int64_t index = first.asInt64();
        return index >= 0 && index < doc.pageCount() ? static_cast<int32_t>(index + 1) : 0;
    }
    // Needs the element unresolved, because the page is looked up by its reference.
    return first.isIndirect() ? doc.pageNumberOf(first) : 0;
}

// A go-to to `destination` (an array, a dictionary with "D", or a name):
// false when it cannot be resolved.
bool readGoTo(const Document& doc, const Obj& destination, PowerDocAnnot& record)
{
    const Obj dest = resolveDestination(doc, destination);
    if (dest.empty())
        return false;
    const Obj array = dest.isDict() ? dest.get("D").resolve() : dest;
    // Set before the target is read, so a destination that resolves but has an unreadable page or
    // fit type still makes a go-to, with 0 in those fields.
    record.action = ActionCode::goTo;
    record.destPage = valueOr(0, [&] { return destinationPage(doc, array.at(0)); });
    record.destFit = valueOr(0, [&] { return fitTypeCode(array.at(1).resolve().asName()); });
    if (dest.isDict()) {
        // Elements 2 to 4 of the array, cut to whole numbers: [page /XYZ 72.9 700 1.5] gives 72,
        // 700 and 1. Each is read on its own, so a failure zeroes one value and not the others.
        int32_t* values[] = {&record.destLeft, &record.destTop, &record.destZoom};
        for (int i = 0; i < 3; ++i)
            *values[i] = valueOr(0, [&] { return truncatedToInt32(array.at(2 + i).resolve().asReal()); });
    }
    return true;
}

// The link's action, or its "Dest" as a go-to; false when it makes no record.
bool readLinkAction(const Document& doc, const Obj& annot, PowerDocAnnot& record)
{
    const Obj action = annot.get("A").resolve();
    // "Dest" is consulted only when "A" is not a dictionary; an action of an unsupported type does
    // not fall back to it.
    if (!action.isDict()) {
        const Obj dest = annot.get("Dest");
        return present(dest) && readGoTo(doc, dest, record);
    }
    const std::string type = action.get("S").resolve().asName();
    if (type == "GoTo")
        return readGoTo(doc, action.get("D"), record);
    if (type == "GoToR") {
        // A file specification is either a plain string or a dictionary holding the name under
        // "F"; both end up as one text. Without a name there is nothing to open, so the link gets
        // no record.
        Obj file = action.get("F").resolve();
        if (file.isDict())
            file = file.get("F").resolve();
        const std::u16string name = file.asTextUtf16();
        if (name.empty())
            return false;
        record.action = ActionCode::goToRemote;
        record.text = wideCopy(name);
        // The number is taken as written in the file, without the 1 that destinationPage adds: [4
        // /Fit] gives 4. A named destination or a failed read gives 0.
        record.destPage =
            valueOr(0, [&] { return truncatedToInt32(action.get("D").resolve().at(0).resolve().asReal()); });
        return true;
    }
    if (type == "URI") {
        const std::u16string uri = action.get("URI").resolve().asTextUtf16();
        if (uri.empty())
            return false;
        record.action = ActionCode::uri;
        record.text = wideCopy(uri);
        return true;
    }
    return false;
}

// One widget action slot from the key "A" or "AA" (whose mouse-down "D" is
// taken when it has one).
void readWidgetAction(const Obj& field, const char* key, int32_t& code, int32_t& submitFlags, char16_t*& text)
{
    Obj value = field.get(key).resolve();
    if (!value.isDict())
        return;
    // Starts as the whole dictionary, so a failed or fruitless "D" lookup leaves that dictionary
    // to be read as the action itself.
    Obj action = value;
    tolerate([&] {
        const Obj down = value.get("D").resolve();
        if (down.isDict())
            action = down;
    });
    const std::string type = action.get("S").resolve().asName();
    if (type == "ResetForm") {
        code = ActionCode::resetForm;
        text = wideCopy(u"ResetForm");
    } else if (type == "ImportData") {
        code = ActionCode::importData;
        text = wideCopy(u"ImportData");
    } else if (type == "SubmitForm") {
        const Obj spec = action.get("F").resolve();
        if (!present(spec))
            return;
        // Held in a local until the target proves to be a URL string; a rejected submit action
        // then leaves code, flags and text untouched.
        const int32_t flags = valueOr(0, [&] { return truncatedToInt32(action.get("Flags").resolve().asReal()); });
        if (spec.get("FS").resolve().asName() != "URL")
            return;
        const Obj url = spec.get("F").resolve();
        if (!url.isString())
            return;
        // Copied before the code is set, so a failed copy cannot leave a submit action without its
        // text.
        text = wideCopy(url.asTextUtf16());
        code = ActionCode::submitForm;
        submitFlags = flags;
    }
}

// The form-field list holds a widget by its own object number; a widget it
// lacks gets a node of its own.
int32_t fieldNumber(PdfDocHandle* handle, const Document& doc, int32_t objNum)
{
    // A widget written directly into the array has no object number to be found by, so it stays
    // untied with 0.
    if (objNum <= 0)
        return 0;
    // A linear search, run once per widget. The list head is passed by address below because
    // adding a node may have to change it.
    for (const PdfFieldNode* node = handle->fieldList; node; node = node->next)
        if (node->objNum == objNum)
            return objNum;
    return PdfBuildFieldList(*handle, doc, objNum, &handle->fieldList);
}

uint8_t colourByte(double component)
{
    return static_cast<uint8_t>(std::clamp(truncatedToInt32(component * 255.0), 0, 255));
}

// Border width, corner radii and dashes: "Border" [hr vr w [dash]], then the
// border style dictionary "BS" (its width, and its dashes for the dashed
// style) over it. Without either the border is one unit wide and solid.
void readBorder(const Obj& annot, PowerDocAnnot& record)
{
    record.borderWidth = 1;
    std::vector<double> dashes;
    // "Border" and "BS" are read in separate steps, so a broken "Border" does not stop "BS" from
    // being applied. Values stored before a failure remain.
    tolerate([&] {
        const Obj border = annot.get("Border").resolve();
        if (!border.isArray())
            return;
        record.borderHRadius = border.at(0).resolve().asReal();
        record.borderVRadius = border.at(1).resolve().asReal();
        if (border.at(2).resolve().isNumber())
            record.borderWidth = border.at(2).resolve().asReal();
        const Obj dash = border.at(3).resolve();
        for (int i = 0; dash.isArray() && i < dash.size(); ++i)
            dashes.push_back(dash.at(i).resolve().asReal());
    });
    tolerate([&] {
        const Obj style = annot.get("BS").resolve();
        if (!style.isDict())
            return;
        const Obj width = style.get("W").resolve();
        if (width.isNumber())
            record.borderWidth = width.asReal();
        if (style.get("S").resolve().asName() != "D")
            return;
        // The dashed style replaces the "Border" dashes instead of adding to them. With Border [0
        // 0 2 [4 2]] and BS <</W 1 /S /D>>, the width ends as 1 and the dashes as the single
        // default 3.
        dashes.clear();
        const Obj dash = style.get("D").resolve();
        for (int i = 0; dash.isArray() && i < dash.size(); ++i)
            dashes.push_back(dash.at(i).resolve().asReal());
        if (!dash.isArray())
            dashes = {3};
    });
    if (dashes.empty())
        return;
    // Malloc rather than new, since PowerDocAnnotFree releases the dashes with free. The pointer
    // and count are set together after the copy; with no dashes both keep their zeros.
    auto* block = static_cast<double*>(std::malloc(dashes.size() * sizeof(double)));
    if (!block)
        throw std::bad_alloc();
    std::copy(dashes.begin(), dashes.end(), block);
    record.dashes = block;
    record.dashCount = static_cast<int32_t>(dashes.size());
}

// The part every record gets, each step on its own.
void readCommon(const Obj& reference, const Obj& annot, PowerDocAnnot& record, const DeviceSpace& space)
{
    record.objNum = reference.num();
    tolerate([&] {
        const Obj rect = annot.get("Rect").resolve();
        if (!rect.isArray() || rect.size() < 4)
            return;
        // All four numbers are read before the assignment, so a failure leaves the rectangle zero
        // instead of half filled.
        record.rect = PdfRect{rect.at(0).resolve().asReal(), rect.at(1).resolve().asReal(),
                              rect.at(2).resolve().asReal(), rect.at(3).resolve().asReal()};
    });
    // Derived from the stored rectangle, so this must follow the "Rect" step; a missing "Rect"
    // converts the zero rectangle.
    const toolkit::Rect d =
        space.deviceBox(toolkit::Rect{record.rect.x1, record.rect.y1, record.rect.x2, record.rect.y2});
    record.devLeft = deviceRound(d.x0);
    record.devTop = deviceRound(d.y0);
    record.devRight = deviceRound(d.x1);
    record.devBottom = deviceRound(d.y1);
    PdfReadAnnotFlags(annot, &record);
    tolerate([&] {
        if (const auto rgb = annotColourRgb(annot)) {
            record.blue = colourByte((*rgb)[2]);
            record.green = colourByte((*rgb)[1]);
            record.red = colourByte((*rgb)[0]);
        }
    });
    tolerate([&] {
        const Obj date = annot.get("M").resolve();
        if (date.isString())
            record.modDate = readPdfDate(date.asText());
    });
    readBorder(annot, record);
    // The detail block was allocated by buildRecord; this step only fills it, and a failure here
    // keeps the common fields.
    if (annotKindHasDetail(record.kind) && record.detail)
        tolerate([&] { PdfReadAnnotRecord(annot, &record); });
}

// The tail is the address of the link to fill, so an empty list needs no special case. The
// record's own next must be null, which a new zero-filled record guarantees.
void append(PowerDocAnnot* record, PowerDocAnnot**& tail)
{
    *tail = record;
    tail = &record->next;
}

// Frees the record with its texts, dashes and detail when building stops early by a return or an
// exception.
struct RecordRelease {
    void operator()(PowerDocAnnot* record) const noexcept { releaseAnnotRecord(record); }
};
using RecordHolder = std::unique_ptr<PowerDocAnnot, RecordRelease>;

RecordHolder newRecord(int32_t kind)
{
    RecordHolder made(newAnnotRecord());
    if (!made)
        throw std::bad_alloc();
    made->kind = kind;
    return made;
}

// The record for one annotation, or null for a kind the model does not keep
// (and for a link whose action makes none).
RecordHolder buildRecord(PdfDocHandle* handle, const Document& doc, const Obj& reference, const Obj& annot,
                         int32_t pageNumber, bool withFields)
{
    // Kinds that annotKindFromSubtype knows but the switch does not list, such as Line or Ink,
    // reach the default and make no record.
    const int32_t kind = annotKindFromSubtype(annot.get("Subtype").resolve().asName().c_str());
    switch (kind) {
    case POWERDOC_ANNOT_TEXT:
    case POWERDOC_ANNOT_HIGHLIGHT:
    case POWERDOC_ANNOT_UNDERLINE:
    case POWERDOC_ANNOT_SQUIGGLY:
    case POWERDOC_ANNOT_STRIKE_OUT: {
        RecordHolder made = newRecord(kind);
        made->detail = newAnnotDetail();
        if (!made->detail)
            throw std::bad_alloc();
        made->detail->page = pageNumber;
        return made;
    }
    case POWERDOC_ANNOT_LINK: {
        RecordHolder made = newRecord(kind);
        // On false the holder frees the record just made, along with anything already hung from
        // it.
        if (!readLinkAction(doc, annot, *made))
            return nullptr;
        return made;
    }
    case POWERDOC_ANNOT_STAMP: {
        const std::string icon = annot.get("Name").resolve().asName();
        RecordHolder made = newRecord(kind);
        if (!icon.empty())
            made->text = wideCopy(toolkit::utf16FromUtf8(icon));
        return made;
    }
    case POWERDOC_ANNOT_POPUP: {
        const Obj open = annot.get("Open").resolve();
        RecordHolder made = newRecord(kind);
        made->open = open.isBool() && open.asBool() ? 1 : 0;
        return made;
    }
    case POWERDOC_ANNOT_WIDGET: {
        if (!isFieldWidget(annot))
            return nullptr;
        RecordHolder made = newRecord(kind);
        // Each action slot is tolerated separately, so a damaged action costs the widget that
        // action but not its record. The field lookup below is not shielded: a failure there drops
        // the widget.
        tolerate([&] { readWidgetAction(annot, "A", made->action, made->submitFlags, made->text); });
        tolerate([&] { readWidgetAction(annot, "AA", made->action2, made->submitFlags2, made->text2); });
        if (withFields)
            made->fieldObjNum = fieldNumber(handle, doc, reference.num());
        return made;
    }
    default: return nullptr;
    }
}

} // namespace

void PdfReadAnnotFlags(const Obj& annot, PowerDocAnnot* record)
{
    // Cleared first, so a failed read leaves 0. The mask keeps the low nine bits: 0x204 becomes
    // 0x004.
    record->flags = 0;
    tolerate([&] { record->flags = static_cast<uint32_t>(annot.get("F").resolve().asInt()) & 0x1FF; });
}

void buildPageAnnots(PdfDocHandle* handle, const Document& doc, const Obj& pageObject, int32_t pageNumber,
                     PowerDocPage* page, const DeviceSpace& space, bool withFields)
{
    Obj annots;
    int count = 0;
    if (!tolerate([&] {
            annots = pageObject.get("Annots").resolve();
            count = annots.isArray() ? annots.size() : 0;
        }))
        return;
    // Starts after records already on the page and removes none, so a second call for the same
    // page would add its annotations again.
    PowerDocAnnot** tail = &page->annotHead;
    while (*tail)
        tail = &(*tail)->next;
    for (int i = 0; i < count; ++i) {
        // Declared outside the step because readCommon needs the unresolved reference for the
        // object number as well as the resolved dictionary.
        Obj reference;
        Obj annot;
        RecordHolder record;
        const bool built = tolerate([&] {
            reference = annots.at(i);
            annot = reference.resolve();
            if (annot.isDict())
                record = buildRecord(handle, doc, reference, annot, pageNumber, withFields);
        });
        if (!built || !record)
            continue;
        tolerate([&] { readCommon(reference, annot, *record, space); }); // what was read stays
        // Release hands ownership to the page list; from here the record is freed with the page,
        // not by the holder.
        append(record.release(), tail);
    }
}

} // namespace qv::core
