/*
 * Turns form fields into nodes of a doubly linked list, each with a record for its type.
 * PdfBuildFieldList finds the end of the list, chooses the fields and has PdfBuildFieldNode append
 * them one by one. A node is linked first and filled afterwards, and is taken out again if filling
 * it fails. Radio groups and button siblings are connected last, because they need all the nodes
 * of the call.
 */
#include "core/forms/field_list.h"

#include "core/base/engine_heap.h"
#include "core/forms/field_appearance.h"
#include "core/forms/field_info_build.h"
#include "core/forms/field_inheritance.h"
#include "core/forms/field_records.h"
#include "core/forms/field_tree.h"
#include "core/base/tolerated_failure.h"
#include "toolkit/toolkit_error.h"

#include <string>
#include <new>
#include <vector>

namespace qv::core {

using qv::toolkit::Document;
using qv::toolkit::Obj;

namespace {

// The push button flag is tested first, so a button with both flags (0x18000) is a push button. A
// missing or unknown type gives PdfFieldTypeOther, for which no record is built.
int32_t fieldTypeOf(const std::string& ft, uint32_t flags)
{
    if (ft == "Btn") {
        if (flags & kFieldPushButton)
            return PdfFieldTypePushButton;
        return (flags & kFieldRadio) ? PdfFieldTypeRadio : PdfFieldTypeCheckBox;
    }
    if (ft == "Tx")
        return PdfFieldTypeText;
    if (ft == "Ch")
        return PdfFieldTypeChoice;
    if (ft == "Sig")
        return PdfFieldTypeSignature;
    return PdfFieldTypeOther;
}

// Each record is attached to the node before it is filled, so it stays reachable from the node if
// a read throws half way. A null field keeps a record with its starting values.
void buildTypeInfo(const PdfDocHandle& handle, const Document& doc, const Obj& field, PdfFieldNode& node)
{
    switch (node.fieldType) {
    case PdfFieldTypePushButton:
    case PdfFieldTypeCheckBox:
    case PdfFieldTypeRadio: {
        auto* info = allocRecord<PdfButtonFieldInfo>();
        node.typeInfo = info;
        if (node.objNum == 0 || field.isNull())
            return;
        // Read after the states that lack an appearance got one, so that the
        // record names every state the widget can show.
        buildMissingButtonAppearances(handle, doc, field, node.fieldType);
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
        // Set before the early return, so the record of a null field has this value too.
        info->quadding = 1;
        if (node.objNum == 0 || field.isNull())
            return;
        buildText(handle, doc, field, node, *info);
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
    default: return;
    }
}

// Works only for the last node of the list: the previous node's `next` becomes null, and whatever
// followed `node` would be cut off.
void unlink(PdfFieldNode** head, PdfFieldNode* node)
{
    if (node->prev)
        node->prev->next = nullptr;
    else if (*head == node)
        *head = nullptr;
}

} // namespace

int32_t PdfBuildFieldNode(const PdfDocHandle& handle, const Document& doc, const Obj& field, int32_t isWidget,
                          int32_t fromFieldTree, PdfFieldNode** head, PdfFieldNode* tail, PdfFieldNode** out)
{
    if (out)
        *out = nullptr;
    if (!head)
        return -2;
    const int objNum = field.num();
    // A direct dictionary has no number to be found by later, so it is refused with -1 before
    // anything is allocated or linked.
    if (objNum == 0)
        return -1;

    uint32_t flags = 0;
    // A failed read or an entry that is not a number leaves the flags at 0, which makes a "Btn"
    // field a check box.
    tolerate([&] {
        Obj ff = inheritedFieldValue(field, "Ff", kFieldListParentLevels);
        if (ff.isNumber())
            flags = flagsOf(ff);
    });
    std::string ft;
    tolerate([&] {
        Obj type = inheritedFieldValue(field, "FT", kFieldListParentLevels);
        if (type.isName())
            ft = type.asName();
    });

    PdfFieldNode* node = allocRecord<PdfFieldNode>();
    node->objNum = objNum;
    node->isWidget = isWidget;
    node->fromFieldTree = fromFieldTree;
    node->fieldType = fieldTypeOf(ft, flags);
    node->fieldFlags = flags;
    node->prev = tail;
    // `tail` must be the last node of the list at `head`: with a null tail the new node replaces
    // *head, and a list already there would be lost.
    if (tail)
        tail->next = node;
    else
        *head = node;

    const auto discard = [&] {
        unlink(head, node);
        freeFieldNode(node);
    };
    bool built = false;
    try {
        built = tolerate([&] {
            // Each name is tolerated on its own, so an unreadable one stays unset while the others
            // and the type record are still built.
            tolerate([&] { node->partialName = wideEntry(field, "T"); });
            tolerate([&] { node->alternateName = wideEntry(field, "TU"); });
            tolerate([&] { node->mappingName = wideEntry(field, "TM"); });
            buildTypeInfo(handle, doc, field, *node);
        });
    } catch (...) {
        // Running out of memory: the node goes, and the failure goes on to the trap.
        discard();
        throw;
    }
    // Reached when buildTypeInfo met a tolerated failure; the half-filled node is removed, so the
    // list holds finished nodes only.
    if (!built) {
        discard();
        return -2;
    }
    if (out)
        *out = node;
    return 1;
}

int32_t PdfBuildFieldList(const PdfDocHandle& handle, const Document& doc, int32_t objNum, PdfFieldNode** head)
{
    // A toolkit failure that gets this far gives 0, but nodes appended before it stay in the list.
    return valueOr(0, [&] {
        if (!head)
            return 0;
        // New nodes go after those of earlier calls, so the list can be extended one object at a
        // time.
        PdfFieldNode* tail = *head;
        while (tail && tail->next)
            tail = tail->next;

        std::vector<PdfFieldNode*> appended;
        auto add = [&](const Obj& field, int32_t isWidget, int32_t fromFieldTree) {
            PdfFieldNode* node = nullptr;
            // A field that cannot be built is skipped; `tail` still points at the last good node,
            // since the failed one has been unlinked.
            if (PdfBuildFieldNode(handle, doc, field, isWidget, fromFieldTree, head, tail, &node) != 1)
                return;
            tail = node;
            appended.push_back(node);
            if (fromFieldTree)
                tolerate([&] { node->fullName = newWide(fullFieldName(field)); });
        };

        // 0 takes all the fields of the form, a positive number that one object. A negative number
        // or one past the object count appends nothing, and the result is 0.
        if (objNum == 0) {
            for (const Obj& field : formFields(doc)) {
                bool valid = false;
                int32_t isWidget = 0;
                tolerate([&] {
                    // Stored before "Subtype" is read, so if that read fails the field is still
                    // added, as one that is not a widget.
                    valid = field.isDict();
                    isWidget = field.get("Subtype").isName("Widget") ? 1 : 0;
                });
                if (valid)
                    add(field, isWidget, 1);
            }
        } else if (objNum > 0 && objNum < doc.objectCount()) {
            const Obj field = doc.reference(objNum);
            // A single object is marked as a widget without a look at its "Subtype", and it gets
            // no full name because it does not come from the field tree.
            if (field.isDict())
                add(field, 1, 0);
        }

        // Must come after the loop, which sets the full names the groups are formed by, and before
        // the filter below, which tests the siblingCount set here. Only nodes of this call are
        // grouped.
        groupSameNamedRadios(appended);
        std::vector<PdfFieldNode*> buttons;
        for (PdfFieldNode* node : appended) {
            // The cast below holds only for button records, so other types are left out first. The
            // range test needs the three button types to have neighbouring values, from push
            // button to radio.
            if (node->fieldType < PdfFieldTypePushButton || node->fieldType > PdfFieldTypeRadio || !node->typeInfo)
                continue;
            if (static_cast<const PdfButtonFieldInfo*>(node->typeInfo)->siblingCount > 0)
                buttons.push_back(node);
        }
        linkButtonSiblings(buttons);
        // The result is the object number of the last node appended, not a count; 0 means that
        // none was.
        return appended.empty() ? 0 : appended.back()->objNum;
    });
}

} // namespace qv::core
