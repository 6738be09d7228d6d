/*
 * Turns the form fields of a document into a linked list of nodes, each with a record for its
 * field type. PdfBuildFieldList picks the dictionaries, PdfBuildFieldNode links a node and has
 * buildTypeInfo fill its record, and linkSiblings runs last because it compares finished button
 * nodes. The text and choice builders load the value through the same readers that serve later
 * re-reads, then take the snapshots against which those re-reads detect changes. Most dictionary
 * lookups sit in their own tolerate call, so a damaged entry costs one detail; an exception that
 * still gets through discards the node being built.
 */
#include "core/field_list.h"

#include "core/default_appearance_font.h"
#include "core/engine_document.h"
#include "core/engine_heap.h"
#include "core/field_appearance.h"
#include "core/field_records.h"
#include "core/form_defaults.h"
#include "core/tolerated_failure.h"
#include "toolkit/context.h"
#include "toolkit/document.h"
#include "toolkit/fonts.h"
#include "toolkit/numbers.h"

#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace qv::core {

using qv::toolkit::Document;
using qv::toolkit::Obj;
using qv::toolkit::ToolkitError;

namespace {

// Bits of the "Ff" entry. The same word is read differently for each field type, so a bit has
// meaning only after "FT" is known: the first four belong to buttons, the last three to choice
// fields.
constexpr uint32_t kRadio = 0x8000;
constexpr uint32_t kPushButton = 0x10000;
constexpr uint32_t kNoToggleToOff = 0x4000;
constexpr uint32_t kRadiosInUnison = 0x2000000;
constexpr uint32_t kCombo = 0x20000;
constexpr uint32_t kEditable = 0x40000;
constexpr uint32_t kMultiSelect = 0x200000;

// Keeps the low 32 bits, so a file that writes the flags as a negative number still yields its bit
// pattern: -1 becomes 0xFFFFFFFF.
uint32_t flagsOf(const Obj& number) { return static_cast<uint32_t>(number.asInt64()); }

// A string entry as the records keep it: its text in UTF-8, null when empty.
char* textEntry(const Obj& dict, const char* key)
{
    Obj value = dict.get(key);
    return value.isString() ? newBytes(value.asText()) : nullptr;
}

// Accepts name objects alone: a string such as (Off) gives null, just like a missing entry.
char* nameEntry(const Obj& dict, const char* key)
{
    Obj value = dict.get(key);
    return value.isName() ? newName(value.asName()) : nullptr;
}

char16_t* wideEntry(const Obj& dict, const char* key)
{
    Obj value = dict.get(key);
    return value.isString() ? newWide(value.asTextUtf16()) : nullptr;
}

// The push button bit is tested first and wins over the radio bit, so flags 0x18000 give a push
// button. A missing or unknown type becomes Other, which gets no type record.
int32_t fieldTypeOf(const std::string& ft, uint32_t flags)
{
    if (ft == "Btn") {
        if (flags & kPushButton)
            return PdfFieldTypePushButton;
        return (flags & kRadio) ? PdfFieldTypeRadio : PdfFieldTypeCheckBox;
    }
    if (ft == "Tx")
        return PdfFieldTypeText;
    if (ft == "Ch")
        return PdfFieldTypeChoice;
    if (ft == "Sig")
        return PdfFieldTypeSignature;
    return PdfFieldTypeOther;
}

// --- buttons

struct StateNames {
    // Every key in dictionary order, "Off" and empty ones included.
    std::vector<std::string> keys;
    std::string on;   // first non-empty key other than "Off"
    bool off = false; // has "Off"
};

// The on state depends on key order: with the keys "Off", "Yes", "1" the result is on = "Yes", off
// = true and all three in keys.
StateNames stateNamesOf(const Obj& states)
{
    StateNames names;
    for (int i = 0, count = states.dictSize(); i < count; ++i) {
        std::string key = states.keyAt(i);
        if (key == "Off")
            names.off = true;
        else if (names.on.empty() && !key.empty())
            names.on = key;
        // Moved last, because the tests above and the copy into names.on still need the text.
        names.keys.push_back(std::move(key));
    }
    return names;
}

// The group a button belongs to: the parent's "Kids" and "Opt".
void readGroup(const Obj& parent, PdfButtonFieldInfo& info)
{
    // Callers must have checked the parent's flags first. The number stored here is what
    // linkSiblings later uses to match the buttons of one group.
    info.parentObjNum = parent.num();
    tolerate([&] {
        Obj kids = parent.get("Kids");
        if (!kids.isArray())
            return;
        const int size = kids.size();
        // The button itself is not counted: three kids give siblingCount 2, and a single kid gives
        // 0, which leaves out the Kids number and the sibling array.
        info.siblingCount = size > 0 ? size - 1 : 0;
        if (info.siblingCount > 0)
            info.kidsObjNum = kids.num();
    });
    tolerate([&] {
        Obj opt = parent.get("Opt");
        if (!opt.isArray())
            return;
        const int size = opt.size();
        // "Opt" is used only when it has one entry per kid. With three kids siblingCount is 2, so
        // exactly 3 entries are accepted.
        if (size == 0 || size != info.siblingCount + 1)
            return;
        info.optCount = size;
        info.optObjNum = opt.num();
        std::vector<std::string> texts;
        size_t total = 0;
        for (int i = 0; i < size; ++i) {
            Obj entry = opt.at(i);
            if (entry.isString())
                texts.push_back(entry.asText());
            else if (entry.isName())
                texts.push_back(entry.asName());
            else
                continue;
            total += texts.back().size();
        }
        // Entries that are neither string nor name were skipped, so optTexts can hold fewer texts
        // than optCount says. When all the texts are empty it is not set at all.
        if (total > 0)
            info.optTexts = newPackedNames(texts);
    });
    // Room for siblingCount numbers, zeroed here and filled by linkSiblings. Slots whose sibling
    // is not among the nodes of the same call stay 0.
    if (info.siblingCount > 0)
        info.siblingObjNums = static_cast<int32_t*>(allocZeroed(sizeof(int32_t) * info.siblingCount));
}

// The parent's flags become the node's when the parent is a button field.
bool buttonParent(const Obj& field, PdfFieldNode& node, Obj* parent)
{
    // The parent must itself have "FT" Btn and a numeric "Ff"; otherwise the node keeps its flags
    // and the result is false. The field type was settled earlier and does not change here, which
    // is why callers test the new flags again.
    bool found = false;
    tolerate([&] {
        Obj p = field.get("Parent");
        if (!p.isDict() || !p.get("FT").isName("Btn"))
            return;
        Obj ff = p.get("Ff");
        if (!ff.isNumber())
            return;
        node.fieldFlags = flagsOf(ff);
        *parent = p;
        found = true;
    });
    return found;
}

void buildPushButton(const Obj& field, PdfButtonFieldInfo& info)
{
    info.buttonKind = 1;
    tolerate([&] { info.uniqueName = textEntry(field, "NM"); });
}

void buildCheckBox(const Obj& field, PdfFieldNode& node, PdfButtonFieldInfo& info)
{
    info.buttonKind = 2;
    tolerate([&] { info.appearanceState = nameEntry(field, "AS"); });
    tolerate([&] {
        info.value = nameEntry(field, "V");
        // A check box takes its state from "V", whereas buildRadio takes it from "AS". Without a
        // "V" name the box is off.
        info.isOn = info.value && std::strcmp(info.value, "Off") != 0;
    });
    tolerate([&] { info.defaultValue = nameEntry(field, "DV"); });

    Obj ap;
    tolerate([&] { ap = field.get("AP"); });
    tolerate([&] {
        Obj normal = ap.get("N");
        if (!normal.isDict())
            return;
        StateNames names = stateNamesOf(normal);
        info.normalStateNames = newPackedNames(names.keys);
        info.normalOnName = newName(names.on);
        if (names.off)
            info.normalOffName = newName("Off");
    });
    tolerate([&] {
        Obj down = ap.get("D");
        if (!down.isDict())
            return;
        StateNames names = stateNamesOf(down);
        info.downStateNames = newPackedNames(names.keys);
        info.downOnName = newName(names.on);
        if (names.off)
            info.downOffName = newName("Off");
    });
    tolerate([&] {
        Obj rollover = ap.get("R");
        if (rollover.isDict())
            info.rolloverStateNames = newPackedNames(stateNamesOf(rollover).keys);
    });
    // These two point at the strings held by the normal or down names and are not copies, so each
    // string must be released once, through one of its pointers. Normal appearances take
    // precedence over down ones.
    info.onName = info.normalOnName ? info.normalOnName : info.downOnName;
    info.offName = info.normalOffName ? info.normalOffName : info.downOffName;
    info.onAtOpen = info.onBeforeCall = info.isOn;
    info.hasOnAndOffNames = info.onName && info.offName;
    tolerate([&] { info.uniqueName = textEntry(field, "NM"); });

    Obj parent;
    // buttonParent has just put the parent's flags into the node, so this tests the parent: a
    // check box below a radio or push button parent gets no group.
    if (buttonParent(field, node, &parent) && !(node.fieldFlags & (kRadio | kPushButton)))
        readGroup(parent, info);
}

void buildRadio(const Obj& field, PdfFieldNode& node, PdfButtonFieldInfo& info)
{
    info.buttonKind = 3;
    tolerate([&] {
        Obj as = field.get("AS");
        const std::string state = as.isName() ? as.asName() : std::string();
        // A missing, empty or "Off" state counts as off. The three flags start out equal, so the
        // state at opening and the state before a call are already valid.
        info.isOn = info.onAtOpen = info.onBeforeCall = !state.empty() && state != "Off";
    });
    tolerate([&] { info.uniqueName = textEntry(field, "NM"); });
    // The on state is named by the down appearances; a widget that has none
    // but an "Off" is named by its normal appearances, so that it can still
    // be switched on.
    tolerate([&] {
        Obj ap = field.get("AP");
        Obj down = ap.get("D");
        if (down.isDict())
            info.radioOnName = newName(stateNamesOf(down).on);
        if (!info.radioOnName) {
            Obj normal = ap.get("N");
            if (normal.isDict())
                info.radioOnName = newName(stateNamesOf(normal).on);
        }
    });
    Obj parent;
    // The order of the operands matters: buttonParent replaces node.fieldFlags with the parent's
    // flags, and the tests after it and the two options below read those.
    if (buttonParent(field, node, &parent) && (node.fieldFlags & kRadio) && !(node.fieldFlags & kPushButton)) {
        info.noToggleToOff = (node.fieldFlags & kNoToggleToOff) != 0;
        info.radiosInUnison = (node.fieldFlags & kRadiosInUnison) != 0;
        readGroup(parent, info);
    }
}

// --- text and choice

struct AppearanceBox {
    double box[4] = {0, 0, 0, 0};                 // left, top, right, bottom
    double matrix[6] = {1, 0, 0, 1, 0, 0};
};

// left 0, bottom 0, and the widget's size.
void boxFromRect(const Obj& field, double box[4])
{
    // A "Rect" of 100 700 300 720 gives the box 0, 20, 200, 0. The absolute differences allow for
    // corners given in reverse order, and all four numbers are read before the first store, so a
    // failed read leaves the box as it was.
    tolerate([&] {
        Obj rect = field.get("Rect");
        if (!rect.isArray() || rect.size() <= 3)
            return;
        const double x0 = rect.at(0).asReal(), y0 = rect.at(1).asReal();
        const double x1 = rect.at(2).asReal(), y1 = rect.at(3).asReal();
        box[0] = 0;
        box[1] = std::fabs(y1 - y0);
        box[2] = std::fabs(x1 - x0);
        box[3] = 0;
    });
}

void boxFromBBox(const Obj& normal, double box[4])
{
    // Reorders the PDF order left, bottom, right, top into left, top, right, bottom: 0 0 200 20
    // becomes 0, 20, 200, 0. The corners are not sorted, and a shorter array leaves the box as it
    // was.
    tolerate([&] {
        Obj bbox = normal.get("BBox");
        if (!bbox.isArray() || bbox.size() <= 3)
            return;
        box[0] = bbox.at(0).asReal();
        box[3] = bbox.at(1).asReal();
        box[2] = bbox.at(2).asReal();
        box[1] = bbox.at(3).asReal();
    });
}

void matrixFrom(const Obj& normal, double matrix[6])
{
    // Callers put the identity into the matrix first, and it stays in force when the entry is
    // missing or has fewer than six numbers.
    tolerate([&] {
        Obj m = normal.get("Matrix");
        if (!m.isArray() || m.size() <= 5)
            return;
        for (int i = 0; i < 6; ++i)
            matrix[i] = m.at(i).asReal();
    });
}

void buildText(PdfDocHandle* handle, const Obj& field, PdfFieldNode& node, PdfTextFieldInfo& info)
{
    tolerate([&] {
        Obj q = field.get("Q");
        const int quadding = q.isNumber() ? q.asInt() : 0;
        // The record counts from 1: "Q" 0, 1, 2 become 1, 2, 3, and any other number is treated
        // like 0.
        info.quadding = quadding == 1 ? 2 : quadding == 2 ? 3 : 1;
    });
    if (!info.quadding)
        info.quadding = 1;
    tolerate([&] {
        Obj da = field.get("DA");
        if (da.isString())
            info.daString = newBytes(da.asBytes());
    });
    // A field without its own default appearance string uses the one kept in the handle.
    if (!info.daString && handle->daText)
        info.daString = newBytes(handle->daText);

    // Allocated even when there is no default appearance, since the resolver is handed it and the
    // test at the end of this function reads fontObjNum from it.
    info.daFont = allocRecord<PdfFontListEntry>();
    Obj normal, resources;
    tolerate([&] {
        Obj n = field.get("AP").get("N");
        if (!n.isStream())
            return;
        normal = n;
        resources = n.get("Resources");
    });
    // A stream without "Resources" counts as no appearance too. Its "BBox" and "Matrix" are then
    // ignored and the box comes from "Rect", although the stream is still passed to the font
    // resolver.
    info.noAppearance = normal.empty() || resources.isNull();
    const char* da = info.daString ? info.daString : "";
    PdfResolveDAFont(handle, da, static_cast<int32_t>(std::strlen(da)), info.daFont, normal.empty() ? nullptr : &normal,
                     resources.isNull() ? nullptr : &resources);

    if (!info.noAppearance) {
        info.box[0] = info.box[1] = info.box[2] = info.box[3] = 0;
        bool fromBBox = false;
        // Looks at the shape of "BBox" before choosing, so a missing or short array falls back to
        // "Rect" instead of leaving an empty box.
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
    // Sets just the diagonal of the identity 1 0 0 1 0 0; the other four entries rely on the zeros
    // of a fresh record.
    info.matrix[0] = info.matrix[3] = 1;
    if (!info.noAppearance)
        matrixFrom(normal, info.matrix);

    tolerate([&] { info.defaultValue = textEntry(field, "DV"); });
    // Loads the value alone. Change tracking must stay off because valueAtOpen and previousValue
    // are first made from the result, in the next two statements. The call finds the record
    // through node.typeInfo, which buildTypeInfo has already set.
    PdfReadTextFieldValue(handle, field, &node, 0, 0);
    info.valueAtOpen = newBytes(info.value ? info.value : "");
    info.previousValue = newBytes(info.value ? info.value : "");
    tolerate([&] {
        Obj maxLen = field.get("MaxLen");
        if (maxLen.isNumber())
            info.maxLen = maxLen.asInt();
    });

    // An appearance that came with the file is kept. One is built here only if there is a value or
    // default value to show and the font was resolved to an object; the last argument allows the
    // default value to stand in.
    if (info.noAppearance && (textLength(info.value) > 0 || textLength(info.defaultValue) > 0) &&
        info.daFont->fontObjNum != 0)
        PdfBuildTextFieldAppearance(handle, &node, 1);
}

// The object number of the font `name` in the "Font" dictionary of `resources`.
int32_t fontNumber(const Obj& resources, const std::string& name)
{
    // Stays 0 when the font is missing, is not a dictionary or is a direct dictionary, so the
    // caller can go on to the next resources.
    int32_t num = 0;
    tolerate([&] {
        Obj font = resources.get("Font").get(name);
        if (font.isDict())
            num = font.num();
    });
    return num;
}

void buildChoice(PdfDocHandle* handle, const Document& doc, const Obj& field, PdfFieldNode& node,
                 PdfChoiceFieldInfo& info)
{
    // The flags may come from the parent, and this is where inherited ones reach the record:
    // PdfReadChoiceFieldInfo updates these three only from the field's own "Ff". Editable needs
    // the combo bit too, so 0x60000 is editable and 0x40000 alone is not.
    info.isCombo = (node.fieldFlags & kCombo) != 0;
    info.isEditable = info.isCombo && (node.fieldFlags & kEditable) != 0;
    info.isMultiSelect = (node.fieldFlags & kMultiSelect) != 0;
    tolerate([&] {
        Obj ti = field.get("TI");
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
    // Without a usable string daFontName stays unset and the size stays 0, which leads to size 10
    // and the estimated metrics below.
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
    info.matrix[0] = info.matrix[3] = 1;
    if (!normal.empty()) {
        boxFromBBox(normal, info.box);
        matrixFrom(normal, info.matrix);
    } else {
        boxFromRect(field, info.box);
    }

    if (info.daFontName) {
        Obj normalResources;
        tolerate([&] { normalResources = normal.get("Resources"); });
        info.daFontObjNum = fontNumber(normalResources, info.daFontName);
        // The appearance's own resources come first; the form's default resources are asked only
        // when those lack the font.
        if (info.daFontObjNum == 0)
            info.daFontObjNum = fontNumber(formDefaultResources(handle), info.daFontName);
    }
    // A size of 0 stands for automatic sizing in a default appearance string. The heights below
    // need a real size, so 10 is used.
    if (std::fabs(info.fontSize) < 0.001)
        info.fontSize = 10.0;

    // True only if a font number is known and the font loads. For size 12 and a descent of -212
    // the line height is 14.16 and the descent height 212 / 1000 * 12 = 2.544.
    const bool metrics = info.daFontObjNum > 0 && tolerate([&] {
        const qv::toolkit::FontDescription font = qv::toolkit::FontDescription::load(doc.reference(info.daFontObjNum));
        // The toolkit gives the descent in glyph space (1/1000 of the em).
        const double descent = font.descent();
        info.lineHeight = std::fabs(info.fontSize * 1.18);
        info.descentHeight = std::fabs(descent) / 1000.0 * info.fontSize;
    });
    if (!metrics) {
        // Also reached when the font was found but could not be loaded; its number is dropped so
        // that the record names no font without metrics. Size 10 then gives a line height of 12
        // and a descent height of 2.5.
        info.daFontObjNum = 0;
        info.lineHeight = std::fabs(info.fontSize * 1.2);
        info.descentHeight = std::fabs(info.fontSize * 0.25);
    }

    tolerate([&] { info.defaultValue = textEntry(field, "DV"); });
    // All three switches are off: the top index read from "TI" is kept, there are no snapshots to
    // compare with yet, and the appearance is built below once they exist.
    PdfReadChoiceFieldInfo(handle, field, &node, 0, 0, 0);
    if (info.optionCount > 0) {
        // Two separate snapshots, because a tracked re-read frees and replaces the previous one
        // while the one from opening must stay as it is.
        info.openSnapshot = snapshotOf(info);
        info.previousSnapshot = snapshotOf(info);
    }
    // Runs for every choice field that gets this far, even one that has an appearance, and comes
    // last so that options, box and font metrics are already in the record.
    PdfBuildChoiceFieldAppearance(handle, &node);
}

void buildSignature(const Obj& field, PdfFieldNode& node, PdfSignatureFieldInfo& info)
{
    tolerate([&] {
        Obj v = field.get("V");
        if (!v.isDict())
            return;
        Obj name = v.get("Name");
        if (!name.isString())
            return;
        const std::u16string text = name.asTextUtf16();
        if (text.empty())
            return;
        // Three separate copies, so that one can be replaced without touching the others. With a
        // missing or empty name none of them is set.
        info.name = newWide(text);
        info.previousName = newWide(text);
        info.nameAtOpen = newWide(text);
    });
    node.changedSinceOpen = 0;
    node.changedByLastCall = 0;
}

// Each record is attached to the node before it is filled, because the value readers reach it
// through the node and a failure part way leaves it with the node that is then freed. A null
// dictionary leaves a blank record, and a type outside the cases leaves typeInfo null.
void buildTypeInfo(PdfDocHandle* handle, const Document& doc, const Obj& field, PdfFieldNode& node)
{
    switch (node.fieldType) {
    case PdfFieldTypePushButton:
    case PdfFieldTypeCheckBox:
    case PdfFieldTypeRadio: {
        auto* info = allocRecord<PdfButtonFieldInfo>();
        node.typeInfo = info;
        if (node.objNum == 0 || field.isNull())
            return;
        if (node.fieldType == PdfFieldTypePushButton)
            buildPushButton(field, *info);
        else if (node.fieldType == PdfFieldTypeCheckBox)
            buildCheckBox(field, node, *info);
        else
            buildRadio(field, node, *info);
        return;
    }
    case PdfFieldTypeText: {
        auto* info = allocRecord<PdfTextFieldInfo>();
        node.typeInfo = info;
        // Set before the early return, so that even a record that is not filled has a valid
        // quadding.
        info->quadding = 1;
        if (node.objNum == 0 || field.isNull())
            return;
        buildText(handle, field, node, *info);
        return;
    }
    case PdfFieldTypeChoice: {
        auto* info = allocRecord<PdfChoiceFieldInfo>();
        node.typeInfo = info;
        if (node.objNum == 0 || field.isNull())
            return;
        buildChoice(handle, doc, field, node, *info);
        return;
    }
    case PdfFieldTypeSignature: {
        auto* info = allocRecord<PdfSignatureFieldInfo>();
        node.typeInfo = info;
        if (node.objNum == 0 || field.isNull())
            return;
        buildSignature(field, node, *info);
        return;
    }
    default:
        return;
    }
}

// Works for the last node of the list only: the predecessor's next becomes null, and anything
// after the node would be cut off.
void unlink(PdfFieldNode** head, PdfFieldNode* node)
{
    if (node->prev)
        node->prev->next = nullptr;
    else if (*head == node)
        *head = nullptr;
}

// Gives every remembered button the object numbers of its siblings among the
// nodes of the same call. Bit 0 of linkFlags stays set while every sibling
// has the same radio on-state name.
void linkSiblings(const std::vector<PdfFieldNode*>& buttons)
{
    // Expects buttons with siblingCount above 0, since others have no siblingObjNums array. A
    // button whose siblings are not in the list, as when a single widget is added, keeps zeros in
    // the array and bit 0 set.
    for (size_t i = 0; i < buttons.size(); ++i) {
        auto& q = *static_cast<PdfButtonFieldInfo*>(buttons[i]->typeInfo);
        q.linkFlags |= 1u;
        int32_t stored = 0;
        // The limit on stored keeps the writes inside the array when more nodes share the parent
        // number than "Kids" announced.
        for (size_t j = 0; j < buttons.size() && stored < q.siblingCount; ++j) {
            if (j == i)
                continue;
            const auto& s = *static_cast<const PdfButtonFieldInfo*>(buttons[j]->typeInfo);
            if (s.parentObjNum != q.parentObjNum)
                continue;
            q.siblingObjNums[stored++] = buttons[j]->objNum;
            // A missing name on either side counts as a difference. Check boxes never get a
            // radioOnName, so their bit is cleared by the first sibling found.
            if (!(q.radioOnName && s.radioOnName && std::strcmp(q.radioOnName, s.radioOnName) == 0))
                q.linkFlags &= ~1u;
        }
    }
}

// The visited set holds two kinds of marks: a field dictionary under its object number and a
// "Kids" array under the negated one, so array 12 is stored as -12. Direct objects have number 0
// and cannot be marked; for them the depth limit ends the walk.
void collectTerminal(const Obj& kids, int depth, std::set<int>& visited, std::vector<Obj>& out)
{
    const int count = kids.size();
    for (int i = 0; i < count; ++i) {
        Obj kid;
        tolerate([&] { kid = kids.at(i); });
        const int num = kid.num();
        if (num != 0 && !visited.insert(num).second)
            continue;
        Obj grandKids;
        tolerate([&] {
            Obj k = kid.get("Kids");
            if (k.isArray() && k.size() > 0)
                grandKids = k;
        });
        // An empty "Kids" array makes a field terminal too. An entry that could not be read also
        // lands here as an empty object, so callers must check for a dictionary, as
        // PdfBuildFieldList does.
        if (grandKids.empty()) {
            out.push_back(kid);
            continue;
        }
        // A field whose kids lie too deep or were walked before adds nothing to the result; it is
        // not treated as terminal instead.
        if (depth + 1 < kMaxFieldDepth && (grandKids.num() == 0 || visited.insert(-grandKids.num()).second))
            collectTerminal(grandKids, depth + 1, visited, out);
    }
}

} // namespace

std::vector<Obj> terminalFields(const Document& doc)
{
    std::vector<Obj> out;
    Obj fields;
    tolerate([&] { fields = doc.catalog().get("AcroForm").get("Fields"); });
    if (!fields.isArray())
        return out;
    std::set<int> visited;
    // Marks the top array as walked, so that a "Kids" entry pointing back to it is not followed.
    if (fields.num() != 0)
        visited.insert(-fields.num());
    collectTerminal(fields, 0, visited, out);
    return out;
}

std::u16string fullFieldName(const Obj& field)
{
    // Collected from the field upwards and joined in reverse. A widget without "T" below "city"
    // below "address" collects city, address and yields "address.city"; levels with no name add no
    // dot. Lookup errors are not caught here, so callers must be ready for an exception.
    std::vector<std::u16string> parts;
    std::set<int> visited;
    Obj at = field;
    for (int depth = 0; depth < kMaxFieldDepth && at.isDict(); ++depth) {
        const int num = at.num();
        if (num != 0 && !visited.insert(num).second)
            break;
        Obj t = at.get("T");
        if (t.isString()) {
            std::u16string part = t.asTextUtf16();
            if (!part.empty())
                parts.push_back(std::move(part));
        }
        at = at.get("Parent");
    }
    std::u16string name;
    for (auto it = parts.rbegin(); it != parts.rend(); ++it) {
        if (!name.empty())
            name += u'.';
        name += *it;
    }
    return name;
}

bool parseChoiceDA(const std::string& da, std::string* fontName, double* fontSize)
{
    // For "/Helv 12 Tf 0 g" the match is at 8, the slash at 0 and the space before the size at 5,
    // which gives the name "Helv" and the size 12.
    const size_t p = da.find(" Tf");
    if (p == std::string::npos || p == 0)
        return false;
    // Searching backwards from the operator finds the nearest name, so "/Cs cs /Helv 12 Tf"
    // selects Helv.
    const size_t slash = da.rfind('/', p);
    if (slash == std::string::npos)
        return false;
    // The size: the last word before " Tf".
    size_t sizeEnd = p;
    // Handles extra spaces: in "/Helv 12  Tf" the match is at 9, and this steps back to 8, just
    // after the size.
    while (sizeEnd > 0 && da[sizeEnd - 1] == ' ')
        --sizeEnd;
    if (sizeEnd == 0)
        return false;
    const size_t spaceBefore = da.rfind(' ', sizeEnd - 1);
    if (spaceBefore == std::string::npos)
        return false;
    const size_t sizeStart = spaceBefore + 1;
    // The shortest text that can work is "/F 1", where the size starts at 3.
    if (sizeStart < 3 || sizeStart >= p || sizeStart >= sizeEnd)
        return false;
    // The name: after the slash (spaces skipped), up to the last non-space
    // before the space in front of the size.
    size_t nameStart = slash + 1;
    while (nameStart < spaceBefore && da[nameStart] == ' ')
        ++nameStart;
    size_t nameEnd = spaceBefore;
    while (nameEnd > nameStart && da[nameEnd - 1] == ' ')
        --nameEnd;
    // Rejects operands in the wrong order, such as "12 /Helv Tf", where the slash comes after the
    // space. The outputs are written only after this last test, so a failed parse leaves them
    // alone.
    if (nameEnd <= nameStart || slash >= spaceBefore)
        return false;
    *fontName = da.substr(nameStart, nameEnd - nameStart);
    *fontSize = qv::toolkit::parseLeadingNumber(std::string_view(da).substr(sizeStart, sizeEnd - sizeStart));
    return true;
}

void PdfReadTextFieldValue(PdfDocHandle* handle, const Obj& field, PdfFieldNode* node, uint8_t trackChanges,
                           uint8_t rebuild)
{
    if (!node || node->fieldType != PdfFieldTypeText || !node->typeInfo)
        return;
    auto& info = *static_cast<PdfTextFieldInfo*>(node->typeInfo);
    // Stays empty when "V" is missing, unreadable or not a string, and the stored value is then
    // cleared.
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
        // The copy is made before the old text is freed, so an exception while copying leaves the
        // record intact.
        char* copy = newBytes(value);
        zeroFree(info.value);
        info.value = copy;
    }
    if (trackChanges) {
        // Both comparisons must come before previousValue is replaced below. valueAtOpen is never
        // changed here, so changedSinceOpen returns to 0 once the opening text is back.
        node->changedSinceOpen = textsDiffer(info.value, info.valueAtOpen);
        node->changedByLastCall = textsDiffer(info.value, info.previousValue);
        char* copy = newBytes(info.value ? info.value : "");
        zeroFree(info.previousValue);
        info.previousValue = copy;
    }
    // The default value is drawn only when the field has no value and the default has text.
    if (rebuild)
        PdfBuildTextFieldAppearance(handle, node, value.empty() && textLength(info.defaultValue) > 0);
}

void PdfReadChoiceFieldInfo(PdfDocHandle* handle, const Obj& field, PdfFieldNode* node, uint8_t setTopIndex,
                            uint8_t trackChanges, uint8_t rebuild)
{
    if (!node || node->fieldType != PdfFieldTypeChoice || !node->typeInfo)
        return;
    auto& info = *static_cast<PdfChoiceFieldInfo*>(node->typeInfo);
    // The old value and options go first and are rebuilt from the dictionary, so pointers into
    // them are invalid after this call.
    zeroFree(info.value);
    freeChoiceOptions(info);

    tolerate([&] {
        Obj ff = field.get("Ff");
        if (!ff.isNumber())
            return;
        // Only the field's own "Ff" counts here; without one the node keeps the flags it has,
        // including inherited ones.
        node->fieldFlags = flagsOf(ff);
        info.isCombo = (node->fieldFlags & kCombo) != 0;
        info.isEditable = info.isCombo && (node->fieldFlags & kEditable) != 0;
        info.isMultiSelect = (node->fieldFlags & kMultiSelect) != 0;
    });

    std::vector<std::string> values;
    tolerate([&] {
        Obj v = field.get("V");
        if (v.isString()) {
            std::string text = v.asText();
            // A single empty string means nothing is selected, while empty strings inside an array
            // are kept as values.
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
        // The array is stored before its count, so a failed allocation cannot leave a count
        // without options behind it.
        info.options = static_cast<PdfFieldOption*>(allocZeroed(sizeof(PdfFieldOption) * count));
        info.optionCount = count;
        for (int i = 0; i < count; ++i) {
            PdfFieldOption& option = info.options[i];
            // Each option has its own tolerate call, so a broken entry stays a zeroed option and
            // the indexes of the others still match "Opt".
            tolerate([&] {
                Obj entry = opt.at(i);
                if (entry.isString()) {
                    option.isPlain = 1;
                    option.text = newBytes(entry.asText());
                    option.textW = newWide(entry.asTextUtf16());
                } else if (entry.isArray()) {
                    // A pair holds the export value first and the shown text second, for example
                    // "DE" and "Germany".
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
                // Pairs are matched by export value and plain options by text: with the pair "DE",
                // "Germany" a "V" of DE selects the option and a "V" of Germany does not.
                option.selected = isSelectedValue(option.isPlain ? option.text : option.exportValue) ? 1 : 0;
                selectedCount += option.selected;
            });
        }
    });

    // Keeps text typed into an editable combo box that matches no option: with the options red and
    // green and "V" blue, the value is "blue". In all other cases info.value stays cleared.
    if (info.isCombo && info.isEditable && selectedCount == 0 && values.size() == 1)
        info.value = newBytes(values.front());
    // Scrolls to the first selected option; with none selected the top index does not move.
    if (setTopIndex) {
        for (int32_t i = 0; i < info.optionCount; ++i) {
            if (info.options[i].selected) {
                info.topIndex = i;
                break;
            }
        }
    }
    if (trackChanges) {
        // The new snapshot is compared with both old ones before the previous one is freed, and
        // the record then takes ownership of it.
        PdfFieldSelectionSnapshot* now = snapshotOf(info);
        node->changedByLastCall = !snapshotsEqual(now, info.previousSnapshot);
        node->changedSinceOpen = !snapshotsEqual(now, info.openSnapshot);
        freeSnapshot(info.previousSnapshot);
        info.previousSnapshot = now;
    }
    // Comes last so that the appearance is drawn from the options, selection and top index just
    // read.
    if (rebuild)
        PdfBuildChoiceFieldAppearance(handle, node);
}

int32_t PdfBuildFieldNode(PdfDocHandle* handle, const Obj& field, int32_t isWidget, int32_t fromFieldTree,
                          PdfFieldNode** head, PdfFieldNode* tail, PdfFieldNode** out)
{
    if (out)
        *out = nullptr;
    Document* doc = handleDocument(handle);
    if (!doc || !head)
        return -2;
    // Number 0 means a direct dictionary, which later calls could not find again by number, so no
    // node is made.
    const int objNum = field.num();
    if (objNum == 0)
        return -1;

    // Flags and type are inherited from the immediate parent and no further up. An "Ff" that is
    // present but not a number blocks the inheritance and leaves the flags 0.
    uint32_t flags = 0;
    tolerate([&] {
        Obj ff = field.get("Ff");
        if (ff.isNumber()) {
            flags = flagsOf(ff);
        } else if (ff.empty()) {
            Obj parentFf = field.get("Parent").get("Ff");
            if (parentFf.isNumber())
                flags = flagsOf(parentFf);
        }
    });
    std::string ft;
    tolerate([&] {
        Obj type = field.get("FT");
        if (type.empty())
            type = field.get("Parent").get("FT");
        if (type.isName())
            ft = type.asName();
    });

    PdfFieldNode* node = nullptr;
    // Nothing is linked yet, so a failure here needs no undoing.
    try {
        node = allocRecord<PdfFieldNode>();
    } catch (...) {
        return -2;
    }
    node->objNum = objNum;
    node->isWidget = isWidget;
    node->fromFieldTree = fromFieldTree;
    node->fieldType = fieldTypeOf(ft, flags);
    node->fieldFlags = flags;
    // tail must be the last node of the list, and null only for an empty one, since a null tail
    // makes the new node the head.
    node->prev = tail;
    if (tail)
        tail->next = node;
    else
        *head = node;

    try {
        tolerate([&] { node->partialName = wideEntry(field, "T"); });
        tolerate([&] { node->alternateName = wideEntry(field, "TU"); });
        tolerate([&] { node->mappingName = wideEntry(field, "TM"); });
        buildTypeInfo(handle, *doc, field, *node);
    } catch (...) {
        // Must come before the free, because it reads the node's prev pointer and the list must
        // not keep a freed node.
        unlink(head, node);
        freeFieldNode(node);
        return -2;
    }
    if (out)
        *out = node;
    return 1;
}

int32_t PdfBuildFieldList(PdfDocHandle* handle, int32_t objNum, PdfFieldNode** head)
{
    try {
        Document* doc = handleDocument(handle);
        if (!doc || !head)
            return 0;
        // New nodes go after those already in the list, so repeated calls can add widgets one at a
        // time.
        PdfFieldNode* tail = *head;
        while (tail && tail->next)
            tail = tail->next;

        std::vector<PdfFieldNode*> appended;
        // A field that cannot be built is skipped and tail stays where it was, so the next field
        // still joins the list correctly. The full name is set only for nodes from the field tree.
        auto add = [&](const Obj& field, int32_t isWidget, int32_t fromFieldTree) {
            PdfFieldNode* node = nullptr;
            if (PdfBuildFieldNode(handle, field, isWidget, fromFieldTree, head, tail, &node) != 1)
                return;
            tail = node;
            appended.push_back(node);
            if (fromFieldTree)
                tolerate([&] { node->fullName = newWide(fullFieldName(field)); });
        };

        if (objNum == 0) {
            for (const Obj& field : terminalFields(*doc)) {
                bool valid = false;
                int32_t isWidget = 0;
                tolerate([&] {
                    // Stored before the subtype is read, so a dictionary whose "Subtype" fails to
                    // load is still added, as a non-widget.
                    valid = field.isDict();
                    isWidget = field.get("Subtype").isName("Widget") ? 1 : 0;
                });
                if (valid)
                    add(field, isWidget, 1);
            }
        } else if (objNum > 0 && objNum < doc->objectCount()) {
            // Numbers that are negative or not below objectCount never reach this lookup; they
            // append nothing and the result is 0.
            const Obj field = doc->reference(objNum);
            if (field.isDict())
                add(field, 1, 0);
        }

        std::vector<PdfFieldNode*> buttons;
        for (PdfFieldNode* node : appended) {
            // The range test relies on the check box type lying between the push button and radio
            // constants.
            if (node->fieldType < PdfFieldTypePushButton || node->fieldType > PdfFieldTypeRadio || !node->typeInfo)
                continue;
            if (static_cast<const PdfButtonFieldInfo*>(node->typeInfo)->siblingCount > 0)
                buttons.push_back(node);
        }
        // Waits until all nodes of the call exist, because each button needs the numbers and
        // on-state names of the others. Nodes from earlier calls take no part.
        linkSiblings(buttons);
        return appended.empty() ? 0 : appended.back()->objNum;
    } catch (...) {
        // Nodes linked before the exception stay in the list at *head, so a result of 0 does not
        // prove that nothing was added.
        return 0;
    }
}

} // namespace qv::core
