/*
 * Runs the pdftotext program through a shell and collects what it prints on its standard output.
 */
#include "support/pdftotext.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace kestrova::test {

bool pdftotextAvailable() { return std::system("pdftotext -v >/dev/null 2>&1") == 0; }

bool pdftotext(const std::string& path, std::string& out, int page)
{
    std::string command = "pdftotext -q -raw -enc UTF-8 ";
    if (page > 0)
        command += "-f " + std::to_string(page) + " -l " + std::to_string(page) + " ";
    command += "'" + path + "' - 2>/dev/null";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe)
        return false;
    char buffer[4096];
    size_t n;
    // The text is appended, so whatever out held before the call stays in front of it.
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe.get())) > 0)
        out.append(buffer, n);
    // release() takes the stream from its deleter, so that it is closed just once, here, where the
    // exit status is read.
    return pclose(pipe.release()) == 0;
}

} // namespace kestrova::test
