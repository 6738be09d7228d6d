// The change-list cursor: walks the first change list for the writers and
// sorts each entry into the slots of its role, so that a writer finds, for
// the entry in hand, its text object, its text end, its form, and so on.
//
//   PdfEditChangeCursor cursor;
//   PdfEditCursorInit(page, &cursor);             // at position 0
//   while (cursor.entry) { ...; ++cursor.position; PdfEditCursorLoad(&cursor); }
#pragma once

#include "quorvel/edit.h"

#include <cstdint>

namespace qv::edit {

struct PdfEditChangeCursor {
    PdfEditForm* currentForm = nullptr; // the form being written (set by the writers)
    uint32_t position = 0;              // of the current entry in the list
    uint64_t depth = 0;                 // nesting depth of the writers
    uint32_t formOrdinal = 0;           // formNumber of the form the writers entered or passed last

    // Family flags of the current entry.
    bool isPath = false;
    bool inTextObject = false; // kinds 2 to 6
    bool isTextObject = false;
    bool isText = false;
    bool isCharacter = false; // kinds 4 and 21
    bool isNewLine = false;
    bool isTextEnd = false;
    bool isForm = false;
    bool isImage = false; // kinds 7 and 23 to 26
    bool isImageOperation = false;
    bool isRect = false;

    PdfEditChangeList* list = nullptr;
    PdfEditElement** listBuffer = nullptr; // as when the cursor was set up
    uint32_t listLength = 0;
    PdfEditElement* entry = nullptr; // at `position`; null past the end

    // Slots by role.
    PdfEditElement* nullElement = nullptr;
    PdfEditPath* path = nullptr;
    PdfEditTextObject* textObject = nullptr;
    PdfEditText* text = nullptr;
    PdfEditCharacter* character = nullptr; // also kind 21
    PdfEditNewLine* newLine = nullptr;
    PdfEditTextEnd* textEnd = nullptr;
    PdfEditImage* image = nullptr; // kinds 7 and 23 to 27
    PdfEditImageChange* newImage = nullptr;
    PdfEditImageChange* imageData = nullptr;
    PdfEditRedaction* redaction = nullptr;
    PdfEditImageExtraction* imageExtraction = nullptr;
    PdfEditImageOperation* imageOperation = nullptr;
    PdfEditElement* shading = nullptr;
    PdfEditForm* form = nullptr; // the entry's enclosing form; a form record itself
    PdfEditElement* groupBegin = nullptr;
    PdfEditElement* groupEnd = nullptr;
    PdfEditElement* markedContentBegin = nullptr;
    PdfEditElement* markedContentEnd = nullptr;
    PdfEditElement* markedContentPoint = nullptr;
    PdfEditElement* formEnd = nullptr;
    PdfEditCallerRecord* callerRecord = nullptr;
    PdfEditFontRef* fontRef = nullptr;
    PdfEditTextLine* textLine = nullptr;
    PdfEditRect* rect = nullptr;
};

// Clears the cursor, aims it at the context's first change list (its buffer
// and length as they are now) and loads position 0.
void PdfEditCursorInit(PdfEditPage* page, PdfEditChangeCursor* cursor);
// Loads the entry at the cursor's position (null past the saved length):
// clears the flags and slots and fills them by the entry's kind. Links that
// lead to null leave their slots null. Always 1.
int32_t PdfEditCursorLoad(PdfEditChangeCursor* cursor);

} // namespace qv::edit
