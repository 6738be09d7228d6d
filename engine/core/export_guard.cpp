#include "core/export_guard.h"

#include "core/engine_document.h"

#include <exception>
#include <string>

namespace qv::core {
namespace {

thread_local std::string lastFailureText;
thread_local int trapDepth = 0;

void describe(const char* text) noexcept
{
    try {
        lastFailureText = text;
    } catch (...) {
        lastFailureText.clear();
    }
}

} // namespace

const char* lastFailure() noexcept { return lastFailureText.c_str(); }

namespace trap_detail {

void enter() noexcept
{
    if (trapDepth++ == 0)
        lastFailureText.clear();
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

EngineDocument& documentOrFail(const PdfDocHandle* handle, int32_t noDocument)
{
    if (!handle)
        failWith(kNullHandle, "null handle");
    EngineDocument* d = documentOf(handle);
    if (!d || !d->document)
        failWith(noDocument, "the handle holds no document");
    return *d;
}

} // namespace qv::core
