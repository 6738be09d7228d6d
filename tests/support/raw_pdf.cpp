/*
 * Collects object bodies in memory and writes them out as one PDF, noting where each object begins
 * so that the cross-reference table agrees with the bytes. bodies_ and set_ grow together, and
 * object n sits at index n - 1 of both. A number can be reserved before its body exists, which
 * lets objects refer to each other in both directions; pagesPdf uses this for its catalogue and
 * page tree.
 */
#include "support/raw_pdf.h"

#include <cstdio>
#include <stdexcept>

namespace kestrova::test {

int RawPdf::reserve()
{
    bodies_.emplace_back();
    set_.push_back(false);
    return static_cast<int>(bodies_.size());
}

int RawPdf::add(std::string body)
{
    int num = reserve();
    set(num, std::move(body));
    return num;
}

namespace {

std::string streamBody(const std::string& dictionary, const std::string& data)
{
    std::string dict = dictionary;
    // The last ">>" closes the outermost dictionary, so /Length lands there and not in a nested
    // one: with five bytes of data, "<< /A << >> >>" becomes "<< /A << >>  /Length 5 >>".
    size_t close = dict.rfind(">>");
    if (close == std::string::npos)
        throw std::invalid_argument("RawPdf: a stream needs a dictionary");
    dict.insert(close, " /Length " + std::to_string(data.size()) + " ");
    return dict + "\nstream\n" + data + "\nendstream";
}

} // namespace

int RawPdf::addStream(const std::string& dictionary, const std::string& data)
{
    return add(streamBody(dictionary, data));
}

void RawPdf::set(int num, std::string body)
{
    if (num < 1 || num > static_cast<int>(bodies_.size()))
        throw std::out_of_range("RawPdf: no such object");
    bodies_[num - 1] = std::move(body);
    set_[num - 1] = true;
}

void RawPdf::setStream(int num, const std::string& dictionary, const std::string& data)
{
    set(num, streamBody(dictionary, data));
}

std::string RawPdf::bytes(int root, const std::string& trailerExtra) const
{
    std::string out = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
    std::vector<size_t> offsets(bodies_.size(), 0);
    for (size_t i = 0; i < bodies_.size(); ++i) {
        if (!set_[i])
            continue;
        // Taken before the object is appended, because the table must point at the first digit of
        // "n 0 obj".
        offsets[i] = out.size();
        out += std::to_string(i + 1) + " 0 obj\n" + bodies_[i] + "\nendobj\n";
    }
    const size_t xref = out.size();
    // Each table entry must be exactly 20 bytes, line end included: 10 digits, a blank, 5 digits,
    // a blank, a letter and "\r\n". Object 0 is the required free entry.
    out += "xref\n0 " + std::to_string(bodies_.size() + 1) + "\n0000000000 65535 f\r\n";
    char line[32];
    for (size_t i = 0; i < bodies_.size(); ++i) {
        if (set_[i])
            std::snprintf(line, sizeof line, "%010zu 00000 n\r\n", offsets[i]);
        else
            std::snprintf(line, sizeof line, "%010d 00001 f\r\n", 0);
        out += line;
    }
    // /Size counts object 0 as well, so three bodies give /Size 4.
    out += "trailer\n<< /Size " + std::to_string(bodies_.size() + 1) + " /Root " + ref(root) + " " + trailerExtra +
           " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return out;
}

std::string pagesPdf(const std::vector<PlainPage>& pages, const std::string& resources)
{
    RawPdf pdf;
    // The catalogue becomes object 1 and the tree 2; the first page's content is then 3 and the
    // page itself 4.
    int catalog = pdf.reserve();
    int tree = pdf.reserve();
    std::string kids;
    for (const PlainPage& p : pages) {
        int content = pdf.addStream("<< >>", p.content);
        std::string body = "<< /Type /Page /Parent " + RawPdf::ref(tree) + " /MediaBox [0 0 " +
                           std::to_string(p.width) + " " + std::to_string(p.height) + "] /Contents " +
                           RawPdf::ref(content) + " /Resources << " + resources + " >>";
        if (p.rotate)
            body += " /Rotate " + std::to_string(p.rotate);
        if (!p.cropBox.empty())
            body += " /CropBox " + p.cropBox;
        kids += RawPdf::ref(pdf.add(body + " >>")) + " ";
    }
    pdf.set(tree, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages.size()) + " >>");
    pdf.set(catalog, "<< /Type /Catalog /Pages " + RawPdf::ref(tree) + " >>");
    return pdf.bytes(catalog);
}

} // namespace kestrova::test
