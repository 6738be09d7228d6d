// The object inspector: one level of a document's objects as a list of
// PdfObjInfo records, and finding, copying and freeing records.
#include "core/base/engine_document.h"
#include "core/base/engine_heap.h"
#include "core/base/export_guard.h"
#include "core/base/tolerated_failure.h"
#include "quorvel/inspector.h"
#include "toolkit/object_inspection.h"
#include "toolkit/toolkit_error.h"
#include "toolkit/written_reals.h"

#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <new>
#include <optional>
#include <string>
#include <type_traits>

namespace qv::core {
namespace {

using toolkit::KeptObject;
using toolkit::Obj;

// Stream data of this length or more is not read.
constexpr uint64_t kMaxStreamData = uint64_t(1) << 32;

KeptObject* containerOf(const PdfObjInfo& r) { return static_cast<KeptObject*>(r.container); }

// A heap block holding `size` bytes copied from `data` and `zeros` zero
// bytes after them; null when it cannot be allocated.
void* blockOf(const void* data, size_t size, size_t zeros)
{
    char* block = static_cast<char*>(std::calloc(1, size + zeros));
    if (block && size)
        std::memcpy(block, data, size);
    return block;
}

void zeroFreeBlock(void*& block) { PdfZeroFree(&block, true, true); }
void zeroFreeText(char*& text)
{
    void* block = text;
    PdfZeroFree(&block, true, true);
    text = nullptr;
}

// Frees what the record's value owns and clears the value.
void releaseValue(PdfObjInfo& r)
{
    if (r.type == PDF_OBJINFO_NAME || r.type == PDF_OBJINFO_STRING)
        zeroFreeText(r.value.text);
    zeroFreeBlock(r.extra);
    delete containerOf(r);
    r.container = nullptr;
    std::memset(&r.value, 0, sizeof r.value);
    r.dataLength = 0;
    r.textLength = 0;
    r.exactNumber = 0;
}

// Everything the record owns, then the record.
void freeRecord(PdfObjInfo* r)
{
    releaseValue(*r);
    zeroFreeText(r->key);
    explicit_bzero(r, sizeof *r);
    std::free(r);
}

// The decoded data of a stream record, when it has less than 4 GiB.
bool readStreamData(const Obj& stream, PdfObjInfo& r)
{
    uint64_t length = toolkit::decodedLength(stream, kMaxStreamData);
    if (length >= kMaxStreamData) {
        r.flags |= PDF_OBJINFO_INCOMPLETE;
        return false;
    }
    if (length == 0)
        return true;
    void* data = std::malloc(static_cast<size_t>(length));
    if (!data) {
        r.flags |= PDF_OBJINFO_INCOMPLETE;
        return false;
    }
    r.extra = data;
    if (toolkit::readDecoded(stream, static_cast<char*>(data), length) != length) {
        zeroFreeBlock(r.extra);
        return true;
    }
    r.dataLength = length;
    return true;
}

// The reals of the object being listed as its text writes them, read once
// when the first real is met; a real of an object of its own is read from
// that object's text.
class ListedReals {
public:
    explicit ListedReals(Obj listed) : listed_(std::move(listed)) {}

    double of(const Obj& number)
    {
        if (number.isIndirect())
            return toolkit::WrittenReals(number).valueOf(number);
        if (!reals_)
            reals_.emplace(listed_);
        return reals_->valueOf(number);
    }

private:
    Obj listed_;
    std::optional<toolkit::WrittenReals> reals_;
};

// The value by its type; throws on a toolkit failure, false when a text or
// buffer could not be allocated.
bool fillValue(const Obj& value, PdfObjInfo& r, bool withData, ListedReals& reals)
{
    if (value.isNull()) {
        r.type = PDF_OBJINFO_NULL;
    } else if (value.isBool()) {
        r.type = PDF_OBJINFO_BOOL;
        r.value.boolean = value.asBool() ? 1 : 0;
    } else if (value.isNumber()) {
        r.type = PDF_OBJINFO_NUMBER;
        r.exactNumber = value.isInt() ? static_cast<double>(value.asInt64()) : reals.of(value);
        r.value.number = static_cast<float>(value.isInt() ? value.asReal() : r.exactNumber);
    } else if (value.isName()) {
        r.type = PDF_OBJINFO_NAME;
        std::string name = value.asName();
        r.value.text = static_cast<char*>(blockOf(name.data(), name.size(), 1));
        return r.value.text != nullptr;
    } else if (value.isString()) {
        r.type = PDF_OBJINFO_STRING;
        std::string bytes = value.asBytes();
        std::u16string text = value.asTextUtf16();
        r.value.text = static_cast<char*>(blockOf(bytes.data(), bytes.size(), 1));
        if (!r.value.text)
            return false;
        r.textLength = bytes.size();
        r.extra = blockOf(text.data(), text.size() * sizeof(char16_t), sizeof(char16_t));
        return r.extra != nullptr;
    } else if (value.isDict() || value.isArray()) {
        bool stream = value.isStream();
        r.type = stream ? PDF_OBJINFO_STREAM : value.isDict() ? PDF_OBJINFO_DICT : PDF_OBJINFO_ARRAY;
        r.value.count = static_cast<uint32_t>(value.isArray() ? value.size() : value.dictSize());
        r.container = new (std::nothrow) KeptObject(value);
        if (!r.container)
            return false;
        if (stream && withData)
            return readStreamData(value, r);
    } else {
        r.type = PDF_OBJINFO_NONE;
        return false;
    }
    return true;
}

} // namespace

// Fills a record from `value`; false when something could not be read or
// allocated (the record then carries PDF_OBJINFO_INCOMPLETE).
bool PdfObjInfoFill(const Obj& value, PdfObjInfo& r, bool withData, ListedReals& reals)
{
    if (value.empty()) {
        r.type = PDF_OBJINFO_NONE;
        r.flags |= PDF_OBJINFO_INCOMPLETE;
        return false;
    }
    bool filled = false;
    try {
        toolkit::ObjectState state = toolkit::objectState(value);
        r.flags |= (state.indirect ? PDF_OBJINFO_INDIRECT : 0) | (state.loaded ? PDF_OBJINFO_LOADED : 0) |
                   (state.free ? PDF_OBJINFO_FREE : 0) | (state.marked ? PDF_OBJINFO_MARKED : 0);
        r.generation = static_cast<uint16_t>(value.gen());
        r.valueObjNum = value.num();
        if (value.isDict() || value.isArray())
            r.flags |= PDF_OBJINFO_CONTAINER;
        filled = fillValue(value, r, withData, reals);
    } catch (const toolkit::ToolkitError&) {
        releaseValue(r);
    } catch (const std::bad_alloc&) {
        releaseValue(r);
    }
    if (!filled)
        r.flags |= PDF_OBJINFO_INCOMPLETE;
    return filled;
}

namespace {

// One listing: records appended to the caller's list.
struct Listing {
    PdfObjInfo** head;
    int32_t objNum;
    bool withData;
    PdfObjInfo* last = nullptr;
    int32_t made = 0;

    // Appends a record; throws std::bad_alloc when it cannot be allocated.
    void add(const std::string& key, bool keyRead, const Obj& value, int32_t index, ListedReals& reals)
    {
        auto* r = static_cast<PdfObjInfo*>(std::calloc(1, sizeof(PdfObjInfo)));
        if (!r)
            throw std::bad_alloc();
        if (last) {
            last->next = r;
            r->prev = last;
        } else {
            *head = r;
        }
        last = r;
        r->key = static_cast<char*>(blockOf(key.data(), key.size(), 1));
        if (!r->key || !keyRead)
            r->flags |= PDF_OBJINFO_INCOMPLETE;
        r->index = index;
        // An entry or element that is there but holds no object is the null
        // object (MuPDF keeps it as no object at all).
        if (value.empty())
            r->type = PDF_OBJINFO_NULL;
        else
            PdfObjInfoFill(value, *r, withData, reals);
        r->objNum = objNum;
        ++made;
    }

    void entries(const Obj& dict, ListedReals& reals)
    {
        int count = dict.dictSize();
        for (int i = 0; i < count; ++i) {
            std::string key;
            Obj value;
            // An entry that cannot be read is skipped.
            if (tolerate([&] {
                    key = dict.keyAt(i);
                    value = dict.valueAt(i);
                }))
                add(key, true, value, made, reals);
        }
    }

    void elements(const Obj& array, ListedReals& reals)
    {
        int count = array.size();
        for (int i = 0; i < count; ++i) {
            Obj value;
            if (tolerate([&] { value = array.at(i); }))
                add(std::to_string(static_cast<unsigned>(i)), true, value, i, reals);
        }
    }

    // One level of `object` by its type.
    void level(const Obj& object)
    {
        ListedReals reals(object);
        if (object.isDict())
            entries(object, reals);
        else if (object.isArray())
            elements(object, reals);
        else
            add("", true, object, 0, reals);
    }
};

// The object a listing shows; empty when there is none.
Obj chosenObject(PdfDocHandle* handle, int32_t& objNum, const PdfObjInfo* parent)
{
    if (parent) {
        const KeptObject* kept = containerOf(*parent);
        return kept ? kept->obj() : Obj();
    }
    EngineDocument* d = documentOf(handle);
    if (!d || !d->document)
        return {};
    if (objNum == 0) {
        objNum = toolkit::trailerNumber(d->document);
        return d->document.trailer();
    }
    return toolkit::numberedObject(d->document, objNum);
}

// A copy of a block, as large as the original; null for a null block.
template <class T>
T* sameBlock(T* block)
{
    if (!block)
        return nullptr;
    void* copy = blockOf(block, malloc_usable_size(const_cast<std::remove_const_t<T>*>(block)), 0);
    if (!copy)
        throw std::bad_alloc();
    return static_cast<T*>(copy);
}

// A deep copy of a record as a list of its own; null when the record cannot
// be allocated. A failure while copying its blocks frees what was copied and
// is thrown.
PdfObjInfo* copyRecord(const PdfObjInfo& record)
{
    auto* copy = static_cast<PdfObjInfo*>(std::calloc(1, sizeof(PdfObjInfo)));
    if (!copy)
        return nullptr;
    // The copy owns nothing until its own blocks are made.
    *copy = record;
    copy->prev = copy->next = nullptr;
    copy->key = nullptr;
    copy->extra = nullptr;
    copy->container = nullptr;
    bool text = record.type == PDF_OBJINFO_NAME || record.type == PDF_OBJINFO_STRING;
    if (text)
        copy->value.text = nullptr;
    try {
        copy->key = sameBlock(record.key);
        copy->extra = sameBlock(record.extra);
        if (text)
            copy->value.text = sameBlock(record.value.text);
        if (const KeptObject* kept = containerOf(record))
            copy->container = new KeptObject(*kept);
    } catch (...) {
        freeRecord(copy); // the trap answers null
        throw;
    }
    return copy;
}

void listInto(Listing& listing, const Obj& object, const char* key, bool hasParent)
{
    if (!hasParent && key && object.isDict()) {
        Obj value = object.get(key);
        if (value.empty())
            return;
        listing.level(value);
        return;
    }
    listing.level(object);
}

} // namespace
} // namespace qv::core

using qv::core::freeRecord;

extern "C" {

QV_API int32_t PdfGetPdfObjInfo(PdfDocHandle* handle, int32_t objNum, const char* key, const PdfObjInfo* parent,
                                PdfObjInfo** head, int32_t withData) noexcept
{
    if (!handle || !head || *head)
        return 0;
    qv::core::Listing listing{head, objNum, withData != 0};
    bool finished = qv::core::guarded(false, [&] {
        qv::toolkit::Obj object = qv::core::chosenObject(handle, listing.objNum, parent);
        if (object.empty() || object.isNull())
            return true;
        qv::core::listInto(listing, object, key, parent != nullptr);
        return true;
    });
    return finished ? listing.made : -listing.made;
}

QV_API int32_t PdfFreePdfObjInfo(PdfObjInfo** head) noexcept
{
    if (!head)
        return 0;
    int32_t freed = 0;
    for (PdfObjInfo* r = *head; r;) {
        PdfObjInfo* next = r->next;
        freeRecord(r);
        ++freed;
        r = next;
    }
    *head = nullptr;
    return freed;
}

QV_API PdfObjInfo* PdfFindPdfObjInfo(PdfObjInfo* list, const char* key, int32_t index) noexcept
{
    if (key) {
        for (PdfObjInfo* r = list; r; r = r->next)
            if (r->key && std::strcmp(r->key, key) == 0)
                return r;
        return nullptr;
    }
    if (index < 0)
        return nullptr;
    PdfObjInfo* r = list;
    for (int32_t i = 0; r && i < index; ++i)
        r = r->next;
    return r;
}

QV_API PdfObjInfo* PdfClonePdfObjInfo(PdfObjInfo* record, int32_t detach) noexcept
{
    if (!record)
        return nullptr;
    if (detach) {
        if (record->prev)
            record->prev->next = record->next;
        if (record->next)
            record->next->prev = record->prev;
        record->prev = record->next = nullptr;
        return record;
    }
    return qv::core::guarded<PdfObjInfo*>(nullptr, [&] { return qv::core::copyRecord(*record); });
}

} // extern "C"
