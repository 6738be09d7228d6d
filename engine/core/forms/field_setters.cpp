// The form-field setters: a new value goes into the field's dictionary and the
// node's record, and the widget's appearance follows.
#include "core/base/engine_document.h"
#include "core/base/export_guard.h"
#include "core/forms/field_appearance.h"
#include "core/forms/field_records.h"
#include "core/base/tolerated_failure.h"
#include "quorvel/fields.h"
#include "quorvel/handle.h"
#include "toolkit/context.h"
#include "toolkit/document.h"
#include "toolkit/text_encoding.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

using qv::core::EngineDocument;
using qv::core::newBytes;
using qv::core::textsDiffer;
using qv::core::tolerate;
using qv::core::withField;
using qv::core::zeroFree;
using qv::toolkit::Document;
using qv::toolkit::Obj;

// Bit position 14 of the field flags, counted from 1 as PDF does.
constexpr uint32_t kPassword = 0x2000;

// Each erase and put in this file is tolerated on its own: a failed write is
// skipped and the following steps still run.
void putName(const Obj& dict, const char* key, const char* name)
{
    // With the old entry gone first, a put that fails leaves the key absent instead of naming the
    // former state.
    tolerate([&] { dict.remove(key); });
    tolerate([&] { dict.put(key, Obj::name(name)); });
}

// Text from the 8-bit interface, as the records keep it: UTF-8, with anything
// that is not replaced by U+FFFD, so that the record and the document agree.
std::string interfaceText(const char* text)
{
    // Null and empty both become an empty string, so the setters have one form of "no text" to
    // test.
    if (!text || !*text)
        return {};
    return qv::toolkit::utf8FromUtf16(qv::toolkit::utf16FromUtf8(text));
}

// The field object of a node, or an empty object when the node cannot be used.
Obj fieldObject(const Document& doc, const PdfFieldNode& node)
{
    if (!node.typeInfo || node.objNum <= 0)
        return Obj();
    Obj field = doc.reference(node.objNum);
    return field.isDict() ? field : Obj();
}

// --- buttons

void trackChange(PdfFieldNode& node, const PdfButtonFieldInfo& info, int32_t trackChanges)
{
    // Compares the new state with two saved ones, so onBeforeCall must be stored before isOn
    // changes and this must run after. A box that was on at opening, went off and is now on again
    // has changedSinceOpen 0 and changedByLastCall 1.
    if (!trackChanges)
        return;
    node.changedSinceOpen = info.onAtOpen != info.isOn;
    node.changedByLastCall = info.onBeforeCall != info.isOn;
}

// The state bookkeeping of push buttons and radio buttons; false when the
// action changes nothing.
bool switchState(PdfFieldNode& node, PdfButtonFieldInfo& info, uint8_t action, int32_t trackChanges)
{
    // A toggle passes this test whatever the state, so it reports a change each time.
    if ((action == PDF_BUTTON_OFF && !info.isOn) || (action == PDF_BUTTON_ON && info.isOn))
        return false;
    if (trackChanges)
        info.onBeforeCall = info.isOn;
    // Only the record changes here; writing the dictionary is left to the caller. Callers stop
    // actions above PDF_BUTTON_TOGGLE before they get this far.
    info.isOn = action == PDF_BUTTON_TOGGLE ? !info.isOn : action == PDF_BUTTON_ON;
    trackChange(node, info, trackChanges);
    return true;
}

// Turns the box on in the record and the dictionary together: AS picks the appearance that is
// shown, V is the field's value, and both take the on-state name.
int32_t checkBoxOn(const Obj& field, PdfFieldNode& node, PdfButtonFieldInfo& info, int32_t trackChanges)
{
    if (info.isOn)
        return PDF_FIELD_UNCHANGED;
    if (trackChanges)
        info.onBeforeCall = info.isOn;
    // Without an on-state name there is nothing to write as AS or V, so the box stays off.
    if (!info.onName)
        return PDF_FIELD_UNCHANGED;
    zeroFree(info.appearanceState);
    info.appearanceState = qv::core::newName(info.onName);
    putName(field, "AS", info.onName);
    zeroFree(info.value);
    info.value = qv::core::newName(info.onName);
    putName(field, "V", info.onName);
    info.isOn = 1;
    trackChange(node, info, trackChanges);
    return PDF_FIELD_SET;
}

int32_t checkBoxOff(const Obj& field, PdfFieldNode& node, PdfButtonFieldInfo& info, int32_t trackChanges)
{
    if (!info.isOn)
        return PDF_FIELD_UNCHANGED;
    if (trackChanges)
        info.onBeforeCall = info.isOn;
    // "Off" is the name PDF gives to the off state of a check box, used when the record has no
    // name of its own.
    const char* off = info.offName ? info.offName : "Off";
    if (info.appearanceState) {
        char* copy = qv::core::newName(off);
        zeroFree(info.appearanceState);
        info.appearanceState = copy;
    }
    putName(field, "AS", off);
    // The value says the box is off, as a viewer reading the field expects.
    char* value = qv::core::newName(off);
    zeroFree(info.value);
    info.value = value;
    putName(field, "V", off);
    info.isOn = 0;
    trackChange(node, info, trackChanges);
    return PDF_FIELD_SET;
}

// Writes the given name even when the box already has that state, so the result is always
// PDF_FIELD_SET. A null or empty name leaves the field with neither AS nor V, and the box counts
// as off.
int32_t checkBoxByName(const Obj& field, PdfButtonFieldInfo& info, const char* stateName, int32_t trackChanges)
{
    if (trackChanges)
        info.onBeforeCall = info.isOn;
    zeroFree(info.appearanceState);
    zeroFree(info.value);
    tolerate([&] { field.remove("AS"); });
    tolerate([&] { field.remove("V"); });
    if (stateName && *stateName) {
        info.appearanceState = qv::core::newName(stateName);
        info.value = qv::core::newName(stateName);
        tolerate([&] { field.put("AS", Obj::name(stateName)); });
        tolerate([&] { field.put("V", Obj::name(stateName)); });
        // Any name except "Off" counts as on: "Yes" gives 1, "Off" gives 0. The comparison is
        // case-sensitive.
        info.isOn = std::strcmp(stateName, "Off") != 0;
    } else {
        info.isOn = 0;
    }
    return PDF_FIELD_SET;
}

int32_t setCheckBox(const Obj& field, PdfFieldNode& node, PdfButtonFieldInfo& info, uint8_t action,
                    const char* stateName, int32_t trackChanges)
{
    switch (action) {
    case PDF_BUTTON_OFF: return checkBoxOff(field, node, info, trackChanges);
    case PDF_BUTTON_ON: return checkBoxOn(field, node, info, trackChanges);
    case PDF_BUTTON_TOGGLE:
        // Picks the function for the opposite state, so a toggle gets past the unchanged test at
        // its start.
        return info.isOn ? checkBoxOff(field, node, info, trackChanges) : checkBoxOn(field, node, info, trackChanges);
    case PDF_BUTTON_SET_NAMED_STATE: return checkBoxByName(field, info, stateName, trackChanges);
    default: return PDF_FIELD_UNCHANGED;
    }
}

// The cast is unchecked: the node must be a button with a type record. groupSiblings returns only
// radio nodes that have one.
PdfButtonFieldInfo& buttonInfo(PdfFieldNode* node) { return *static_cast<PdfButtonFieldInfo*>(node->typeInfo); }

// The other buttons of a radio button's group, as the field list links them
// (the kids of its parent field, or the radio fields of its name).
std::vector<PdfFieldNode*> groupSiblings(const PdfDocHandle& handle, const PdfButtonFieldInfo& info)
{
    std::vector<PdfFieldNode*> siblings;
    for (int32_t i = 0; info.siblingObjNums && i < info.siblingCount; ++i) {
        if (info.siblingObjNums[i] == 0)
            continue;
        // The group is stored as object numbers, so each one is looked up in the list again. A
        // number that has no usable radio node in the list is left out of the result.
        for (PdfFieldNode* node = handle.fieldList; node; node = node->next) {
            if (node->objNum == info.siblingObjNums[i] && node->fieldType == PdfFieldTypeRadio && node->typeInfo) {
                siblings.push_back(node);
                break;
            }
        }
    }
    return siblings;
}

bool sameOnState(const PdfButtonFieldInfo& a, const PdfButtonFieldInfo& b)
{
    // A button without an on-state name matches no other, not even another without one, so it goes
    // off when a different button of its group is chosen.
    return a.radioOnName && b.radioOnName && std::strcmp(a.radioOnName, b.radioOnName) == 0;
}

// Works in three steps: this button's own state, then the other buttons of the group when this one
// goes on, then the value in whichever dictionaries hold it. The siblings are collected once
// because both later steps need them.
int32_t setRadio(const PdfDocHandle& handle, const Document& doc, const Obj& field, PdfFieldNode& node,
                 PdfButtonFieldInfo& info, uint8_t action, int32_t trackChanges)
{
    // switchState already alters the record, so the range test has to come first; an action above
    // PDF_BUTTON_TOGGLE then changes nothing.
    if (action > PDF_BUTTON_TOGGLE || !switchState(node, info, action, trackChanges))
        return PDF_FIELD_UNCHANGED;
    const std::vector<PdfFieldNode*> siblings = groupSiblings(handle, info);
    if (info.isOn && info.radioOnName) {
        putName(field, "AS", info.radioOnName);
        // A group keeps one choice: the buttons of another state go off;
        // those of this state (radios in unison) stay as they are.
        for (PdfFieldNode* other : siblings) {
            PdfButtonFieldInfo& otherInfo = buttonInfo(other);
            const Obj otherField = fieldObject(doc, *other);
            // switchState stands last because it changes the sibling's record. A sibling whose
            // dictionary cannot be reached keeps its record as it was, and one that is already off
            // is not written again.
            if (!sameOnState(info, otherInfo) && !otherField.empty() && switchState(*other, otherInfo, 0, trackChanges))
                putName(otherField, "AS", "Off");
        }
    } else if (!info.isOn) {
        putName(field, "AS", "Off");
    }

    // The value belongs to the group: a parent field holds it; radio fields
    // of one name (no parent) each hold it; a button alone holds its own.
    std::vector<Obj> holders;
    // With two siblings and parent object 7, only object 7 gets the value. With two siblings and
    // no parent, this field and both siblings get it. With no siblings the field itself is the
    // holder, even when it has a parent.
    if (info.siblingCount == 0 || info.parentObjNum == 0)
        holders.push_back(field);
    if (info.siblingCount > 0 && info.parentObjNum != 0)
        tolerate([&] { holders.push_back(doc.reference(info.parentObjNum)); });
    if (info.parentObjNum == 0)
        for (PdfFieldNode* other : siblings)
            holders.push_back(fieldObject(doc, *other));
    for (const Obj& holder : holders) {
        // The list can contain empty objects from fieldObject or a parent reference that does not
        // lead to a dictionary.
        if (!holder.isDict())
            continue;
        if (info.isOn && info.radioOnName) {
            putName(holder, "V", info.radioOnName);
        } else if (!info.isOn) {
            // The group's value is the chosen button's state: a button going
            // off clears it only when it names this button's state, so that
            // the order in which the caller sets the group's buttons does not
            // matter.
            bool names = true;
            // If V cannot be read, names stays true and the value is set to "Off". When the button
            // of state "A" goes off, a V of "A" becomes "Off", while a V of "B" is kept because
            // another button is chosen.
            tolerate([&] {
                const Obj value = holder.get("V");
                names = !value.isName() || value.isName("Off") || (info.radioOnName && value.isName(info.radioOnName));
            });
            if (names)
                putName(holder, "V", "Off");
        }
    }
    return PDF_FIELD_SET;
}

// --- choice fields

int32_t selectedCount(const PdfChoiceFieldInfo& info)
{
    int32_t count = 0;
    // Reads options without a null test; setChoice has returned before this when the record has
    // none.
    for (int32_t i = 0; i < info.optionCount; ++i)
        count += info.options[i].selected ? 1 : 0;
    return count;
}

// A plain option has one text that serves as both label and value; otherwise the export value is
// what V stores. The result can be null, so callers test it.
const char* optionValue(const PdfFieldOption& option) { return option.isPlain ? option.text : option.exportValue; }

// Rebuilds the four entries from the record, so the option flags and topIndex must be final before
// the call. All four are removed first, and whatever is not written again stays absent: with
// nothing selected there is no I, and no V unless text was typed.
void writeChoiceValue(const Document& doc, const Obj& field, PdfChoiceFieldInfo& info, const std::string& typed)
{
    for (const char* key : {"V", "I", "DV", "TI"})
        tolerate([&] { field.remove(key); });
    const int32_t count = selectedCount(info);
    const bool editableCombo = info.isCombo && info.isEditable;

    tolerate([&] { field.put("TI", Obj::integer(static_cast<uint32_t>(info.topIndex))); });
    if (info.defaultValue)
        tolerate([&] { field.put("DV", Obj::textString(std::string(info.defaultValue))); });

    // Nothing is selected, so the only value left is text typed into an editable combo box, which
    // is kept in both the record and V.
    if (count == 0) {
        zeroFree(info.value);
        if (editableCombo && !typed.empty()) {
            info.value = newBytes(typed);
            tolerate([&] { field.put("V", Obj::textString(typed)); });
        }
        return;
    }
    // A selected option now supplies V, so the record's typed text is dropped.
    if (editableCombo)
        zeroFree(info.value);
    // Collected in ascending order, as PDF requires for I: flags 0, 1, 0, 1 give the indices 1 and
    // 3, counted from 0.
    std::vector<int32_t> indices;
    for (int32_t i = 0; i < info.optionCount; ++i)
        if (info.options[i].selected)
            indices.push_back(i);
    // The array is filled completely before it is put, so a failure on the way leaves no partial
    // I.
    tolerate([&] {
        Obj selected = doc.newArray(static_cast<int>(indices.size()));
        for (int32_t index : indices)
            selected.push(Obj::integer(index));
        field.put("I", selected);
    });
    // One selection is stored as a plain string, several as an array of strings in the order of I.
    if (count == 1) {
        if (const char* value = optionValue(info.options[indices.front()]))
            tolerate([&] { field.put("V", Obj::textString(std::string(value))); });
        return;
    }
    tolerate([&] {
        Obj values = doc.newArray(static_cast<int>(indices.size()));
        for (int32_t index : indices)
            if (const char* value = optionValue(info.options[index]))
                values.push(Obj::textString(std::string(value)));
        field.put("V", values);
    });
}

int32_t setButton(const PdfDocHandle& handle, const Document& doc, PdfFieldNode& node, uint8_t action,
                  const char* stateName, int32_t trackChanges)
{
    // The range test relies on the button types having neighbouring numbers, push button first and
    // radio last. It also means that the default case below is a radio button.
    if (node.fieldType < PdfFieldTypePushButton || node.fieldType > PdfFieldTypeRadio)
        return PDF_FIELD_UNUSABLE;
    const Obj field = fieldObject(doc, node);
    if (field.empty())
        return PDF_FIELD_UNUSABLE;
    auto& info = *static_cast<PdfButtonFieldInfo*>(node.typeInfo);
    switch (node.fieldType) {
    case PdfFieldTypePushButton:
        // A push button has a state but no value: nothing is written.
        return action <= PDF_BUTTON_TOGGLE && switchState(node, info, action, trackChanges) ? PDF_FIELD_SET
                                                                                            : PDF_FIELD_UNCHANGED;
    case PdfFieldTypeCheckBox: return setCheckBox(field, node, info, action, stateName, trackChanges);
    default: return setRadio(handle, doc, field, node, info, action, trackChanges);
    }
}

// Decides first whether anything changes, then updates the record, then writes the dictionary from
// the record and finally rebuilds the appearance. Each step reads what the one before it left.
int32_t setChoice(const Document& doc, PdfFieldNode& node, int32_t topIndex, const int32_t* selection,
                  const char* value, int32_t trackChanges)
{
    if (node.fieldType != PdfFieldTypeChoice)
        return PDF_FIELD_UNUSABLE;
    const Obj field = fieldObject(doc, node);
    if (field.empty())
        return PDF_FIELD_UNUSABLE;
    auto& info = *static_cast<PdfChoiceFieldInfo*>(node.typeInfo);
    // Without options nothing is written, not even a typed value.
    if (info.optionCount <= 0 || !info.options)
        return PDF_FIELD_UNCHANGED;
    const std::string typed = interfaceText(value);

    // Describes the field as the caller wants it, before the record is touched, so that an
    // unchanged request can return without side effects. Without tracking there is no such early
    // return, and the field is written again each time.
    if (trackChanges) {
        std::vector<int32_t> selected(info.optionCount);
        // A null selection stands for the current one.
        for (int32_t i = 0; i < info.optionCount; ++i)
            selected[i] = selection ? selection[i] : info.options[i].selected;
        // A combo box keeps its own top index here, just as it does when the record is updated
        // below, so a differing topIndex argument does not count as a change.
        PdfFieldSelectionSnapshot* now =
            qv::core::newSnapshot(info.isCombo ? info.topIndex : topIndex, value ? typed.c_str() : info.value,
                                  selected.data(), info.optionCount);
        if (qv::core::snapshotsEqual(now, info.previousSnapshot)) {
            qv::core::freeSnapshot(now);
            return PDF_FIELD_UNCHANGED;
        }
        // Going back to the selection the field was opened with makes this 0 again, although the
        // last call did change something.
        node.changedSinceOpen = !qv::core::snapshotsEqual(now, info.openSnapshot);
        node.changedByLastCall = 1;
        qv::core::freeSnapshot(info.previousSnapshot);
        // The record takes over the new snapshot; in the unchanged case above it was freed
        // instead.
        info.previousSnapshot = now;
    }

    // The caller's array must have at least optionCount entries, one flag per option and not a
    // list of indices.
    if (selection)
        for (int32_t i = 0; i < info.optionCount; ++i)
            info.options[i].selected = selection[i] ? 1 : 0;
    if (!info.isCombo)
        info.topIndex = topIndex;
    // Typed text wins over the selection. With "Red" selected and "Blue" typed, "Red" is
    // deselected and V becomes "Blue"; with "Red" typed it stays selected and V comes from the
    // option.
    if (info.isCombo && info.isEditable && !typed.empty())
        for (int32_t i = 0; i < info.optionCount; ++i)
            if (info.options[i].selected && textsDiffer(info.options[i].text, typed.c_str()))
                info.options[i].selected = 0;

    writeChoiceValue(doc, field, info, info.isCombo && info.isEditable ? typed : std::string());
    qv::core::PdfBuildChoiceFieldAppearance(doc, &node);
    return PDF_FIELD_SET;
}

int32_t setText(const PdfDocHandle& handle, const Document& doc, PdfFieldNode& node, const char* value,
                int32_t trackChanges)
{
    if (node.fieldType != PdfFieldTypeText)
        return PDF_FIELD_UNUSABLE;
    const Obj field = fieldObject(doc, node);
    if (field.empty())
        return PDF_FIELD_UNUSABLE;
    auto& info = *static_cast<PdfTextFieldInfo*>(node.typeInfo);
    const std::string text = interfaceText(value);
    // The record keeps an empty value as null, so empty input must become null too or textsDiffer
    // would report a change.
    const char* newValue = text.empty() ? nullptr : text.c_str();
    if (trackChanges && !textsDiffer(newValue, info.value))
        return PDF_FIELD_UNCHANGED;

    // The old value is copied before it is freed below; a null value stays null because newBytes
    // returns null for "".
    char* previous = newBytes(info.value ? info.value : "");
    zeroFree(info.previousValue);
    info.previousValue = previous;
    zeroFree(info.value);
    // Removed in every case: clearing the text needs no more than this, and a password field loses
    // a V it may have had.
    tolerate([&] { field.remove("V"); });
    if (newValue) {
        info.value = newBytes(text);
        // A password is not stored in the clear: it stays in the record
        // (its appearance shows asterisks) and never reaches a saved file.
        if (!(node.fieldFlags & kPassword))
            tolerate([&] { field.put("V", Obj::textString(text)); });
    }
    if (trackChanges) {
        node.changedSinceOpen = textsDiffer(info.value, info.valueAtOpen);
        node.changedByLastCall = textsDiffer(info.value, info.previousValue);
    }
    // Comes last because it is given the node, whose record must already hold the new text.
    qv::core::PdfBuildTextFieldAppearance(handle, doc, &node, 0);
    return PDF_FIELD_SET;
}

} // namespace

// setButton works on the node that withField passes in, not on the caller's pointer. The handle is
// dereferenced only inside the callback, and being noexcept, the function would end the process if
// an exception got out of withField.
QV_API int32_t PdfSetButtonField(PdfDocHandle* handle, PdfFieldNode* node, uint8_t action, const char* stateName,
                                 int32_t trackChanges) noexcept
{
    return withField(handle, node, PDF_FIELD_NULL_ARGUMENT, PDF_FIELD_UNUSABLE,
                     [&](EngineDocument& d, PdfFieldNode& listed) {
                         return setButton(*handle, d.document, listed, action, stateName, trackChanges);
                     });
}

// A null selection keeps the selected options and a null value means no typed text; topIndex
// matters only for list boxes.
QV_API int32_t PdfSetChoiceField(PdfDocHandle* handle, PdfFieldNode* node, int32_t topIndex, const int32_t* selection,
                                 const char* value, int32_t trackChanges) noexcept
{
    return withField(handle, node, PDF_FIELD_NULL_ARGUMENT, PDF_FIELD_UNUSABLE,
                     [&](EngineDocument& d, PdfFieldNode& listed) {
                         return setChoice(d.document, listed, topIndex, selection, value, trackChanges);
                     });
}

// A null or empty value clears the field.
QV_API int32_t PdfSetTextField(PdfDocHandle* handle, PdfFieldNode* node, const char* value,
                               int32_t trackChanges) noexcept
{
    return withField(handle, node, PDF_FIELD_NULL_ARGUMENT, PDF_FIELD_UNUSABLE,
                     [&](EngineDocument& d, PdfFieldNode& listed) {
                         return setText(*handle, d.document, listed, value, trackChanges);
                     });
}
