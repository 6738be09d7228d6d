// Opening, creating, closing, counting and saving documents through the
// document handle.
#include "core/engine_document.h"
#include "core/engine_lock.h"
#include "core/export_guard.h"
#include "core/font_description.h"
#include "core/field_records.h"
#include "core/form_defaults.h"
#include "core/field_list.h"
#include "core/handle_fields.h"
#include "core/page_tree_repair.h"
#include "core/std_security_handler.h"
#include "quorvel/handle.h"
#include "toolkit/document.h"
#include "toolkit/document_save.h"
#include "toolkit/security_handlers.h"
#include "toolkit/text_encoding.h"

#include <cstdlib>
#include <cstring>
#include <string.h>
#include <string>

namespace qv::core {
namespace {

// A password's text, wiped from memory when it goes.
struct Secret {
    std::string bytes;
    Secret() = default;
    explicit Secret(std::string text) : bytes(std::move(text)) {}
    Secret(const Secret&) = delete;
    Secret& operator=(const Secret&) = delete;
    ~Secret() { explicit_bzero(bytes.data(), bytes.size()); }
};

// The longest password text (in its PDF text form) the security step takes.
constexpr size_t kPasswordLimit = 256;

// The security step of an open with a password: 1 open, -4 refused.
int securityStepWithPassword(EngineDocument& d, const char16_t* password)
{
    setEncryptionLevel(0);
    std::u16string_view text = toolkit::utf16View(password);
    Secret pdfText(toolkit::pdfTextFromUtf16(text));
    if (pdfText.bytes.size() >= kPasswordLimit) {
        // Too long to be a password of this document: it cannot open one
        // that needs a password, and one that needs none opens as it is.
        return d.document.needsPassword() ? -4 : 1;
    }
    bool wasLocked = d.document.needsPassword();
    // MuPDF takes passwords as UTF-8 and encodes them for the document's
    // security revision itself. An empty password is tried as such.
    Secret utf8(toolkit::utf8FromUtf16(text));
    if (!d.document.authenticate(utf8.bytes))
        return -4;
    if (wasLocked) {
        int grants = d.document.passwordGrants();
        d.ownerAuthenticated = (grants & 4) != 0;
        d.userPasswordRequired = true;
    }
    return 1;
}

// Steps 2 to 7 of the open; the handle is already cleared.
int openInto(PdfDocHandle* handle, const char16_t* path, const char16_t* password)
{
    // Document.
    EngineDocument* d = new EngineDocument;
    try {
        d->document = path ? toolkit::Document::openFile(toolkit::utf16View(path)) : toolkit::Document::create();
    } catch (...) {
        delete d;
        return -2;
    }
    handle->document = d;
    if (path && PdfRepairPageTree(d->document) < 0)
        return -2;

    // Security.
    try {
        if (!password) {
            SecurityStep step = runSecurityStepWithoutPassword(d->document);
            if (!step.authorized)
                return step.level == 2 ? -10 : -3;
        } else {
            int result = securityStepWithPassword(*d, password);
            if (result != 1)
                return result;
        }
    } catch (...) {
        return -5;
    }

    // Page count.
    if (path) {
        int count = 0;
        try {
            count = d->document.pageCount();
        } catch (...) {
            count = 0;
        }
        if (count < 1) {
            handle->document = nullptr;
            delete d;
            return -7;
        }
    }

    handle->addedFonts = new FontEntryList;

    // Forms.
    try {
        if (PdfDocHasAcroForm(handle) && !PdfAcroFormInit(handle))
            return -6;
        PdfBuildFieldList(handle, 0, &handle->fieldList);
    } catch (...) {
        return -6;
    }
    return 1;
}

// Empties the handle field by field; a failure part-way leaves the fields
// released so far cleared. The document goes last, after everything that
// may still refer to its objects.
void release(PdfDocHandle* handle)
{
    if (handle->fieldList)
        PdfFieldListFree(&handle->fieldList);
    handle->fieldList = nullptr;
    PdfAcroFormRelease(handle);
    releaseFontEntryList(handle->addedFonts);
    EngineDocument* d = documentOf(handle);
    handle->document = nullptr;
    delete d;
}

} // namespace
} // namespace qv::core

using qv::core::documentOf;
using qv::core::EngineDocument;
using qv::core::guarded;

extern "C" {

// A handle that still holds a document is cleared without releasing it (its
// contents are lost): callers free a handle before opening it again.
QV_API int32_t PdfDocInit(PdfDocHandle* handle, const char16_t* path, int32_t, const char16_t* password, int32_t)
{
    if (!handle)
        return -1;
    std::memset(handle, 0, sizeof *handle);
    return guarded<int32_t>(-2, [&] { return qv::core::openInto(handle, path, password); });
}

QV_API int32_t PdfDocFree(PdfDocHandle* handle)
{
    if (!handle)
        return -1;
    if (!handle->document)
        return -2;
    return guarded<int32_t>(-3, [&] {
        qv::core::release(handle);
        return 1;
    });
}

QV_API int32_t PdfDocSaveToFile(PdfDocHandle* handle, const char16_t* path, int32_t flags)
{
    if (!handle)
        return -1;
    EngineDocument* d = documentOf(handle);
    if (!d || !d->document)
        return -2;
    if (!path)
        return -3;
    return guarded<int32_t>(-3, [&] {
        qv::toolkit::saveDocument(d->document, qv::toolkit::utf16View(path), flags & qv::toolkit::SaveFlag::mask);
        return 1;
    });
}

QV_API int32_t PdfDocGetPageCount(PdfDocHandle* handle)
{
    if (!handle)
        return -1;
    EngineDocument* d = documentOf(handle);
    if (!d || !d->document)
        return -2;
    return guarded<int32_t>(-2, [&] { return d->document.pageCount(); });
}

QV_API int32_t PdfGetPageCountFromFile(const char16_t* path)
{
    if (!path)
        return -1;
    return guarded<int32_t>(-2, [&] {
        qv::toolkit::Document doc = qv::toolkit::Document::openFile(qv::toolkit::utf16View(path));
        // The handler is asked as in an open without a password; whether it
        // authorised the document does not matter for counting.
        qv::toolkit::initSecurityHandler(doc);
        return doc.pageCount();
    });
}

} // extern "C"
