// The content edit engine: page edit context, element records, change lists, images, font list.
//
// A page edit runs PdfEditPageBegin (the page's content becomes element
// records in a PdfEditPage), then the caller reads and changes records, makes
// new ones (PdfEditAppAddElement) and collects its changes in the context's
// two change lists (PdfEditAddToChangeList); the change-list exports rewrite
// the page or extract images; PdfEditExtractChangeListEnd empties the lists
// and PdfEditPageEnd frees the context. Records live in the context from its
// beginning to its end.
//
// Layout. Every record that holds a pointer keeps its field order with
// natural x86-64 alignment: pointers are 8 bytes, and a double or a pointer
// that follows a 32-bit field starts at the next multiple of 8. Callers read
// and write fields by name, never by byte offset. The sizes and offsets that
// result are fixed by the static_asserts at the end of this header, so they
// change only on purpose. Further:
// - Every record begins with the 40-byte header PdfEditElement as its first
//   member, so a record's address is its header's address and the two
//   convert freely.
// - A record's `size` is the sizeof of its kind's struct below; a record the
//   caller builds (kinds 21 to 27, or any kind with PDF_EDIT_CALLER_BUILT)
//   declares its own size, which must be at least that of its kind.
// - The spare areas of the records ("not set" in the walker's terms) are
//   kept as `reserved` fields; the form record's three words and box for
//   caller-built form layers have names of their own (layerFontObjNum,
//   layerCharCount, newBox).
// - The image family (kinds 7 and 23 to 27) shares the image record as its
//   first member: caller-built image records hold their placement matrix in
//   `image.ctm` and their area in `image.bbox`, and their own data follow the
//   image record.
// - Colours are four bytes blue, green, red, transparency; the transparency
//   t is 255 - trunc(opacity * 255), so 0 is opaque.
// - Character codes are 16 bits (codes of up to two bytes).
#pragma once

#include "quorvel/export.h"
#include "quorvel/fonts.h"
#include "quorvel/geometry.h"
#include "quorvel/handle.h"

#include <stddef.h>
#include <stdint.h>
#ifndef __cplusplus
#include <uchar.h>
#endif

#ifdef __cplusplus
extern "C" {
#endif

// ---------------------------------------------------------------------------
// Kinds and header bits.

enum {
    PDF_EDIT_KIND_NULL = 0,
    PDF_EDIT_KIND_PATH = 1,
    PDF_EDIT_KIND_TEXT_OBJECT = 2, // from text begin to text end
    PDF_EDIT_KIND_TEXT = 3,        // one text-showing element
    PDF_EDIT_KIND_CHARACTER = 4,
    PDF_EDIT_KIND_NEW_LINE = 5,
    PDF_EDIT_KIND_TEXT_END = 6,
    PDF_EDIT_KIND_IMAGE = 7, // an image XObject drawn, or an inline image
    PDF_EDIT_KIND_SHADING = 8,
    PDF_EDIT_KIND_FORM = 9, // one per content stream: the page, each drawing of a form XObject
    PDF_EDIT_KIND_GROUP_BEGIN = 10,
    PDF_EDIT_KIND_GROUP_END = 11,
    PDF_EDIT_KIND_MARKED_CONTENT_BEGIN = 12,
    PDF_EDIT_KIND_MARKED_CONTENT_END = 13,
    PDF_EDIT_KIND_MARKED_CONTENT_POINT = 14,
    PDF_EDIT_KIND_FORM_END = 15,      // closes a content stream
    PDF_EDIT_KIND_CALLER_RECORD = 16, // made by PdfEditAppAddElement only; contents the caller's
    PDF_EDIT_KIND_FONT_REF = 17,      // font-list element
    PDF_EDIT_KIND_CALLER_HEADER = 18, // made by PdfEditAppAddElement only; the header alone
    PDF_EDIT_KIND_TEXT_LINE = 19,
    PDF_EDIT_KIND_LINE_MEMBER = 20,
    // Built by the caller for change lists only.
    PDF_EDIT_KIND_TEXT_BLOCK_CHARACTER = 21, // the character layout
    PDF_EDIT_KIND_RECT = 22,
    PDF_EDIT_KIND_NEW_IMAGE = 23,
    PDF_EDIT_KIND_IMAGE_DATA = 24,
    PDF_EDIT_KIND_REDACTION = 25,
    PDF_EDIT_KIND_IMAGE_EXTRACTION = 26,
    PDF_EDIT_KIND_IMAGE_OPERATION = 27,
    // The kinds that have an array in the context: 0 to 19.
    PDF_EDIT_KIND_ARRAY_COUNT = 20,
};

// PdfEditElement.flags. The change bits are set by callers on the records
// they put on a change list (and by the preparation of the list); their
// meaning depends on the record's kind, as noted.
enum {
    PDF_EDIT_LIVE = 0x1,          // every record the engine made
    PDF_EDIT_DELETING = 0x2,      // line members while the context ends
    PDF_EDIT_CALLER_BUILT = 0x40, // a record in the caller's memory that PdfEditAddToChangeList copies

    // Characters: written again from their records; images: changed (new state, pixels, masks).
    PDF_EDIT_CHANGE_REWRITE = 0x10,
    PDF_EDIT_CHANGE_REMOVE = 0x20,   // characters, texts, text objects, images: removed; forms: their use removed
    PDF_EDIT_CHANGE_INSERT = 0x40,   // characters: inserted (caller-built, so copied: PDF_EDIT_CALLER_BUILT)
    PDF_EDIT_CHANGE_ERASE = 0x80,    // characters: erased in place
    PDF_EDIT_CHANGE_EXTRACT = 0x100, // image-extraction requests: extract the image
    PDF_EDIT_CHANGE_IMAGE_OPERATION = 0x200, // image operations (kind 27): carry out the option bits
    // Characters: keep or take their places; paths: a new rectangle; forms: a new matrix;
    // images: a new transformation (gstateCtm).
    PDF_EDIT_CHANGE_KEEP_PLACE = 0x10000,
    // Characters: replaced (own font and size): the records listed make one run from the leftmost of
    // them on, each written with its code (the rest of the line laid out again behind them); forms: a
    // new box.
    PDF_EDIT_CHANGE_REPLACE = 0x20000,
    // Characters: changed in place; paths: a new paint; images (kind 24): a new mask or colour key.
    PDF_EDIT_CHANGE_IN_PLACE = 0x40000,
    // The first record: the list ends with rectangles; characters: not written, their boxes grow
    // changeRect; forms: removed, growing changeRect; images (kind 25): redacted under the rectangles.
    PDF_EDIT_CHANGE_RECTANGLES = 0x80000,
    PDF_EDIT_CHANGE_TRANSPARENCY = 0x100000, // images: a new transparency (the top byte of imageFlags)
    // Characters: the edit applies after the character; images (kind 24): the mask or colour key inverted.
    PDF_EDIT_CHANGE_AFTER = 0x4000000,
    // Characters: another character of the line follows the run; images: masks removed (kind 24), a
    // black cover drawn where the redacted image is left out (kind 25).
    PDF_EDIT_CHANGE_FOLLOWED = 0x8000000,
    PDF_EDIT_CHANGE_GROUP_HEAD = 0x10000000, // characters: first of a group (counts in changeWord1, changeWord2)
    PDF_EDIT_CHANGE_ANCHOR = 0x20000000,     // characters: the anchor of an insertion
    PDF_EDIT_CHANGE_MOVED = 0x40000000,      // characters: moved by a replacement (with GROUP_HEAD: its head)
};

// PdfEditPath.pathFlags.
enum {
    PDF_EDIT_PATH_FILLED = 0x1,
    PDF_EDIT_PATH_FILL_PATTERN = 0x2,
    PDF_EDIT_PATH_STROKED = 0x4,
    PDF_EDIT_PATH_STROKE_PATTERN = 0x8,
    PDF_EDIT_PATH_CLIPS = 0x10,
    PDF_EDIT_PATH_ROUND_CAP = 0x40,
    PDF_EDIT_PATH_SQUARE_CAP = 0x80,
    PDF_EDIT_PATH_ROUND_JOIN = 0x100,
    PDF_EDIT_PATH_BEVEL_JOIN = 0x200,
    PDF_EDIT_PATH_FILL_NONZERO = 0x400,
    PDF_EDIT_PATH_CLIP_NONZERO = 0x800,
    PDF_EDIT_PATH_HAS_RECT = 0x1000,
};

// PdfEditTextObject.textObjectFlags (starts as 3) and PdfEditText.textFlags (starts as 1).
enum {
    PDF_EDIT_TEXT_ONE_BASELINE = 0x1,
    PDF_EDIT_TEXT_OBJECT_ONE_FONT = 0x2, // text objects only
    PDF_EDIT_TEXT_UNIT_SIZE = 0x2,       // texts only: upright, size at most 1, matrix scale equal to its height
    PDF_EDIT_TEXT_ROTATED = 0x4,         // texts only: rotated, skewed or unevenly scaled
};

// PdfEditCharacter.charFlags.
enum {
    PDF_EDIT_CHAR_FILLED = 0x1,
    PDF_EDIT_CHAR_FILL_PATTERN = 0x2,
    PDF_EDIT_CHAR_STROKED = 0x4,
    PDF_EDIT_CHAR_STROKE_PATTERN = 0x8,
    PDF_EDIT_CHAR_CLIPS = 0x10,
    PDF_EDIT_CHAR_INVISIBLE = 0x20,
    PDF_EDIT_CHAR_ROUND_CAP = 0x40,
    PDF_EDIT_CHAR_SQUARE_CAP = 0x80,
    PDF_EDIT_CHAR_ROUND_JOIN = 0x100,
    PDF_EDIT_CHAR_BEVEL_JOIN = 0x200,
    PDF_EDIT_CHAR_GAP_BEFORE = 0x8000, // more than 0.1 between it and the character before it on its line
    PDF_EDIT_CHAR_GAP_AFTER = 0x10000,
};

// PdfEditImage.imageFlags; bits 24 to 31 hold the transparency of the fill opacity.
enum {
    PDF_EDIT_IMAGE_INLINE = 0x1,
    PDF_EDIT_IMAGE_MASKED = 0x2, // a stencil mask, a soft mask or a colour key
    PDF_EDIT_IMAGE_IMAGE_MASK = 0x4,
    PDF_EDIT_IMAGE_DECODE_INVERTED = 0x8, // Decode [1 0] of the image mask, or of the image's stencil mask
    PDF_EDIT_IMAGE_COLOR_KEY = 0x10,
    PDF_EDIT_IMAGE_SOFT_MASK = 0x20,
    PDF_EDIT_IMAGE_ONE_BIT = 0x40,     // one bit per component, one component
    PDF_EDIT_IMAGE_LOSSY_CODEC = 0x80, // DCT, JPX or JBIG2 data of an image that is not one-bit
    PDF_EDIT_IMAGE_DCT = 0x100,
    PDF_EDIT_IMAGE_JBIG2 = 0x200,
    PDF_EDIT_IMAGE_JPX = 0x400,
    PDF_EDIT_IMAGE_CCITT = 0x800,
};

// PdfEditForm.formFlags.
enum {
    PDF_EDIT_FORM_OCR_LAYER = 0x1,
    PDF_EDIT_FORM_RECT_OVERLAY = 0x2,
    PDF_EDIT_FORM_TEXT_LAYER = 0x4,
    PDF_EDIT_FORM_FRAMED = 0x100, // its first path is a rectangle equal to its bbox within 0.1
};

// PdfEditRect.style.
enum {
    PDF_EDIT_RECT_FILL = 0x1,
    PDF_EDIT_RECT_STROKE = 0x4,
};

// ---------------------------------------------------------------------------
// Arrays, colours and the header.

typedef struct PdfEditElement PdfEditElement;
typedef struct PdfEditForm PdfEditForm;
typedef struct PdfEditTextObject PdfEditTextObject;
typedef struct PdfEditText PdfEditText;
typedef struct PdfEditCharacter PdfEditCharacter;
typedef struct PdfEditNewLine PdfEditNewLine;
typedef struct PdfEditTextEnd PdfEditTextEnd;
typedef struct PdfEditImage PdfEditImage;
typedef struct PdfEditPath PdfEditPath;
typedef struct PdfEditFontRef PdfEditFontRef;
typedef struct PdfEditTextLine PdfEditTextLine;
typedef struct PdfEditLineMember PdfEditLineMember;

// A growable array of record pointers. It grows by `step` entries at a time;
// an array whose step is 0 is being freed.
typedef struct PdfEditPtrArray {
    uint32_t length;
    PdfEditElement** buffer;
    uint32_t capacity;
    uint32_t step;
} PdfEditPtrArray;

typedef PdfEditPtrArray PdfEditChangeList;

typedef struct PdfEditColor {
    uint8_t blue;
    uint8_t green;
    uint8_t red;
    uint8_t transparency;
} PdfEditColor;

// The header of every record (kinds 0, 8, 10 to 15 and 18 are the header alone).
struct PdfEditElement {
    uint16_t kind;
    // Form records: 1 when a change-list entry lies inside the form or a form
    // below it. Character records: a position stored by the change-list preparation.
    uint16_t touched;
    uint32_t flags;
    uint32_t index;     // position in the context's `elements`
    uint32_t kindIndex; // position in the kind's array (a line member: in its line's `members`)
    uint32_t size;      // record size in bytes
    // The form record of the content stream that holds the element (a form
    // record names itself); null for records made while no form record exists.
    PdfEditForm* form;
    // 0 as the walker leaves them; placement codes and character-group counts in change records.
    uint32_t changeWord1;
    uint32_t changeWord2;
};

// ---------------------------------------------------------------------------
// Records the walker makes.

struct PdfEditPath {
    PdfEditElement header;
    uint32_t pathFlags;
    uint32_t ordinal; // 1-based among the paths of its form
    PdfEditColor fillColor;
    PdfEditColor strokeColor;
    double lineWidth;
    double miterLimit; // miter joins of stroked paths only
    PdfRect rect;      // x, y, x + w, y + h of the last rectangle segment
    PdfRect bbox;      // user space, normalised
    uint8_t reserved[16];
};

struct PdfEditTextObject {
    PdfEditElement header;
    PdfEditTextObject* prevTextObject; // of the same form
    PdfEditTextObject* nextTextObject;
    PdfEditTextEnd* textEnd; // null when the content stream ends inside the object
    PdfEditText* firstText;
    PdfEditNewLine* firstNewLine;
    uint32_t ordinal; // 1-based among the text objects of its form
    uint32_t textCount;
    uint32_t newLineCount;
    uint32_t charCount;
    uint32_t textObjectFlags;
    double baselineMin; // user space
    double baselineMax;
    PdfMatrix ctm; // at the text begin
    PdfMatrix ctmInverse;
    PdfRect bbox; // union of its texts' boxes
    uint8_t reserved[16];
};

struct PdfEditText {
    PdfEditElement header;
    PdfEditTextObject* textObject;
    PdfEditLineMember* lineMember; // null when the text is on no line
    uint32_t ordinal;              // 1-based in its text object
    uint32_t charCount;
    PdfEditCharacter* firstChar;
    double posAdjustment; // the TJ adjustment before its first string
    double textLength;    // displacement of the whole string, text space
    uint32_t textFlags;
    double baselineMin; // lowest character baseline, user space
    double baselineMax;
    PdfRect bbox; // user space, normalised
    uint8_t reserved[16];
    PdfMatrix textMatrix;
    PdfMatrix textToUser; // the text matrix combined with the text object's CTM
};

struct PdfEditCharacter {
    PdfEditElement header;
    PdfEditText* text;
    uint32_t ordinal;   // 1-based in its text
    uint32_t lineIndex; // position in its text line's `chars` (0 when on no line)
    uint16_t charCode;
    PdfEditFontRef* fontRef;
    uint32_t charFlags;
    double fontSize;
    double fontHeight; // the font size measured in user space
    PdfEditColor fillColor;
    PdfEditColor strokeColor;
    double lineWidth;
    double miterLimit; // of the last stroked text of its content stream (1.0 before any)
    double x;          // glyph origin, text space (the rise included)
    double y;
    double userX; // glyph origin, user space
    double userY;
    // x1 = userX (the first character: the text's x1); x2 = the next
    // character's userX (the last: the text's x2); y1 and y2 from the text's box.
    PdfRect box;
    uint8_t reserved[16];
};

struct PdfEditNewLine {
    PdfEditElement header;
    PdfEditTextObject* textObject;
    uint32_t ordinal; // 1-based among its text object's new lines
    double dx;        // the line offset of the move
    double dy;
};

struct PdfEditTextEnd {
    PdfEditElement header;
    PdfEditTextObject* textObject;
};

struct PdfEditImage {
    PdfEditElement header;
    uint32_t imageFlags;
    uint32_t ordinal; // 1-based among the images of its form
    uint32_t width;   // in samples
    uint32_t height;
    PdfEditImage* prevImage;
    PdfEditImage* nextImage;
    PdfMatrix ctm;       // maps the unit square onto the page
    PdfMatrix gstateCtm; // the transformation within its content stream
    PdfRect bbox;        // user space, normalised
    uint8_t reserved[16];
};

struct PdfEditForm {
    PdfEditElement header; // header.form is the record itself
    uint32_t formFlags;
    uint32_t formNumber;     // kindIndex + 1: the page's record is 1
    uint32_t siblingOrdinal; // 1-based among its parent's child forms
    PdfEditForm* parent;     // the form whose content draws it; null for the page
    PdfEditForm* firstChild;
    PdfEditForm* lastChild;
    PdfEditForm* prevSibling;
    PdfEditForm* nextSibling;
    uint32_t childCount;
    uint32_t descendantCount; // form records below it at any depth
    uint32_t depth;           // 1 for the page
    uint32_t objNum;          // of the page or of the form XObject
    // Position in `elements` of its form-end record; for the page, of the last record of the walk.
    uint32_t lastIndex;
    uint32_t reserved1;
    uint32_t textObjectCount;
    PdfEditTextObject* firstTextObject;
    PdfEditTextObject* lastTextObject;
    uint32_t lineCount;
    PdfEditTextLine* firstLine;
    PdfEditTextLine* lastLine;
    PdfEditTextLine** lines; // engine-owned array of its lineCount lines, in creation order
    uint32_t imageCount;
    PdfEditImage* firstImage;
    PdfEditImage* lastImage;
    uint32_t pathCount;
    PdfEditPath* firstPath;
    PdfMatrix matrix;    // the form's Matrix (identity for the page)
    PdfMatrix ctm;       // the CTM at which it is drawn (the page: the default matrix of its crop box)
    char16_t* layerText; // engine-owned text of its private layer key, zero-terminated; null when none
    // Byte size of layerText with its terminator, or the rectangle overlay's number (truncated).
    uint32_t layerValue;
    // Caller-built form layers: the object number of the text's font (0 is
    // Times-Roman) and the number of characters that follow the layer in the
    // change list. 0 as the walker leaves them.
    uint32_t layerFontObjNum;
    uint32_t layerCharCount;
    PdfRect newBox; // a new box, in a form record the caller changes or builds: the form's own space, as bbox
    PdfRect bbox;   // the form's BBox (the page: its crop box), normalised; its contentBox when zero
    uint8_t reserved2[16];
    PdfRect textBox;    // union of its texts' boxes
    PdfRect contentBox; // union of its paths', texts' and images' boxes
    uint8_t reserved3[16];
};

// Kind 16: contents the caller's.
typedef struct PdfEditCallerRecord {
    PdfEditElement header;
    uint8_t contents[48];
} PdfEditCallerRecord;

struct PdfEditFontRef {
    PdfEditElement header;
    PdfFontListEntry* fontEntry; // engine-owned; released with the context
};

struct PdfEditTextLine {
    PdfEditElement header;
    uint32_t lineFlags; // starts as 1: 0x1 every text of the line has one baseline
    double baselineMin;
    double baselineMax;
    PdfRect bbox; // union of its texts' boxes
    uint8_t reserved[16];
    PdfEditPtrArray members;       // its line members in the order they joined
    PdfEditPtrArray sortedMembers; // the members by the x1 of their text's box, left to right
    PdfEditPtrArray chars;         // its characters in sortedMembers order; a character's lineIndex is its place here
};

struct PdfEditLineMember {
    PdfEditElement header;
    PdfEditTextLine* line;
    PdfEditText* text;
};

// ---------------------------------------------------------------------------
// Records the caller builds for change lists (kinds 21 to 27); kind 21 is a
// PdfEditCharacter.

typedef struct PdfEditRect {
    PdfEditElement header;
    uint32_t style; // PDF_EDIT_RECT_FILL, PDF_EDIT_RECT_STROKE
    PdfEditColor fillColor;
    PdfEditColor strokeColor;
    double lineWidth;
    PdfRect rect; // x1, y1, x2, y2, page units
} PdfEditRect;

// Encoding methods, one group of four bytes per kind of image. Method codes
// are numbered through all groups: 1 to 3 bilevel, 4 to 6 gray, 7 to 9
// colour, 10 to 12 stencil masks, 13 to 15 soft masks.
typedef struct PdfImageEncodeOptions {
    uint8_t bilevelMethod;
    uint8_t reserved1;
    uint8_t bilevelThreshold;
    uint8_t spare1;
    uint8_t grayMethod;
    uint8_t grayQuality;
    uint8_t grayThreshold;
    uint8_t spare2;
    uint8_t colorMethod;
    uint8_t colorQuality;
    uint8_t colorThreshold;
    uint8_t spare3;
    uint8_t stencilMethod;
    uint8_t reserved4;
    uint8_t stencilThreshold;
    uint8_t spare4;
    uint8_t softMaskMethod;
    uint8_t softMaskQuality;
    uint8_t softMaskThreshold;
    uint8_t spare5;
} PdfImageEncodeOptions;

// Kind 23 (a new image) and kind 24 (new pixels, masks or colour key of an existing image).
typedef struct PdfEditImageChange {
    PdfEditImage image;
    union {
        int32_t inPlace;        // kind 24: change the image object itself (every use), else a copy
        int32_t imagePlacement; // kind 23: 0 before the content of its form, 1 after it
    };
    uint32_t encodeMode;  // source kind: 0 samples, 1 JPEG data
    uint32_t encodeDepth; // 1, 8 or 24
    PdfImageEncodeOptions encodeOptions;
    const void* newPixels;
    uint32_t newPixelsSize;
    uint32_t newMaskDepth; // 1 stencil mask, 8 soft mask
    uint32_t newMaskWidth;
    uint32_t newMaskHeight;
    const void* newMask;
    uint32_t newMaskSize;
    int32_t hasKeyBytes; // keyLow and keyHigh hold a colour key
    uint8_t keyLow[4];   // components 1 to 3, and a spare byte
    uint8_t keyHigh[4];
    int32_t hasKeyTable; // kind 24: keyTable is given
    // Kind 24: n, bits per component, then n pairs (low, high), all signed 64-bit.
    const int64_t* keyTable;
} PdfEditImageChange;

// Kind 25: redaction of an existing image. Every pixel whose area meets one
// of the list's rectangles (kind 22, at the list's end) is blacked out, in
// the pixels and in the masks alike: a rectangle inside the image's outline
// redacts as one that crosses its edges, and a pixel only partly under a
// rectangle is cleared whole, so nothing under a rectangle stays readable.
typedef struct PdfEditRedaction {
    PdfEditImage image;
    int32_t inPlace;
    PdfImageEncodeOptions encodeOptions;
} PdfEditRedaction;

// The results of an image extraction. Blocks are the platform's movable
// global memory, zero-initialised, handed to the caller, who frees them; the
// handles are pointer-sized.
typedef struct PdfImageData {
    int32_t rawRequested; // set by the caller: asks for a copy of the encoded data
    int32_t valid;        // 1 after a successful extraction
    int32_t isInline;
    int32_t width;
    int32_t height;
    int32_t pixelDepth; // depth class 1, 8 or 24
    uint32_t pixelSize; // width * height * 4
    void* pixels;       // RGBA pixels
    void* pixelsAddress;
    int64_t components;
    int64_t bitsPerComponent;
    uint32_t rawSize;
    void* raw;
    void* rawAddress;
    int32_t hasTransparency;
    int32_t hasMask;
    int32_t maskWidth;
    int32_t maskHeight;
    int32_t maskDepth;
    uint32_t maskSize;
    void* mask;
    void* maskAddress;
    // 1 when the image has a soft mask, a 1 x 1 soft mask included: one
    // value gives the whole image its opacity, so it is handed out too.
    int32_t hasSoftMask;
    int32_t softMaskWidth;
    int32_t softMaskHeight;
    int32_t softMaskDepth;
    uint32_t softMaskSize;
    void* softMask;
    void* softMaskAddress;
    int32_t hasColorKey;
    int32_t colorKeyFound;
    uint8_t colorKeyLow[4]; // red, green, blue, alpha
    uint8_t colorKeyHigh[4];
    uint32_t colorKeySize;
    void* colorKey; // handed out locked
    void* colorKeyAddress;
} PdfImageData;

// Kind 26: an image-extraction request (also the record PdfImageExtractBySDFObjNum fills).
typedef struct PdfEditImageExtraction {
    PdfEditImage image;
    PdfImageData data;
} PdfEditImageExtraction;

// Kind 27: an image operation with option bits.
typedef struct PdfEditImageOperation {
    PdfEditImage image;
    struct PdfEditImageOperation* ref; // the operation it refers to
    PdfMatrix placeMatrix;
    int32_t objNum;
    int32_t swappedObjNum;
    int32_t swapPending;
    uint32_t optionBits;
} PdfEditImageOperation;

// ---------------------------------------------------------------------------
// The page edit context.

// One chunk of the context's record memory. Records are never freed one by one.
typedef struct PdfEditChunk {
    uint8_t* buffer;
    uint32_t size;
    uint32_t used;
    uint32_t free; // bytes left
    struct PdfEditChunk* newer;
    struct PdfEditChunk* older;
} PdfEditChunk;

typedef struct PdfEditPage {
    uint32_t pageCount;  // of the document at creation
    uint32_t pageNumber; // 1-based
    // The page's default matrices (no flip, rotation 0): each moves its box's lower left corner to the origin.
    PdfMatrix artMatrix;
    PdfMatrix bleedMatrix;
    PdfMatrix cropMatrix;
    PdfMatrix mediaMatrix;
    PdfMatrix trimMatrix;
    int32_t rotation; // 0, 90, 180 or 270 degrees
    // The boxes as the page gives them (a missing crop box is the media box, a
    // missing bleed, trim or art box the crop box).
    PdfRect artBox;
    PdfRect bleedBox;
    PdfRect cropBox;
    PdfRect mediaBox;
    PdfRect trimBox;
    PdfRect changeRect;     // area touched by the change list
    PdfRect changeRectCopy; // copy made by the preparation of extractions and image changes
    double insertedWidth;   // of the last insertion laid out by the text-object writer
    double replacedWidth;
    double insertShift;    // insertedWidth - replacedWidth
    PdfRect contentBox;    // union of the content boxes of all form records
    uint32_t elementCount; // content elements the walk read
    uint32_t writtenCount; // element counter of the change-list writers
    PdfEditChunk* firstChunk;
    PdfEditChunk* chunks;                             // newest first
    PdfEditPtrArray elements;                         // every record, in creation order
    PdfEditPtrArray kinds[PDF_EDIT_KIND_ARRAY_COUNT]; // one array per kind 0..19
    PdfEditPtrArray linesByTop;                       // every text line, by the top of its box, highest first
    PdfEditChangeList changeList;
    PdfEditChangeList changeList2;
} PdfEditPage;

// ---------------------------------------------------------------------------
// Exports. `handle` is the document handle of the open document.

// Results of the page edit exports; each export lists the ones it gives.
enum {
    PDF_EDIT_DONE = 1,
    PDF_EDIT_NOTHING_TO_DO = 2,       // an empty list, or no area changed
    PDF_EDIT_NULL_HANDLE = -1,        // null handle, or a handle without a document
    PDF_EDIT_NULL_CONTEXT = -2,       // null context (or null address of one)
    PDF_EDIT_NO_PAGE = -3,            // PdfEditPageBegin: no such page; PdfEditPageEnd: *page is null
    PDF_EDIT_CONTENT_UNREADABLE = -4, // PdfEditPageBegin: the content could not be read to its end
    PDF_EDIT_BEGIN_FAILED = -5,       // PdfEditPageBegin: any other failure
    PDF_EDIT_RELEASE_FAILED = -6,     // PdfEditPageEnd: a failure while releasing
    PDF_EDIT_NOT_PREPARED = -10,      // the list could not be prepared, or the context was executed
    PDF_EDIT_NOT_WRITTEN = -11,       // the content could not be written; the page is unchanged
    PDF_EDIT_FAILED = -13,            // any other failure
};

// Results of PdfImageExtractBySDFObjNum.
enum {
    PDF_IMAGE_EXTRACTED = 1,
    PDF_IMAGE_NULL_ARGUMENT = 0, // a null handle or record, or objNum 0
    PDF_IMAGE_NOT_DECODED = -2,  // no pixels, too large, or pixels that cannot be decoded
    PDF_IMAGE_NOT_AN_IMAGE = -3, // no image XObject of the document (or a handle without a document)
};

// Reads page `pageNumber` (1-based) into a new context, stored in *page.
// *page is set to null first and holds the context only on PDF_EDIT_DONE. The
// walk may change the document: font dictionaries written directly into a
// content stream's resources are replaced by indirect copies.
//   PDF_EDIT_DONE
//   PDF_EDIT_NULL_HANDLE         null handle, or a handle without a document
//   PDF_EDIT_NULL_CONTEXT        null address
//   PDF_EDIT_NO_PAGE             page number outside 1..page count
//   PDF_EDIT_CONTENT_UNREADABLE  the page's content could not be read to its
//                                end (a damaged stream, an unreadable image or
//                                form, exhausted memory while making records)
//   PDF_EDIT_BEGIN_FAILED        any other failure
QV_API int32_t PdfEditPageBegin(PdfDocHandle* handle, int32_t pageNumber, PdfEditPage** page) QV_NOEXCEPT;

// Frees the context *page and everything it holds, records given out
// included, and sets *page to null. The document is not changed.
//   PDF_EDIT_DONE; PDF_EDIT_NULL_HANDLE; PDF_EDIT_NULL_CONTEXT null address;
//   PDF_EDIT_NO_PAGE *page is null; PDF_EDIT_RELEASE_FAILED a failure while
//   releasing
QV_API int32_t PdfEditPageEnd(PdfDocHandle* handle, PdfEditPage** page) QV_NOEXCEPT;

// A new zero-filled record of kind `kind` (only its low 16 bits count; 0 to
// 19), made with no enclosing form; null for a null context, another kind,
// or exhausted memory. `unused` is not read.
QV_API PdfEditElement* PdfEditAppAddElement(const void* unused, PdfEditPage* page, int32_t kind) QV_NOEXCEPT;

// Appends `record` to `list`, which must be &page->changeList or
// &page->changeList2, and returns the pointer stored: the record itself, or,
// when its flags hold PDF_EDIT_CALLER_BUILT, a copy of its `size` bytes in
// engine memory, which the engine frees (PdfEditExtractChangeListEnd, after
// execution, PdfEditPageEnd). Null for a null argument, another list, a
// caller-built record whose size is below its kind's record size or above
// 65536 bytes, or exhausted memory.
QV_API PdfEditElement* PdfEditAddToChangeList(PdfDocHandle* handle, PdfEditPage* page, PdfEditChangeList* list,
                                              PdfEditElement* record) QV_NOEXCEPT;

// The edit font list. A font-list element (kind 17) points to a font
// description; the element writers set text in the font whose object number
// the description holds (fontObjNum).
//
// PdfEditAddToFontList makes a new font-list element in the context, with no
// enclosing form, and returns it:
// - fontObjNum not 0: described from the document's font object fontObjNum;
//   a `request` given passes on its textMatrix.
// - fontObjNum 0, a request without PDF_EDIT_CALLER_BUILT: a copy of its description.
// - fontObjNum 0, a caller-built request, by its fontEntry->fontFlags:
//   0x2000000 a TrueType font from the file at filePath (UTF-8), with
//   0x20000000 or 0x40000000 a CID TrueType font (Type0, Identity-H: text in
//   it takes two bytes per code; cidEncoding must be 0); else 0x1000000 a
//   Type 1 font from the file (a Type 1 or CFF program); 0x200 embeds the
//   program (a CID font always carries it; a subset request embeds it
//   whole). A file made into a font of the same kind and embedding before is
//   not made again: the element gets a copy of that font's description.
//   Else the standard-font bits 0x400 (Times-Roman) to 0x800000
//   (ZapfDingbats): the highest one set, not embedded. Else the description
//   stays empty.
// Null for a null handle or context, a handle without a document, a missing
// request, a font object or file that cannot be made into a font (the
// element then stays in the context), or a file whose program is not of the
// kind asked for.
QV_API PdfEditFontRef* PdfEditAddToFontList(PdfDocHandle* handle, PdfEditPage* page, const PdfEditFontRef* request,
                                            int32_t fontObjNum) QV_NOEXCEPT;
// 1 when a font was made from the file at `path` (UTF-8, compared byte for
// byte) for this document; 0 otherwise and for null arguments.
QV_API int32_t PdfEditFontFileAddedToDoc(PdfDocHandle* handle, const char* path) QV_NOEXCEPT;
// 1 when object objNum is a font dictionary (/Type /Font, or a font
// /Subtype) that the toolkit can load; 0 otherwise and for null arguments.
QV_API int32_t PdfIsFontObjValid(PdfDocHandle* handle, int32_t objNum) QV_NOEXCEPT;

// Results of PdfEditGetCharWidths and PdfEditGetCharLooseBBoxes.
enum {
    PDF_EDIT_METRICS_DONE = 1,        // every code measured
    PDF_EDIT_METRICS_DEGENERATE = -1, // the last code that did not go well measured (next to) nothing
    PDF_EDIT_METRICS_FAILED = 0,      // the last code that did not go well could not be measured, or an
                                      // argument failure
};

// Glyph widths of `count` character codes at the font size *size (1 when
// its magnitude is below 1e-6), in the font of object fontObjNum (0:
// Times-Roman), one double each in `widths` (may be null: only the result).
//   PDF_EDIT_METRICS_DONE        every width measured
//   PDF_EDIT_METRICS_DEGENERATE  the last code that did not go well has a
//                                width below 1e-6 (stored as measured)
//   PDF_EDIT_METRICS_FAILED      the last code that did not go well could not
//                                be measured (stored as -1); also a null
//                                handle, size or code array, a count of 0, or
//                                a font object that is no usable font: then
//                                every width is 0
QV_API int32_t PdfEditGetCharWidths(PdfDocHandle* handle, int32_t fontObjNum, const double* size, uint32_t count,
                                    const uint16_t* codes, double* widths) QV_NOEXCEPT;
// Loose glyph boxes (every outline point counts, curve control points
// included) of `count` character codes, in text-space units at the size, y
// pointing down from the baseline: parts above the baseline have negative y.
//   PDF_EDIT_METRICS_DONE        every box made
//   PDF_EDIT_METRICS_DEGENERATE  the last code that did not go well has no
//                                outline (a space: the box is all zero) or a
//                                box narrower than 1e-6
//   PDF_EDIT_METRICS_FAILED      the last code that did not go well failed in
//                                the toolkit (box zero); a Type 3 font (no
//                                outlines: every box zero); the argument
//                                failures of PdfEditGetCharWidths (every box
//                                zero)
QV_API int32_t PdfEditGetCharLooseBBoxes(PdfDocHandle* handle, int32_t fontObjNum, const double* size, uint32_t count,
                                         const uint16_t* codes, PdfRect* boxes) QV_NOEXCEPT;

// Rewrites the page's content as the first change list asks: elements no
// change names are copied as they were, changed ones written anew, new
// content inserted where its records ask, form XObjects holding changes
// rebuilt as new forms (a form that draws nothing changed keeps its
// XObject; a new Matrix given to a form object moves every drawing of it).
// The page keeps its dictionary, its boxes (inherited ones included) and
// every entry but its new Contents and Resources, and gets a transparency
// Group when transparent paint was written and it had none. A context
// executes once: its records describe the old content afterwards. Both
// lists are emptied after PDF_EDIT_DONE and PDF_EDIT_NOT_WRITTEN.
//   PDF_EDIT_DONE            the page was rewritten
//   PDF_EDIT_NOTHING_TO_DO   an empty list, or no area changed
//   PDF_EDIT_NULL_HANDLE     null handle, or a handle without a document
//   PDF_EDIT_NULL_CONTEXT    null context
//   PDF_EDIT_NOT_PREPARED    the list could not be prepared (a character on no
//                            text line, one outside its line), or the context
//                            was executed before
//   PDF_EDIT_NOT_WRITTEN     the content could not be written, or an entry
//                            matched no element (a path, text object or image
//                            of that ordinal in its form, a rectangle outside
//                            the page's own content, an image operation that
//                            is not available): the page's content and every
//                            object it uses are unchanged
//   PDF_EDIT_FAILED          any other failure
QV_API int32_t PdfEditExecuteChangeList(PdfDocHandle* handle, PdfEditPage* page) QV_NOEXCEPT;
// Hands every image that an image-extraction request (kind 26, its flags
// holding 0x100 to ask for the pixels) of the first change list names, by
// its form and ordinal, to the image extraction; writes nothing. The lists keep
// their entries for the caller (PdfEditExtractChangeListEnd). Results as
// PdfEditExecuteChangeList; PDF_EDIT_NOT_PREPARED also when the first entry
// is no extraction request; PDF_EDIT_NOT_WRITTEN when an image could not be
// extracted. A request naming no
// image is passed over: its `valid` stays 0.
QV_API int32_t PdfEditExtractChangeList(PdfDocHandle* handle, PdfEditPage* page) QV_NOEXCEPT;

// Frees the engine's copies in both change lists and empties both lists.
//   PDF_EDIT_DONE; PDF_EDIT_NULL_HANDLE; PDF_EDIT_NULL_CONTEXT
QV_API int32_t PdfEditExtractChangeListEnd(PdfDocHandle* handle, PdfEditPage* page) QV_NOEXCEPT;

// Results of PdfEditWillTextLineCombine.
enum {
    PDF_EDIT_LINE_COMBINES = 1,
    PDF_EDIT_LINE_APART = -1,
    PDF_EDIT_LINE_NULL_ARGUMENT = 0,
};

// Whether another text line of the line's form would take one of the line's
// texts: a text fits a line when its baselines lie inside the line's box
// moved up by tolerances[1], or when both its baselines are within 0.1 of
// the line's (tolerances[0] is not read).
//   PDF_EDIT_LINE_COMBINES one would; PDF_EDIT_LINE_APART none would, or the
//   form has fewer than two lines; PDF_EDIT_LINE_NULL_ARGUMENT a null handle,
//   context, line or tolerance address
QV_API int32_t PdfEditWillTextLineCombine(PdfDocHandle* handle, PdfEditPage* page, PdfEditTextLine* line,
                                          const double* tolerances) QV_NOEXCEPT;

// Extracts image XObject objNum into record->data: its pixels as RGBA, its
// stencil mask and soft mask likewise (a 1 x 1 soft mask too), on request (data.rawRequested) its
// data as stored (decrypted, still encoded), its colour-key ranges and the
// colours its colour key hides. record->image is not touched. Every block
// whose handle the record receives is the caller's, to be freed with
// GlobalFree (the colour-key block is handed out locked); width × height × 4
// must fit 32 bits, else the image is refused.
//   PDF_IMAGE_EXTRACTED
//   PDF_IMAGE_NOT_DECODED    the image has no pixels, is too large, or its
//                            pixels cannot be decoded
//   PDF_IMAGE_NOT_AN_IMAGE   the object is no image XObject of the document
//                            (or a handle without a document)
//   PDF_IMAGE_NULL_ARGUMENT  a null handle or record, or objNum 0 (the record
//                            is not touched)
QV_API int32_t PdfImageExtractBySDFObjNum(PdfDocHandle* handle, int32_t objNum,
                                          PdfEditImageExtraction* record) QV_NOEXCEPT;

#ifdef __cplusplus
} // extern "C""
#define QV_EDIT_STATIC_ASSERT static_assert
#else
#define QV_EDIT_STATIC_ASSERT _Static_assert
#endif

QV_EDIT_STATIC_ASSERT(sizeof(PdfEditPtrArray) == 24, "PdfEditPtrArray layout");
QV_EDIT_STATIC_ASSERT(sizeof(PdfEditColor) == 4, "PdfEditColor layout");
QV_EDIT_STATIC_ASSERT(sizeof(PdfEditElement) == 40 && offsetof(PdfEditElement, form) == 24, "PdfEditElement layout");
QV_EDIT_STATIC_ASSERT(sizeof(PdfEditPath) == 152 && offsetof(PdfEditPath, bbox) == 104, "PdfEditPath layout");
QV_EDIT_STATIC_ASSERT(sizeof(PdfEditTextObject) == 264 && offsetof(PdfEditTextObject, ctm) == 120,
                      "PdfEditTextObject layout");
QV_EDIT_STATIC_ASSERT(sizeof(PdfEditText) == 256 && offsetof(PdfEditText, textMatrix) == 160, "PdfEditText layout");
QV_EDIT_STATIC_ASSERT(sizeof(PdfEditCharacter) == 200 && offsetof(PdfEditCharacter, fontRef) == 64 &&
                          offsetof(PdfEditCharacter, box) == 152,
                      "PdfEditCharacter layout");
QV_EDIT_STATIC_ASSERT(sizeof(PdfEditNewLine) == 72, "PdfEditNewLine layout");
QV_EDIT_STATIC_ASSERT(sizeof(PdfEditTextEnd) == 48, "PdfEditTextEnd layout");
QV_EDIT_STATIC_ASSERT(sizeof(PdfEditImage) == 216 && offsetof(PdfEditImage, ctm) == 72 &&
                          offsetof(PdfEditImage, bbox) == 168,
                      "PdfEditImage layout");
QV_EDIT_STATIC_ASSERT(sizeof(PdfEditForm) == 496 && offsetof(PdfEditForm, matrix) == 216 &&
                          offsetof(PdfEditForm, layerText) == 312 && offsetof(PdfEditForm, newBox) == 336 &&
                          offsetof(PdfEditForm, contentBox) == 448,
                      "PdfEditForm layout");
QV_EDIT_STATIC_ASSERT(sizeof(PdfEditCallerRecord) == 88, "PdfEditCallerRecord layout");
QV_EDIT_STATIC_ASSERT(sizeof(PdfEditFontRef) == 48, "PdfEditFontRef layout");
QV_EDIT_STATIC_ASSERT(sizeof(PdfEditTextLine) == 184 && offsetof(PdfEditTextLine, members) == 112,
                      "PdfEditTextLine layout");
QV_EDIT_STATIC_ASSERT(sizeof(PdfEditLineMember) == 56, "PdfEditLineMember layout");
QV_EDIT_STATIC_ASSERT(sizeof(PdfEditRect) == 96 && offsetof(PdfEditRect, rect) == 64, "PdfEditRect layout");
QV_EDIT_STATIC_ASSERT(sizeof(PdfImageEncodeOptions) == 20, "PdfImageEncodeOptions is 20 bytes");
QV_EDIT_STATIC_ASSERT(sizeof(PdfEditImageChange) == 312 && offsetof(PdfEditImageChange, newPixels) == 248 &&
                          offsetof(PdfEditImageChange, keyTable) == 304,
                      "PdfEditImageChange layout");
QV_EDIT_STATIC_ASSERT(sizeof(PdfEditRedaction) == 240, "PdfEditRedaction layout");
QV_EDIT_STATIC_ASSERT(sizeof(PdfImageData) == 208, "PdfImageData layout");
QV_EDIT_STATIC_ASSERT(sizeof(PdfEditImageExtraction) == 424, "PdfEditImageExtraction layout");
QV_EDIT_STATIC_ASSERT(sizeof(PdfEditImageOperation) == 288 && offsetof(PdfEditImageOperation, optionBits) == 284,
                      "PdfEditImageOperation layout");
QV_EDIT_STATIC_ASSERT(sizeof(PdfEditChunk) == 40, "PdfEditChunk layout");
QV_EDIT_STATIC_ASSERT(offsetof(PdfEditPage, elementCount) == 536 && offsetof(PdfEditPage, elements) == 560 &&
                          offsetof(PdfEditPage, changeList2) == 1112 && sizeof(PdfEditPage) == 1136,
                      "PdfEditPage layout");
