#include "quorvel/handle.h"
#include "support/fixture_pdf.h"
#include "support/toolkit_test.h"
#include "toolkit/context.h"
#include "toolkit/document.h"
#include "toolkit/private/mupdf_call.h"

#include <gtest/gtest.h>

#include <thread>

namespace tk = qv::toolkit;

namespace {

class ToolkitThreads : public kestrova::test::EngineTest {};

// Reads every page's label from its content stream.
bool labelsMatch(const tk::Document& doc)
{
    for (int n = 1; n <= doc.pageCount(); ++n) {
        const std::string text = doc.pageObject(n).get("Contents").streamBytes();
        if (text.find(kestrova::test::pageLabel(n)) == std::string::npos)
            return false;
    }
    return true;
}

} // namespace

// The reader opens a document on one thread and changes it from another (not at once).
TEST_F(ToolkitThreads, DocumentOpenedOnOneThreadIsUsedOnAnother)
{
    tk::Document doc;
    std::thread([&] { doc = tk::Document::openMemory(kestrova::test::numberedPagesPdf(5)); }).join();
    ASSERT_TRUE(doc);
    int count = 0;
    bool labels = false;
    std::thread([&] {
        count = doc.pageCount();
        labels = labelsMatch(doc);
        doc.pageObject(3).put("Rotate", tk::Obj::integer(90));
    }).join();
    EXPECT_EQ(count, 5);
    EXPECT_TRUE(labels);
    EXPECT_EQ(doc.pageObject(3).get("Rotate").asInt(), 90);
    // Closed on a third thread.
    std::thread([&] { doc.close(); }).join();
}

TEST_F(ToolkitThreads, TwoDocumentsOnTwoThreadsAtOnce)
{
    std::string small = kestrova::test::numberedPagesPdf(3);
    kestrova::test::FixtureOptions o;
    o.pages = 7;
    o.embeddedFont = true;
    o.image = true;
    std::string large = kestrova::test::buildFixturePdf(o);
    bool ok[2] = {true, true};
    auto work = [&](const std::string* pdf, int pages, bool* result) {
        for (int i = 0; i < 20; ++i) {
            tk::Document doc = tk::Document::openMemory(*pdf);
            if (doc.pageCount() != pages || !labelsMatch(doc))
                *result = false;
        }
    };
    std::thread a(work, &small, 3, &ok[0]);
    std::thread b(work, &large, 7, &ok[1]);
    a.join();
    b.join();
    EXPECT_TRUE(ok[0]);
    EXPECT_TRUE(ok[1]);
}

// A thread that ends drops its context; a thread that outlives a termination
// gets a fresh context on the next initialisation.
TEST_F(ToolkitThreads, ContextsFollowTheFrame)
{
    std::thread([] { EXPECT_EQ(tk::Document::openMemory(kestrova::test::numberedPagesPdf(1)).pageCount(), 1); }).join();
    EXPECT_EQ(PdfTerminate(), PDF_INIT_DONE);
    EXPECT_THROW(tk::ctx(), tk::ToolkitError);
    EXPECT_EQ(PdfInit(), PDF_INIT_DONE);
    EXPECT_EQ(tk::Document::openMemory(kestrova::test::numberedPagesPdf(2)).pageCount(), 2);
}
