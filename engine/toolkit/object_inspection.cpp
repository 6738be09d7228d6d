/*
 * Answers questions about raw objects by running MuPDF inside call() and handing back plain values
 * or adopted objects. Object numbers are checked against the cross-reference table before an entry
 * is looked up. The two stream readers share one loop that decodes in small pieces; the length
 * query gives it no buffer, so it only counts. KeptObject holds its own reference to the document
 * beside the object, and lets go of the object first.
 */
#include "toolkit/object_inspection.h"

#include "toolkit/private/mupdf_call.h"

namespace qv::toolkit {
namespace {

// Reads `stream` in pieces of 1024 bytes, into `buffer` while it has room,
// until the data ends or `limit` bytes were read.
uint64_t readPieces(const Obj& stream, char* buffer, uint64_t size, uint64_t limit)
{
    pdf_obj* o = stream.raw();
    if (!o)
        throw ToolkitError(ErrorKind::Generic, "no stream");
    // Counted through a pointer that the try block never changes (see call).
    uint64_t count = 0;
    uint64_t* counted = &count;
    call([&](fz_context* c) {
        uint64_t& total = *counted;
        fz_stream* stm = pdf_open_stream(c, o);
        fz_try(c)
        {
            unsigned char piece[1024];
            while (total < limit) {
                size_t want = sizeof piece;
                // The last request is cut to what the limit leaves: with limit 1500 the loop asks
                // for 1024 bytes, then for 476.
                if (limit - total < want)
                    want = static_cast<size_t>(limit - total);
                size_t got = fz_read(c, stm, piece, want);
                if (got == 0)
                    break;
                // Bytes beyond `size` are counted but not stored. With size 1500 and limit 1501, a
                // second piece of 477 bytes has 476 copied, and total ends at 1501.
                if (buffer && total < size) {
                    uint64_t room = size - total;
                    memcpy(buffer + total, piece, got < room ? got : static_cast<size_t>(room));
                }
                total += got;
            }
        }
        fz_always(c) { fz_drop_stream(c, stm); }
        fz_catch(c) { fz_rethrow(c); }
    });
    return count;
}

} // namespace

ObjectState objectState(const Obj& value)
{
    pdf_obj* o = value.raw();
    ObjectState state;
    if (!o)
        return state;
    struct Raw {
        bool indirect, loaded, free, marked;
    };
    Raw raw = call([&](fz_context* c) {
        Raw r{false, true, false, false};
        if (pdf_is_indirect(c, o)) {
            r.indirect = true;
            pdf_document* d = pdf_get_indirect_document(c, o);
            int num = pdf_to_num(c, o);
            // A direct value is in memory by nature, but a reference counts as loaded only when
            // its table entry already holds the object.
            r.loaded = false;
            if (d && num > 0 && num < pdf_xref_len(c, d)) {
                pdf_xref_entry* entry = pdf_get_xref_entry(c, d, num);
                r.loaded = entry && entry->obj != nullptr;
                r.free = !entry || entry->type == 0 || entry->type == 'f';
            } else {
                r.free = true;
            }
        }
        // Resolves a reference, so it comes after the look at the table.
        r.marked = pdf_obj_marked(c, o) != 0;
        return r;
    });
    state.indirect = raw.indirect;
    state.loaded = raw.loaded;
    state.free = raw.free;
    state.marked = raw.marked;
    return state;
}

Obj numberedObject(const Document& doc, int num)
{
    pdf_document* d = doc.raw();
    return Obj::adopt(call([&](fz_context* c) -> pdf_obj* {
        // Number 0 heads the free list and the table length is one past the highest number, so
        // usable numbers run from 1 to length - 1.
        if (num <= 0 || num >= pdf_xref_len(c, d))
            return nullptr;
        pdf_xref_entry* entry = pdf_get_xref_entry(c, d, num);
        if (!entry || entry->type == 0 || entry->type == 'f')
            return nullptr;
        return pdf_new_indirect(c, d, num, entry->gen);
    }));
}

int objectNumberOf(const Obj& value)
{
    pdf_obj* o = value.raw();
    if (!o)
        return 0;
    return call([&](fz_context* c) { return pdf_is_indirect(c, o) ? pdf_to_num(c, o) : pdf_obj_parent_num(c, o); });
}

int trailerNumber(const Document& doc)
{
    pdf_document* d = doc.raw();
    return call([&](fz_context* c) { return pdf_obj_parent_num(c, pdf_trailer(c, d)); });
}

KeptObject::KeptObject(Obj obj) : obj_(std::move(obj))
{
    pdf_obj* o = obj_.raw();
    // An empty object leaves doc_ null, and the destructor then has no document to drop.
    if (o)
        doc_ = call([&](fz_context* c) { return pdf_keep_document(c, pdf_get_bound_document(c, o)); });
}

// Takes a document reference of its own, because each destructor drops one; copying just the
// pointer would drop the same reference twice.
KeptObject::KeptObject(const KeptObject& other) : obj_(other.obj_)
{
    pdf_document* d = other.doc_;
    if (d)
        doc_ = call([&](fz_context* c) { return pdf_keep_document(c, d); });
}

KeptObject::~KeptObject()
{
    // The object goes before the document it belongs to.
    obj_ = Obj();
    if (!doc_)
        return;
    if (fz_context* c = ctxForRelease())
        pdf_drop_document(c, doc_);
}

uint64_t decodedLength(const Obj& stream, uint64_t limit) { return readPieces(stream, nullptr, 0, limit); }

uint64_t readDecoded(const Obj& stream, char* buffer, uint64_t size)
{
    // The one extra byte tells a full buffer from an overlong stream: for size 10, a 10-byte
    // stream returns 10, while a 25-byte one stops at 11 with 10 stored.
    return readPieces(stream, buffer, size, size + 1);
}

} // namespace qv::toolkit
