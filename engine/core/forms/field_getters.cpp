// The form-field list exports: the list's head, its length, and look-ups by
// position and by object number.
#include "quorvel/fields.h"
#include "quorvel/handle.h"

QV_API PdfFieldNode* PdfGetFirstField(PdfDocHandle* handle) noexcept { return handle ? handle->fieldList : nullptr; }

// Walks the whole list on each call, so a loop should keep the result rather than ask again for
// every index.
QV_API int32_t PdfGetFieldCount(PdfDocHandle* handle) noexcept
{
    if (!handle)
        return 0;
    int32_t count = 0;
    for (const PdfFieldNode* node = handle->fieldList; node; node = node->next)
        ++count;
    return count;
}

QV_API PdfFieldNode* PdfGetFieldPointerByIndex(PdfDocHandle* handle, int32_t index) noexcept
{
    if (!handle || index < 0)
        return nullptr;
    PdfFieldNode* node = handle->fieldList;
    // Stops at the end of the list, so an index equal to the count or beyond gives null; index 0
    // gives the head without a step.
    for (int32_t i = 0; node && i < index; ++i)
        node = node->next;
    return node;
}

QV_API PdfFieldNode* PdfGetFieldPointerBySdfObjNum(PdfDocHandle* handle, int32_t objNum) noexcept
{
    if (!handle)
        return nullptr;
    // When several nodes carry the same object number, the one nearest the head is returned.
    for (PdfFieldNode* node = handle->fieldList; node; node = node->next)
        if (node->objNum == objNum)
            return node;
    return nullptr;
}
