// Making, copying, comparing and freeing the form-field records
// (quorvel/fields.h). Every block comes from the engine's heap (malloc) and is
// given back through PdfZeroFree, so no value outlives its record in memory.
#pragma once

#include "quorvel/fields.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qv::core {

// A zero-filled record (calloc). Throws std::bad_alloc when out of memory.
void* allocZeroed(std::size_t size);
template <class T>
T* allocRecord()
{
    return static_cast<T*>(allocZeroed(sizeof(T)));
}

// A "bytes" string: the text followed by two zero bytes; null when empty.
char* newBytes(std::string_view text);
// A name: its characters and one zero byte; null when empty.
char* newName(std::string_view name);
// A UTF-16 string with its terminating zero; null when empty.
char16_t* newWide(std::u16string_view text);
// A packed name list: every non-empty name followed by a zero byte, and one
// more zero byte at the end.
char* newPackedNames(const std::vector<std::string>& names);

// Overwrites, frees and nulls a string or block of a record.
void freeZeroed(void** block);
template <class T>
void zeroFree(T*& block)
{
    void* p = const_cast<void*>(static_cast<const void*>(block));
    freeZeroed(&p);
    block = nullptr;
}

// Two texts differ when one is null and the other not, or their bytes differ.
bool textsDiffer(const char* a, const char* b);
// Length of a possibly null text.
std::size_t textLength(const char* text);

// Selection snapshots of choice fields.
PdfFieldSelectionSnapshot* newSnapshot(int32_t topIndex, const char* value, const int32_t* selected,
                                       int32_t optionCount);
// The snapshot of a choice record's current selection.
PdfFieldSelectionSnapshot* snapshotOf(const PdfChoiceFieldInfo& info);
void freeSnapshot(PdfFieldSelectionSnapshot*& snapshot);
// Equal size, option count, selection, top index and value. A missing
// snapshot (a field that had no options) equals a snapshot without options
// and without value.
bool snapshotsEqual(const PdfFieldSelectionSnapshot* a, const PdfFieldSelectionSnapshot* b);

// Frees the options of a choice record with their four strings.
void freeChoiceOptions(PdfChoiceFieldInfo& info);
// Frees a type record with everything it owns (by the node's field type).
void freeTypeInfo(int32_t fieldType, void*& typeInfo);
// Frees one node: its four names, its type record, the node itself.
void freeFieldNode(PdfFieldNode* node);

// Frees the whole list and nulls the head.
namespace FieldListFreeResult {
constexpr int32_t freed = 1;
constexpr int32_t nullArgument = -1;
constexpr int32_t emptyList = -2;
} // namespace FieldListFreeResult
int32_t PdfFieldListFree(PdfFieldNode** head);

} // namespace qv::core
