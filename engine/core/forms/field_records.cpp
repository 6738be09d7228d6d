/*
 * Makes the heap blocks that field records consist of and gives them back. Strings and arrays come
 * zero-filled from allocZeroed or as copies from heapCopyText, and release ends in freeZeroed.
 * Freeing runs from the outside in: PdfFieldListFree walks the nodes, freeFieldNode drops a node's
 * names, and freeTypeInfo picks the routine that frees the strings of that type's record before
 * the record itself. Selection snapshots own their copies, so they stay comparable after the live
 * choice record has moved on.
 */
#include "core/forms/field_records.h"

#include "core/base/engine_heap.h"
#include "core/base/font_description.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace qv::core {

void* allocZeroed(std::size_t size)
{
    void* block = std::calloc(1, size);
    if (!block)
        throw std::bad_alloc();
    return block;
}

char* newBytes(std::string_view text)
{
    if (text.empty())
        return nullptr;
    // calloc has already written the closing zeros, so only the text is copied; "abc" takes 5
    // bytes.
    char* copy = static_cast<char*>(allocZeroed(text.size() + 2));
    std::memcpy(copy, text.data(), text.size());
    return copy;
}

char* newName(std::string_view name) { return heapCopyText(name.data(), name.size()); }

char16_t* newWide(std::u16string_view text) { return text.empty() ? nullptr : heapCopyText(text); }

char* newPackedNames(const std::vector<std::string>& names)
{
    // Starts at 1 for the zero that closes the list. An empty name is counted but not written, so
    // the block can be larger than needed: "A", "" and "Bc" reserve 7 bytes and use 6.
    std::size_t total = 1;
    for (const std::string& name : names)
        total += name.size() + 1;
    char* packed = static_cast<char*>(allocZeroed(total));
    char* at = packed;
    for (const std::string& name : names) {
        if (name.empty())
            continue;
        std::memcpy(at, name.data(), name.size());
        at += name.size() + 1;
    }
    return packed;
}

void freeZeroed(void** block) { PdfZeroFree(block, true, true); }

bool textsDiffer(const char* a, const char* b)
{
    // Null and "" count as different here, so callers must turn empty text into null before
    // comparing.
    if (!a || !b)
        return (a == nullptr) != (b == nullptr);
    return std::strcmp(a, b) != 0;
}

std::size_t textLength(const char* text) { return text ? std::strlen(text) : 0; }

// The selection flags are stored as 0 or 1 whatever non-zero number came in, because
// snapshotsEqual compares them with memcmp. A null selection means that no option is selected.
PdfFieldSelectionSnapshot* newSnapshot(int32_t topIndex, const char* value, const int32_t* selected,
                                       int32_t optionCount)
{
    if (optionCount < 0)
        optionCount = 0;
    auto* snapshot = allocRecord<PdfFieldSelectionSnapshot>();
    // The record starts zeroed, so after a throw halfway the members not yet made are null and
    // freeSnapshot can run on it.
    try {
        snapshot->topIndex = topIndex;
        snapshot->optionCount = optionCount;
        snapshot->value = heapCopyText(value);
        if (optionCount > 0) {
            snapshot->selected = static_cast<int32_t*>(allocZeroed(sizeof(int32_t) * optionCount));
            for (int32_t i = 0; i < optionCount; ++i)
                snapshot->selected[i] = selected && selected[i] ? 1 : 0;
        }
    } catch (...) {
        freeSnapshot(snapshot);
        throw;
    }
    const std::size_t valueSize = snapshot->value ? std::strlen(snapshot->value) + 1 : 0;
    // The value "ab" with 3 options gives 16 + 3 + 12 = 31; a null value adds nothing, not even
    // its zero byte.
    snapshot->size = static_cast<int32_t>(16 + valueSize + 4 * static_cast<std::size_t>(optionCount));
    return snapshot;
}

PdfFieldSelectionSnapshot* snapshotOf(const PdfChoiceFieldInfo& info)
{
    std::vector<int32_t> selected(info.optionCount > 0 ? info.optionCount : 0);
    for (int32_t i = 0; i < info.optionCount && info.options; ++i)
        selected[i] = info.options[i].selected;
    return newSnapshot(info.topIndex, info.value, selected.data(), info.optionCount);
}

void freeSnapshot(PdfFieldSelectionSnapshot*& snapshot)
{
    if (!snapshot)
        return;
    zeroFree(snapshot->value);
    zeroFree(snapshot->selected);
    zeroFree(snapshot);
}

bool snapshotsEqual(const PdfFieldSelectionSnapshot* a, const PdfFieldSelectionSnapshot* b)
{
    if (!a || !b) {
        const PdfFieldSelectionSnapshot* other = a ? a : b;
        return !other || (other->optionCount == 0 && !other->value);
    }
    // The counts must match before the memcmp below, which reads a->optionCount entries from both
    // arrays.
    if (a->size != b->size || a->optionCount != b->optionCount || a->topIndex != b->topIndex)
        return false;
    if (a->optionCount > 0 &&
        std::memcmp(a->selected, b->selected, sizeof(int32_t) * static_cast<std::size_t>(a->optionCount)) != 0)
        return false;
    return !textsDiffer(a->value, b->value);
}

void freeChoiceOptions(PdfChoiceFieldInfo& info)
{
    if (info.options) {
        // Relies on optionCount still being the length of the array, so it is reset only after the
        // loop.
        for (int32_t i = 0; i < info.optionCount; ++i) {
            PdfFieldOption& option = info.options[i];
            zeroFree(option.text);
            zeroFree(option.exportValue);
            zeroFree(option.textW);
            zeroFree(option.exportValueW);
        }
        zeroFree(info.options);
    }
    info.optionCount = 0;
}

namespace {

void freeButton(PdfButtonFieldInfo* info)
{
    // onName and offName share the strings of the appearance names.
    info->onName = nullptr;
    info->offName = nullptr;
    zeroFree(info->radioOnName);
    zeroFree(info->normalOnName);
    zeroFree(info->normalOffName);
    zeroFree(info->downOnName);
    zeroFree(info->downOffName);
    zeroFree(info->normalStateNames);
    zeroFree(info->downStateNames);
    zeroFree(info->rolloverStateNames);
    zeroFree(info->appearanceState);
    zeroFree(info->value);
    zeroFree(info->defaultValue);
    zeroFree(info->uniqueName);
    zeroFree(info->optTexts);
    zeroFree(info->siblingObjNums);
    zeroFree(info);
}

void freeText(PdfTextFieldInfo* info)
{
    zeroFree(info->valueAtOpen);
    zeroFree(info->previousValue);
    if (info->daFont) {
        // The entry's contents are released first, while the block that holds them still exists.
        PdfFontListEntryFree(info->daFont);
        zeroFree(info->daFont);
    }
    zeroFree(info->daString);
    zeroFree(info->defaultValue);
    zeroFree(info->value);
    zeroFree(info);
}

void freeChoice(PdfChoiceFieldInfo* info)
{
    freeSnapshot(info->openSnapshot);
    freeSnapshot(info->previousSnapshot);
    zeroFree(info->daString);
    zeroFree(info->daFontName);
    zeroFree(info->defaultValue);
    zeroFree(info->value);
    freeChoiceOptions(*info);
    zeroFree(info);
}

void freeSignature(PdfSignatureFieldInfo* info)
{
    zeroFree(info->nameAtOpen);
    zeroFree(info->previousName);
    zeroFree(info->name);
    zeroFree(info);
}

} // namespace

void freeTypeInfo(int32_t fieldType, void*& typeInfo)
{
    if (!typeInfo)
        return;
    // The record is an untyped pointer, so fieldType must be the type it was built with; a wrong
    // one would free it through another layout. A type not listed gives back just the block.
    switch (fieldType) {
    case PdfFieldTypePushButton:
    case PdfFieldTypeCheckBox:
    case PdfFieldTypeRadio: freeButton(static_cast<PdfButtonFieldInfo*>(typeInfo)); break;
    case PdfFieldTypeText: freeText(static_cast<PdfTextFieldInfo*>(typeInfo)); break;
    case PdfFieldTypeChoice: freeChoice(static_cast<PdfChoiceFieldInfo*>(typeInfo)); break;
    case PdfFieldTypeSignature: freeSignature(static_cast<PdfSignatureFieldInfo*>(typeInfo)); break;
    default: zeroFree(typeInfo); break;
    }
    typeInfo = nullptr;
}

void freeFieldNode(PdfFieldNode* node)
{
    if (!node)
        return;
    zeroFree(node->fullName);
    zeroFree(node->partialName);
    zeroFree(node->alternateName);
    zeroFree(node->mappingName);
    freeTypeInfo(node->fieldType, node->typeInfo);
    zeroFree(node);
}

int32_t PdfFieldListFree(PdfFieldNode** head)
{
    if (!head)
        return FieldListFreeResult::nullArgument;
    if (!*head)
        return FieldListFreeResult::emptyList;
    PdfFieldNode* node = *head;
    *head = nullptr;
    while (node) {
        // The link is read first because freeing the node overwrites it.
        PdfFieldNode* next = node->next;
        freeFieldNode(node);
        node = next;
    }
    return FieldListFreeResult::freed;
}

} // namespace qv::core
