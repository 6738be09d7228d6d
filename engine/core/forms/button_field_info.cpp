// The records of push buttons, check boxes and radio buttons, and the
// linking of a group's buttons to each other.
#include "core/base/engine_heap.h"
#include "core/forms/field_info_build.h"
#include "core/forms/field_records.h"
#include "core/base/tolerated_failure.h"

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace qv::core {

using qv::toolkit::Obj;

namespace {

struct StateNames {
    std::vector<std::string> keys;
    std::string on;   // first non-empty key other than "Off"
    bool off = false; // has "Off"
};

StateNames stateNamesOf(const Obj& states)
{
    StateNames names;
    for (int i = 0, count = states.dictSize(); i < count; ++i) {
        std::string key = states.keyAt(i);
        if (key == "Off")
            names.off = true;
        else if (names.on.empty() && !key.empty())
            names.on = key;
        names.keys.push_back(std::move(key));
    }
    return names;
}

// The state names of the appearance dictionary `key` of `ap`, its on state
// and, when it has one, its "Off" state.
void readStates(const Obj& ap, const char* key, char*& names, char*& onName, char*& offName)
{
    tolerate([&] {
        Obj states = ap.get(key);
        if (!states.isDict())
            return;
        StateNames read = stateNamesOf(states);
        names = newPackedNames(read.keys);
        onName = newName(read.on);
        if (read.off)
            offName = newName("Off");
    });
}

// The group a button belongs to: the parent's "Kids" and "Opt".
void readGroup(const Obj& parent, PdfButtonFieldInfo& info)
{
    info.parentObjNum = parent.num();
    tolerate([&] {
        Obj kids = parent.get("Kids");
        if (!kids.isArray())
            return;
        const int size = kids.size();
        info.siblingCount = size > 0 ? size - 1 : 0;
        if (info.siblingCount > 0)
            info.kidsObjNum = kids.num();
    });
    tolerate([&] {
        Obj opt = parent.get("Opt");
        if (!opt.isArray())
            return;
        const int size = opt.size();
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
        if (total > 0)
            info.optTexts = newPackedNames(texts);
    });
    if (info.siblingCount > 0)
        info.siblingObjNums = static_cast<int32_t*>(allocZeroed(sizeof(int32_t) * info.siblingCount));
}

// The parent's flags become the node's when the parent is a button field.
bool buttonParent(const Obj& field, PdfFieldNode& node, Obj* parent)
{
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

const PdfButtonFieldInfo& buttonInfo(const PdfFieldNode* node)
{
    return *static_cast<const PdfButtonFieldInfo*>(node->typeInfo);
}

// A radio button that is a field of its own: no parent group, a full name.
bool namedRadio(const PdfFieldNode* node)
{
    return node->fieldType == PdfFieldTypeRadio && buttonInfo(node).parentObjNum == 0 && node->fullName &&
           *node->fullName;
}

// Two buttons of one group: the kids of one parent field, or radio fields of one name.
bool sameGroup(const PdfFieldNode* a, const PdfFieldNode* b)
{
    const int32_t parent = buttonInfo(a).parentObjNum;
    if (parent != 0 || buttonInfo(b).parentObjNum != 0)
        return parent == buttonInfo(b).parentObjNum;
    return namedRadio(a) && namedRadio(b) && std::u16string_view(a->fullName) == b->fullName;
}

} // namespace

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
        info.isOn = info.value && std::strcmp(info.value, "Off") != 0;
    });
    tolerate([&] { info.defaultValue = nameEntry(field, "DV"); });

    Obj ap;
    tolerate([&] { ap = field.get("AP"); });
    readStates(ap, "N", info.normalStateNames, info.normalOnName, info.normalOffName);
    readStates(ap, "D", info.downStateNames, info.downOnName, info.downOffName);
    tolerate([&] {
        Obj rollover = ap.get("R");
        if (rollover.isDict())
            info.rolloverStateNames = newPackedNames(stateNamesOf(rollover).keys);
    });
    info.onName = info.normalOnName ? info.normalOnName : info.downOnName;
    info.offName = info.normalOffName ? info.normalOffName : info.downOffName;
    info.onAtOpen = info.onBeforeCall = info.isOn;
    info.hasOnAndOffNames = info.onName && info.offName;
    tolerate([&] { info.uniqueName = textEntry(field, "NM"); });

    Obj parent;
    if (buttonParent(field, node, &parent) && !(node.fieldFlags & (kFieldRadio | kFieldPushButton)))
        readGroup(parent, info);
}

void buildRadio(const Obj& field, PdfFieldNode& node, PdfButtonFieldInfo& info)
{
    info.buttonKind = 3;
    tolerate([&] {
        Obj as = field.get("AS");
        const std::string state = as.isName() ? as.asName() : std::string();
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
    // The group's flags are its parent's, or the field's own where radio
    // fields of one name form the group (they have no parent).
    Obj parent;
    const bool hasParent = buttonParent(field, node, &parent);
    if (!(node.fieldFlags & kFieldRadio) || (node.fieldFlags & kFieldPushButton))
        return;
    info.noToggleToOff = (node.fieldFlags & kFieldNoToggleToOff) != 0;
    info.radiosInUnison = (node.fieldFlags & kFieldRadiosInUnison) != 0;
    if (hasParent)
        readGroup(parent, info);
}

void groupSameNamedRadios(const std::vector<PdfFieldNode*>& nodes)
{
    for (PdfFieldNode* node : nodes) {
        if (!node->typeInfo || !namedRadio(node))
            continue;
        int32_t others = 0;
        for (const PdfFieldNode* other : nodes)
            others += other != node && other->typeInfo && namedRadio(other) && sameGroup(node, other) ? 1 : 0;
        if (others == 0)
            continue;
        auto& info = *static_cast<PdfButtonFieldInfo*>(node->typeInfo);
        info.siblingObjNums = static_cast<int32_t*>(allocZeroed(sizeof(int32_t) * others));
        info.siblingCount = others;
    }
}

void linkButtonSiblings(const std::vector<PdfFieldNode*>& buttons)
{
    for (size_t i = 0; i < buttons.size(); ++i) {
        auto& q = *static_cast<PdfButtonFieldInfo*>(buttons[i]->typeInfo);
        q.linkFlags |= 1u;
        int32_t stored = 0;
        for (size_t j = 0; j < buttons.size() && stored < q.siblingCount; ++j) {
            if (j == i || !sameGroup(buttons[i], buttons[j]))
                continue;
            const auto& s = buttonInfo(buttons[j]);
            q.siblingObjNums[stored++] = buttons[j]->objNum;
            if (!(q.radioOnName && s.radioOnName && std::strcmp(q.radioOnName, s.radioOnName) == 0))
                q.linkFlags &= ~1u;
        }
    }
}

} // namespace qv::core
