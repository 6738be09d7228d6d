// Fixtures for the image tests of the edit engine: files whose pages draw
// image XObjects written exactly as wanted, sample buffers, and the global
// memory blocks an extraction hands out.
//
//   ImagePdf pdf;
//   int im = pdf.image("/Width 2 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 8", rgb);
//   pdf.page("q 20 0 0 10 0 0 cm /Im" + std::to_string(im) + " Do Q");
//   FormHandle handle(pdf.bytes(), false);
#pragma once

#include "quorvel/edit.h"
#include "support/raw_pdf.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kestrova::test {

// Colour spaces and depths of image dictionaries.
inline const std::string kGray1 = "/ColorSpace /DeviceGray /BitsPerComponent 1";
inline const std::string kGray8 = "/ColorSpace /DeviceGray /BitsPerComponent 8";
inline const std::string kRgb8 = "/ColorSpace /DeviceRGB /BitsPerComponent 8";

class ImagePdf {
public:
    ImagePdf();
    // A new image XObject "<< /Type /XObject /Subtype /Image entries >>" holding `data`.
    int image(const std::string& entries, const std::string& data);
    // Any other object or stream.
    int object(const std::string& body) { return raw_.add(body); }
    int stream(const std::string& dictionary, const std::string& data) { return raw_.addStream(dictionary, data); }
    // A page showing `content`; every image made so far is in its resources as /Im<number>.
    void page(const std::string& content, double width = 200, double height = 200);
    std::string bytes();

    RawPdf& raw() { return raw_; }

private:
    RawPdf raw_;
    int catalog_;
    int pages_;
    std::vector<int> images_;
    std::vector<int> pageObjects_;
};

// "q a 0 0 d e f cm /Im<n> Do Q": image `n` drawn at (e, f), a by d units.
std::string drawImage(int image, double a, double d, double e, double f);

// Rows of 1-bit samples from text rows of '#' (bit 1) and '.' (bit 0), each
// row padded to whole bytes, most significant bit first.
std::string bitRows(const std::vector<std::string>& rows);

// The bytes of a global memory block (its whole size); empty for a null handle.
std::vector<uint8_t> blockBytes(void* handle);
// Frees every block an extraction handed out in `data` and clears the handles.
void freeBlocks(PdfImageData& data);

// RGBA of one pixel of an extracted block of `width` pixels a row.
struct Rgba {
    uint8_t r, g, b, a;
    friend bool operator==(const Rgba&, const Rgba&) = default;
};
Rgba pixelAt(const std::vector<uint8_t>& rgba, int width, int x, int y);

} // namespace kestrova::test
