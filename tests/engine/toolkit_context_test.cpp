/*
 * Checks that MuPDF failures surface as ToolkitError and that contexts belong to threads and to an
 * initialised toolkit. The fixture tests share a set-up toolkit, while the lifecycle test starts
 * and stops it itself.
 */
#include "toolkit/private/mupdf_call.h"
#include "support/toolkit_test.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

namespace tk = qv::toolkit;

namespace {

class ToolkitContext : public kestrova::test::ToolkitTest {};

pdf_document* openFromMemory(const char* bytes, size_t size)
{
    return tk::call([&](fz_context* c) {
        // Created before the try block: if this throws, nothing is held yet that would need
        // dropping.
        fz_buffer* buf = fz_new_buffer_from_copied_data(c, reinterpret_cast<const unsigned char*>(bytes), size);
        fz_stream* stm = nullptr;
        pdf_document* doc = nullptr;
        fz_try(c)
        {
            stm = fz_open_buffer(c, buf);
            doc = pdf_open_document_with_stream(c, stm);
        }
        fz_always(c)
        {
            fz_drop_stream(c, stm);
            fz_drop_buffer(c, buf);
        }
        fz_catch(c) { fz_rethrow(c); }
        return doc;
    });
}

} // namespace

TEST_F(ToolkitContext, GarbageBecomesToolkitError)
{
    const char garbage[] = "this is not a PDF file at all";
    EXPECT_THROW(openFromMemory(garbage, std::strlen(garbage)), tk::ToolkitError);
}

TEST_F(ToolkitContext, EachThreadGetsItsOwnContext)
{
    fz_context* mine = tk::ctx();
    fz_context* theirs = nullptr;
    std::thread([&] { theirs = tk::ctx(); }).join();
    EXPECT_NE(mine, nullptr);
    EXPECT_NE(theirs, nullptr);
    // The first context is still alive here, so its address cannot have been reused for the other
    // thread's.
    EXPECT_NE(mine, theirs);
    EXPECT_EQ(mine, tk::ctx());
}

TEST(ToolkitContextLifecycle, NoContextWhenNotInitialised)
{
    // Stopping first gives a known start, whatever earlier tests left behind.
    tk::terminate();
    EXPECT_FALSE(tk::initialised());
    EXPECT_THROW(tk::ctx(), tk::ToolkitError);
    ASSERT_TRUE(tk::initialise());
    EXPECT_NO_THROW(tk::ctx());
    tk::terminate();
}
