// The object inspector: one level of a document's raw object structure as a
// list of PdfObjInfo records. A record that stands for a dictionary, array or
// stream can be passed back as the parent to list the level below it.
#pragma once

#include "quorvel/export.h"
#include "quorvel/handle.h"

#include <stddef.h>
#include <stdint.h>
#ifndef __cplusplus
#include <uchar.h>
#endif

#ifdef __cplusplus
extern "C" {
#endif

// Values of PdfObjInfo.type. An entry or element holding `null` is of type
// PDF_OBJINFO_NULL; PDF_OBJINFO_NONE marks a value that could not be read.
enum {
    PDF_OBJINFO_NULL = 0,
    PDF_OBJINFO_BOOL = 1,
    PDF_OBJINFO_NUMBER = 2,
    PDF_OBJINFO_NAME = 3,
    PDF_OBJINFO_STRING = 4,
    PDF_OBJINFO_DICT = 5,
    PDF_OBJINFO_ARRAY = 6,
    PDF_OBJINFO_STREAM = 7,
    PDF_OBJINFO_NONE = 8, // no object, or one of no known type
};

// Bits of PdfObjInfo.flags.
enum {
    PDF_OBJINFO_CONTAINER = 0x01,
    PDF_OBJINFO_INDIRECT = 0x02,
    PDF_OBJINFO_LOADED = 0x04,
    PDF_OBJINFO_FREE = 0x08,
    PDF_OBJINFO_MARKED = 0x10,
    PDF_OBJINFO_INCOMPLETE = 0x20, // something could not be read or allocated for the record
};

// One entry of a listing; allocated zero-filled by the engine and freed only
// through PdfFreePdfObjInfo. Every text and buffer belongs to the record.
typedef struct PdfObjInfo {
    uint8_t type;
    uint8_t flags;
    uint16_t generation;
    int32_t objNum;      // the inspected object: the call's number, or the trailer's
    int32_t valueObjNum; // the value's own object number (0 for a direct value)
    // The dictionary key, the array index in decimal, or "" for a lone value.
    char* key;
    union {
        int32_t boolean; // type 1: 0 or 1
        float number;    // type 2
        uint32_t count;  // types 5, 6, 7: entries or elements (of a stream: of its dictionary)
        char* text;      // type 3: the name; type 4: the string's bytes and a terminating zero
    } value;
    // Type 4: the string as UTF-16 text with a terminating zero; type 7: the
    // decoded stream data when asked for; otherwise null.
    void* extra;
    uint64_t dataLength; // type 7 with data: bytes in extra
    int32_t index;       // position in the list: array index or running number
    struct PdfObjInfo* next;
    struct PdfObjInfo* prev;
    // Type 4: the number of the string's bytes in value.text (a string may
    // hold zero bytes); 0 otherwise.
    uint64_t textLength;
    // Engine-owned handle of the object for types 5, 6 and 7, for listing
    // what it holds; it keeps the object's document readable until the
    // record is freed. Null otherwise.
    void* container;
    // Type 2: the number as read, without the float's rounding: a real as
    // the file writes it. MuPDF 1.21 reads an integer beyond 32 bits wrapped
    // to 32 bits (4294967295 as -1), and that is the number reported.
    double exactNumber;
} PdfObjInfo;

// Lists one level into *head, which must be null on entry (a list already
// there is refused: 0 and nothing touched). The object: the parent's
// (objNum is then only copied into the records), without a parent the
// trailer for objNum 0, else object objNum. For a dictionary or stream,
// `key` (without a parent) lists the value under that key instead: its
// entries when it is a dictionary or stream, otherwise by its own type. A
// dictionary gives one record per entry, an array one per element (key
// "0", "1", ...), any other value one lone record with key "". `withData`
// asks for the decoded data of stream records (streams of 4 GiB or more get
// none and the incomplete flag).
// The number of records made; 0 for a null handle or head, a head not null,
// an object that does not exist or is null, or a key the dictionary lacks;
// minus the records made when a failure stopped the listing (they stay in
// the list for the caller to free).
QV_API int32_t PdfGetPdfObjInfo(PdfDocHandle* handle, int32_t objNum, const char* key, const PdfObjInfo* parent,
                                PdfObjInfo** head, int32_t withData) QV_NOEXCEPT;
// Frees the list at *head, overwriting every buffer first, and sets *head to
// null. The number of records freed; 0 for a null address or empty list.
QV_API int32_t PdfFreePdfObjInfo(PdfObjInfo** head) QV_NOEXCEPT;
// With a key: the first record from `list` on whose key equals it (case
// counts); with a null key: the record `index` steps along next (the given
// one for 0). Null when there is none, the list is null or index negative.
QV_API PdfObjInfo* PdfFindPdfObjInfo(PdfObjInfo* list, const char* key, int32_t index) QV_NOEXCEPT;
// `detach` set: takes the record out of its list (its neighbours are joined)
// and returns it as a list of its own; detaching the first record of a list
// leaves the rest reachable only through its second record, which the caller
// takes first. `detach` clear: a deep copy as a list of its own. Null for a null record or when the copy
// cannot be made.
QV_API PdfObjInfo* PdfClonePdfObjInfo(PdfObjInfo* record, int32_t detach) QV_NOEXCEPT;

#ifdef __cplusplus
} // extern "C"
#endif
