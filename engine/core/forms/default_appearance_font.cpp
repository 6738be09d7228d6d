/*
 * Finds what a default appearance string selects by putting it in front of a small piece of text
 * and asking the toolkit for the state of the last text shown. resolveDAFont picks the host and
 * resources, merges the resources into a detached dictionary, runs the probe and copies the result
 * into `out`. A failed merge ends the work, while a failure in the font description or the key
 * look-up costs only that part.
 */
#include "core/forms/default_appearance_font.h"

#include "core/forms/dictionary_merge.h"
#include "core/base/engine_heap.h"
#include "core/base/font_description.h"
#include "core/base/tolerated_failure.h"
#include "toolkit/context.h"
#include "toolkit/fonts.h"
#include "toolkit/text_probe.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace qv::core {

using qv::toolkit::Obj;

namespace {

// Treats a null pointer, an empty handle and a null object alike, so the caller falls back on the
// form's own object.
const Obj* given(const Obj* o) { return o && !o->empty() && !o->isNull() ? o : nullptr; }

const Obj& holder(void* field)
{
    static const Obj none;
    return field ? *static_cast<const Obj*>(field) : none;
}

// The key of `font` in the merged Font dictionary; the last match wins.
void storeResourceName(PdfFontListEntry* out, const Obj& fonts, const Obj& font)
{
    const int count = fonts.dictSize();
    for (int i = 0; i < count; ++i) {
        const Obj value = fonts.valueAt(i);
        // Direct fonts all have number 0 and would match one another, so without a number the
        // handles are compared.
        const bool same = out->fontObjNum != 0 ? value.num() == out->fontObjNum : value.sameHandle(font);
        if (!same)
            continue;
        char* name = heapCopyText(fonts.keyAt(i).c_str());
        std::free(out->resourceName);
        out->resourceName = name;
    }
}

} // namespace

int32_t resolveDAFont(const Obj& acroForm, const Obj& defaultResources, const char* da, int32_t length,
                      PdfFontListEntry* out, const Obj* host, const Obj* resources)
{
    if (!out)
        return 0;
    // Cleared before the first early return, so a failure leaves an empty entry. Pointers already
    // in `out` are overwritten, not freed.
    std::memset(out, 0, sizeof *out);
    if (!da || length < 0)
        length = 0;

    const Obj* chosenHost = given(host) ? host : &acroForm;
    const Obj* chosenResources = given(resources) ? resources : &defaultResources;

    if (!valueOr(false, [&] { return chosenHost->isDict(); }))
        return 0;
    Obj merged;
    const bool mergedWhole = tolerate([&] {
        // Detached: nothing in the document refers to it.
        merged = chosenHost->newDictBeside();
        // Each call takes one from the budget, so 4 allows the top call and three nested merges in
        // all, shared between sibling keys. At 0, missing keys are still added but no further
        // dictionaries are merged.
        int32_t budget = 4;
        // Object identity, not object numbers: two direct dictionaries both
        // have number 0 and are still different resources.
        if (!defaultResources.empty() && !defaultResources.sameObject(*chosenResources))
            PdfDictDeepCopy(merged, defaultResources, &budget, true);
        // The first merge has used part of the budget; without the reset the second could merge
        // fewer nested dictionaries.
        budget = 4;
        PdfDictDeepCopy(merged, *chosenResources, &budget, true);
    });
    if (!mergedWhole)
        return 0;

    std::string content(da ? da : "", static_cast<size_t>(length));
    // The leading space keeps the string's last token apart from "BT". The text comes after the
    // string, so it is shown with the font and size the string leaves in force.
    content += " BT 0 0 Td (BogusText) Tj ET ";
    const qv::toolkit::TextProbe probe = qv::toolkit::probeLastText(merged, content);

    if (probe.found) {
        // Declared outside the first block because the key look-up needs both; if reading the font
        // fails, `font` stays empty and the look-up is skipped.
        Obj fonts, font;
        // The description stays as far as it was filled.
        tolerate([&] {
            fonts = merged.get("Font");
            font = fonts.get(probe.fontResource);
            PdfFontListEntryFill(out, qv::toolkit::FontDescription::load(font, merged));
        });
        // Size and matrix come from the probe, so they are stored even when the font's description
        // could not be read.
        out->fontSize = probe.fontSize;
        std::memcpy(out->textMatrix, probe.textMatrix, sizeof out->textMatrix);
        // Only the name is lost.
        tolerate([&] {
            if (!font.empty())
                storeResourceName(out, fonts, font);
        });
    }
    // Content that was read without any text being found still gives 1, with `out` all zero.
    return probe.failed ? 0 : 1;
}

int32_t PdfResolveDAFont(const PdfDocHandle* handle, const char* da, int32_t length, PdfFontListEntry* out,
                         const Obj* host, const Obj* resources)
{
    if (!handle) {
        if (out)
            std::memset(out, 0, sizeof *out);
        return 0;
    }
    return resolveDAFont(holder(handle->acroForm), holder(handle->defaultResources), da, length, out, host, resources);
}

} // namespace qv::core
