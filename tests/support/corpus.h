// The shared corpus of real PDF files (../shared/corpus beside the project).
// Tests that read it skip when it is absent:
//
//   const auto files = corpusFiles();
//   if (files.empty())
//       GTEST_SKIP() << "no corpus at " << corpusFolder();
//
// A sweep over a collection is a case per file, named by the file:
//
//   class EditCorpus : public CorpusFileTest<EngineTest> {};
//   TEST_P(EditCorpus, EveryPageBegins) { walk(GetParam()); }
//   INSTANTIATE_TEST_SUITE_P(Files, EditCorpus, ::testing::ValuesIn(corpusSweep({"qpdf", "faults"})),
//                            corpusCaseName);
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace kestrova::test {

// A sweep's counts (pages tried, edits begun) are expected of every share of
// this many of its files: CTest runs each sweep's cases in as many processes.
constexpr int kCorpusShards = 8;

std::string corpusFolder();
// The PDF files of one collection of the corpus, sorted by path; empty when
// the corpus is absent.
std::vector<std::string> corpusFiles(const std::string& collection = "qpdf");
// The path of one file of a collection (whether it exists or not).
std::string corpusFile(const std::string& collection, const std::string& name);

// The cases of a sweep: the files of the collections in turn; with no corpus
// one empty path, whose case skips.
std::vector<std::string> corpusSweep(std::initializer_list<const char*> collections = {"qpdf"});
// A case's name: its file's name without ".pdf", every character but
// [A-Za-z0-9_] as "_"; "NoCorpus" for the empty path.
std::string corpusCaseName(const ::testing::TestParamInfo<std::string>& info);

// The fixture of a sweep over `Base` (a fixture of tests/support): GetParam()
// is the file's path. It skips without the corpus.
template <class Base>
class CorpusFileTest : public Base, public ::testing::WithParamInterface<std::string> {
protected:
    void SetUp() override
    {
        Base::SetUp();
        if (this->GetParam().empty())
            GTEST_SKIP() << "no corpus at " << corpusFolder();
    }
};

// A count a sweep's cases add to (pages compared, edits begun) that must
// exceed `least` over every share of 1/kCorpusShards of its files. check(),
// from the suite's TearDownTestSuite, holds the cases of the process to it
// when they swept at least such a share (as each CTest process does); a few
// cases run alone are not held to it.
class CorpusTally {
public:
    CorpusTally(const char* what, int least) : what_(what), least_(least) {}
    // One file swept, and what it counted.
    void add(int counted)
    {
        ++files_;
        count_ += counted;
    }
    void check() const;

private:
    const char* what_;
    int least_;
    int files_ = 0;
    int count_ = 0;
};

} // namespace kestrova::test
