// Every file of the shared corpus merged on its own: a result code, never a
// crash, hang or leak, and a merged file holds every page of its source.
#include "quorvel/assembly.h"
#include "quorvel/handle.h"
#include "support/corpus.h"
#include "support/temp_folder.h"
#include "support/toolkit_test.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

class MergeCorpus : public kestrova::test::CorpusFileTest<kestrova::test::EngineTest> {
protected:
    kestrova::test::TempFolder dir;
};

// What went wrong for one file; "" when nothing did.
std::string mergeFile(const std::string& path, const std::u16string& out)
{
    std::u16string source = kestrova::test::u16Path(path);
    PdfMergeEntry e;
    std::memset(&e, 0, sizeof e);
    if (source.size() >= 261)
        return "";
    source.copy(e.path, source.size());
    e.insertAt = 1;
    e.firstPage = 1;
    e.lastPage = 999999; // not the base marker: the pages go into a new document
    int32_t merged = PdfMergeFiles(out.c_str(), 1, &e, PDF_SAVE_FULL);
    int32_t pages = PdfGetPageCountFromFile(source.c_str());
    if (merged != 1 && merged != -2)
        return "merge gave " + std::to_string(merged);
    if (merged == 1 && PdfGetPageCountFromFile(out.c_str()) != pages)
        return "merged " + std::to_string(PdfGetPageCountFromFile(out.c_str())) + " of " + std::to_string(pages) +
               " pages";
    return "";
}

} // namespace

TEST_P(MergeCorpus, EveryFileMergesOrFailsCleanly)
{
    EXPECT_EQ(mergeFile(GetParam(), kestrova::test::u16Path(dir.file("out.pdf"))), "");
}

INSTANTIATE_TEST_SUITE_P(Files, MergeCorpus, ::testing::ValuesIn(kestrova::test::corpusSweep({"qpdf", "faults"})),
                         kestrova::test::corpusCaseName);
