/*
 * Prepares the interactive-form defaults in a document handle, lends them out through read-only
 * views and releases them again. PdfAcroFormInit stores copies of the form's dictionary objects in
 * heap holders, keeps the default appearance string, compares the font names it selects with those
 * the resources define, adds fonts for the difference and resolves the string's font last. The
 * handle keeps holders and name lists as untyped pointers, so each cast must name the type that
 * the init allocated. An init may run again on a filled handle, because each store lets go of what
 * it replaces.
 */
#include "core/forms/form_defaults.h"

#include "core/forms/default_appearance.h"
#include "core/forms/default_appearance_font.h"
#include "core/base/engine_heap.h"
#include "core/base/font_description.h"
#include "core/base/tolerated_failure.h"
#include "toolkit/context.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>

namespace qv::core {

using qv::toolkit::Document;
using qv::toolkit::Obj;

namespace {

// The result refers into the holder itself, so it must not be used after that holder is replaced
// or released. An unset field yields one shared empty object, which spares callers a null check.
const Obj& holderOf(void* field)
{
    static const Obj none;
    return field ? *static_cast<const Obj*>(field) : none;
}

void replaceHolder(void*& field, const Obj& value)
{
    // The copy is made before the old holder goes: if the allocation throws, the field still
    // points to a live object, and `value` may even refer to the old holder.
    auto* holder = new Obj(value);
    delete static_cast<Obj*>(field);
    field = holder;
}

bool contains(const FontNameList& list, std::string_view name)
{
    return std::find(list.begin(), list.end(), name) != list.end();
}

// The dictionary under `key` in `parent`; a new empty one is put there when
// the entry is missing or is no dictionary.
Obj dictionaryEntry(const Document& doc, const Obj& parent, const char* key)
{
    Obj entry = parent.get(key);
    if (entry.isDict())
        return entry;
    parent.put(key, doc.newDict());
    // Read back from the parent, so that the caller edits the entry as the parent now holds it.
    // Callers test the result for null before using it.
    return parent.get(key);
}

} // namespace

bool PdfDocHasAcroForm(const Document& doc)
{
    return valueOr(false, [&] { return !doc.catalog().get("AcroForm").isNull(); });
}

int32_t PdfParseDAFontNames(const char* text, FontNameList* list)
{
    if (!list)
        return 0;
    // Without text nothing is appended, but the result is still the list's length: a list that
    // already holds two names gives 2, not 0.
    if (!text)
        return static_cast<int32_t>(list->size());
    for (const DAFontSelection& selection : readDAFontSelections(text))
        if (selection.selects && !contains(*list, selection.name))
            list->push_back(selection.name);
    return static_cast<int32_t>(list->size());
}

int32_t PdfGatherDRFontNames(const Obj& defaultResources, FontNameList* list)
{
    if (!list)
        return 0;
    const Obj fonts = defaultResources.get("Font");
    if (!fonts.isDict())
        return 0;
    // Counts only the names appended here, unlike PdfParseDAFontNames, which returns the whole
    // length. Keys "Helv" and "Cour" with "Helv" already listed give 1.
    int32_t appended = 0;
    for (int i = 0, count = fonts.dictSize(); i < count; ++i) {
        std::string key = fonts.keyAt(i);
        if (key.empty() || contains(*list, key))
            continue;
        list->push_back(std::move(key));
        ++appended;
    }
    return appended;
}

int32_t PdfAddMissingDAFonts(const Document& doc, const FontNameList& daNames, FontNameList* drNames,
                             const Obj& defaultResources, const char* baseFont, const char* encoding,
                             const char* subtype)
{
    // Tested before the "Font" dictionary is looked up, so a call without names does not create
    // one.
    if (daNames.empty())
        return 0;
    if (!drNames || !baseFont || !encoding || !subtype)
        return 0;
    const Obj fonts = dictionaryEntry(doc, defaultResources, "Font");
    if (fonts.isNull())
        return 0;
    int32_t added = 0;
    for (const std::string& name : daNames) {
        // Asks the dictionary rather than `drNames`. As each new font is put there at once, a name
        // that occurs twice in `daNames` gets one font.
        if (name.empty() || fonts.has(name))
            continue;
        Obj font = doc.newDict(4);
        font.put("BaseFont", Obj::name(baseFont));
        font.put("Encoding", Obj::name(encoding));
        font.put("Subtype", Obj::name(subtype));
        font.put("Type", Obj::name("Font"));
        // The font becomes an object of the document, and the "Font" dictionary gets the reference
        // to it.
        const Obj reference = doc.addObject(font);
        drNames->push_back(name);
        fonts.put(name, reference);
        ++added;
    }
    return added;
}

bool PdfAcroFormInit(PdfDocHandle& handle, const Document& doc)
{
    return valueOr(false, [&] {
        const Obj acroForm = doc.catalog().get("AcroForm");
        if (acroForm.isNull())
            return false;
        // Stored at once, like the holders below, so that releaseAcroForm can free it if a later
        // step fails.
        replaceHolder(handle.acroForm, acroForm);

        // A "DR" or "Font" entry that is no dictionary cannot hold fonts, so
        // it is replaced like a missing one.
        const Obj defaultResources = dictionaryEntry(doc, acroForm, "DR");
        if (defaultResources.isNull())
            return false;
        replaceHolder(handle.defaultResources, defaultResources);

        const Obj resourceFonts = dictionaryEntry(doc, defaultResources, "Font");
        if (resourceFonts.isNull())
            return false;
        replaceHolder(handle.resourceFonts, resourceFonts);

        // Has its own fallback inside the outer one: a "DA" that cannot be read leads to the
        // built-in default instead of ending the whole init with false.
        std::string da = valueOr(std::string(), [&] {
            const Obj daEntry = acroForm.get("DA");
            return daEntry.isString() ? daEntry.asBytes() : std::string();
        });
        if (da.empty())
            da = kDefaultDA;
        // Two spare bytes stay zero from calloc and end the string. The default's 14 characters
        // give a daTextSize of 16, so that size is not the text's length.
        const size_t size = da.size() + 2;
        char* text = static_cast<char*>(std::calloc(size, 1));
        if (!text)
            throw std::bad_alloc();
        std::memcpy(text, da.data(), da.size());
        // The old text goes only once the new one is complete, so a failed allocation above leaves
        // daText and daTextSize matching.
        PdfZeroFree(reinterpret_cast<void**>(&handle.daText), true, true);
        handle.daText = text;
        handle.daTextSize = static_cast<int32_t>(size);

        if (!handle.daFont) {
            handle.daFont = static_cast<PdfFontListEntry*>(std::calloc(1, sizeof(PdfFontListEntry)));
            if (!handle.daFont)
                throw std::bad_alloc();
        } else {
            // Empties the record from an earlier init but keeps its memory for reuse.
            PdfFontListEntryFree(handle.daFont);
        }
        delete static_cast<FontNameList*>(handle.daFontNames);
        // Cleared before the allocations below: if one of them throws, releaseAcroForm must not
        // find a pointer to a deleted list.
        handle.daFontNames = nullptr;
        delete static_cast<FontNameList*>(handle.resourceFontNames);
        handle.resourceFontNames = nullptr;
        auto* daNames = new FontNameList();
        handle.daFontNames = daNames;
        auto* drNames = new FontNameList();
        handle.resourceFontNames = drNames;

        // The order matters: both lists must be filled before the missing fonts are added. With
        // the default string and a "DR" that has only "Cour", the lists are {Helv} and {Cour}; the
        // last call adds a font as "Helv" and extends the second list to {Cour, Helv}.
        PdfParseDAFontNames(handle.daText, daNames);
        PdfGatherDRFontNames(defaultResources, drNames);
        PdfAddMissingDAFonts(doc, *daNames, drNames, defaultResources, "Helvetica-Bold", "WinAnsiEncoding", "Type1");

        // The description is a convenience: a string that selects no usable
        // font leaves it as the resolution wrote it.
        const Obj& host = holderOf(handle.acroForm);
        const Obj& resources = holderOf(handle.defaultResources);
        // Runs after the missing fonts have been added, so the resources passed in already contain
        // them.
        PdfResolveDAFont(&handle, handle.daText, static_cast<int32_t>(std::strlen(handle.daText)), handle.daFont, &host,
                         &resources);
        return true;
    });
}

void releaseAcroForm(PdfDocHandle* handle) noexcept
{
    if (!handle)
        return;
    delete static_cast<Obj*>(handle->acroForm);
    // Each pointer is cleared as soon as its object is gone, so a repeated release does not free
    // it twice.
    handle->acroForm = nullptr;
    delete static_cast<Obj*>(handle->defaultResources);
    handle->defaultResources = nullptr;
    delete static_cast<Obj*>(handle->resourceFonts);
    handle->resourceFonts = nullptr;
    if (handle->daFont) {
        // What the entry holds goes first, then the record itself, with free because it came from
        // calloc.
        PdfFontListEntryFree(handle->daFont);
        std::free(handle->daFont);
        handle->daFont = nullptr;
    }
    PdfZeroFree(reinterpret_cast<void**>(&handle->daText), true, true);
    handle->daTextSize = 0;
    delete static_cast<FontNameList*>(handle->daFontNames);
    handle->daFontNames = nullptr;
    delete static_cast<FontNameList*>(handle->resourceFontNames);
    handle->resourceFontNames = nullptr;
}

// The reference lasts until the next PdfAcroFormInit or releaseAcroForm on this handle; the views
// below have the same limit.
const Obj& formAcroForm(const PdfDocHandle* handle) { return holderOf(handle ? handle->acroForm : nullptr); }
const Obj& formDefaultResources(const PdfDocHandle* handle)
{
    return holderOf(handle ? handle->defaultResources : nullptr);
}
const Obj& formResourceFonts(const PdfDocHandle* handle) { return holderOf(handle ? handle->resourceFonts : nullptr); }

const FontNameList& formDAFontNames(const PdfDocHandle* handle)
{
    static const FontNameList none;
    return handle && handle->daFontNames ? *static_cast<const FontNameList*>(handle->daFontNames) : none;
}

const FontNameList& formResourceFontNames(const PdfDocHandle* handle)
{
    static const FontNameList none;
    return handle && handle->resourceFontNames ? *static_cast<const FontNameList*>(handle->resourceFontNames) : none;
}

} // namespace qv::core
