// Looking at a document's raw objects: how the cross-reference table holds
// an object, objects that outlive the document handle they came from, and a
// stream's decoded data read piece by piece (never held twice).
//
// Use:
//   Obj obj = numberedObject(doc, 12);             // a reference with its generation; empty when free
//   ObjectState s = objectState(obj);              // indirect, loaded, free, marked
//   KeptObject kept(obj);                          // stays readable after doc is closed
//   uint64_t n = decodedLength(stream, limit);
//   uint64_t got = readDecoded(stream, buffer, n);  // n + 1 when the stream gave more
#pragma once

#include "toolkit/document.h"
#include "toolkit/object.h"

#include <cstdint>

struct pdf_document;

namespace qv::toolkit {

// What the document says of an object beyond its value.
struct ObjectState {
    bool indirect = false; // a reference to a numbered object
    bool loaded = false;   // in memory: a direct value, or a numbered object already read
    bool free = false;     // a reference to a free entry of the cross-reference table
    bool marked = false;   // the toolkit's walk mark is set on it
};
ObjectState objectState(const Obj& value);

// Object `num` as a reference carrying its generation; empty when the number
// is outside the cross-reference table or its entry is free or unused.
Obj numberedObject(const Document& doc, int num);

// The number of the numbered object `value` is or belongs to: a reference's
// own number, else the number of the object a dictionary or array was read
// as (or put into); 0 for a value of no numbered object.
int objectNumberOf(const Obj& value);

// The trailer's own object number: that of the cross-reference stream that
// holds it, 0 for a classic trailer.
int trailerNumber(const Document& doc);

// An object together with a reference to its document, which therefore stays
// open (for reading this object) until the KeptObject goes, also after the
// document's owner closed it. Copies keep the document once more.
class KeptObject {
public:
    explicit KeptObject(Obj obj);
    KeptObject(const KeptObject& other);
    KeptObject& operator=(const KeptObject&) = delete;
    ~KeptObject();
    const Obj& obj() const { return obj_; }

private:
    Obj obj_;
    pdf_document* doc_ = nullptr;
};

// Length of the decoded data of `stream` (a reference to a stream object),
// counting no further than `limit`: the result is `limit` when the data is at
// least that long.
uint64_t decodedLength(const Obj& stream, uint64_t limit);
// Decodes `stream` into `buffer` of `size` bytes. The number of bytes stored,
// or size + 1 when the stream holds more than `size`.
uint64_t readDecoded(const Obj& stream, char* buffer, uint64_t size);

} // namespace qv::toolkit
