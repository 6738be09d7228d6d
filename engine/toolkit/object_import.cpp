#include "toolkit/object_import.h"

#include "toolkit/private/mupdf_call.h"

namespace qv::toolkit {

// Plain data, used inside MuPDF calls only: numbers of the target's copies by
// source number, and the sources whose copies are still to be filled.
struct ImportState {
    pdf_document* source;
    pdf_document* target;
    int length;   // entries of copies
    int* copies;  // 0: not copied yet; kLeftOut; else the target's number
    int* pending; // source numbers allocated in the target, not yet filled
    int pendingCount;
    int pendingCapacity;
};

namespace {

constexpr int kLeftOut = -1;

using State = ImportState;

void ensureRoom(fz_context* c, State* s, int num)
{
    if (num < s->length)
        return;
    int length = num + 1 > 2 * s->length ? num + 1 : 2 * s->length;
    s->copies = static_cast<int*>(fz_realloc_array(c, s->copies, length, int));
    for (int i = s->length; i < length; ++i)
        s->copies[i] = 0;
    s->length = length;
}

void pushPending(fz_context* c, State* s, int num)
{
    if (s->pendingCount == s->pendingCapacity) {
        int capacity = s->pendingCapacity ? 2 * s->pendingCapacity : 64;
        s->pending = static_cast<int*>(fz_realloc_array(c, s->pending, capacity, int));
        s->pendingCapacity = capacity;
    }
    s->pending[s->pendingCount++] = num;
}

// Page-tree nodes and the catalogue are never copied by following a link.
bool leftOutTarget(fz_context* c, pdf_obj* value)
{
    if (!pdf_is_dict(c, value))
        return false;
    pdf_obj* type = pdf_dict_get(c, value, PDF_NAME(Type));
    return pdf_name_eq(c, type, PDF_NAME(Page)) || pdf_name_eq(c, type, PDF_NAME(Pages)) ||
           pdf_name_eq(c, type, PDF_NAME(Catalog));
}

// A reference to the target's copy of the source object `ref` points to,
// which is allocated (and queued to be filled) on first sight; null when it is
// left out.
pdf_obj* copyReference(fz_context* c, State* s, pdf_obj* ref)
{
    int num = pdf_to_num(c, ref);
    if (num <= 0 || num >= pdf_xref_len(c, s->source))
        return nullptr;
    ensureRoom(c, s, num);
    int copy = s->copies[num];
    if (copy == kLeftOut)
        return nullptr;
    if (copy == 0) {
        pdf_obj* value = pdf_resolve_indirect(c, ref);
        if (!value || leftOutTarget(c, value)) {
            s->copies[num] = kLeftOut;
            return nullptr;
        }
        copy = pdf_create_object(c, s->target);
        s->copies[num] = copy;
        pushPending(c, s, num);
    }
    return pdf_new_indirect(c, s->target, copy, 0);
}

pdf_obj* copyValue(fz_context* c, State* s, pdf_obj* value, int depth);

pdf_obj* copyDict(fz_context* c, State* s, pdf_obj* dict, int depth)
{
    int n = pdf_dict_len(c, dict);
    pdf_obj* copy = pdf_new_dict(c, s->target, n);
    fz_try(c)
    {
        for (int i = 0; i < n; ++i) {
            pdf_obj* entry = copyValue(c, s, pdf_dict_get_val(c, dict, i), depth + 1);
            if (entry)
                pdf_dict_put_drop(c, copy, pdf_dict_get_key(c, dict, i), entry);
        }
    }
    fz_catch(c)
    {
        pdf_drop_obj(c, copy);
        fz_rethrow(c);
    }
    return copy;
}

pdf_obj* copyArray(fz_context* c, State* s, pdf_obj* array, int depth)
{
    int n = pdf_array_len(c, array);
    pdf_obj* copy = pdf_new_array(c, s->target, n);
    fz_try(c)
    {
        for (int i = 0; i < n; ++i) {
            pdf_obj* element = copyValue(c, s, pdf_array_get(c, array, i), depth + 1);
            pdf_array_push_drop(c, copy, element ? element : PDF_NULL);
        }
    }
    fz_catch(c)
    {
        pdf_drop_obj(c, copy);
        fz_rethrow(c);
    }
    return copy;
}

// A new reference to the copy of `value`; null when it is left out.
pdf_obj* copyValue(fz_context* c, State* s, pdf_obj* value, int depth)
{
    if (!value)
        return nullptr;
    if (pdf_is_indirect(c, value))
        return copyReference(c, s, value);
    if (depth > kImportDepthLimit)
        return nullptr;
    if (pdf_is_dict(c, value))
        return copyDict(c, s, value, depth);
    if (pdf_is_array(c, value))
        return copyArray(c, s, value, depth);
    // Names, numbers, strings, booleans and null belong to no document.
    return pdf_keep_obj(c, value);
}

// Fills the copy of one source object: its value, and a stream's encoded data.
void fillCopy(fz_context* c, State* s, int num)
{
    int copyNum = s->copies[num];
    pdf_obj* value = nullptr;
    pdf_obj* copy = nullptr;
    pdf_obj* targetRef = nullptr;
    fz_buffer* data = nullptr;
    fz_var(value);
    fz_var(copy);
    fz_var(targetRef);
    fz_var(data);
    fz_try(c)
    {
        value = pdf_load_object(c, s->source, num);
        copy = copyValue(c, s, value, 0);
        pdf_update_object(c, s->target, copyNum, copy ? copy : PDF_NULL);
        if (pdf_obj_num_is_stream(c, s->source, num)) {
            data = pdf_load_raw_stream_number(c, s->source, num);
            targetRef = pdf_new_indirect(c, s->target, copyNum, 0);
            pdf_update_stream(c, s->target, targetRef, data, 1);
        }
    }
    fz_always(c)
    {
        fz_drop_buffer(c, data);
        pdf_drop_obj(c, targetRef);
        pdf_drop_obj(c, copy);
        pdf_drop_obj(c, value);
    }
    fz_catch(c) fz_rethrow(c);
}

void fillPending(fz_context* c, State* s)
{
    while (s->pendingCount > 0)
        fillCopy(c, s, s->pending[--s->pendingCount]);
}

} // namespace

ObjectImporter::ObjectImporter(const Document& source, const Document& target) : s_(new ImportState{})
{
    if (!source || !target) {
        delete s_;
        throw ToolkitError(ErrorKind::Generic, "no document");
    }
    s_->source = source.raw();
    s_->target = target.raw();
}

ObjectImporter::~ObjectImporter()
{
    if (fz_context* c = ctxForRelease()) {
        fz_free(c, s_->copies);
        fz_free(c, s_->pending);
    }
    delete s_;
}

void ObjectImporter::map(const Obj& sourceObject, const Obj& targetObject)
{
    int from = sourceObject.num();
    int to = targetObject.num();
    if (from <= 0 || to <= 0)
        throw ToolkitError(ErrorKind::Generic, "only indirect objects are mapped");
    ImportState* s = s_;
    call([&](fz_context* c) {
        ensureRoom(c, s, from);
        s->copies[from] = to;
    });
}

Obj ObjectImporter::import(const Obj& value)
{
    ImportState* s = s_;
    pdf_obj* v = value.raw();
    return Obj::adopt(call([&](fz_context* c) {
        pdf_obj* copy = copyValue(c, s, v, 0);
        fz_try(c) fillPending(c, s);
        fz_catch(c)
        {
            // What was allocated stays empty; the queue starts afresh.
            s->pendingCount = 0;
            pdf_drop_obj(c, copy);
            fz_rethrow(c);
        }
        return copy;
    }));
}

int ObjectImporter::copyOf(int sourceNum) const
{
    if (sourceNum <= 0 || sourceNum >= s_->length)
        return 0;
    int copy = s_->copies[sourceNum];
    return copy > 0 ? copy : 0;
}

} // namespace qv::toolkit
