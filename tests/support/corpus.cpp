/*
 * Turns folders of PDF files on disk into test parameters. A sweep gathers its collections through
 * corpusFiles, every path becomes one parameter, and corpusCaseName derives the test's name from
 * it. An absent corpus passes through as an empty list, then as a single empty path.
 */
#include "support/corpus.h"
#include "test_paths.h"

#include <algorithm>
#include <filesystem>

namespace kestrova::test {

namespace fs = std::filesystem;

std::string corpusFolder() { return KESTROVA_CORPUS; }

std::vector<std::string> corpusFiles(const std::string& collection)
{
    std::vector<std::string> files;
    const fs::path dir = fs::path(KESTROVA_CORPUS) / collection;
    std::error_code ec;
    if (!fs::is_directory(dir, ec))
        return files;
    for (const auto& entry : fs::directory_iterator(dir, ec))
        if (entry.path().extension() == ".pdf")
            files.push_back(entry.path().string());
    // Directory iteration order is unspecified; sorting gives each process the same list of cases.
    std::sort(files.begin(), files.end());
    return files;
}

std::string corpusFile(const std::string& collection, const std::string& name)
{
    return (fs::path(KESTROVA_CORPUS) / collection / name).string();
}

std::vector<std::string> corpusSweep(std::initializer_list<const char*> collections)
{
    std::vector<std::string> files;
    for (const char* collection : collections)
        for (std::string& file : corpusFiles(collection))
            files.push_back(std::move(file));
    if (files.empty())
        files.emplace_back();
    return files;
}

std::string corpusCaseName(const ::testing::TestParamInfo<std::string>& info)
{
    if (info.param.empty())
        return "NoCorpus";
    std::string name = fs::path(info.param).stem().string();
    // Explicit ranges keep the result independent of the locale: "a-b" gives "a_b".
    for (char& c : name)
        if (!(c >= 'A' && c <= 'Z') && !(c >= 'a' && c <= 'z') && !(c >= '0' && c <= '9'))
            c = '_';
    return name;
}

void CorpusTally::check() const
{
    const ::testing::TestSuite* suite = ::testing::UnitTest::GetInstance()->current_test_suite();
    // With 80 cases the share is 80 / 8 = 10: a process that swept 9 files returns here, one that
    // swept 10 is checked.
    if (files_ == 0 || files_ < suite->total_test_count() / kCorpusShards)
        return;
    EXPECT_GT(count_, least_) << what_ << " over " << files_ << " files";
}

} // namespace kestrova::test
