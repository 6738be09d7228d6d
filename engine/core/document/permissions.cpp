// The permission word of a document, with its key length, cipher and
// security revision.
#include "core/base/engine_document.h"
#include "core/base/export_guard.h"
#include "quorvel/metadata.h"
#include "toolkit/document.h"

namespace qv::core {
namespace {

// Bits of the "P" entry of the standard security handler.
namespace PdfPermission {
constexpr int print = 1 << 2;
constexpr int modify = 1 << 3;
constexpr int copy = 1 << 4;
constexpr int annotate = 1 << 5;
constexpr int fillForms = 1 << 8;
constexpr int accessibility = 1 << 9;
constexpr int assemble = 1 << 10;
constexpr int printHigh = 1 << 11;
} // namespace PdfPermission

// Revision 2 knows four rights, each of which grants a pair of the engine's
// bits: assembling the document (inserting, rotating, deleting pages) goes
// with the right to change it, which it is part of.
int32_t revision2Permissions(int p)
{
    int32_t bits = 0;
    if (p & PdfPermission::print)
        bits |= POWERDOC_PERMIT_PRINT | POWERDOC_PERMIT_PRINT_HIGH;
    if (p & PdfPermission::modify)
        bits |= POWERDOC_PERMIT_MODIFY | POWERDOC_PERMIT_ASSEMBLE;
    if (p & PdfPermission::annotate)
        bits |= POWERDOC_PERMIT_ANNOTATE | POWERDOC_PERMIT_FILL_FORMS;
    if (p & PdfPermission::copy)
        bits |= POWERDOC_PERMIT_COPY | POWERDOC_PERMIT_ACCESSIBILITY;
    return bits;
}

// Later revisions: each right by itself, with the rules of the format: high
// quality printing needs printing, filling forms is allowed by the
// annotation right too, assembling by the right to change the document.
int32_t laterRevisionPermissions(int p)
{
    auto has = [p](int bit) { return (p & bit) != 0; };
    int32_t bits = 0;
    if (has(PdfPermission::modify))
        bits |= POWERDOC_PERMIT_MODIFY;
    if (has(PdfPermission::print))
        bits |= POWERDOC_PERMIT_PRINT;
    if (has(PdfPermission::print) && has(PdfPermission::printHigh))
        bits |= POWERDOC_PERMIT_PRINT_HIGH;
    if (has(PdfPermission::copy))
        bits |= POWERDOC_PERMIT_COPY;
    if (has(PdfPermission::annotate))
        bits |= POWERDOC_PERMIT_ANNOTATE;
    if (has(PdfPermission::fillForms) || has(PdfPermission::annotate))
        bits |= POWERDOC_PERMIT_FILL_FORMS;
    if (has(PdfPermission::accessibility))
        bits |= POWERDOC_PERMIT_ACCESSIBILITY;
    if (has(PdfPermission::assemble) || has(PdfPermission::modify))
        bits |= POWERDOC_PERMIT_ASSEMBLE;
    return bits;
}

struct Permissions {
    int32_t word = 0;
    int32_t keyBits = 0;
    int32_t isAES = 0;
    int32_t revision = 0;
};

Permissions permissionsOf(const EngineDocument& d)
{
    Permissions r;
    toolkit::EncryptionInfo enc = d.document.encryption();
    if (!enc.encrypted) {
        r.word = POWERDOC_PERMIT_ALL;
        return r;
    }
    r.revision = enc.revision;
    if (enc.revision <= 2) {
        r.keyBits = 40;
    } else {
        r.keyBits = enc.keyLength;
        if (enc.revision > 3)
            r.isAES = enc.aes && !enc.rc4 ? 1 : 0;
    }
    // The owner's password (or an empty one) grants every right.
    bool owner = d.ownerAuthenticated || (d.document.passwordGrants() & 4) != 0;
    if (d.userPasswordRequired)
        r.word |= POWERDOC_USER_PASSWORD_REQUIRED;
    if (!owner)
        r.word |= POWERDOC_MASTER_PASSWORD_REQUIRED;
    if (owner)
        r.word |= POWERDOC_PERMIT_ALL;
    else if (enc.revision <= 2)
        r.word |= revision2Permissions(enc.permissions);
    else
        r.word |= laterRevisionPermissions(enc.permissions);
    return r;
}

} // namespace
} // namespace qv::core

QV_API int32_t Pdf2PowerDocGetPermissions(PdfDocHandle* handle, uint32_t* permissions, int32_t* keyBits, int32_t* isAES,
                                          int32_t* revision) noexcept
{
    using namespace qv::core;
    if (permissions)
        *permissions = 0;
    for (int32_t* out : {keyBits, isAES, revision})
        if (out)
            *out = 0;
    if (!handle || !permissions || !keyBits || !isAES || !revision)
        return PDF_METADATA_NULL_HANDLE;
    return withDocument(handle, PDF_METADATA_NO_DOCUMENT, PDF_METADATA_TOOLKIT_FAILED, [&](EngineDocument& d) {
        Permissions p = permissionsOf(d);
        *permissions = static_cast<uint32_t>(p.word);
        *keyBits = p.keyBits;
        *isAES = p.isAES;
        *revision = p.revision;
        return PDF_METADATA_DONE;
    });
}
