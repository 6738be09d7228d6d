// The engine's access to MuPDF: one base context, a clone per thread, and the
// single exception type that every MuPDF failure becomes.
//
// MuPDF reports errors with setjmp/longjmp (fz_try/fz_catch). A longjmp must
// never skip a C++ destructor, so MuPDF is called only through `call`, whose
// function object runs inside fz_try and must hold no object with a destructor
// (plain pointers, numbers and MuPDF handles only). The error is turned into a
// ToolkitError after fz_catch, outside the MuPDF frames.
#pragma once

#include <mupdf/fitz.h>
#include <mupdf/pdf.h>

#include <stdexcept>
#include <string>
#include <type_traits>

namespace qv::toolkit {

class ToolkitError : public std::runtime_error {
public:
    ToolkitError(int code, const std::string& message) : std::runtime_error(message), code_(code) {}
    // MuPDF's error class (FZ_ERROR_GENERIC, FZ_ERROR_SYNTAX, ...).
    int code() const noexcept { return code_; }

private:
    int code_;
};

// Creates the base context with its locks. Returns false when MuPDF could not
// be initialised. A second call while initialised is a no-op returning true.
bool initialise() noexcept;
// Drops the calling thread's clone and the base context. Clones held by other
// threads stay valid until those threads end or next ask for a context.
void terminate() noexcept;
bool initialised() noexcept;

// The calling thread's context; throws ToolkitError when the toolkit is not
// initialised.
fz_context* ctx();

// Throws the error that MuPDF caught last on `c`.
[[noreturn]] void raise_caught(fz_context* c);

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
            raise_caught(c);
    } else {
        static_assert(std::is_trivially_destructible_v<R>,
                      "values returned across fz_try must be trivially destructible");
        R result{};
        if (!detail::tryStore(c, f, &result))
            raise_caught(c);
        return result;
    }
}

} // namespace qv::toolkit
