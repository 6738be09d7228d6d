/*
 * Builds in-memory PDFs out of coloured rectangles, and supplies the pixel buffer and colour
 * values used to probe a rendering of them. The fills markerPdf writes match red(), blue(),
 * green() and magenta(), so a colour changed in one place must change in the other. Bitmap owns
 * its pixels and gives out top() and stride(); at() reads through the same pair, so a probe takes
 * the same coordinates in either row order.
 */
#include "render_fixtures.h"

#include "content_fixtures.h"

#include <cstdlib>
#include <sstream>
#include <stdexcept>

namespace kestrova::test {

namespace {

// The classic locale keeps the decimal point a full stop and leaves out digit grouping, as PDF
// syntax needs: 612.5 must not become "612,5".
std::string num(double v)
{
    std::ostringstream s;
    s.imbue(std::locale::classic());
    s << v;
    return s.str();
}

} // namespace

std::string markerPdf(const MarkerPage& page, int pages)
{
    kestrova::test::RawPdf pdf;
    // Both numbers are reserved first because pages name their parent before the list of kids is
    // complete; set() fills them in at the end.
    int catalog = pdf.reserve();
    int tree = pdf.reserve();
    std::string h = num(page.height);
    std::string content = "1 0 0 rg 100 100 100 100 re f\n0 0 1 rg 0 " + num(page.height - 50) + " 50 50 re f\n";
    std::string kids;
    std::string fields;
    for (int n = 0; n < pages; ++n) {
        int pageNum = pdf.reserve();
        int contents = pdf.addStream("<< >>", content);
        std::string annots;
        if (page.annotations) {
            int green =
                pdf.addStream("<< /Type /XObject /Subtype /Form /BBox [0 0 100 100] >>", "0 1 0 rg 0 0 100 100 re f");
            int magenta =
                pdf.addStream("<< /Type /XObject /Subtype /Form /BBox [0 0 100 100] >>", "1 0 1 rg 0 0 100 100 re f");
            // Flag 4 is Print; the 36 of the next annotation adds 32, NoView, so the two differ on
            // screen but not in print.
            int a1 = pdf.add("<< /Type /Annot /Subtype /Square /Rect [300 300 400 400] /F 4 /AP << /N " +
                             std::to_string(green) + " 0 R >> >>");
            int a2 = pdf.add("<< /Type /Annot /Subtype /Square /Rect [300 500 400 600] /F 36 /AP << /N " +
                             std::to_string(magenta) + " 0 R >> >>");
            annots += std::to_string(a1) + " 0 R " + std::to_string(a2) + " 0 R ";
        }
        if (page.widgetWithoutAppearance) {
            // Field and widget share one dictionary, so its reference goes into both the page's
            // annotations and the form's fields. The page index keeps field names distinct.
            int w = pdf.add("<< /Type /Annot /Subtype /Widget /FT /Tx /T (name" + std::to_string(n) +
                            ") /V (Hello) /DA (/Helv 12 Tf 0 g) /Rect [300 650 500 680] /P " + std::to_string(pageNum) +
                            " 0 R >>");
            annots += std::to_string(w) + " 0 R ";
            fields += std::to_string(w) + " 0 R ";
        }
        std::string dict = "<< /Type /Page /Parent " + std::to_string(tree) + " 0 R /MediaBox [0 0 " + num(page.width) +
                           " " + h + "] /Contents " + std::to_string(contents) + " 0 R /Resources << >>";
        if (page.rotate)
            dict += " /Rotate " + std::to_string(page.rotate);
        // This box holds the whole red square and leaves out the blue mark, which ends at x = 50.
        if (page.cropBox)
            dict += " /CropBox [90 90 300 300]";
        if (!annots.empty())
            dict += " /Annots [" + annots + "]";
        dict += " >>";
        pdf.set(pageNum, dict);
        kids += std::to_string(pageNum) + " 0 R ";
    }
    pdf.set(tree, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>");
    std::string cat = "<< /Type /Catalog /Pages " + std::to_string(tree) + " 0 R";
    // The form is written only if some page has a widget; its /DR defines the /Helv that the /DA
    // strings use.
    if (!fields.empty()) {
        int helv = pdf.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
        cat += " /AcroForm << /Fields [" + fields + "] /DA (/Helv 0 Tf 0 g) /DR << /Font << /Helv " +
               std::to_string(helv) + " 0 R >> >> >>";
    }
    cat += " >>";
    pdf.set(catalog, cat);
    return pdf.bytes(catalog);
}

// Bottom-up storage starts at the last row and steps back: 10 by 3 pixels give a stride of -40 and
// a top row at byte 80.
Bitmap::Bitmap(int width, int height, bool bottomUp, Bgra fill)
    : width_(width), height_(height), stride_(bottomUp ? -4 * width : 4 * width),
      memory_(static_cast<size_t>(4) * width * height)
{
    for (size_t i = 0; i < memory_.size(); i += 4) {
        memory_[i] = fill.b;
        memory_[i + 1] = fill.g;
        memory_[i + 2] = fill.r;
        memory_[i + 3] = fill.a;
    }
    top_ = bottomUp ? memory_.data() + static_cast<size_t>(4) * width * (height - 1) : memory_.data();
}

Bgra Bitmap::at(int x, int y) const
{
    if (x < 0 || y < 0 || x >= width_ || y >= height_)
        throw std::out_of_range("probe outside the bitmap: (" + std::to_string(x) + ", " + std::to_string(y) + ")");
    const uint8_t* p = top_ + static_cast<ptrdiff_t>(y) * stride_ + 4 * x;
    return Bgra{p[0], p[1], p[2], p[3]};
}

// Ignores the row order: in a bottom-up bitmap of height 3, row 0 here is y = 2 of at(). The row
// is not range checked.
const uint8_t* Bitmap::memoryRow(int row) const { return memory_.data() + static_cast<size_t>(4) * width_ * row; }

Bgra red() { return {0, 0, 255, 255}; }
Bgra blue() { return {255, 0, 0, 255}; }
Bgra green() { return {0, 255, 0, 255}; }
Bgra magenta() { return {255, 0, 255, 255}; }
Bgra white() { return {255, 255, 255, 255}; }

// Alpha counts like the colours. With the default tolerance, 247 matches 255 and 246 does not.
bool near(Bgra a, Bgra b, int tolerance)
{
    return std::abs(a.b - b.b) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.r - b.r) <= tolerance &&
           std::abs(a.a - b.a) <= tolerance;
}

std::string describe(Bgra c)
{
    return "(b " + std::to_string(c.b) + ", g " + std::to_string(c.g) + ", r " + std::to_string(c.r) + ", a " +
           std::to_string(c.a) + ")";
}

} // namespace kestrova::test
