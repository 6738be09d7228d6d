// The record of a list box or combo box, and its re-reading after an outside
// change.
#include "core/forms/default_appearance.h"
#include "core/base/engine_heap.h"
#include "core/forms/field_appearance.h"
#include "core/forms/field_info_build.h"
#include "core/forms/field_list.h"
#include "core/forms/field_records.h"
#include "core/forms/form_defaults.h"
#include "core/base/tolerated_failure.h"
#include "toolkit/fonts.h"

#include <cmath>
#include <string>
#include <vector>

namespace qv::core {

using qv::toolkit::Document;
using qv::toolkit::Obj;

namespace {

// The object number of the font `name` in the "Font" dictionary of `resources`.
int32_t fontNumber(const Obj& resources, const std::string& name)
{
    // Stays 0 when the resources, the "Font" dictionary or the entry is missing or cannot be read;
    // the caller takes 0 as not found and looks elsewhere.
    int32_t num = 0;
    tolerate([&] {
        Obj font = resources.get("Font").get(name);
        if (font.isDict())
            num = font.num();
    });
    return num;
}

} // namespace

// Fills the record in the order its parts depend on each other: default appearance string, box and
// matrix, font, line metrics, options, snapshots. The appearance is drawn last, as it uses them
// all.
void buildChoice(const PdfDocHandle& handle, const Document& doc, const Obj& field, PdfFieldNode& node,
                 PdfChoiceFieldInfo& info)
{
    // The node's flags must be set before this call. They are read again from the field's own "Ff"
    // further down, if it has one.
    info.isCombo = (node.fieldFlags & kFieldCombo) != 0;
    info.isEditable = info.isCombo && (node.fieldFlags & kFieldEditable) != 0;
    info.isMultiSelect = (node.fieldFlags & kFieldMultiSelect) != 0;
    tolerate([&] {
        Obj ti = field.get("TI");
        // Taken as it stands, even negative or past the end; drawList limits it once the number of
        // options is known.
        if (ti.isNumber())
            info.topIndex = ti.asInt();
    });

    tolerate([&] {
        Obj da = field.get("DA");
        if (da.isString())
            info.daString = newBytes(da.asBytes());
    });
    std::string fontName;
    double fontSize = 0;
    if (info.daString && parseChoiceDA(info.daString, &fontName, &fontSize)) {
        info.daFontName = newName(fontName);
        info.fontSize = fontSize;
    }

    Obj normal;
    tolerate([&] {
        Obj n = field.get("AP").get("N");
        if (n.isStream())
            normal = n;
    });
    // The diagonal of an identity matrix, for a field without a normal appearance stream.
    info.matrix[0] = info.matrix[3] = 1;
    // An existing stream passes its box and matrix on to the one that replaces it. A normal
    // appearance that is not a stream counts as none, and the box then comes from the widget's
    // "Rect".
    if (!normal.empty()) {
        boxFromBBox(normal, info.box);
        matrixFrom(normal, info.matrix);
    } else {
        boxFromRect(field, info.box);
    }

    if (info.daFontName) {
        Obj normalResources;
        tolerate([&] { normalResources = normal.get("Resources"); });
        // The old stream's own resources are searched before the form's defaults, so a name found
        // in both means the stream's font.
        info.daFontObjNum = fontNumber(normalResources, info.daFontName);
        if (info.daFontObjNum == 0)
            info.daFontObjNum = fontNumber(formDefaultResources(&handle), info.daFontName);
    }
    // A size of 0 asks for automatic sizing in a default appearance string; here it becomes a
    // fixed 10, as does a missing size.
    if (std::fabs(info.fontSize) < 0.001)
        info.fontSize = 10.0;

    const bool metrics = info.daFontObjNum > 0 && tolerate([&] {
                             const qv::toolkit::FontDescription font =
                                 qv::toolkit::FontDescription::load(doc.reference(info.daFontObjNum));
                             // The toolkit gives the descent in glyph space (1/1000 of the em).
                             const double descent = font.descent();
                             // Set only after the font has loaded and given its descent, so a
                             // failure leaves both to the fallback. Size 10 with a descent of -212
                             // gives 11.8 and 2.12.
                             info.lineHeight = std::fabs(info.fontSize * 1.18);
                             info.descentHeight = std::fabs(descent) / 1000.0 * info.fontSize;
                         });
    if (!metrics) {
        // Clearing the number makes choiceFont draw in Helvetica, so text and metrics fall back
        // together. Size 10 gives a line height of 12 and a descent of 2.5.
        info.daFontObjNum = 0;
        info.lineHeight = std::fabs(info.fontSize * 1.2);
        info.descentHeight = std::fabs(info.fontSize * 0.25);
    }

    tolerate([&] { info.defaultValue = textEntry(field, "DV"); });
    // All three switches are off: the "TI" read above must stay, there are no snapshots to compare
    // with yet, and drawing waits until the end.
    PdfReadChoiceFieldInfo(doc, field, &node, 0, 0, 0);
    if (info.optionCount > 0) {
        // Two separate copies, because a tracked read frees and replaces previousSnapshot while
        // openSnapshot has to outlive it.
        info.openSnapshot = snapshotOf(info);
        info.previousSnapshot = snapshotOf(info);
    }
    PdfBuildChoiceFieldAppearance(doc, &node);
}

// Reads value and options afresh from the field, keeping font, box and metrics as buildChoice left
// them. The switches then act in order: scroll to the selection, compare with the snapshots,
// redraw.
void PdfReadChoiceFieldInfo(const Document& doc, const Obj& field, PdfFieldNode* node, uint8_t setTopIndex,
                            uint8_t trackChanges, uint8_t rebuild)
{
    if (!node || node->fieldType != PdfFieldTypeChoice || !node->typeInfo)
        return;
    auto& info = *static_cast<PdfChoiceFieldInfo*>(node->typeInfo);
    // The last read's value and options are released first, so pointers into them must not be used
    // after this call.
    zeroFree(info.value);
    freeChoiceOptions(info);

    tolerate([&] {
        Obj ff = field.get("Ff");
        // A field without its own "Ff" keeps the flags the node already has.
        if (!ff.isNumber())
            return;
        node->fieldFlags = flagsOf(ff);
        info.isCombo = (node->fieldFlags & kFieldCombo) != 0;
        info.isEditable = info.isCombo && (node->fieldFlags & kFieldEditable) != 0;
        info.isMultiSelect = (node->fieldFlags & kFieldMultiSelect) != 0;
    });

    std::vector<std::string> values;
    tolerate([&] {
        Obj v = field.get("V");
        if (v.isString()) {
            std::string text = v.asText();
            // An empty string counts as no value, while empty strings inside an array are kept and
            // can match an option with an empty text.
            if (!text.empty())
                values.push_back(std::move(text));
        } else if (v.isArray()) {
            for (int i = 0, n = v.size(); i < n; ++i) {
                Obj item = v.at(i);
                if (item.isString())
                    values.push_back(item.asText());
            }
        }
    });
    // The match is exact and case counts. Options sharing the same text are all selected by one
    // value.
    auto isSelectedValue = [&](const char* text) {
        if (!text)
            return false;
        for (const std::string& value : values)
            if (value == text)
                return true;
        return false;
    };

    int32_t selectedCount = 0;
    tolerate([&] {
        Obj opt = field.get("Opt");
        if (!opt.isArray())
            return;
        const int count = opt.size();
        if (count <= 0)
            return;
        // Zeroed, so an entry that is neither string nor array, or cannot be read, keeps its index
        // with null texts and stays unselected.
        info.options = static_cast<PdfFieldOption*>(allocZeroed(sizeof(PdfFieldOption) * count));
        info.optionCount = count;
        for (int i = 0; i < count; ++i) {
            PdfFieldOption& option = info.options[i];
            // Guarded one by one, so a bad entry does not stop the ones after it from being read.
            tolerate([&] {
                Obj entry = opt.at(i);
                if (entry.isString()) {
                    option.isPlain = 1;
                    option.text = newBytes(entry.asText());
                    option.textW = newWide(entry.asTextUtf16());
                } else if (entry.isArray()) {
                    // A pair holds the export value, then the text shown. For "us" and "United
                    // States", a "V" of "us" selects the option and the list displays "United
                    // States".
                    Obj exportValue = entry.at(0);
                    if (exportValue.isString()) {
                        option.exportValue = newBytes(exportValue.asText());
                        option.exportValueW = newWide(exportValue.asTextUtf16());
                    }
                    if (entry.size() > 1 && entry.at(1).isString()) {
                        option.text = newBytes(entry.at(1).asText());
                        option.textW = newWide(entry.at(1).asTextUtf16());
                    }
                }
                option.selected = isSelectedValue(option.isPlain ? option.text : option.exportValue) ? 1 : 0;
                selectedCount += option.selected;
            });
        }
    });

    // A single value that matches no option is what the user typed: "Mauve" with the options "Red"
    // and "Blue" is kept here, and drawCombo shows it ahead of any option.
    if (info.isCombo && info.isEditable && selectedCount == 0 && values.size() == 1)
        info.value = newBytes(values.front());
    if (setTopIndex) {
        // The first selected option becomes the top row; with none selected topIndex stays as it
        // was.
        for (int32_t i = 0; i < info.optionCount; ++i) {
            if (info.options[i].selected) {
                info.topIndex = i;
                break;
            }
        }
    }
    if (trackChanges) {
        // Both comparisons come before the old snapshot is freed. The new one then takes its
        // place, so the next tracked call reports only changes made after this one.
        PdfFieldSelectionSnapshot* now = snapshotOf(info);
        node->changedByLastCall = !snapshotsEqual(now, info.previousSnapshot);
        node->changedSinceOpen = !snapshotsEqual(now, info.openSnapshot);
        freeSnapshot(info.previousSnapshot);
        info.previousSnapshot = now;
    }
    // Last, so that the drawing shows the new options and top row.
    if (rebuild)
        PdfBuildChoiceFieldAppearance(doc, node);
}

} // namespace qv::core
