/*
 * Gives tests a folder of their own on disk, removed by the destructor, and helpers that read and
 * write whole files as raw bytes.
 */
#include "support/temp_folder.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace kestrova::test {

TempFolder::TempFolder()
{
    // mkdtemp overwrites the six X's in place, so base holds the real folder name afterwards.
    std::string base = (std::filesystem::temp_directory_path() / "kestrova-test-XXXXXX").string();
    if (!mkdtemp(base.data()))
        throw std::runtime_error("cannot create a temporary folder");
    path_ = base;
}

TempFolder::~TempFolder()
{
    // The overload with an error code reports a failed removal without throwing, as a destructor
    // must not throw.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

std::string TempFolder::file(std::string_view name) const
{
    return (std::filesystem::path(path_) / std::string(name)).string();
}

void writeFile(const std::string& path, std::string_view bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A failed open shows here too, since the stream then stays in its failed state through the
    // write.
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::u16string u16Path(const std::string& path)
{
    std::u16string out;
    // Going through unsigned char keeps a byte above 127 from being sign-extended.
    for (unsigned char c : path)
        out += static_cast<char16_t>(c);
    return out;
}

bool fileExists(const std::string& path)
{
    std::error_code ec;
    return std::filesystem::exists(path, ec);
}

} // namespace kestrova::test
