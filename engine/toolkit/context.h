// The toolkit's lifetime: one base context, created by the engine's
// initialisation and dropped by its termination, and a clone per calling
// thread (made on first use; see private/mupdf_call.h).
#pragma once

#include "toolkit/toolkit_error.h"

namespace qv::toolkit {

// Creates the base context with its locks. Returns false when the toolkit could
// not be initialised. A second call while initialised is a no-op returning true.
bool initialise() noexcept;
// Drops the calling thread's clone and the base context. Clones held by other
// threads stay valid until those threads end or next ask for a context.
void terminate() noexcept;
bool initialised() noexcept;

} // namespace qv::toolkit
