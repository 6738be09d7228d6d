// The one trap at the engine's C boundary: an export's body runs inside
// `guarded`, which turns any exception into the export's failure result, so no
// exception ever crosses into the caller and no export repeats its own catch.
//
//   QV_API int32_t PdfDocGetPageCount(PdfDocHandle* h) noexcept
//   {
//       return withDocument(h, kNoDocument, kCannotCount, [&](EngineDocument& d) {
//           return d.document.pageCount();
//       });
//   }
//
// Inside the trap a step that fails with a result of its own says so instead
// of catching: `failWith(code, why)` ends the export with `code`, and
// `failingWith(code, step)` runs a step whose failure, of whatever kind, ends
// the export with `code`.
//
// The trap keeps what went wrong for tests and for a debugging caller:
// `lastFailure()` describes the last failure caught during the calling
// thread's latest trapped export (the exception's text, or the reason given
// to failWith, cut to 1023 bytes), and is empty when that export caught none.
// Entering the outermost trap clears it; a result never depends on it. The
// trap needs no object that the process's exit destroys: exports may be
// called from atexit handlers and static objects' destructors.
#pragma once

#include "quorvel/handle.h"

#include <cstdint>
#include <type_traits>
#include <utility>

namespace qv::core {

// A step of an export that failed with the export's own result `code`.
// Thrown by failWith; the trap answers `code` for it.
class ExportFailure {
public:
    ExportFailure(int32_t code, const char* reason) noexcept : code_(code), reason_(reason) {}
    int32_t code() const noexcept { return code_; }
    // Null when the failure that caused it is already recorded.
    const char* reason() const noexcept { return reason_; }

private:
    int32_t code_;
    const char* reason_; // a string literal, or null
};

[[noreturn]] inline void failWith(int32_t code, const char* reason) { throw ExportFailure(code, reason); }

// The last failure's description; "" when the latest trapped export on this
// thread caught none.
const char* lastFailure() noexcept;

struct EngineDocument;

// The result of every export that takes a document handle, for a null one.
constexpr int32_t kNullHandle = -1;

// Whether the exception being handled is running out of memory: a failed
// allocation of the engine's own (std::bad_alloc) or the toolkit's memory
// kind. A catch block that survives more than the toolkit's failures passes
// such an exception on, so that it reaches the trap.
bool handlingOutOfMemory() noexcept;

namespace trap_detail {
// Called by the trap: entering (clears the description at the outermost
// level), leaving, and recording the exception being handled.
void enter() noexcept;
void leave() noexcept;
void recordCurrentException() noexcept;
// The result an ExportFailure carries, when the exception being handled is one.
bool currentExportFailure(int32_t* code) noexcept;
// Whether MuPDF was refused memory during the outermost trapped export so far
// (toolkit/context.h: refusedAllocations); described as the failure when so.
bool memoryRefused() noexcept;

struct Level {
    Level() noexcept { enter(); }
    ~Level() { leave(); }
    Level(const Level&) = delete;
    Level& operator=(const Level&) = delete;
};
} // namespace trap_detail

template <class R, class F>
R guarded(R failure, F&& body) noexcept
{
    trap_detail::Level level;
    try {
        R result = static_cast<R>(std::forward<F>(body)());
        // MuPDF passes over some refused allocations as if what it was
        // reading were missing: a result made meanwhile may lack it, and
        // the export ends with its failure as for any other want of memory.
        if constexpr (std::is_integral_v<R> && !std::is_same_v<R, bool>) {
            if (trap_detail::memoryRefused())
                return failure;
        }
        return result;
    } catch (...) {
        trap_detail::recordCurrentException();
        // A result code only where the result is one.
        if constexpr (std::is_integral_v<R> && !std::is_same_v<R, bool>) {
            int32_t code = 0;
            if (trap_detail::currentExportFailure(&code))
                return static_cast<R>(code);
        }
        return failure;
    }
}

// For exports without a result.
template <class F>
void guardedVoid(F&& body) noexcept
{
    trap_detail::Level level;
    try {
        std::forward<F>(body)();
    } catch (...) {
        trap_detail::recordCurrentException();
    }
}

// Runs `step`; when it fails in any way, the export ends with `code`.
template <class F>
decltype(auto) failingWith(int32_t code, F&& step)
{
    try {
        return std::forward<F>(step)();
    } catch (const ExportFailure&) {
        throw;
    } catch (...) {
        trap_detail::recordCurrentException();
        throw ExportFailure(code, nullptr);
    }
}

// For the catch block of a step that survives every failure, where nothing
// may pass (the walk of a module that can raise anything): describes the
// failure being handled, as the trap would, so that it is not lost.
inline void noteCaughtFailure() noexcept { trap_detail::recordCurrentException(); }

// The document object of `handle`; a null handle ends the export with
// kNullHandle, a handle without a document with `noDocument`.
EngineDocument& documentOrFail(const PdfDocHandle* handle, int32_t noDocument);

// documentOrFail for an export that changes the document: the change is
// marked (EngineDocument::markChanged).
EngineDocument& changedDocumentOrFail(const PdfDocHandle* handle, int32_t noDocument);

// `body(document)` inside the trap, for the document of
// `handle`; kNullHandle for a null handle, `noDocument` for a handle without
// a document, `failure` for any failure of the body. A look-up: exports that
// change the document use withChangedDocument.
template <class F>
int32_t withDocument(const PdfDocHandle* handle, int32_t noDocument, int32_t failure, F&& body) noexcept
{
    return guarded<int32_t>(failure, [&] { return body(documentOrFail(handle, noDocument)); });
}

// withDocument for an export that changes the document, which it marks
// changed before the body runs (also when the body then fails part-way).
template <class F>
int32_t withChangedDocument(const PdfDocHandle* handle, int32_t noDocument, int32_t failure, F&& body) noexcept
{
    return guarded<int32_t>(failure, [&] { return body(changedDocumentOrFail(handle, noDocument)); });
}

// A node of a document's field list, and that document.
struct ListedField {
    EngineDocument& document;
    PdfFieldNode& node;
};

// The document of `handle` and the node of its field list that `node` is,
// for an export that changes the field: the document is marked changed once
// the node is found. A null handle ends the export with kNullHandle; a handle
// without a document, and a node the list does not hold (null, another
// document's, or one freed), with `refused`.
ListedField listedFieldOrFail(const PdfDocHandle* handle, const PdfFieldNode* node, int32_t refused);

// `body(document, node)` inside the trap, for a node of the field list of
// `handle` (listedFieldOrFail), for an export that changes the field:
// `failure` for any failure of the body. The node's membership is checked
// before anything of it is read.
template <class F>
int32_t withField(const PdfDocHandle* handle, const PdfFieldNode* node, int32_t refused, int32_t failure,
                  F&& body) noexcept
{
    return guarded<int32_t>(failure, [&] {
        const ListedField listed = listedFieldOrFail(handle, node, refused);
        return body(listed.document, listed.node);
    });
}

} // namespace qv::core
