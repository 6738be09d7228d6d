// The record of a text field, and its re-reading after an outside change.
#include "core/forms/default_appearance_font.h"
#include "core/base/engine_heap.h"
#include "core/forms/field_appearance.h"
#include "core/forms/field_info_build.h"
#include "core/forms/field_list.h"
#include "core/forms/field_records.h"
#include "core/base/tolerated_failure.h"

#include <cstring>
#include <string>

namespace qv::core {

using qv::toolkit::Document;
using qv::toolkit::Obj;

// Expects `info` zeroed, and `node` already typed as a text field with its typeInfo pointing to
// `info`, because the value reader and the appearance builder find the record through the node.
void buildText(const PdfDocHandle& handle, const Document& doc, const Obj& field, PdfFieldNode& node,
               PdfTextFieldInfo& info)
{
    tolerate([&] {
        Obj q = field.get("Q");
        const int quadding = q.isNumber() ? q.asInt() : 0;
        // "Q" counts from 0, the record from 1: 1 becomes 2 (centred), 2 becomes 3 (right), and
        // everything else becomes 1 (left).
        info.quadding = quadding == 1 ? 2 : quadding == 2 ? 3 : 1;
    });
    // Still 0 only if reading "Q" failed; left is used then.
    if (!info.quadding)
        info.quadding = 1;
    tolerate([&] {
        Obj da = field.get("DA");
        if (da.isString())
            info.daString = newBytes(da.asBytes());
    });
    // A field without its own string gets a copy of the form's, so PdfAcroFormInit has to run
    // before the fields are built.
    if (!info.daString && handle.daText)
        info.daString = newBytes(handle.daText);

    info.daFont = allocRecord<PdfFontListEntry>();
    Obj normal, resources;
    tolerate([&] {
        Obj n = field.get("AP").get("N");
        if (!n.isStream())
            return;
        normal = n;
        resources = n.get("Resources");
    });
    // A stream without "Resources" counts as no appearance too; the box then comes from the
    // widget's rectangle.
    info.noAppearance = normal.empty() || resources.isNull();
    const char* da = info.daString ? info.daString : "";
    PdfResolveDAFont(&handle, da, static_cast<int32_t>(std::strlen(da)), info.daFont,
                     normal.empty() ? nullptr : &normal, resources.isNull() ? nullptr : &resources);

    if (!info.noAppearance) {
        info.box[0] = info.box[1] = info.box[2] = info.box[3] = 0;
        bool fromBBox = false;
        tolerate([&] {
            Obj bbox = normal.get("BBox");
            fromBBox = bbox.isArray() && bbox.size() > 3;
        });
        if (fromBBox)
            boxFromBBox(normal, info.box);
        else
            boxFromRect(field, info.box);
    } else {
        boxFromRect(field, info.box);
    }
    // With the other entries zero this is the identity, which stays when there is no appearance to
    // read a matrix from.
    info.matrix[0] = info.matrix[3] = 1;
    if (!info.noAppearance)
        matrixFrom(normal, info.matrix);

    tolerate([&] { info.defaultValue = textEntry(field, "DV"); });
    // No tracking and no rebuild yet: the texts to compare with are only set below, from the value
    // read here.
    PdfReadTextFieldValue(handle, doc, field, &node, 0, 0);
    info.valueAtOpen = newBytes(info.value ? info.value : "");
    info.previousValue = newBytes(info.value ? info.value : "");
    tolerate([&] {
        Obj maxLen = field.get("MaxLen");
        if (maxLen.isNumber())
            info.maxLen = maxLen.asInt();
    });

    // Builds an appearance only if there is text to show and the font was resolved to an object;
    // the final 1 lets the default value count as text.
    if (info.noAppearance && (textLength(info.value) > 0 || textLength(info.defaultValue) > 0) &&
        info.daFont->fontObjNum != 0)
        PdfBuildTextFieldAppearance(handle, doc, &node, 1);
}

void PdfReadTextFieldValue(const PdfDocHandle& handle, const Document& doc, const Obj& field, PdfFieldNode* node,
                           uint8_t trackChanges, uint8_t rebuild)
{
    if (!node || node->fieldType != PdfFieldTypeText || !node->typeInfo)
        return;
    auto& info = *static_cast<PdfTextFieldInfo*>(node->typeInfo);
    std::string value;
    tolerate([&] {
        Obj v = field.get("V");
        if (v.isString())
            value = v.asText();
    });
    const char* current = info.value;
    if (value.empty()) {
        zeroFree(info.value);
    } else if (!current || value != current) {
        // Copied before the old text is released; an unchanged value keeps its buffer.
        char* copy = newBytes(value);
        zeroFree(info.value);
        info.value = copy;
    }
    if (trackChanges) {
        // Both comparisons come before previousValue is updated. Opened with "a", last read as "b"
        // and now "a" again, the field is unchanged since the open but changed by this call.
        node->changedSinceOpen = textsDiffer(info.value, info.valueAtOpen);
        node->changedByLastCall = textsDiffer(info.value, info.previousValue);
        char* copy = newBytes(info.value ? info.value : "");
        zeroFree(info.previousValue);
        info.previousValue = copy;
    }
    // The default value is drawn only when the field's own value is empty.
    if (rebuild)
        PdfBuildTextFieldAppearance(handle, doc, node, value.empty() && textLength(info.defaultValue) > 0);
}

} // namespace qv::core
