/*
 * Loads one change-list entry at a time into a cursor and spreads it over typed slots, so that a
 * writer can reach the entry's relatives without casting. Init takes a snapshot of the first list
 * and loads position 0; afterwards the caller changes the position and calls Load again. Each load
 * starts from cleared flags and slots, so nothing from the previous entry remains visible. Where
 * the form comes from depends on the kind: the text object, the entry's own link, or the record
 * itself.
 */
#include "edit/change_cursor.h"

namespace qv::edit {
namespace {

template <class Record>
Record* as(PdfEditElement* e)
{
    // Valid only while each record type begins with its PdfEditElement header, since the pointer
    // is reinterpreted without adjustment.
    return reinterpret_cast<Record*>(e);
}

// The slots of a text object: itself, its text end, its form.
void loadTextObject(PdfEditChangeCursor& c, PdfEditTextObject* object)
{
    c.textObject = object;
    c.textEnd = object ? object->textEnd : nullptr;
    c.form = object ? object->header.form : nullptr;
}

} // namespace

void PdfEditCursorInit(PdfEditPage* page, PdfEditChangeCursor* cursor)
{
    *cursor = PdfEditChangeCursor();
    cursor->list = &page->changeList;
    // Buffer and length are copied, so the list must not grow or be reset during a walk: the
    // cursor would keep using the old buffer and length.
    cursor->listBuffer = page->changeList.buffer;
    cursor->listLength = page->changeList.length;
    PdfEditCursorLoad(cursor);
}

int32_t PdfEditCursorLoad(PdfEditChangeCursor* cursor)
{
    PdfEditChangeCursor& c = *cursor;
    // A missing buffer and a position past the end both give null, which is what ends a caller's
    // loop.
    PdfEditElement* entry = c.listBuffer && c.position < c.listLength ? c.listBuffer[c.position] : nullptr;
    // Everything from the flags to the slots is cleared; the position, depth,
    // form ordinal, current form and list stay.
    PdfEditChangeCursor cleared;
    // Fields survive a load only if they are copied here; a new cursor field that must last from
    // entry to entry needs its own line.
    cleared.currentForm = c.currentForm;
    cleared.position = c.position;
    cleared.depth = c.depth;
    cleared.formOrdinal = c.formOrdinal;
    cleared.list = c.list;
    cleared.listBuffer = c.listBuffer;
    cleared.listLength = c.listLength;
    c = cleared;
    c.entry = entry;
    if (!entry)
        return 1;

    switch (entry->kind) {
    case PDF_EDIT_KIND_NULL: c.nullElement = entry; break;
    case PDF_EDIT_KIND_PATH:
        c.path = as<PdfEditPath>(entry);
        c.isPath = true;
        c.form = entry->form;
        break;
    case PDF_EDIT_KIND_TEXT_OBJECT:
        c.inTextObject = c.isTextObject = true;
        loadTextObject(c, as<PdfEditTextObject>(entry));
        break;
    case PDF_EDIT_KIND_TEXT:
        c.inTextObject = c.isText = true;
        c.text = as<PdfEditText>(entry);
        loadTextObject(c, c.text->textObject);
        break;
    case PDF_EDIT_KIND_CHARACTER:
        c.inTextObject = c.isCharacter = true;
        c.character = as<PdfEditCharacter>(entry);
        // Climbs from character to text to text object. A missing link at either step leaves the
        // text object, its end and the form null.
        c.text = c.character->text;
        loadTextObject(c, c.text ? c.text->textObject : nullptr);
        break;
    case PDF_EDIT_KIND_NEW_LINE:
        c.inTextObject = c.isNewLine = true;
        c.newLine = as<PdfEditNewLine>(entry);
        loadTextObject(c, c.newLine->textObject);
        break;
    case PDF_EDIT_KIND_TEXT_END:
        c.inTextObject = c.isTextEnd = true;
        // loadTextObject is not used here, because it would replace the entry in hand with the
        // text object's own textEnd link.
        c.textEnd = as<PdfEditTextEnd>(entry);
        c.textObject = c.textEnd->textObject;
        c.form = c.textObject ? c.textObject->header.form : nullptr;
        break;
    case PDF_EDIT_KIND_IMAGE:
        c.image = as<PdfEditImage>(entry);
        c.isImage = true;
        c.form = entry->form;
        break;
    // Kinds that fill just their own slot leave `form` null, even if the entry has an enclosing
    // form.
    case PDF_EDIT_KIND_SHADING: c.shading = entry; break;
    case PDF_EDIT_KIND_FORM:
        c.isForm = true;
        // A form record is its own `form` here, not the parent that encloses it.
        c.form = as<PdfEditForm>(entry);
        break;
    case PDF_EDIT_KIND_GROUP_BEGIN: c.groupBegin = entry; break;
    case PDF_EDIT_KIND_GROUP_END: c.groupEnd = entry; break;
    case PDF_EDIT_KIND_MARKED_CONTENT_BEGIN: c.markedContentBegin = entry; break;
    case PDF_EDIT_KIND_MARKED_CONTENT_END: c.markedContentEnd = entry; break;
    case PDF_EDIT_KIND_MARKED_CONTENT_POINT: c.markedContentPoint = entry; break;
    case PDF_EDIT_KIND_FORM_END: c.formEnd = entry; break;
    case PDF_EDIT_KIND_CALLER_RECORD: c.callerRecord = as<PdfEditCallerRecord>(entry); break;
    case PDF_EDIT_KIND_FONT_REF: c.fontRef = as<PdfEditFontRef>(entry); break;
    case PDF_EDIT_KIND_TEXT_LINE: c.textLine = as<PdfEditTextLine>(entry); break;
    // These characters take their form from their own header, and inTextObject stays false
    // although isCharacter is set.
    case PDF_EDIT_KIND_TEXT_BLOCK_CHARACTER:
        c.character = as<PdfEditCharacter>(entry);
        c.isCharacter = true;
        c.form = entry->form;
        break;
    case PDF_EDIT_KIND_RECT:
        c.rect = as<PdfEditRect>(entry);
        c.isRect = true;
        break;
    case PDF_EDIT_KIND_NEW_IMAGE:
    case PDF_EDIT_KIND_IMAGE_DATA:
    case PDF_EDIT_KIND_REDACTION:
    case PDF_EDIT_KIND_IMAGE_EXTRACTION:
        if (entry->kind == PDF_EDIT_KIND_NEW_IMAGE)
            c.newImage = as<PdfEditImageChange>(entry);
        else if (entry->kind == PDF_EDIT_KIND_IMAGE_DATA)
            c.imageData = as<PdfEditImageChange>(entry);
        else if (entry->kind == PDF_EDIT_KIND_REDACTION)
            c.redaction = as<PdfEditRedaction>(entry);
        else
            c.imageExtraction = as<PdfEditImageExtraction>(entry);
        // The same record is also exposed through the image slot, which works only while these
        // records begin with their PdfEditImage part.
        c.image = as<PdfEditImage>(entry);
        c.isImage = true;
        c.form = entry->form;
        break;
    case PDF_EDIT_KIND_IMAGE_OPERATION:
        c.imageOperation = as<PdfEditImageOperation>(entry);
        c.image = as<PdfEditImage>(entry);
        // isImage stays false for operations even though `image` is set, so code that tests
        // isImage does not take them for plain images.
        c.isImageOperation = true;
        c.form = entry->form;
        break;
    default: break; // kinds 18, 20 and above 27: the entry alone
    }
    return 1;
}

} // namespace qv::edit
