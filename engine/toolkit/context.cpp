#include "toolkit/context.h"

#include "toolkit/kept_blocks.h"
#include "toolkit/private/mupdf_call.h"

#include <atomic>
#include <cstdlib>
#include <mutex>

namespace qv::toolkit {
namespace {

// MuPDF's locks. They outlive every context (clones copy the lock table), so
// they are never destroyed. They are recursive: MuPDF 1.21 can take the
// allocation lock again on the same thread (a store look-up that compares
// object keys may grow a document's cross-reference table), which deadlocks
// a plain mutex.
std::recursive_mutex* lockTable()
{
    static std::recursive_mutex* locks = new std::recursive_mutex[FZ_LOCK_MAX];
    return locks;
}

void lockMuPdf(void* user, int lock) { static_cast<std::recursive_mutex*>(user)[lock].lock(); }
void unlockMuPdf(void* user, int lock) { static_cast<std::recursive_mutex*>(user)[lock].unlock(); }

// No program of the system writes log lines: MuPDF's messages are dropped.
void discardMessage(void*, const char*) {}

void silence(fz_context* c)
{
    fz_set_warning_callback(c, discardMessage, nullptr);
    fz_set_error_callback(c, discardMessage, nullptr);
}

// The allocations the calling thread may still make under ExhaustedMemory;
// negative when it is not exhausting memory. Set once one was refused.
thread_local long allocationsLeft = -1;
thread_local bool allocationsRefused = false;
// Every allocation refused to the calling thread, by either.
thread_local unsigned long refusals = 0;

bool allocationRefused()
{
    if (allocationsLeft < 0)
        return false;
    if (allocationsLeft == 0) {
        allocationsRefused = true;
        return true;
    }
    --allocationsLeft;
    return false;
}

// `block`, counted as a refusal when it is null but `size` bytes were asked for.
void* counted(void* block, size_t size)
{
    if (!block && size > 0)
        ++refusals;
    return block;
}

void* allocate(void*, size_t size) { return counted(allocationRefused() ? nullptr : takeBlock(size), size); }
void* reallocate(void*, void* block, size_t size)
{
    return counted(allocationRefused() ? nullptr : std::realloc(block, size), size);
}
void release(void*, void* block) { giveBlock(block); }

std::mutex baseMutex;
fz_context* base = nullptr;
// Bumped on every initialise/terminate, so a thread's clone of an earlier base
// is replaced rather than used.
std::atomic<unsigned> generation{0};

// The calling thread's clone of the base context. Trivially destructible, so
// that calls made while the process exits (from an atexit handler or a static
// object's destructor, after the thread's thread-local objects were
// destroyed) still find it.
struct ThreadContext {
    fz_context* ctx;
    unsigned generation;
    bool releaseArmed; // the clone is dropped when the thread ends
    void reset()
    {
        if (ctx)
            fz_drop_context(ctx);
        ctx = nullptr;
    }
};

thread_local ThreadContext threadContext{};

// Drops the thread's clone when the thread ends. A clone made after that (by
// a call during the process's exit) lives until terminate() or the end of the
// process.
struct ThreadContextRelease {
    bool armed = false;
    ~ThreadContextRelease() { threadContext.reset(); }
};

thread_local ThreadContextRelease threadContextRelease;

} // namespace

bool initialise() noexcept
{
    std::lock_guard guard(baseMutex);
    if (base)
        return true;
    static fz_locks_context locks{lockTable(), lockMuPdf, unlockMuPdf};
    static fz_alloc_context allocator{nullptr, allocate, reallocate, release};
    base = fz_new_context(&allocator, &locks, FZ_STORE_DEFAULT);
    if (!base)
        return false;
    // Documents are opened with MuPDF's PDF reader itself: no document
    // handler is registered, so its readers of other formats (and the
    // libraries they need) stay out of the engine.
    silence(base);
    generation.fetch_add(1);
    return true;
}

void terminate() noexcept
{
    std::lock_guard guard(baseMutex);
    threadContext.reset();
    if (!base)
        return;
    fz_drop_context(base);
    base = nullptr;
    freeKeptBlocks();
    generation.fetch_add(1);
}

bool initialised() noexcept
{
    std::lock_guard guard(baseMutex);
    return base != nullptr;
}

ExhaustedMemory::ExhaustedMemory(long allowed) noexcept : outer_(allocationsLeft)
{
    allocationsLeft = allowed < 0 ? 0 : allowed;
    allocationsRefused = false;
}

ExhaustedMemory::~ExhaustedMemory() { allocationsLeft = outer_; }

bool ExhaustedMemory::reached() const { return allocationsRefused; }

unsigned long refusedAllocations() noexcept { return refusals; }

fz_context* ctx()
{
    unsigned current = generation.load();
    if (threadContext.ctx && threadContext.generation == current)
        return threadContext.ctx;
    threadContext.reset();
    std::lock_guard guard(baseMutex);
    if (!base)
        throw ToolkitError(ErrorKind::Generic, "the PDF toolkit is not initialised");
    fz_context* clone = fz_clone_context(base);
    if (!clone)
        throw ToolkitError(ErrorKind::Memory, "cannot create a toolkit context for this thread");
    silence(clone);
    threadContext.ctx = clone;
    threadContext.generation = generation.load();
    if (!threadContext.releaseArmed) {
        threadContext.releaseArmed = true;
        threadContextRelease.armed = true; // constructs it, and so registers its destruction
    }
    return clone;
}

fz_context* ctxForRelease() noexcept
{
    try {
        return ctx();
    } catch (const ToolkitError&) {
        return nullptr;
    }
}

ErrorKind errorKindOf(int mupdfCode) noexcept
{
    switch (mupdfCode) {
    case FZ_ERROR_MEMORY: return ErrorKind::Memory;
    case FZ_ERROR_SYNTAX: return ErrorKind::Syntax;
    case FZ_ERROR_TRYLATER: return ErrorKind::TryLater;
    case FZ_ERROR_ABORT: return ErrorKind::Aborted;
    default: return ErrorKind::Generic;
    }
}

void raiseCaught(fz_context* c) { throw ToolkitError(errorKindOf(fz_caught(c)), fz_caught_message(c)); }

fz_buffer* newBufferCopy(fz_context* c, std::string_view bytes)
{
    return fz_new_buffer_from_copied_data(c, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

fz_buffer* newDeflatedBuffer(fz_context* c, std::string_view bytes)
{
    size_t packedSize = 0;
    unsigned char* packed = fz_new_deflated_data(c, &packedSize, reinterpret_cast<const unsigned char*>(bytes.data()),
                                                 bytes.size(), FZ_DEFLATE_DEFAULT);
    // The buffer owns the block from here on: MuPDF frees it when the buffer
    // cannot be made.
    return fz_new_buffer_from_data(c, packed, packedSize);
}

std::string takeBufferBytes(fz_buffer* buf)
{
    fz_context* c = ctx();
    unsigned char* data = nullptr;
    const size_t size = fz_buffer_storage(c, buf, &data);
    std::string bytes;
    try {
        bytes.assign(reinterpret_cast<const char*>(data), size);
    } catch (...) {
        fz_drop_buffer(c, buf);
        throw;
    }
    fz_drop_buffer(c, buf);
    return bytes;
}

} // namespace qv::toolkit
