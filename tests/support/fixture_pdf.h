// Fixture PDFs made in code with MuPDF, so tests need no binary files.
//
//   FixtureOptions o;
//   o.pages = 3;                                   // each page shows "Page N" in Helvetica
//   o.embeddedFont = true;                         // plus a line in embedded Liberation Sans
//   o.image = true;                                // plus a small RGB image on page 1
//   o.encryption = FixtureEncryption::Aes128;
//   o.userPassword = "user"; o.ownerPassword = "owner";
//   o.info = {{"Producer", "LibreOffice 6.4"}};   // the information dictionary's text entries
//   std::string pdf = buildFixturePdf(o);          // the file's bytes
//
// The toolkit must be initialised (qv::toolkit::initialise) on the calling
// thread's process. Later test areas extend the options (outlines, links,
// annotations, fields) rather than writing their own builders.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace kestrova::test {

enum class FixtureEncryption { None, Rc4_40, Rc4_128, Aes128, Aes256 };

struct FixtureOptions {
    int pages = 1;
    // Page size in points.
    double width = 612;
    double height = 792;
    // A second text line per page in Liberation Sans, embedded as TrueType.
    bool embeddedFont = false;
    // A 16 x 8 pixel RGB image drawn on the first page.
    bool image = false;
    FixtureEncryption encryption = FixtureEncryption::None;
    std::string userPassword;
    std::string ownerPassword;
    // The "P" word of an encrypted file: -1 grants everything.
    int permissions = -1;
    // Entries of the information dictionary (key, text; a date is a text
    // too), encrypted with the file's strings; none: no dictionary.
    std::vector<std::pair<std::string, std::string>> info;
};

std::string buildFixturePdf(const FixtureOptions& options);
// Shorthand: `pages` numbered pages, nothing else.
std::string numberedPagesPdf(int pages);
// Two numbered pages encrypted with `encryption`, user password "user",
// owner password "owner".
std::string encryptedPdf(FixtureEncryption encryption);

// The label drawn on page `pageNumber` (1-based): "Page N".
std::string pageLabel(int pageNumber);

// Where the Liberation fonts live (fonts-liberation).
std::string liberationFontPath(const char* fileName = "LiberationSans-Regular.ttf");

} // namespace kestrova::test
