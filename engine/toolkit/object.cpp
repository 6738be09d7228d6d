/*
 * Wraps MuPDF's C object functions so that each handle owns exactly one reference. Methods copy
 * the pointer into a local and run the MuPDF function inside call(), which supplies the context.
 * Pointers that MuPDF only lends are kept within that same call, newly made objects are taken as
 * they are, and the destructor drops either kind. Editing methods are const because they change
 * the shared MuPDF object and not the handle, so every copy of the handle sees the edit.
 */
#include "toolkit/object.h"

#include "toolkit/private/mupdf_call.h"
#include "toolkit/text_encoding.h"

#include <utility>

namespace qv::toolkit {
namespace {

// Brings a pointer and its length out of one call(). The data still belongs to the string object,
// so it has to be copied while that object is alive.
struct Bytes {
    const char* data;
    size_t size;
};

} // namespace

Obj Obj::borrow(pdf_obj* o)
{
    if (!o)
        return Obj();
    return Obj(call([&](fz_context* c) { return pdf_keep_obj(c, o); }));
}

// No keep here: the destructor will drop the caller's reference, so the caller must not drop it as
// well.
Obj Obj::adopt(pdf_obj* o) { return Obj(o); }

// The assignment operator takes its argument by value, so this keep happens before the swap; if it
// throws, the assigned-to handle is unchanged.
Obj::Obj(const Obj& other)
{
    if (other.obj_)
        obj_ = call([&](fz_context* c) { return pdf_keep_obj(c, other.obj_); });
}

Obj::~Obj()
{
    if (!obj_)
        return;
    // Without a context the reference is left undropped.
    if (fz_context* c = ctxForRelease())
        pdf_drop_obj(c, obj_);
}

Obj Obj::null() { return Obj(); }

Obj Obj::name(std::string_view name)
{
    // A string_view need not end in NUL, which MuPDF's name functions require, hence the copy. A
    // name is cut at an embedded NUL.
    std::string n(name);
    const char* s = n.c_str();
    return Obj(call([&](fz_context* c) { return pdf_new_name(c, s); }));
}

Obj Obj::integer(int64_t value)
{
    return Obj(call([&](fz_context* c) { return pdf_new_int(c, value); }));
}

Obj Obj::real(double value)
{
    // MuPDF stores reals as float, so digits beyond float precision are lost: 16777217.0 is stored
    // as 16777216.
    return Obj(call([&](fz_context* c) { return pdf_new_real(c, static_cast<float>(value)); }));
}

// PDF_TRUE and PDF_FALSE are MuPDF constants without a reference count, so they need no keep, and
// the destructor's drop does nothing to them.
Obj Obj::boolean(bool value) { return Obj(value ? PDF_TRUE : PDF_FALSE); }

Obj Obj::string(std::string_view bytes)
{
    // The length is passed along, so NUL bytes inside the string survive.
    const char* p = bytes.data();
    size_t n = bytes.size();
    return Obj(call([&](fz_context* c) { return pdf_new_string(c, p, n); }));
}

Obj Obj::textString(std::string_view utf8) { return string(pdfTextFromUtf8(utf8)); }
Obj Obj::textString(std::u16string_view utf16) { return string(pdfTextFromUtf16(utf16)); }

// An empty handle answers false without calling MuPDF.
#define QV_OBJ_TEST(method, fn)                                                                                        \
    bool Obj::method() const                                                                                           \
    {                                                                                                                  \
        pdf_obj* o = obj_;                                                                                             \
        return o && call([&](fz_context* c) { return fn(c, o) != 0; });                                                \
    }
QV_OBJ_TEST(isBool, pdf_is_bool)
QV_OBJ_TEST(isInt, pdf_is_int)
QV_OBJ_TEST(isReal, pdf_is_real)
QV_OBJ_TEST(isNumber, pdf_is_number)
QV_OBJ_TEST(isName, pdf_is_name)
QV_OBJ_TEST(isString, pdf_is_string)
QV_OBJ_TEST(isArray, pdf_is_array)
QV_OBJ_TEST(isDict, pdf_is_dict)
QV_OBJ_TEST(isStream, pdf_is_stream)
QV_OBJ_TEST(isIndirect, pdf_is_indirect)
#undef QV_OBJ_TEST

bool Obj::isNull() const
{
    pdf_obj* o = obj_;
    // A stored PDF null sits in a non-empty handle, so isNull() can be true while empty() is
    // false.
    return !o || call([&](fz_context* c) { return pdf_is_null(c, o) != 0; });
}

// The type test comes first because asName() gives "" for other types, which would otherwise match
// an empty name.
bool Obj::isName(std::string_view name) const { return isName() && asName() == name; }

int Obj::num() const
{
    pdf_obj* o = obj_;
    return o ? call([&](fz_context* c) { return pdf_is_indirect(c, o) ? pdf_to_num(c, o) : 0; }) : 0;
}

int Obj::gen() const
{
    pdf_obj* o = obj_;
    return o ? call([&](fz_context* c) { return pdf_is_indirect(c, o) ? pdf_to_gen(c, o) : 0; }) : 0;
}

Obj Obj::resolve() const
{
    pdf_obj* o = obj_;
    if (!o)
        return Obj();
    // The result no longer carries the object number: num() on it is 0, though edits through it
    // reach the same object.
    return Obj(call([&](fz_context* c) { return pdf_keep_obj(c, pdf_resolve_indirect_chain(c, o)); }));
}

bool Obj::asBool() const
{
    pdf_obj* o = obj_;
    return o && call([&](fz_context* c) { return pdf_to_bool(c, o) != 0; });
}

int Obj::asInt() const
{
    pdf_obj* o = obj_;
    return o ? call([&](fz_context* c) { return pdf_to_int(c, o); }) : 0;
}

int64_t Obj::asInt64() const
{
    pdf_obj* o = obj_;
    return o ? call([&](fz_context* c) { return pdf_to_int64(c, o); }) : 0;
}

double Obj::asReal() const
{
    pdf_obj* o = obj_;
    // Widening from float does not restore precision: Obj::real(0.1).asReal() is not equal to 0.1.
    return o ? call([&](fz_context* c) { return static_cast<double>(pdf_to_real(c, o)); }) : 0.0;
}

std::string Obj::asName() const
{
    pdf_obj* o = obj_;
    if (!o)
        return {};
    const char* s = call([&](fz_context* c) { return pdf_is_name(c, o) ? pdf_to_name(c, o) : ""; });
    return s ? std::string(s) : std::string();
}

// An empty string and a value of another type both give "", so ask isString() first where the
// difference matters.
std::string Obj::asBytes() const
{
    pdf_obj* o = obj_;
    if (!o)
        return {};
    Bytes b = call([&](fz_context* c) {
        Bytes r{nullptr, 0};
        if (pdf_is_string(c, o))
            r.data = pdf_to_string(c, o, &r.size);
        return r;
    });
    return b.data ? std::string(b.data, b.size) : std::string();
}

std::string Obj::streamBytes() const
{
    pdf_obj* o = obj_;
    // There is no early return for an empty handle: a missing stream should end in an exception,
    // not look like a stream without data.
    return takeBufferBytes(call([&](fz_context* c) { return pdf_load_stream(c, o); }));
}

std::string Obj::rawStreamBytes() const
{
    pdf_obj* o = obj_;
    return takeBufferBytes(call([&](fz_context* c) { return pdf_load_raw_stream(c, o); }));
}

std::string Obj::asText() const { return utf8FromPdfText(asBytes()); }
std::u16string Obj::asTextUtf16() const { return utf16FromPdfText(asBytes()); }

Obj Obj::get(std::string_view key) const
{
    pdf_obj* o = obj_;
    if (!o)
        return Obj();
    std::string k(key);
    const char* ks = k.c_str();
    // A missing key gives an empty handle, so lookups can be chained without checks. A reference
    // is returned unresolved, which keeps its num() available.
    return Obj(call([&](fz_context* c) { return pdf_keep_obj(c, pdf_dict_gets(c, o, ks)); }));
}

bool Obj::has(std::string_view key) const { return !get(key).empty(); }

Obj Obj::getInheritable(std::string_view key) const
{
    pdf_obj* o = obj_;
    if (!o)
        return Obj();
    std::string k(key);
    const char* ks = k.c_str();
    return Obj(call([&](fz_context* c) {
        // The inheritable lookup takes a name object instead of a C string. The temporary name is
        // dropped in fz_always, on success and on error, and the rethrow passes the error on to
        // call().
        pdf_obj* name = pdf_new_name(c, ks);
        pdf_obj* value = nullptr;
        fz_try(c) value = pdf_keep_obj(c, pdf_dict_get_inheritable(c, o, name));
        fz_always(c) pdf_drop_obj(c, name);
        fz_catch(c) fz_rethrow(c);
        return value;
    }));
}

void Obj::put(std::string_view key, const Obj& value) const
{
    pdf_obj* o = obj_;
    // An empty value is written as the PDF null and does not delete the key; use remove() for
    // that.
    pdf_obj* v = value.obj_ ? value.obj_ : PDF_NULL;
    std::string k(key);
    const char* ks = k.c_str();
    call([&](fz_context* c) {
        if (!pdf_is_dict(c, o))
            fz_throw(c, FZ_ERROR_GENERIC, "not a dictionary");
        pdf_dict_puts(c, o, ks, v);
    });
}

void Obj::remove(std::string_view key) const
{
    pdf_obj* o = obj_;
    if (!o)
        return;
    std::string k(key);
    const char* ks = k.c_str();
    call([&](fz_context* c) { pdf_dict_dels(c, o, ks); });
}

int Obj::dictSize() const
{
    pdf_obj* o = obj_;
    return o ? call([&](fz_context* c) { return pdf_dict_len(c, o); }) : 0;
}

std::string Obj::keyAt(int index) const
{
    pdf_obj* o = obj_;
    if (!o)
        return {};
    const char* s = call([&](fz_context* c) {
        // An index outside the dictionary gives no key and so "". Positions hold only until the
        // dictionary is changed.
        pdf_obj* k = pdf_dict_get_key(c, o, index);
        return k ? pdf_to_name(c, k) : "";
    });
    return s ? std::string(s) : std::string();
}

Obj Obj::valueAt(int index) const
{
    pdf_obj* o = obj_;
    if (!o)
        return Obj();
    return Obj(call([&](fz_context* c) { return pdf_keep_obj(c, pdf_dict_get_val(c, o, index)); }));
}

int Obj::size() const
{
    pdf_obj* o = obj_;
    return o ? call([&](fz_context* c) { return pdf_array_len(c, o); }) : 0;
}

Obj Obj::at(int index) const
{
    pdf_obj* o = obj_;
    if (!o)
        return Obj();
    // An index out of range gives an empty handle, so at(2).asReal() on a two-element array is 0.
    return Obj(call([&](fz_context* c) { return pdf_keep_obj(c, pdf_array_get(c, o, index)); }));
}

void Obj::push(const Obj& value) const
{
    pdf_obj* o = obj_;
    // An empty value still takes up a slot, as the PDF null, so arrays read in pairs stay aligned.
    pdf_obj* v = value.obj_ ? value.obj_ : PDF_NULL;
    call([&](fz_context* c) {
        if (!pdf_is_array(c, o))
            fz_throw(c, FZ_ERROR_GENERIC, "not an array");
        pdf_array_push(c, o, v);
    });
}

void Obj::insert(int index, const Obj& value) const
{
    pdf_obj* o = obj_;
    pdf_obj* v = value.obj_ ? value.obj_ : PDF_NULL;
    call([&](fz_context* c) {
        if (!pdf_is_array(c, o))
            fz_throw(c, FZ_ERROR_GENERIC, "not an array");
        // MuPDF takes the value before the index here, but the index first in pdf_array_put. Later
        // elements move up: inserting x at 1 in [a b] gives [a x b].
        pdf_array_insert(c, o, v, index);
    });
}

void Obj::set(int index, const Obj& value) const
{
    pdf_obj* o = obj_;
    pdf_obj* v = value.obj_ ? value.obj_ : PDF_NULL;
    call([&](fz_context* c) {
        if (!pdf_is_array(c, o))
            fz_throw(c, FZ_ERROR_GENERIC, "not an array");
        pdf_array_put(c, o, index, v);
    });
}

void Obj::erase(int index) const
{
    pdf_obj* o = obj_;
    call([&](fz_context* c) {
        if (!pdf_is_array(c, o))
            fz_throw(c, FZ_ERROR_GENERIC, "not an array");
        // Later elements move down by one, so a loop that erases several should run from the end.
        pdf_array_delete(c, o, index);
    });
}

bool Obj::sameObject(const Obj& other) const
{
    if (obj_ == other.obj_)
        return true;
    int a = num();
    // Direct objects all have number 0, so without the a != 0 test any two would match. Numbers
    // are compared without their document, so both objects must come from the same one.
    return a != 0 && a == other.num();
}

Obj Obj::newDictBeside(int capacity) const
{
    pdf_obj* o = obj_;
    return Obj(call([&](fz_context* c) {
        // A value bound to no document, such as a fresh name, gives a dictionary bound to none.
        // The capacity only sizes the first allocation and is no limit.
        pdf_document* doc = o ? pdf_get_bound_document(c, o) : nullptr;
        return pdf_new_dict(c, doc, capacity);
    }));
}

Obj Obj::newArrayBeside(int capacity) const
{
    pdf_obj* o = obj_;
    return Obj(call([&](fz_context* c) {
        pdf_document* doc = o ? pdf_get_bound_document(c, o) : nullptr;
        return pdf_new_array(c, doc, capacity);
    }));
}

} // namespace qv::toolkit
