// Toolkit only: calling MuPDF. Each thread calls with its own clone of the
// base context (context.h), and every MuPDF failure becomes a ToolkitError.
//
// MuPDF reports errors with setjmp/longjmp (fz_try/fz_catch). A longjmp must
// never skip a C++ destructor, so MuPDF is called only through `call`, whose
// function object runs inside fz_try and must hold no object with a destructor
// (plain pointers, numbers and MuPDF handles only). The error is turned into a
// ToolkitError after fz_catch, outside the MuPDF frames.
#pragma once

#include "toolkit/context.h"

#include <mupdf/fitz.h>
#include <mupdf/pdf.h>

#include <string>
#include <string_view>
#include <type_traits>

namespace qv::toolkit {

// The facade's kind of a MuPDF error code (FZ_ERROR_GENERIC, FZ_ERROR_SYNTAX, ...).
ErrorKind errorKindOf(int mupdfCode) noexcept;

// The calling thread's context; throws ToolkitError when the toolkit is not
// initialised.
fz_context* ctx();
// The calling thread's context for dropping what MuPDF holds, for destructors
// and other code that may not throw: null when the toolkit was terminated
// first (what MuPDF held went with it) or no context could be made for the
// thread (the object is then left to the end of the process).
fz_context* ctxForRelease() noexcept;

// Throws the error that MuPDF caught last on `c`.
[[noreturn]] void raiseCaught(fz_context* c);

// Loads object `num` of `doc` (into MuPDF's cache); false when its bytes
// cannot be read. A memory failure is thrown on. Runs inside `call`.
bool loadObject(fz_context* c, pdf_document* doc, int num);

// A new buffer holding a copy of `bytes`; runs inside `call`.
fz_buffer* newBufferCopy(fz_context* c, std::string_view bytes);
// A new buffer holding `bytes` compressed with Flate; runs inside `call`.
fz_buffer* newDeflatedBuffer(fz_context* c, std::string_view bytes);
// The bytes of `buf`, which is dropped (also when copying them fails).
std::string takeBufferBytes(fz_buffer* buf);

namespace detail {

// The value is stored through a pointer that the try block never changes, so
// nothing the caller reads afterwards can be clobbered by the longjmp.
template <class F, class R>
bool tryStore(fz_context* c, F& f, R* out)
{
    bool failed = false;
    fz_try(c) { *out = f(c); }
    fz_catch(c) { failed = true; }
    return !failed;
}

} // namespace detail

// Runs `f(ctx)` inside fz_try and turns a MuPDF error into ToolkitError.
template <class F>
auto call(F&& f) -> decltype(f(static_cast<fz_context*>(nullptr)))
{
    fz_context* c = ctx();
    using R = decltype(f(c));
    if constexpr (std::is_void_v<R>) {
        bool failed = false;
        fz_try(c) { f(c); }
        fz_catch(c) { failed = true; }
        if (failed)
            raiseCaught(c);
    } else {
        static_assert(std::is_trivially_destructible_v<R>,
                      "values returned across fz_try must be trivially destructible");
        R result{};
        if (!detail::tryStore(c, f, &result))
            raiseCaught(c);
        return result;
    }
}

} // namespace qv::toolkit
