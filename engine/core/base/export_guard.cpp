#include "core/base/export_guard.h"

#include "core/base/engine_document.h"
#include "quorvel/fields.h"
#include "toolkit/context.h"
#include "toolkit/tolerated_failure.h"

#include <cstring>
#include <exception>
#include <new>

namespace qv::core {
namespace {

// Trivially destructible, so that it stays usable while the process exits:
// exports called from an atexit handler or a static object's destructor run
// after the calling thread's thread-local objects were destroyed.
constexpr size_t kDescriptionSize = 1024;
thread_local char lastFailureText[kDescriptionSize];
thread_local int trapDepth = 0;
// MuPDF's refused allocations when the outermost trap was entered.
thread_local unsigned long refusalsAtEntry = 0;

// Keeps `text`, cut to the buffer at the start of a UTF-8 sequence.
void describe(const char* text) noexcept
{
    size_t length = std::strlen(text);
    if (length >= kDescriptionSize) {
        length = kDescriptionSize - 1;
        while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80)
            --length;
    }
    std::memcpy(lastFailureText, text, length);
    lastFailureText[length] = '\0';
}

} // namespace

const char* lastFailure() noexcept { return lastFailureText; }

namespace trap_detail {

void enter() noexcept
{
    if (trapDepth++ == 0) {
        lastFailureText[0] = '\0';
        refusalsAtEntry = toolkit::refusedAllocations();
    }
}

void leave() noexcept { --trapDepth; }

void recordCurrentException() noexcept
{
    try {
        throw;
    } catch (const ExportFailure& failure) {
        if (failure.reason())
            describe(failure.reason());
    } catch (const std::exception& e) {
        describe(*e.what() ? e.what() : "an exception without a description");
    } catch (...) {
        describe("an exception of unknown type");
    }
}

bool memoryRefused() noexcept
{
    if (trapDepth != 1 || toolkit::refusedAllocations() == refusalsAtEntry)
        return false;
    describe("out of memory: MuPDF was refused an allocation");
    return true;
}

bool currentExportFailure(int32_t* code) noexcept
{
    try {
        throw;
    } catch (const ExportFailure& failure) {
        *code = failure.code();
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace trap_detail

bool handlingOutOfMemory() noexcept
{
    try {
        throw;
    } catch (const std::bad_alloc&) {
        return true;
    } catch (const toolkit::ToolkitError& failure) {
        return !toolkit::survivable(failure);
    } catch (...) {
        return false;
    }
}

EngineDocument& documentOrFail(const PdfDocHandle* handle, int32_t noDocument)
{
    if (!handle)
        failWith(kNullHandle, "null handle");
    EngineDocument* d = documentOf(handle);
    if (!d || !d->document)
        failWith(noDocument, "the handle holds no document");
    return *d;
}

EngineDocument& changedDocumentOrFail(const PdfDocHandle* handle, int32_t noDocument)
{
    EngineDocument& d = documentOrFail(handle, noDocument);
    d.markChanged();
    return d;
}

ListedField listedFieldOrFail(const PdfDocHandle* handle, const PdfFieldNode* node, int32_t refused)
{
    EngineDocument& d = documentOrFail(handle, refused);
    // Compared by address only: a node that is not listed is never read.
    for (PdfFieldNode* listed = handle->fieldList; listed; listed = listed->next) {
        if (listed == node) {
            d.markChanged();
            return {d, *listed};
        }
    }
    failWith(refused, "the node is not a field of the handle's document");
}

} // namespace qv::core
