/*
 * Copies the entries of an annotation dictionary into a detail record and converts text strings
 * between PDF objects and heap blocks. PdfReadAnnotRecord drives the reading: it runs each key
 * through step, which separates a toolkit failure from a value that is merely missing or
 * unsuitable, and turns to the popup's own keys last, once the popup is known. Texts are owned by
 * the record, so a new one is stored by freeing the old.
 */
#include "core/markup/annot_reader.h"

#include "core/base/engine_heap.h"
#include "core/base/tolerated_failure.h"
#include "toolkit/element.h"
#include "toolkit/text_encoding.h"
#include "toolkit/toolkit_error.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>

namespace qv::core {
namespace {

using toolkit::Obj;

// Runs one key's step; when the toolkit fails in it, `fallback` sets the
// field instead.
template <class Read, class Fallback>
void step(Read&& read, Fallback&& fallback)
{
    // A read that returns early on a missing or unsuitable value still counts as done, so the
    // fallback is left for toolkit failures and the field keeps its value.
    if (!tolerate(std::forward<Read>(read)))
        fallback();
}

// Takes over `value` and frees the old block, so both must come from the malloc heap. Callers
// build the new block before the call; if that throws, the field still holds its old text.
template <class T>
void replace(T*& field, T* value) noexcept
{
    std::free(field);
    field = value;
}

template <class T>
void clear(T*& field) noexcept
{
    // The cast is needed because T cannot be deduced from a bare nullptr.
    replace(field, static_cast<T*>(nullptr));
}

// "Rect"-like: an array of at least four numbers.
bool readRect(const Obj& value, PdfRect& out)
{
    if (!value.isArray() || value.size() <= 3)
        return false;
    // The numbers are gathered here first, so a bad fourth entry leaves `out` untouched instead of
    // half changed.
    double v[4];
    for (int i = 0; i < 4; ++i) {
        const Obj n = value.at(i);
        if (!n.isNumber())
            return false;
        v[i] = n.asReal();
    }
    out = PdfRect{v[0], v[1], v[2], v[3]};
    return true;
}

// A number truncated to an unsigned flag word.
bool readFlags(const Obj& value, uint32_t& out)
{
    if (!value.isNumber())
        return false;
    // Negative numbers wrap modulo 2^32: -1 becomes 0xFFFFFFFF.
    out = static_cast<uint32_t>(value.asInt64());
    return true;
}

// A name of at least one character.
void readName(const Obj& dict, const char* key, char*& field)
{
    step(
        [&] {
            const Obj value = dict.get(key);
            if (!value.isName())
                return;
            const std::string name = value.asName();
            if (!name.empty())
                replace(field, heapCopyText(name.c_str()));
        },
        [&] { clear(field); });
}

void readText(const Obj& dict, const char* key, char16_t*& field)
{
    step(
        [&] {
            char16_t* text = nullptr;
            if (PdfReadTextString(dict.get(key), &text, false))
                replace(field, text);
        },
        [&] { clear(field); });
}

void defaultColour(PowerDocAnnotDetail& d)
{
    d.colorR = 1.0;
    d.colorG = 1.0;
    d.colorB = 0.0;
    d.hasColor = 0;
}

} // namespace

std::optional<std::array<double, 3>> annotColourRgb(const Obj& annot)
{
    const Obj c = annot.get("C");
    if (!c.isArray())
        return std::nullopt;
    const int n = c.size();
    // PDF colours have 1, 3 or 4 components; longer arrays give their first three.
    const int used = n == 1 ? 1 : n == 4 ? 4 : n >= 3 ? 3 : 0;
    // An empty array and one of two numbers end here; five numbers have used = 3 and go on as RGB.
    if (used == 0)
        return std::nullopt;
    toolkit::Paint paint;
    paint.n = used;
    for (int i = 0; i < used; ++i) {
        const Obj v = c.at(i);
        if (!v.isNumber())
            return std::nullopt;
        paint.values[i] = v.asReal();
    }
    paint.space = used == 1   ? toolkit::ColorSpaceResource::deviceGray()
                  : used == 4 ? toolkit::ColorSpaceResource::deviceCMYK()
                              : toolkit::ColorSpaceResource::deviceRGB();
    return paint.rgb();
}

bool PdfReadTextString(const Obj& value, char16_t** out, bool emptyBlock)
{
    if (!out)
        return false;
    std::u16string text;
    // A value of another type is no failure: it leaves the text empty, so `emptyBlock` decides the
    // result. A failed read returns false either way.
    if (!tolerate([&] {
            if (value.isString())
                text = value.asTextUtf16();
        }))
        return false;
    if (text.empty() && !emptyBlock)
        return false;
    *out = heapCopyText(text);
    return true;
}

bool PdfPutTextString(const Obj& dict, const char* key, const char16_t* text, bool emptyEntry)
{
    if (!key)
        return false;
    const std::u16string_view value = toolkit::utf16View(text);
    // False here also means that an entry already under `key` stays as it is; putTextOrErase
    // relies on this for empty texts.
    if (value.empty() && !emptyEntry)
        return false;
    return tolerate([&] { dict.put(key, Obj::textString(value)); });
}

void PdfReadAnnotRecord(const Obj& annot, PowerDocAnnot* record)
{
    if (!record || !record->detail)
        return;
    // Thrown before the detail is touched, so the caller's record is unchanged.
    if (!annot.isDict())
        throw toolkit::ToolkitError(toolkit::ErrorKind::Generic, "no annotation dictionary");
    PowerDocAnnotDetail& d = *record->detail;
    d.kind = record->kind;
    d.defaultFlags = static_cast<uint32_t>(PdfGetAnnotMarkupDefaultFlags(record->kind));

    step([&] { readRect(annot.get("Rect"), d.rect); }, [&] { d.rect = PdfRect{}; });
    step([&] { readFlags(annot.get("F"), d.flags); }, [&] { d.flags = 0; });
    readName(annot, "Name", d.name);
    readText(annot, "NM", d.nm);
    readName(annot, "Subtype", d.subtype);
    readText(annot, "StateModel", d.stateModel);
    readText(annot, "State", d.state);
    readName(annot, "RT", d.rt);
    readName(annot, "IT", d.it);
    readText(annot, "T", d.t);
    readText(annot, "Subj", d.subj);
    readText(annot, "Contents", d.contents);
    readText(annot, "CreationDate", d.creationDateText);
    readText(annot, "M", d.modDateText);
    step(
        [&] {
            // Unlike the other keys, the colour is reset before reading, so an annotation without
            // a usable "C" does not keep an earlier colour.
            defaultColour(d);
            if (const auto rgb = annotColourRgb(annot)) {
                d.colorR = (*rgb)[0];
                d.colorG = (*rgb)[1];
                d.colorB = (*rgb)[2];
                d.hasColor = 1;
            }
        },
        [&] { defaultColour(d); });
    step(
        [&] {
            const Obj irt = annot.get("IRT");
            if (irt.isDict())
                d.irtObjNum = irt.num();
        },
        [&] { d.irtObjNum = 0; });

    Obj popup;
    step(
        [&] {
            const Obj value = annot.get("Popup");
            if (!value.isDict())
                return;
            d.popupObjNum = value.num();
            // Set last, after num() has succeeded: if that fails, `popup` stays empty and the
            // popup's keys below are skipped.
            popup = value;
        },
        [&] { d.popupObjNum = 0; });
    if (popup.empty())
        return;
    step([&] { readRect(popup.get("Rect"), d.popupRect); }, [&] { d.popupRect = PdfRect{}; });
    step([&] { readFlags(popup.get("F"), d.popupFlags); }, [&] { d.popupFlags = 0; });
    step(
        [&] {
            const Obj open = popup.get("Open");
            // Just a true value is stored; a false "Open" leaves popupOpen as the caller set it
            // up.
            if (open.isBool() && open.asBool())
                d.popupOpen = 1;
        },
        [&] { d.popupOpen = 0; });
}

} // namespace qv::core
