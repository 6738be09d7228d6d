// An open PDF document, owned by one value: closing happens in the destructor
// (on whichever thread drops it; each thread uses its own toolkit context).
//
// Use:
//   Document doc = Document::openFile(u"/home/me/a.pdf");   // or openMemory(bytes), create()
//   if (doc.needsPassword() && !doc.authenticate(passwordUtf8)) ...;
//   int n = doc.pageCount();
//   Obj page = doc.pageObject(1);                          // engine numbering: first page is 1
//   Obj obj = doc.fetch(12);                               // indirect object 12
//   saveDocument(doc, u"/home/me/b.pdf", 0);               // document_save.h
//
// Opening never runs document JavaScript. Page objects come straight from the
// page tree; nothing is synthesised into the document by reading it. Every
// call may throw ToolkitError (a damaged or foreign file, a missing page, ...).
//
// A file opened for use is read whole once it can be read (at the open, or
// once a password opened it): MuPDF rebuilds a damaged file from its bytes
// the first time it meets an object that is not where the file says, and a
// rebuild drops every change made to the document before it. Reading every
// object at the open makes any rebuild happen before anything can be changed.
// When the rebuild loses pages that the file's own page tree lists, the file
// is read afresh and never rebuilt: the objects that cannot be read stay
// unreadable, the pages stay. The encryption dictionary keeps the values it
// was read with (a rebuild reads its strings as if they were encrypted), so a
// save writes the passwords that open the file.
#pragma once

#include "toolkit/object.h"

#include <string>
#include <string_view>
#include <vector>

struct pdf_document;

namespace qv::toolkit {

// What the encryption dictionary of a document says.
struct EncryptionInfo {
    bool encrypted = false;
    std::string filter;  // "/Filter", e.g. "Standard"
    int algorithm = 0;   // "/V"
    int keyLength = 0;   // key length in bits
    int revision = 0;    // "/R" of the standard handler
    bool aes = false;    // the strings and streams are AES-encrypted
    bool rc4 = false;    // ... RC4-encrypted
    int permissions = 0; // "/P": the permission word as stored
};

// How much of a file an open reads.
enum class Reading {
    // Every object, once it can be read: for a document that may be changed
    // and saved.
    whole,
    // Only what is asked for: for a look at the file (its page count).
    asNeeded,
};

class Document {
public:
    Document() = default;
    Document(Document&& other) noexcept;
    Document& operator=(Document&& other) noexcept;
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;
    ~Document();

    // Opens a file. The path is UTF-16 (as callers pass it); a path that is
    // not valid UTF-16 is refused rather than guessed at.
    static Document openFile(std::u16string_view path, Reading reading = Reading::whole);
    static Document openFile(const std::string& utf8Path, Reading reading = Reading::whole);
    // Opens a document held in memory (the bytes are copied).
    static Document openMemory(std::string_view bytes);
    // A new empty document (no pages).
    static Document create();
    // Takes over a MuPDF document reference.
    static Document adopt(pdf_document* doc);

    explicit operator bool() const { return doc_ != nullptr; }
    // Toolkit only: the MuPDF document.
    pdf_document* raw() const { return doc_; }
    void close() noexcept;

    // Security: MuPDF has already tried the empty password when opening. True
    // until a password has opened the document.
    bool needsPassword() const { return locked_; }
    // Tries a password, given as UTF-8: MuPDF turns it into what the
    // document's security revision expects (PDFDocEncoding up to revision 4,
    // UTF-8 from revision 5). True when it opened the document. Once open,
    // the document stays open and further calls return true without trying:
    // every try recomputes MuPDF's decryption key, so a wrong one would make
    // the open document unreadable. The copy made for MuPDF is wiped; the
    // password that opened the document is kept (and wiped at the close) to
    // read the file again and to check what a save wrote. A document that
    // opened without a password is given the owner's rights by the owner's
    // password: a password that is not the owner's changes nothing.
    bool authenticate(std::string_view password);
    // The password that opened the document; empty when none was needed.
    std::string_view password() const { return {password_.data(), password_.size()}; }
    // What the password that opened the document granted: 0 when none did
    // (the document is not encrypted, or no password was accepted yet), else
    // MuPDF's bits: 2 the user password, 4 the owner password (both when they
    // are the same). For an encrypted document that opened without a
    // password, what the empty password granted, with 4 once the owner's
    // password was given.
    int passwordGrants() const { return grants_; }
    EncryptionInfo encryption() const;

    int pageCount() const;
    // The page dictionary of page `pageNumber` (1-based).
    Obj pageObject(int pageNumber) const;
    // The number (1-based) of the page whose dictionary `page` refers to; 0
    // when it is no page of this document.
    int pageNumberOf(const Obj& page) const;

    Obj trailer() const;
    Obj catalog() const;
    // Number of entries in the cross-reference table (highest object number + 1).
    int objectCount() const;
    // The object with this number (resolved, not a reference); null when it is free or out of range.
    Obj fetch(int objNum) const;
    // An indirect reference to object `objNum`.
    Obj reference(int objNum, int gen = 0) const;
    // Adds `value` as a new indirect object and returns the reference to it.
    Obj addObject(const Obj& value) const;
    Obj newDict(int capacity = 8) const;
    Obj newArray(int capacity = 8) const;
    // Adds a stream holding `bytes` as they are (no filter is applied), with
    // `dict` as its dictionary (empty: a new one), and returns the reference to it.
    Obj addStream(std::string_view bytes, const Obj& dict = Obj()) const;
    // Adds a stream holding `bytes` compressed with the Flate filter (default
    // level); `dict` (empty: a new one) gets "Filter" FlateDecode.
    Obj addCompressedStream(std::string_view bytes, const Obj& dict = Obj()) const;
    // Adds a stream whose `bytes` are already encoded as the Filter (and
    // DecodeParms) of `dict` say, and returns the reference to it.
    Obj addEncodedStream(std::string_view bytes, const Obj& dict) const;
    // Replaces the data of stream `stream` with `bytes` as they are; its
    // filters are removed.
    void replaceStreamBytes(const Obj& stream, std::string_view bytes) const;
    // Frees object `objNum`: references to it read as null from now on.
    // Numbers outside the document are ignored.
    void deleteObject(int objNum) const;
    // True when the document was changed since it was opened or created.
    bool hasUnsavedChanges() const;
    // Forgets what the toolkit loaded from the document's objects for drawing
    // (images, fonts, colour spaces), so that an object changed in place is
    // read anew.
    void forgetLoadedResources() const;
    // From now on every save of the document is written whole and without
    // unreferenced objects (as the save flag removeUnused asks, incremental
    // saves included): after a redaction, data that no page shows any more
    // must not stay in the file.
    void dropUnusedObjectsOnSave() const { dropUnused_ = true; }
    bool dropsUnusedObjectsOnSave() const { return dropUnused_; }
    // From now on every save writes the streams that have no filter
    // compressed with Flate (streams with a filter stay as they are): for a
    // file made anew from other files' objects, such as a merge's.
    void compressStreamsOnSave() const { compressStreams_ = true; }
    bool compressesStreamsOnSave() const { return compressStreams_; }
    // True when the file was written linearised (for fast web view).
    bool wasLinearized() const;

private:
    explicit Document(pdf_document* d);
    // Reads the file whole (see above), once it can be read.
    void settle();
    void readEveryObject() const;
    void keepEncryptionAsRead() const;
    void wipePassword() noexcept;
    // Gives an open document the owner's rights when `password` is the owner's.
    void tryOwnerPassword(std::string_view password);

    pdf_document* doc_ = nullptr;
    bool locked_ = false;
    int grants_ = 0;
    // The file (UTF-8) while the document waits to be read whole.
    std::string unsettledPath_;
    // A vector, so that a move hands its bytes over instead of copying them.
    std::vector<char> password_;
    // The trailer's "ID" as the open read it (the decryption key derives from it).
    Obj idAsRead_;
    // Policies of saves, not part of the document's content.
    mutable bool dropUnused_ = false;
    mutable bool compressStreams_ = false;
};

} // namespace qv::toolkit
