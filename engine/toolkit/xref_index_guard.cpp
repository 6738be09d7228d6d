// MuPDF 1.21 compares two equal direct dictionaries of different documents
// (store keys: a shading's inline /Function, for example) by looking the second
// one's parent object up in the FIRST one's document. When that number lies
// past the end of the first document's cross-reference index, the look-up
// writes an index slot beyond the index's allocation before it grows the
// table: a heap overflow that corrupts whatever lies next to it. Every caller
// outside MuPDF's cross-reference code is linked to this wrapper
// (-Wl,--wrap=pdf_get_xref_entry), which grows the index first, exactly as
// MuPDF's own growth does, so that the slot is inside it; the look-up itself
// is unchanged.
#include <mupdf/fitz.h>
#include <mupdf/pdf.h>

#include <climits>

extern "C" {

pdf_xref_entry* __real_pdf_get_xref_entry(fz_context* ctx, pdf_document* doc, int i);

pdf_xref_entry* __wrap_pdf_get_xref_entry(fz_context* ctx, pdf_document* doc, int i)
{
    if (doc && i >= doc->max_xref_len && i < INT_MAX) {
        const int length = i + 1;
        // fz_realloc_array throws (longjmp) on failure: nothing here has a destructor.
        doc->xref_index = static_cast<int*>(fz_realloc_array(ctx, doc->xref_index, length, int));
        for (int n = doc->max_xref_len; n < length; ++n)
            doc->xref_index[n] = 0;
        doc->max_xref_len = length;
    }
    return __real_pdf_get_xref_entry(ctx, doc, i);
}

} // extern "C"
