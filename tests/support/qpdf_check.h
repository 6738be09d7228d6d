// What qpdf's structural check says about a PDF file the engine wrote, for
// tests that hold written files to another program's reading.
#pragma once

#include <string>

namespace kestrova::test {

// Whether qpdf can be run.
bool qpdfAvailable();

struct QpdfCheck {
    bool ran = false;   // qpdf ran and finished
    int exitCode = -1;  // 0 clean, 3 warnings, 2 errors
    std::string output; // what it printed, both streams
    bool clean() const { return ran && exitCode == 0 && output.find("WARNING") == std::string::npos; }
};

// `qpdf --check` of `path`, opened with `password` when one is given.
QpdfCheck qpdfCheck(const std::string& path, const std::string& password = {});

} // namespace kestrova::test
