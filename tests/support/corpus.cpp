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
    std::sort(files.begin(), files.end());
    return files;
}

std::string corpusFile(const std::string& collection, const std::string& name)
{
    return (fs::path(KESTROVA_CORPUS) / collection / name).string();
}

} // namespace kestrova::test
