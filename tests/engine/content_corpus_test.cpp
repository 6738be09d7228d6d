// The content reader and writer against the real-world files of the shared
// corpus: reading never crashes or hangs, and every page that MuPDF can draw
// survives being read and written back unchanged.
#include "content_compare.h"

#include "support/corpus.h"
#include "support/toolkit_test.h"
#include "toolkit/content_reader.h"
#include "toolkit/context.h"
#include "toolkit/document.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

namespace tk = qv::toolkit;
namespace fs = std::filesystem;
using tk::ElementType;

namespace {

// Opens a corpus file the way the engine would; nullopt for files MuPDF
// refuses or that need a password.
std::optional<tk::Document> openCorpusFile(const std::string& path)
{
    try {
        tk::Document doc = tk::Document::openFile(path);
        if (doc.needsPassword())
            return std::nullopt;
        doc.pageCount();
        return doc;
    } catch (const tk::ToolkitError&) {
        return std::nullopt;
    }
}

size_t walkEverything(tk::ContentReader& reader)
{
    size_t count = 0;
    while (const tk::Element* e = reader.next()) {
        ++count;
        if (e->type() == ElementType::Text) {
            for (size_t i = 0; i < e->text().chars.size(); ++i)
                e->charOrigin(i);
            e->unicodeText();
        }
        e->bbox();
        if (e->type() == ElementType::Form && reader.formBegin()) {
            count += walkEverything(reader);
            reader.end();
        }
    }
    return count;
}

class ContentCorpus : public kestrova::test::ToolkitTest {
protected:
    void SetUp() override
    {
        files = kestrova::test::corpusFiles();
        if (files.empty())
            GTEST_SKIP() << "corpus not present at " << kestrova::test::corpusFolder();
        ToolkitTest::SetUp();
    }
    std::vector<std::string> files;
};

TEST_F(ContentCorpus, ReadingEveryPageNeverCrashes)
{
    size_t opened = 0, pages = 0, elements = 0, refused = 0;
    for (const std::string& path : files) {
        auto doc = openCorpusFile(path);
        if (!doc)
            continue;
        ++opened;
        int count = 0;
        try {
            count = doc->pageCount();
        } catch (const tk::ToolkitError&) {
            continue;
        }
        for (int n = 1; n <= count; ++n) {
            try {
                tk::ContentReader reader;
                reader.beginPage(*doc, doc->pageObject(n));
                elements += walkEverything(reader);
                ++pages;
            } catch (const tk::ToolkitError&) {
                ++refused; // a page MuPDF itself cannot interpret
            }
        }
    }
    EXPECT_GT(opened, 500u);
    EXPECT_GT(pages, 1000u);
    EXPECT_GT(elements, 10000u);
    RecordProperty("pages", static_cast<int>(pages));
    RecordProperty("refused", static_cast<int>(refused));
}

// Pages of a corpus file written back unchanged look and read as before.
// Pages that MuPDF cannot draw or read to begin with are left out.
class ContentCorpusRoundTrip : public kestrova::test::CorpusFileTest<kestrova::test::ToolkitTest> {
protected:
    static inline kestrova::test::CorpusTally tried{"pages compared", 500 / kestrova::test::kCorpusShards};
    static void TearDownTestSuite()
    {
        tried.check();
        ToolkitTest::TearDownTestSuite();
    }
};

TEST_P(ContentCorpusRoundTrip, PagesSurviveARoundTrip)
{
    constexpr int kPagesPerFile = 3;
    const std::string& path = GetParam();
    auto doc = openCorpusFile(path);
    if (!doc)
        return;
    int count = 0;
    try {
        count = std::min(doc->pageCount(), kPagesPerFile);
    } catch (const tk::ToolkitError&) {
        return;
    }
    int compared = 0;
    std::vector<std::string> failures;
    for (int n = 1; n <= count; ++n) {
        try {
            if (!doc->pageObject(n).isDict())
                continue; // a broken page tree: MuPDF shows an empty page
            kestrova::test::renderPage(*doc, n - 1, 72);
            kestrova::test::readPageElements(*doc, n);
        } catch (const tk::ToolkitError&) {
            continue;
        }
        ++compared;
        std::string where = "page " + std::to_string(n);
        try {
            kestrova::test::RoundTripResult r = kestrova::test::roundTripPage(*doc, n, 72);
            if (!r.elementsMatch)
                failures.push_back(where + ": " + r.elementMismatch);
            else if (r.pixels.differing != 0)
                failures.push_back(where + ": " + std::to_string(r.pixels.differing) + " pixels differ");
        } catch (const std::exception& e) {
            failures.push_back(where + ": " + e.what());
        }
    }
    tried.add(compared);
    std::ostringstream all;
    for (const auto& f : failures)
        all << f << "\n";
    EXPECT_TRUE(failures.empty()) << failures.size() << " of " << compared << " pages:\n" << all.str();
}

INSTANTIATE_TEST_SUITE_P(Files, ContentCorpusRoundTrip, ::testing::ValuesIn(kestrova::test::corpusSweep()),
                         kestrova::test::corpusCaseName);

} // namespace
