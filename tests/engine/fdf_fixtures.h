// Documents for the FDF tests: pages with annotations of every kind the FDF
// files carry (and some they do not), and form fields, written object by
// object.
//
//   AnnotatedPdf pdf(2);                                    // two 400 x 400 pages
//   int note = pdf.annotation(0, "/Subtype /Text /Rect [10 10 30 30] /T (Ann)");
//   pdf.annotation(0, "/Subtype /Popup /Parent " + RawPdf::ref(note));
//   int field = pdf.field("/FT /Tx /T (name) /V (x)", true);  // a widget on page 1
//   std::string bytes = pdf.bytes();
#pragma once

#include "support/raw_pdf.h"

#include <string>
#include <vector>

namespace kestrova::test {

class AnnotatedPdf {
public:
    explicit AnnotatedPdf(int pages);

    // An annotation ("/Type /Annot" and "/P" are added) listed in the
    // page's /Annots; `page` is 0-based.
    int annotation(int page, const std::string& entries);
    // An object listed in the page's /Annots as it is (a direct dictionary
    // when `entries` is "<< ... >>" text).
    void listDirect(int page, const std::string& dictionary);
    // A top-level field of the form; a widget of page 1 when `widget`.
    int field(const std::string& entries, bool widget);
    // A kid of `parent` (the parent lists it in /Kids when set with set()).
    int kid(int parent, const std::string& entries, bool widget);
    int add(const std::string& body) { return pdf_.add(body); }
    int addStream(const std::string& dictionary, const std::string& data) { return pdf_.addStream(dictionary, data); }
    int reserve() { return pdf_.reserve(); }
    void set(int num, const std::string& body) { pdf_.set(num, body); }
    int page(int index) const { return pages_[static_cast<size_t>(index)]; }

    std::string bytes();

private:
    RawPdf pdf_;
    int catalog_ = 0;
    int tree_ = 0;
    int form_ = 0;
    std::vector<int> pages_;
    std::vector<std::vector<std::string>> annots_; // per page: references or direct dictionaries
    std::vector<int> fields_;
};

} // namespace kestrova::test
