// The shared corpus of real PDF files (../shared/corpus beside the project).
// Tests that read it skip when it is absent:
//
//   const auto files = corpusFiles();
//   if (files.empty())
//       GTEST_SKIP() << "no corpus at " << corpusFolder();
#pragma once

#include <string>
#include <vector>

namespace kestrova::test {

// The sweeps over a collection split its files into this many cases, file i
// in case i % kCorpusShards, so that they run side by side.
constexpr int kCorpusShards = 8;

std::string corpusFolder();
// The PDF files of one collection of the corpus, sorted by path; empty when
// the corpus is absent.
std::vector<std::string> corpusFiles(const std::string& collection = "qpdf");
// The path of one file of a collection (whether it exists or not).
std::string corpusFile(const std::string& collection, const std::string& name);

} // namespace kestrova::test
