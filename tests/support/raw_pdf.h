// PDF files written object by object, for fixtures whose exact objects matter
// (form fields, damaged layouts). The file gets a correct cross-reference
// table, so MuPDF reads it as written without repairing it.
//
//   RawPdf pdf;
//   int catalog = pdf.reserve();
//   int pages = pdf.add("<< /Type /Pages /Kids [] /Count 0 >>");
//   pdf.set(catalog, "<< /Type /Catalog /Pages " + RawPdf::ref(pages) + " >>");
//   int content = pdf.addStream("<< >>", "0 0 m 10 10 l S");
//   std::string bytes = pdf.bytes(catalog);
#pragma once

#include <string>
#include <vector>

namespace kestrova::test {

class RawPdf {
public:
    // A new object number (1, 2, ...) whose body is set later.
    int reserve();
    // A new object with this body (the text between "n 0 obj" and "endobj").
    int add(std::string body);
    // A new stream object: `dictionary` without its closing ">>" handled for
    // you (give a complete "<< ... >>"; /Length is added).
    int addStream(const std::string& dictionary, const std::string& data);
    void set(int num, std::string body);
    void setStream(int num, const std::string& dictionary, const std::string& data);

    // The file, with `root` as the catalogue and `trailerExtra` as further
    // trailer entries ("/Info 7 0 R"). Reserved objects that were never set
    // are written as free entries.
    std::string bytes(int root, const std::string& trailerExtra = "") const;

    static std::string ref(int num) { return std::to_string(num) + " 0 R"; }

private:
    std::vector<std::string> bodies_;
    std::vector<bool> set_;
};

// A page of pagesPdf(): its size, /Rotate, /CropBox ("[x0 y0 x1 y1]", none
// when empty) and what it draws.
struct PlainPage {
    double width = 600;
    double height = 800;
    int rotate = 0;
    std::string cropBox;
    std::string content;
};
// Resources entries that give a page Helvetica as the font /F1.
inline const std::string helveticaF1 = "/Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >>";
// A document of these pages, each with `resources` as the entries of its
// resources (such as helveticaF1).
std::string pagesPdf(const std::vector<PlainPage>& pages, const std::string& resources = "");

} // namespace kestrova::test
