// A temporary folder per test, removed with everything in it at the end of
// its scope, and whole-file read/write helpers.
//
//   TempFolder dir;
//   std::string path = dir.file("out.pdf");
//   writeFile(path, bytes);
#pragma once

#include <string>
#include <string_view>

namespace kestrova::test {

class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& path() const { return path_; }
    // Path of `name` inside the folder (nothing is created).
    std::string file(std::string_view name) const;

private:
    std::string path_;
};

void writeFile(const std::string& path, std::string_view bytes);
// Throws std::runtime_error when the file cannot be read.
std::string readFile(const std::string& path);
bool fileExists(const std::string& path);
// A path of a temporary folder (ASCII) as the exports take paths: UTF-16.
std::u16string u16Path(const std::string& path);

} // namespace kestrova::test
