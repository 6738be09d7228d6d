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

// MuPDF allocates through the toolkit's allocator (the C library's heap, with
// the large blocks it frees kept for its next requests: kept_blocks.h).
// While an object of this class lives, the calling thread's allocations
// succeed `allowed` more times and then fail, as when memory is exhausted;
// MuPDF reports that as always (a ToolkitError of kind Memory). For tests of
// what running out of memory does; nested objects restore the outer budget.
class ExhaustedMemory {
public:
    explicit ExhaustedMemory(long allowed = 0) noexcept;
    ~ExhaustedMemory();
    ExhaustedMemory(const ExhaustedMemory&) = delete;
    ExhaustedMemory& operator=(const ExhaustedMemory&) = delete;

    // Whether an allocation was refused so far.
    bool reached() const;

private:
    long outer_;
};

// How many allocations MuPDF was refused on the calling thread so far (under
// ExhaustedMemory or by the heap). MuPDF passes over some of them as if what
// it was reading were missing (a reference whose object cannot be loaded reads
// as null), so a result made while the count grew may lack what was there:
// the export's trap and the save compare the count before and after.
unsigned long refusedAllocations() noexcept;

} // namespace qv::toolkit
