// Opening, creating, closing, counting and saving documents through the
// document handle.
#include "core/base/engine_document.h"
#include "core/base/engine_lock.h"
#include "core/base/export_guard.h"
#include "core/base/font_description.h"
#include "core/base/tolerated_failure.h"
#include "core/forms/field_records.h"
#include "core/forms/form_defaults.h"
#include "core/forms/field_list.h"
#include "core/document/handle_fields.h"
#include "core/document/page_tree_repair.h"
#include "core/document/std_security_handler.h"
#include "quorvel/handle.h"
#include "toolkit/document.h"
#include "toolkit/document_save.h"
#include "toolkit/security_handlers.h"
#include "toolkit/text_encoding.h"

#include <cstdlib>
#include <cstring>
#include <memory>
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

// The security step of an open with a password.
int securityStepWithPassword(EngineDocument& d, const char16_t* password)
{
    setEncryptionLevel(0);
    std::u16string_view text = toolkit::utf16View(password);
    Secret pdfText(toolkit::pdfTextFromUtf16(text));
    if (pdfText.bytes.size() >= kPasswordLimit) {
        // Too long to be a password of this document: it cannot open one
        // that needs a password, and one that needs none opens as it is.
        return d.document.needsPassword() ? PDF_OPEN_PASSWORD_REFUSED : PDF_OPEN_DONE;
    }
    bool wasLocked = d.document.needsPassword();
    // MuPDF takes passwords as UTF-8 and encodes them for the document's
    // security revision itself. An empty password is tried as such.
    Secret utf8(toolkit::utf8FromUtf16(text));
    if (!d.document.authenticate(utf8.bytes))
        return PDF_OPEN_PASSWORD_REFUSED;
    if (wasLocked) {
        int grants = d.document.passwordGrants();
        d.ownerAuthenticated = (grants & 4) != 0;
        d.userPasswordRequired = true;
    }
    return PDF_OPEN_DONE;
}

// The security step: opened, or the result that ends the open.
int securityStep(EngineDocument& d, const char16_t* password)
{
    if (password)
        return securityStepWithPassword(d, password);
    SecurityStep step = runSecurityStepWithoutPassword(d.document);
    if (step.authorized)
        return PDF_OPEN_DONE;
    return step.level == 2 ? PDF_OPEN_STRONG_PASSWORD_NEEDED : PDF_OPEN_PASSWORD_NEEDED;
}

// Steps 2 to 7 of the open; the handle is already cleared.
int openInto(PdfDocHandle* handle, const char16_t* path, const char16_t* password)
{
    // Document.
    auto made = std::make_unique<EngineDocument>();
    made->document = failingWith(PDF_OPEN_UNREADABLE, [&] {
        return path ? toolkit::Document::openFile(toolkit::utf16View(path)) : toolkit::Document::create();
    });
    EngineDocument& d = *made;
    handle->document = made.release();
    bool locked = d.document.needsPassword();
    int treeRepair = path ? PdfRepairPageTree(d.document) : RepairResult::notThisLayout;
    if (treeRepair == RepairResult::failed)
        return PDF_OPEN_UNREADABLE;

    // Security.
    int security = failingWith(PDF_OPEN_SECURITY_FAILED, [&] { return securityStep(d, password); });
    if (security != PDF_OPEN_DONE)
        return security;
    // A document that a password opened was only then read whole, and MuPDF
    // may have rebuilt it from the file on the way, without the repair.
    if (locked && treeRepair == RepairResult::repaired && PdfRepairPageTree(d.document) == RepairResult::failed)
        return PDF_OPEN_UNREADABLE;

    // Page count: a file without readable pages is closed again.
    if (path && valueOr(0, [&] { return d.document.pageCount(); }) < 1) {
        handle->document = nullptr;
        delete &d;
        return PDF_OPEN_NO_PAGES;
    }

    handle->addedFonts = new FontEntryList;

    // Forms.
    return failingWith(PDF_OPEN_FORM_SETUP_FAILED, [&] {
        if (PdfDocHasAcroForm(d.document) && !PdfAcroFormInit(*handle, d.document))
            return PDF_OPEN_FORM_SETUP_FAILED;
        PdfBuildFieldList(*handle, d.document, 0, &handle->fieldList);
        return PDF_OPEN_DONE;
    });
}

// Empties the handle field by field; a failure part-way leaves the fields
// released so far cleared. The document goes last, after everything that
// may still refer to its objects.
void release(PdfDocHandle* handle)
{
    if (handle->fieldList)
        PdfFieldListFree(&handle->fieldList);
    handle->fieldList = nullptr;
    releaseAcroForm(handle);
    releaseFontEntryList(handle->addedFonts);
    EngineDocument* d = documentOf(handle);
    handle->document = nullptr;
    delete d;
}

} // namespace
} // namespace qv::core

using qv::core::EngineDocument;
using qv::core::guarded;
using qv::core::kNullHandle;
using qv::core::withChangedDocument;
using qv::core::withDocument;

extern "C" {

// A handle that still holds a document is cleared without releasing it (its
// contents are lost): callers free a handle before opening it again.
QV_API int32_t PdfDocInit(PdfDocHandle* handle, const char16_t* path, int32_t, const char16_t* password,
                          int32_t) noexcept
{
    if (!handle)
        return kNullHandle;
    std::memset(handle, 0, sizeof *handle);
    return guarded<int32_t>(PDF_OPEN_UNREADABLE, [&] { return qv::core::openInto(handle, path, password); });
}

QV_API int32_t PdfDocFree(PdfDocHandle* handle) noexcept
{
    return withDocument(handle, PDF_DOC_NO_DOCUMENT, PDF_DOC_FAILED, [&](EngineDocument&) {
        qv::core::release(handle);
        return PDF_DOC_DONE;
    });
}

QV_API int32_t PdfDocSaveToFile(PdfDocHandle* handle, const char16_t* path, int32_t flags) noexcept
{
    return withChangedDocument(handle, PDF_DOC_NO_DOCUMENT, PDF_DOC_FAILED, [&](EngineDocument& d) {
        if (!path)
            return PDF_DOC_FAILED;
        qv::toolkit::saveDocument(d.document, qv::toolkit::utf16View(path), flags & qv::toolkit::SaveFlag::mask);
        return PDF_DOC_DONE;
    });
}

QV_API int32_t PdfDocGetPageCount(PdfDocHandle* handle) noexcept
{
    return withDocument(handle, PDF_DOC_NO_DOCUMENT, PDF_DOC_NO_DOCUMENT,
                        [&](EngineDocument& d) { return d.document.pageCount(); });
}

QV_API int32_t PdfGetPageCountFromFile(const char16_t* path) noexcept
{
    if (!path)
        return PDF_DOC_NULL_HANDLE;
    return guarded<int32_t>(PDF_DOC_NO_DOCUMENT, [&] {
        qv::toolkit::Document doc =
            qv::toolkit::Document::openFile(qv::toolkit::utf16View(path), qv::toolkit::Reading::asNeeded);
        // The handler is asked as in an open without a password; whether it
        // authorised the document does not matter for counting, as long as
        // the pages can be read without the password.
        qv::toolkit::initSecurityHandler(doc);
        int count = doc.pageCount();
        if (count < 1 && doc.needsPassword())
            qv::core::failWith(PDF_DOC_NO_DOCUMENT, "the pages cannot be read without the password");
        return count;
    });
}

} // extern "C"
