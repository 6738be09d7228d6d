// Form-field records and the form-field exports.
//
// The form-field list of an open document is a chain of PdfFieldNode records
// (head in PdfDocHandle.fieldList), each with one type record chosen by its
// field type. The engine allocates them zero-filled and owns them with every
// string they point to; callers read them in place and never free them.
//
// Strings:
// - "bytes" fields (char*) hold text: the UTF-8 form of a PDF text string
//   (field values, default values, option texts and export values, "NM"),
//   followed by two zero bytes. A default appearance string ("DA") is kept as
//   its raw bytes, also followed by two zero bytes.
// - names (char*) are the characters of a PDF name followed by one zero byte.
// - char16_t* fields are UTF-16 copies of a PDF text string with a
//   terminating zero.
// An absent or empty entry leaves the pointer null. A packed name list is
// names one after another, each followed by a zero byte, with one more zero
// byte at the end.
//
// Text passed to the setters is UTF-8 as well; the engine writes it into the
// document as a PDF text string (PDFDocEncoding when every character fits,
// else UTF-16BE).
//
// Pointer fields are pointer-sized and every record is naturally aligned;
// read fields by name, never by byte offset.
#pragma once

#include "quorvel/export.h"
#include "quorvel/fonts.h"

#include <stddef.h>
#include <stdint.h>
#ifndef __cplusplus
#include <uchar.h>
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef struct PdfDocHandle PdfDocHandle;

// Field type codes (PdfFieldNode.fieldType).
enum {
    PdfFieldTypePushButton = 1, // "FT" Btn with "Ff" bit 0x10000
    PdfFieldTypeCheckBox = 2,   // "FT" Btn, neither 0x10000 nor 0x8000
    PdfFieldTypeRadio = 3,      // "FT" Btn, not 0x10000, with 0x8000
    PdfFieldTypeText = 4,       // "FT" Tx
    PdfFieldTypeChoice = 5,     // "FT" Ch
    PdfFieldTypeSignature = 6,  // "FT" Sig
    PdfFieldTypeOther = 7       // any other or no usable "FT"
};

typedef struct PdfFieldNode {
    int32_t objNum;            // object number of the field dictionary (never 0 in a listed node)
    int32_t isWidget;          // 1 when the field dictionary is also its widget annotation
    int32_t fromFieldTree;     // 1: listed at open (the field tree, then widgets of the pages that belong to
                               // a field outside it); 0: added for a widget by page conversion
    int32_t changedSinceOpen;  // the value differs from the value at open (tracked setters)
    int32_t changedByLastCall; // the last tracked change altered the value
    char16_t* fullName;        // fully qualified name; only for nodes listed at open
    char16_t* partialName;     // "T"
    char16_t* alternateName;   // "TU"
    char16_t* mappingName;     // "TM"
    int32_t fieldType;         // PdfFieldType* code
    uint32_t fieldFlags;       // "Ff" as an integer (fraction dropped)
    // PdfButtonFieldInfo (types 1-3), PdfTextFieldInfo (4), PdfChoiceFieldInfo (5),
    // PdfSignatureFieldInfo (6); null for 7.
    void* typeInfo;
    void* reserved[6];         // always null
    struct PdfFieldNode* next; // null at the end
    struct PdfFieldNode* prev; // the node after which this one was appended; null for the head
} PdfFieldNode;

// One record kind for push buttons, check boxes and radio buttons; fields that
// do not apply to a kind stay zero.
typedef struct PdfButtonFieldInfo {
    uint8_t buttonKind;       // 1 push, 2 check, 3 radio
    uint8_t onAtOpen;         // check, radio: on state at open
    uint8_t onBeforeCall;     // check, radio: state before the last tracked change
    uint8_t isOn;             // 1 on, 0 off
    uint8_t hasOnAndOffNames; // check: onName and offName are both known
    uint8_t noToggleToOff;    // radio: the group's "Ff" (its parent's, else its own) has 0x4000
    uint8_t radiosInUnison;   // radio: the group's "Ff" has 0x2000000
    char* radioOnName;        // radio: the widget's on state name
    char* onName;             // check: normalOnName, else downOnName (shared, not freed separately)
    char* offName;            // check: normalOffName, else downOffName (shared, not freed separately)
    char* normalOnName;       // check: first key of "N" other than "Off"
    char* normalOffName;      // check: "Off" when "N" has that key
    char* downOnName;         // check: first key of "D" other than "Off"
    char* downOffName;        // check: "Off" when "D" has that key
    char* normalStateNames;   // check: packed name list of the keys of "N"
    char* downStateNames;     // check: packed name list of the keys of "D"
    char* rolloverStateNames; // check: packed name list of the keys of "R"
    char* appearanceState;    // check: copy of the name "AS"
    char* value;              // check: copy of the name "V"
    char* defaultValue;       // check: copy of the name "DV"
    char* uniqueName;         // bytes of the string "NM"
    int32_t parentObjNum;     // check, radio: the parent button field (group)
    int32_t kidsObjNum;       // check, radio: the parent's "Kids" array (set when siblingCount > 0)
    int32_t optObjNum;        // check, radio: the parent's "Opt" array
    int32_t optCount;         // check, radio: entries of the parent's "Opt"
    char* optTexts;           // check, radio: packed list of the parent's "Opt" entries
    uint32_t linkFlags;       // bit 0: every linked sibling has the same radioOnName
    int32_t siblingCount;     // entries of the parent's "Kids" minus one; for a radio button without a
                              // parent group, the other radio fields of its full name
    int32_t* siblingObjNums;  // siblingCount object numbers (0 where no sibling node was found)
} PdfButtonFieldInfo;

typedef struct PdfTextFieldInfo {
    char* valueAtOpen;        // copy of value when the record was built
    char* previousValue;      // the value before the last change
    PdfFontListEntry* daFont; // font of the default appearance string
    double box[4];            // left, top, right, bottom of the appearance box
    double matrix[6];         // a, b, c, d, h, v of the appearance matrix (toolkit order)
    char* daString;           // the field's "DA", else the form's default appearance
    char* defaultValue;       // bytes of "DV"
    char* value;              // bytes of "V"
    int32_t maxLen;           // "MaxLen" (0 when absent)
    int32_t noAppearance;     // 1: no readable normal appearance stream with "Resources"
    int32_t quadding;         // 1 left, 2 centred, 3 right
} PdfTextFieldInfo;

typedef struct PdfFieldSelectionSnapshot {
    int32_t size; // 16 (+ strlen(value) + 1 when value is set) + 4 per option
    int32_t topIndex;
    char* value;         // copy
    int32_t* selected;   // one per option
    int32_t optionCount; // entries of selected (snapshots of different counts never compare equal)
} PdfFieldSelectionSnapshot;

typedef struct PdfFieldOption {
    int32_t isPlain;        // 1: the "Opt" entry is a string; 0: a [export, text] pair
    int32_t selected;       // 1 or 0
    char* text;             // bytes of the displayed text
    char* exportValue;      // bytes of the export value; null for plain entries
    char16_t* textW;        // text as a text string
    char16_t* exportValueW; // exportValue as a text string
} PdfFieldOption;

typedef struct PdfChoiceFieldInfo {
    PdfFieldSelectionSnapshot* openSnapshot;     // selection at open (null without options then)
    PdfFieldSelectionSnapshot* previousSnapshot; // selection after the last tracked change
    int32_t isCombo;                             // "Ff" 0x20000
    int32_t isEditable;                          // combo box with "Ff" 0x40000
    int32_t isMultiSelect;                       // "Ff" 0x200000
    int32_t topIndex;                            // "TI" (0 when absent)
    double box[4];                               // left, top, right, bottom of the appearance box
    double matrix[6];                            // a, b, c, d, h, v of the appearance matrix (toolkit order)
    char* daString;                              // the field's own "DA"
    char* daFontName;                            // font resource name from daString, without the slash
    double fontSize;                             // from daString; 10.0 when its absolute value is below 0.001
    double lineHeight;                           // height of one option line
    double descentHeight;                        // the font's descent at fontSize
    int32_t daFontObjNum;                        // font dictionary named by daFontName (0 when not found)
    char* defaultValue;                          // bytes of "DV"
    char* value;                                 // typed value of an editable combo box matching no option
    int32_t optionCount;                         // entries of "Opt"
    PdfFieldOption* options;                     // optionCount records
} PdfChoiceFieldInfo;

typedef struct PdfSignatureFieldInfo {
    char16_t* nameAtOpen; // "Name" of the signature dictionary "V", three copies
    char16_t* previousName;
    char16_t* name;
} PdfSignatureFieldInfo;

// The list. The getters answer null (0 for the count) for a null handle.
QV_API PdfFieldNode* PdfGetFirstField(PdfDocHandle* handle) QV_NOEXCEPT;
QV_API int32_t PdfGetFieldCount(PdfDocHandle* handle) QV_NOEXCEPT;
// The node at 0-based `index`; null when the list is shorter or index < 0.
QV_API PdfFieldNode* PdfGetFieldPointerByIndex(PdfDocHandle* handle, int32_t index) QV_NOEXCEPT;
// The first node whose objNum is `objNum`; null when none.
QV_API PdfFieldNode* PdfGetFieldPointerBySdfObjNum(PdfDocHandle* handle, int32_t objNum) QV_NOEXCEPT;

// Results of the setters.
enum {
    PDF_FIELD_SET = 1,            // the value was set
    PDF_FIELD_UNCHANGED = 0,      // nothing to do (the same value with trackChanges, an action that
                                  // changes nothing, an unknown action)
    PDF_FIELD_NULL_ARGUMENT = -1, // a null handle or node, or a handle without a document
    PDF_FIELD_UNUSABLE = -2,      // the node is not a field of the setter's kind, has no record or no
                                  // object, or its object cannot be fetched
};

// The setters write the new value into the field's dictionary, keep the
// node's records in step and rebuild the widget's appearance; their results
// are PDF_FIELD_*.
//
// Actions of PdfSetButtonField. Push buttons and radio buttons take the first
// three; any other action changes nothing (PDF_FIELD_UNCHANGED).
enum {
    PDF_BUTTON_OFF = 0,
    PDF_BUTTON_ON = 1,
    PDF_BUTTON_TOGGLE = 2,
    PDF_BUTTON_KEEP = 3,           // check boxes: nothing
    PDF_BUTTON_SET_NAMED_STATE = 4 // check boxes: the state named by stateName
};
// A check box turned off gets "V" /Off. A radio button turned on turns off
// every other button of its group (as siblingObjNums links them) whose on
// state differs; buttons of the same on state (radios in unison) stay as they
// are. The group's "V" is kept by its parent field, or, for radio fields of
// one name, by each of them.
QV_API int32_t PdfSetButtonField(PdfDocHandle* handle, PdfFieldNode* node, uint8_t action, const char* stateName,
                                 int32_t trackChanges) QV_NOEXCEPT;
// `selection`, when given, must hold one flag per option (optionCount
// entries); non-zero selects. `value` is the typed text of an editable combo box.
QV_API int32_t PdfSetChoiceField(PdfDocHandle* handle, PdfFieldNode* node, int32_t topIndex, const int32_t* selection,
                                 const char* value, int32_t trackChanges) QV_NOEXCEPT;
// A password field (Ff 0x2000) keeps its value in the record only: it is
// never written into "V", so it never reaches a saved file.
QV_API int32_t PdfSetTextField(PdfDocHandle* handle, PdfFieldNode* node, const char* value,
                               int32_t trackChanges) QV_NOEXCEPT;

#ifdef __cplusplus
} // extern "C"
static_assert(offsetof(PdfButtonFieldInfo, radioOnName) == 8, "the state bytes come first");
static_assert(offsetof(PdfFieldNode, next) == offsetof(PdfFieldNode, reserved) + 6 * sizeof(void*),
              "six reserved pointers before next");
#endif
