// Text of a PDF file as poppler's pdftotext extracts it, for tests that check
// what another reader finds in the files the engine writes.
#pragma once

#include <string>

namespace kestrova::test {

// Whether pdftotext (poppler-utils) can be run.
bool pdftotextAvailable();

// The text of `path` in the order of the content (-raw), UTF-8; of page
// `page` only when it is above 0. False when pdftotext could not be run or
// failed.
bool pdftotext(const std::string& path, std::string& out, int page = 0);

} // namespace kestrova::test
