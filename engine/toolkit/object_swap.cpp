#include "toolkit/object_swap.h"

#include "toolkit/private/mupdf_call.h"

namespace qv::toolkit {
namespace {

// Puts `value` (and, for a stream, its stored `data`) into slot `num`.
void fill(fz_context* c, pdf_document* doc, int num, pdf_obj* value, fz_buffer* data)
{
    pdf_update_object(c, doc, num, value);
    if (!data)
        return;
    pdf_obj* ref = pdf_new_indirect(c, doc, num, 0);
    fz_try(c) pdf_update_stream(c, doc, ref, data, 1);
    fz_always(c) pdf_drop_obj(c, ref);
    fz_catch(c) fz_rethrow(c);
}

} // namespace

void swapObjects(const Document& doc, int first, int second)
{
    if (!doc)
        throw ToolkitError(ErrorKind::Generic, "no document");
    if (first == second)
        return;
    pdf_document* d = doc.raw();
    call([&](fz_context* c) {
        int length = pdf_xref_len(c, d);
        if (first <= 0 || second <= 0 || first >= length || second >= length)
            fz_throw(c, FZ_ERROR_GENERIC, "no such object");
        // A slot keeps being a stream once it was one.
        if (pdf_obj_num_is_stream(c, d, first) != pdf_obj_num_is_stream(c, d, second))
            fz_throw(c, FZ_ERROR_GENERIC, "a stream is exchanged only with a stream");
        pdf_obj* loadedA = nullptr;
        pdf_obj* loadedB = nullptr;
        pdf_obj* a = nullptr;
        pdf_obj* b = nullptr;
        fz_buffer* aData = nullptr;
        fz_buffer* bData = nullptr;
        fz_var(loadedA);
        fz_var(loadedB);
        fz_var(a);
        fz_var(b);
        fz_var(aData);
        fz_var(bData);
        fz_try(c)
        {
            // Each slot gets a copy of the other's value: an object belongs
            // to the slot it was loaded into.
            loadedA = pdf_load_object(c, d, first);
            loadedB = pdf_load_object(c, d, second);
            a = pdf_deep_copy_obj(c, loadedA);
            b = pdf_deep_copy_obj(c, loadedB);
            if (pdf_obj_num_is_stream(c, d, first))
                aData = pdf_load_raw_stream_number(c, d, first);
            if (pdf_obj_num_is_stream(c, d, second))
                bData = pdf_load_raw_stream_number(c, d, second);
            fill(c, d, first, b, bData);
            fill(c, d, second, a, aData);
            // Images, fonts and the like loaded from either number are stale now.
            pdf_empty_store(c, d);
        }
        fz_always(c)
        {
            fz_drop_buffer(c, aData);
            fz_drop_buffer(c, bData);
            pdf_drop_obj(c, a);
            pdf_drop_obj(c, b);
            pdf_drop_obj(c, loadedA);
            pdf_drop_obj(c, loadedB);
        }
        fz_catch(c) fz_rethrow(c);
    });
}

void moveObject(const Document& doc, int from, int to)
{
    if (from == to)
        return;
    swapObjects(doc, from, to);
    doc.deleteObject(from);
}

} // namespace qv::toolkit
