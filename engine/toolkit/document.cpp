/*
 * Owns one MuPDF document and hands out its objects, pages and streams as Obj handles. The
 * constructor tries the empty password, so a document starts either open or locked, and
 * authenticate() unlocks it. A file opened for whole reading is then settled: its objects are
 * loaded, the file is opened again if a rebuild lost pages, and the trailer's encryption entries
 * are restored. A locked file has this put off until its password is given. Lambdas given to
 * call() hold plain pointers and numbers, because MuPDF raises errors with longjmp, which runs no
 * C++ destructors.
 */
#include "toolkit/document.h"

#include <string.h>

#include <utility>

#include "toolkit/private/mupdf_call.h"
#include "toolkit/text_encoding.h"
#include "toolkit/tolerated_failure.h"

namespace qv::toolkit {

// Takes over the caller's reference to `d`, also when it throws. A null `d` makes an empty
// document that is not locked.
Document::Document(pdf_document* d) : doc_(d)
{
    if (!doc_)
        return;
    // Asked once, before any password: a later try of the empty password
    // would overwrite the key of an opened document. What the empty password
    // grants is kept for a document that it opens.
    try {
        // MuPDF answers with bits: 0 for a refused password, 2 for the user's, 4 for the owner's,
        // 6 when it is both.
        int grants = call([&](fz_context* c) { return d->crypt ? pdf_authenticate_password(c, d, "") : 0; });
        locked_ = d->crypt && grants == 0;
        grants_ = d->crypt ? grants : 0;
        // A deep copy, so that later changes to the trailer's own array do not reach it;
        // keepEncryptionAsRead() compares against it.
        idAsRead_ = Obj::adopt(call([&](fz_context* c) {
            pdf_obj* id = pdf_dict_get(c, pdf_trailer(c, d), PDF_NAME(ID));
            return id ? pdf_deep_copy_obj(c, id) : nullptr;
        }));
    } catch (...) {
        // The destructor does not run for an object whose constructor throws, so the document must
        // be dropped here.
        close();
        throw;
    }
}

// The source is left with a null doc_, so its destructor does not drop the document a second time.
Document::Document(Document&& other) noexcept
    : doc_(std::exchange(other.doc_, nullptr)), locked_(std::exchange(other.locked_, false)),
      grants_(std::exchange(other.grants_, 0)), unsettledPath_(std::move(other.unsettledPath_)),
      password_(std::move(other.password_)), idAsRead_(std::move(other.idAsRead_)),
      dropUnused_(std::exchange(other.dropUnused_, false)),
      compressStreams_(std::exchange(other.compressStreams_, false))
{}

Document& Document::operator=(Document&& other) noexcept
{
    // Without this test, assigning a document to itself would close it before its fields were
    // read.
    if (this != &other) {
        close();
        doc_ = std::exchange(other.doc_, nullptr);
        locked_ = std::exchange(other.locked_, false);
        grants_ = std::exchange(other.grants_, 0);
        unsettledPath_ = std::move(other.unsettledPath_);
        password_ = std::move(other.password_);
        idAsRead_ = std::move(other.idAsRead_);
        dropUnused_ = std::exchange(other.dropUnused_, false);
        compressStreams_ = std::exchange(other.compressStreams_, false);
    }
    return *this;
}

Document::~Document() { close(); }

// The bytes are overwritten before clear(), which only sets the size to zero; explicit_bzero is
// not optimised away as a plain memset could be.
void Document::wipePassword() noexcept
{
    if (!password_.empty())
        explicit_bzero(password_.data(), password_.size());
    password_.clear();
}

// May be called repeatedly: doc_ is null after the first call, so the document is dropped once.
// The kept ID is released while the document still exists.
void Document::close() noexcept
{
    wipePassword();
    unsettledPath_.clear();
    idAsRead_ = Obj();
    if (!doc_)
        return;
    pdf_document* d = doc_;
    doc_ = nullptr;
    locked_ = false;
    grants_ = 0;
    // After terminate() no context can be had; the document is then left undropped, since nothing
    // may be thrown from here.
    if (fz_context* c = ctxForRelease())
        pdf_drop_document(c, d);
}

Document Document::openFile(std::u16string_view path, Reading reading)
{
    bool ok = true;
    std::string utf8 = utf8FromUtf16(path, &ok);
    if (!ok)
        throw ToolkitError(ErrorKind::Generic, "the path is not valid UTF-16");
    return openFile(utf8, reading);
}

namespace {

pdf_document* openPdf(const std::string& utf8Path)
{
    const char* p = utf8Path.c_str();
    return call([&](fz_context* c) { return pdf_open_document(c, p); });
}

} // namespace

Document Document::openFile(const std::string& utf8Path, Reading reading)
{
    if (utf8Path.empty())
        throw ToolkitError(ErrorKind::Generic, "no path");
    Document doc(openPdf(utf8Path));
    // The path is what makes settle() act. For a locked document settle() returns at once and
    // keeps the path, and authenticate() calls it again; with another `reading` the path stays
    // empty and nothing is read ahead.
    if (reading == Reading::whole) {
        doc.unsettledPath_ = utf8Path;
        doc.settle();
    }
    return doc;
}

// Loads an object for the effect on MuPDF's tables alone and drops the reference at once. A
// damaged object gives false, but running out of memory is passed on, as it says nothing about the
// object. It rethrows with fz_rethrow, so it must run inside call() or another fz_try.
bool loadObject(fz_context* c, pdf_document* doc, int num)
{
    bool loaded = true;
    fz_try(c) { pdf_drop_obj(c, pdf_load_object(c, doc, num)); }
    fz_catch(c)
    {
        if (fz_caught(c) == FZ_ERROR_MEMORY)
            fz_rethrow(c);
        loaded = false;
    }
    return loaded;
}

// Loading may make MuPDF rebuild a damaged file's cross-reference table, so doing it up front
// brings that out now rather than in the middle of later work. Objects that cannot be loaded are
// passed over. Number 0 is skipped: it heads the list of free objects.
void Document::readEveryObject() const
{
    pdf_document* d = doc_;
    call([&](fz_context* c) {
        // The length is read anew each time round: a rebuild changes it.
        for (int num = 1; num < pdf_xref_len(c, d); ++num)
            loadObject(c, d, num);
    });
}

void Document::settle()
{
    if (!doc_ || locked_ || unsettledPath_.empty())
        return;
    // Moved to a local first: a second settle() then finds no path and does nothing, and the path
    // is still at hand for opening the file again.
    std::string path = std::move(unsettledPath_);
    unsettledPath_.clear();
    pdf_document* d = doc_;
    auto pagesNow = [&] {
        return valueOr(0, [&] { return call([&](fz_context* c) { return pdf_count_pages(c, d); }); });
    };
    // If opening the file already rebuilt it, there is no earlier page count to compare with, and
    // the document is kept as it is.
    bool rebuiltBefore = d->repair_attempted != 0;
    int pages = pagesNow();
    readEveryObject();
    // For example, 10 pages before and 7 after a rebuild opens the file again, while 10 and 10, or
    // 10 and 12, keep the rebuilt document.
    if (!rebuiltBefore && d->repair_attempted && pagesNow() < pages) {
        // The rebuild lost pages: the file is read again, and this time
        // MuPDF is told it has already tried to rebuild it.
        Document fresh(openPdf(path));
        fresh.doc_->repair_attempted = 1;
        // The password comes before the objects are read, so that their strings are decrypted with
        // the right key. `fresh` has no unsettled path, so the settle() inside its authenticate()
        // returns at once and this does not recurse.
        if (fresh.locked_ && !fresh.authenticate(password()))
            throw ToolkitError(ErrorKind::Generic, "the file no longer opens with its password");
        fresh.readEveryObject();
        *this = std::move(fresh);
    }
    // Works on doc_ as it is now, which may be the newly opened document and no longer `d`.
    keepEncryptionAsRead();
}

// Makes the trailer agree with the values the open document's key was made from, in case they were
// changed since. Up to revision 4 the file ID goes into the key, so a different ID would make the
// right password fail. Entries that already agree are not touched.
void Document::keepEncryptionAsRead() const
{
    pdf_document* d = doc_;
    if (!d || !d->crypt)
        return;
    pdf_obj* id = idAsRead_.raw();
    call([&](fz_context* c) {
        pdf_obj* trailer = pdf_trailer(c, d);
        // A further copy goes into the trailer, so idAsRead_ stays separate from it; the put takes
        // over the copy's reference.
        if (id && pdf_objcmp(c, pdf_dict_get(c, trailer, PDF_NAME(ID)), id) != 0)
            pdf_dict_put_drop(c, trailer, PDF_NAME(ID), pdf_deep_copy_obj(c, id));
        pdf_obj* encrypt = pdf_dict_get(c, trailer, PDF_NAME(Encrypt));
        if (!pdf_is_dict(c, encrypt))
            return;
        // The values MuPDF checks passwords against, with their lengths by
        // the security revision. "Perms" stays as it was read: MuPDF fills
        // its own copy only when it encrypts a document anew.
        int revision = pdf_crypt_revision(c, d->crypt);
        // At revision 4, O and U are compared over 32 bytes and OE and UE have length 0, which the
        // loop skips. At revision 6, O and U take 48 bytes and OE and UE 32.
        struct Entry {
            pdf_obj* key;
            unsigned char* bytes;
            size_t length;
        } entries[] = {
            {PDF_NAME(O), pdf_crypt_owner_password(c, d->crypt), revision >= 5 ? 48u : 32u},
            {PDF_NAME(U), pdf_crypt_user_password(c, d->crypt), revision >= 5 ? 48u : 32u},
            {PDF_NAME(OE), pdf_crypt_owner_encryption(c, d->crypt), revision >= 5 ? 32u : 0u},
            {PDF_NAME(UE), pdf_crypt_user_encryption(c, d->crypt), revision >= 5 ? 32u : 0u},
        };
        for (const Entry& e : entries) {
            pdf_obj* stored = pdf_dict_get(c, encrypt, e.key);
            // Only a string that is already there is corrected; a missing entry is not added.
            if (!e.bytes || e.length == 0 || !pdf_is_string(c, stored))
                continue;
            // Longer strings with the right beginning are kept: at revision 6 an O of 127 bytes
            // whose first 48 match stays, while one of 40 bytes is replaced.
            if (pdf_to_str_len(c, stored) >= e.length && memcmp(pdf_to_str_buf(c, stored), e.bytes, e.length) == 0)
                continue;
            pdf_dict_put_drop(c, encrypt, e.key, pdf_new_string(c, reinterpret_cast<const char*>(e.bytes), e.length));
        }
    });
}

// The bytes are copied, so the caller's may go once this returns. No path is set, so settle() does
// nothing for such a document, even after authenticate().
Document Document::openMemory(std::string_view bytes)
{
    const unsigned char* data = reinterpret_cast<const unsigned char*>(bytes.data());
    size_t size = bytes.size();
    return Document(call([&](fz_context* c) {
        fz_buffer* buf = nullptr;
        fz_stream* stm = nullptr;
        pdf_document* doc = nullptr;
        // These are assigned inside fz_try and read after a possible longjmp; without fz_var the
        // cleanup could see stale values.
        fz_var(buf);
        fz_var(stm);
        fz_var(doc);
        fz_try(c)
        {
            buf = fz_new_buffer_from_copied_data(c, data, size);
            stm = fz_open_buffer(c, buf);
            doc = pdf_open_document_with_stream(c, stm);
        }
        fz_always(c)
        {
            // Drops only the local references; the opened document keeps its own to the stream,
            // and the stream to the buffer.
            fz_drop_stream(c, stm);
            fz_drop_buffer(c, buf);
        }
        fz_catch(c) { fz_rethrow(c); }
        return doc;
    }));
}

Document Document::create()
{
    return Document(call([&](fz_context* c) { return pdf_create_document(c); }));
}

Document Document::adopt(pdf_document* doc) { return Document(doc); }

namespace {

// A password copy for MuPDF, wiped however the call ends.
struct WipedCopy {
    std::string text;
    ~WipedCopy() { explicit_bzero(text.data(), text.size()); }
};

} // namespace

// Tries to raise an already open document to owner rights. A password that is not the owner's
// changes nothing and is not reported. The empty one is skipped, as the constructor has tried it.
void Document::tryOwnerPassword(std::string_view password)
{
    if (!doc_ || password.empty() || (grants_ & 4) != 0)
        return;
    WipedCopy pw{std::string(password)};
    WipedCopy opened{std::string(password_.begin(), password_.end())};
    const char* p = pw.text.c_str();
    const char* o = opened.text.c_str();
    pdf_document* d = doc_;
    int grants = call([&](fz_context* c) {
        if (!d->crypt)
            return 0;
        int tried = pdf_authenticate_password(c, d, p);
        // A password that is not the owner's leaves MuPDF with a key made
        // from it: the password that opened the document (empty when none
        // did) makes the document's key again.
        if ((tried & 4) == 0)
            pdf_authenticate_password(c, d, o);
        return tried;
    });
    if ((grants & 4) == 0)
        return;
    // Adds to what was granted before: user rights of 2 become 6.
    grants_ |= 4;
    wipePassword();
    password_.assign(password.begin(), password.end());
}

// On a document that is not locked this returns true whatever the password, so true does not prove
// the password right. A refused password leaves the document locked, and another may be tried.
bool Document::authenticate(std::string_view password)
{
    if (!locked_) {
        tryOwnerPassword(password);
        return true;
    }
    WipedCopy pw{std::string(password)};
    const char* p = pw.text.c_str();
    pdf_document* d = doc_;
    int grants = call([&](fz_context* c) {
        int granted = pdf_authenticate_password(c, d, p);
        // What was read while the document was locked (the information
        // dictionary, looked at before the password) was decrypted without
        // its key: unless changed in memory since, it is read again with it.
        if (granted != 0 && !pdf_has_unsaved_changes(c, d))
            pdf_clear_xref(c, d);
        return granted;
    });
    if (grants == 0)
        return false;
    // The order matters: settle() returns early while locked_ is set, and it may need the stored
    // password to open the file again.
    locked_ = false;
    grants_ = grants;
    wipePassword();
    password_.assign(password.begin(), password.end());
    settle();
    return true;
}

EncryptionInfo Document::encryption() const
{
    // Plain values only, filled inside call(); the strings of EncryptionInfo are made afterwards,
    // where a MuPDF error cannot jump over their destructors.
    struct Raw {
        bool encrypted;
        int algorithm;
        int keyLength;
        int revision;
        const char* method;
        int permissions;
    };
    pdf_document* d = doc_;
    Raw raw = call([&](fz_context* c) {
        Raw r{false, 0, 0, 0, "", 0};
        if (d->crypt) {
            r.encrypted = true;
            r.algorithm = pdf_crypt_version(c, d->crypt);
            r.keyLength = pdf_crypt_length(c, d->crypt);
            r.revision = pdf_crypt_revision(c, d->crypt);
            r.method = pdf_crypt_method(c, d->crypt); // a static text
            r.permissions = pdf_crypt_permissions(c, d->crypt);
        }
        return r;
    });
    EncryptionInfo info;
    info.encrypted = raw.encrypted;
    info.algorithm = raw.algorithm;
    info.keyLength = raw.keyLength;
    info.revision = raw.revision;
    // Both flags stay false for an unencrypted document, whose method is empty, and for any other
    // method name.
    info.aes = std::string_view(raw.method) == "AES";
    info.rc4 = std::string_view(raw.method) == "RC4";
    info.permissions = raw.permissions;
    if (raw.encrypted)
        info.filter = trailer().get("Encrypt").get("Filter").asName();
    return info;
}

bool Document::wasLinearized() const
{
    pdf_document* d = doc_;
    return call([&](fz_context* c) { return pdf_doc_was_linearized(c, d) != 0; });
}

int Document::pageCount() const
{
    pdf_document* d = doc_;
    return call([&](fz_context* c) { return pdf_count_pages(c, d); });
}

// Pages count from 1 here and from 0 in MuPDF, so page 1 is index 0. A number outside the document
// throws. The lookup only lends the page object, hence the keep before it is adopted.
Obj Document::pageObject(int pageNumber) const
{
    pdf_document* d = doc_;
    int index = pageNumber - 1;
    return Obj::adopt(call([&](fz_context* c) {
        if (index < 0)
            fz_throw(c, FZ_ERROR_GENERIC, "page number out of range");
        return pdf_keep_obj(c, pdf_lookup_page_obj(c, d, index));
    }));
}

// The reverse of pageObject(): index 4 gives 5. A failed lookup leaves index at -1 and so gives 0,
// which is no page's number.
int Document::pageNumberOf(const Obj& page) const
{
    pdf_document* d = doc_;
    pdf_obj* node = page.raw();
    if (!d || !node)
        return 0;
    return call([&](fz_context* c) {
        int index = -1;
        fz_var(index);
        fz_try(c) index = pdf_lookup_page_number(c, d, node);
        fz_catch(c) index = -1;
        return index + 1;
    });
}

Obj Document::trailer() const
{
    pdf_document* d = doc_;
    return Obj::adopt(call([&](fz_context* c) { return pdf_keep_obj(c, pdf_trailer(c, d)); }));
}

Obj Document::catalog() const { return trailer().get("Root").resolve(); }

// The length of the cross-reference table, which counts entry 0 and free entries too; valid
// numbers run from 1 to one less than this.
int Document::objectCount() const
{
    pdf_document* d = doc_;
    return call([&](fz_context* c) { return pdf_xref_len(c, d); });
}

// A number outside the table gives an empty Obj, while an object that cannot be read throws. The
// load returns a reference of its own, so no keep is needed.
Obj Document::fetch(int objNum) const
{
    pdf_document* d = doc_;
    return Obj::adopt(call([&](fz_context* c) -> pdf_obj* {
        if (objNum <= 0 || objNum >= pdf_xref_len(c, d))
            return nullptr;
        return pdf_load_object(c, d, objNum);
    }));
}

// Does not look the object up, so the reference may name one that does not exist.
Obj Document::reference(int objNum, int gen) const
{
    pdf_document* d = doc_;
    return Obj::adopt(call([&](fz_context* c) { return pdf_new_indirect(c, d, objNum, gen); }));
}

Obj Document::addObject(const Obj& value) const
{
    pdf_document* d = doc_;
    // An empty Obj is stored as the PDF null object.
    pdf_obj* v = value.raw() ? value.raw() : PDF_NULL;
    return Obj::adopt(call([&](fz_context* c) { return pdf_add_object(c, d, v); }));
}

// The final 0 tells MuPDF that the bytes are not encoded. The buffer is made before fz_try because
// nothing needs releasing if that fails.
Obj Document::addStream(std::string_view bytes, const Obj& dict) const
{
    pdf_document* d = doc_;
    pdf_obj* dictObj = dict.raw();
    return Obj::adopt(call([&](fz_context* c) {
        fz_buffer* buf = newBufferCopy(c, bytes);
        pdf_obj* ref = nullptr;
        fz_try(c) ref = pdf_add_stream(c, d, buf, dictObj, 0);
        fz_always(c) fz_drop_buffer(c, buf);
        fz_catch(c) fz_rethrow(c);
        return ref;
    }));
}

Obj Document::addCompressedStream(std::string_view bytes, const Obj& dict) const
{
    pdf_document* d = doc_;
    Obj target = dict.empty() ? newDict() : dict;
    pdf_obj* dictObj = target.raw();
    return Obj::adopt(call([&](fz_context* c) {
        fz_buffer* buf = nullptr;
        pdf_obj* ref = nullptr;
        fz_var(buf);
        fz_var(ref);
        fz_try(c)
        {
            buf = newDeflatedBuffer(c, bytes);
            // The dictionary must describe the new encoding: decode parameters left from an
            // earlier filter would make the deflated bytes unreadable.
            pdf_dict_put(c, dictObj, PDF_NAME(Filter), PDF_NAME(FlateDecode));
            pdf_dict_del(c, dictObj, PDF_NAME(DecodeParms));
            ref = pdf_add_stream(c, d, buf, dictObj, 1);
        }
        fz_always(c) fz_drop_buffer(c, buf);
        fz_catch(c) fz_rethrow(c);
        return ref;
    }));
}

// The stream keeps its object number, so references to it elsewhere show the new bytes. They are
// given unencoded.
void Document::replaceStreamBytes(const Obj& stream, std::string_view bytes) const
{
    pdf_document* d = doc_;
    pdf_obj* target = stream.raw();
    call([&](fz_context* c) {
        fz_buffer* buf = newBufferCopy(c, bytes);
        fz_try(c) pdf_update_stream(c, d, target, buf, 0);
        fz_always(c) fz_drop_buffer(c, buf);
        fz_catch(c) fz_rethrow(c);
    });
}

// Stores the bytes untouched; the final 1 says they are already encoded, so `dict` must name the
// filter that decodes them.
Obj Document::addEncodedStream(std::string_view bytes, const Obj& dict) const
{
    pdf_document* d = doc_;
    pdf_obj* dictObj = dict.raw();
    if (!dictObj)
        throw ToolkitError(ErrorKind::Generic, "an encoded stream needs its dictionary");
    return Obj::adopt(call([&](fz_context* c) {
        fz_buffer* buf = newBufferCopy(c, bytes);
        pdf_obj* ref = nullptr;
        fz_try(c) ref = pdf_add_stream(c, d, buf, dictObj, 1);
        fz_always(c) fz_drop_buffer(c, buf);
        fz_catch(c) fz_rethrow(c);
        return ref;
    }));
}

// Empties MuPDF's store of what it loaded for this document, so that later use reads the objects
// as they are now.
void Document::forgetLoadedResources() const
{
    pdf_document* d = doc_;
    call([&](fz_context* c) { pdf_empty_store(c, d); });
}

// Numbers outside the table, and 0, are ignored. References to the deleted object are not removed;
// they read as null.
void Document::deleteObject(int objNum) const
{
    pdf_document* d = doc_;
    call([&](fz_context* c) {
        if (objNum > 0 && objNum < pdf_xref_len(c, d))
            pdf_delete_object(c, d, objNum);
    });
}

bool Document::hasUnsavedChanges() const
{
    pdf_document* d = doc_;
    return call([&](fz_context* c) { return pdf_has_unsaved_changes(c, d) != 0; });
}

// The dictionary belongs to this document but has no object number until addObject() gives it one;
// `capacity` is only a starting size.
Obj Document::newDict(int capacity) const
{
    pdf_document* d = doc_;
    return Obj::adopt(call([&](fz_context* c) { return pdf_new_dict(c, d, capacity); }));
}

Obj Document::newArray(int capacity) const
{
    pdf_document* d = doc_;
    return Obj::adopt(call([&](fz_context* c) { return pdf_new_array(c, d, capacity); }));
}

} // namespace qv::toolkit
