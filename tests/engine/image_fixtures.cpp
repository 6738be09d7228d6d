/*
 * Builds small PDF files in memory for the image tests and reads back the memory blocks that an
 * extraction returns. Images and pages are added as raw objects whose numbers are remembered. The
 * page tree and catalog are written last, when the file's bytes are asked for, because only then
 * is the list of pages known. The free functions produce content operators and packed samples for
 * such files, and copy, free or index extracted pixel blocks.
 */
#include "image_fixtures.h"

#include "platform/global_memory.h"

#include <cstring>
#include <stdexcept>

namespace kestrova::test {

// Both numbers are reserved before any page exists, so that page() can name its /Parent while the
// page tree itself is still unwritten.
ImagePdf::ImagePdf() : catalog_(raw_.reserve()), pages_(raw_.reserve()) {}

int ImagePdf::image(const std::string& entries, const std::string& data)
{
    const int num = raw_.addStream("<< /Type /XObject /Subtype /Image " + entries + " >>", data);
    images_.push_back(num);
    return num;
}

void ImagePdf::page(const std::string& content, double width, double height)
{
    // Lists the images made up to now, so image() has to run before the page that draws its
    // result.
    std::string xobjects;
    for (int im : images_)
        xobjects += "/Im" + std::to_string(im) + " " + RawPdf::ref(im) + " ";
    const int stream = raw_.addStream("<< >>", content);
    pageObjects_.push_back(raw_.add("<< /Type /Page /Parent " + RawPdf::ref(pages_) + " /MediaBox [0 0 " +
                                    std::to_string(width) + " " + std::to_string(height) + "] /Contents " +
                                    RawPdf::ref(stream) + " /Resources << /XObject << " + xobjects + ">> >> >>"));
}

std::string ImagePdf::bytes()
{
    std::string kids;
    for (int p : pageObjects_)
        kids += RawPdf::ref(p) + " ";
    raw_.set(pages_, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pageObjects_.size()) + " >>");
    raw_.set(catalog_, "<< /Type /Catalog /Pages " + RawPdf::ref(pages_) + " >>");
    return raw_.bytes(catalog_);
}

std::string drawImage(int image, double a, double d, double e, double f)
{
    return "q " + std::to_string(a) + " 0 0 " + std::to_string(d) + " " + std::to_string(e) + " " + std::to_string(f) +
           " cm /Im" + std::to_string(image) + " Do Q\n";
}

std::string bitRows(const std::vector<std::string>& rows)
{
    std::string out;
    for (const std::string& row : rows) {
        // Seven is added so that a partial byte counts whole: "#." gives one byte, 0x80.
        std::string bytes((row.size() + 7) / 8, '\0');
        for (size_t x = 0; x < row.size(); ++x)
            if (row[x] == '#')
                bytes[x / 8] = static_cast<char>(bytes[x / 8] | (0x80 >> (x % 8)));
        out += bytes;
    }
    return out;
}

std::vector<uint8_t> blockBytes(void* handle)
{
    if (!handle)
        return {};
    const size_t size = platform::GlobalSize(handle);
    const auto* bytes = static_cast<const uint8_t*>(platform::GlobalLock(handle));
    if (!bytes)
        throw std::runtime_error("a block that cannot be locked");
    std::vector<uint8_t> out(bytes, bytes + size);
    platform::GlobalUnlock(handle);
    return out;
}

void freeBlocks(PdfImageData& data)
{
    for (void** block : {&data.pixels, &data.raw, &data.mask, &data.softMask}) {
        platform::GlobalFree(*block);
        *block = nullptr;
    }
    // The colour key is held locked, unlike the four handles above, so it is unlocked before it is
    // freed.
    if (data.colorKey) {
        platform::GlobalUnlock(data.colorKey);
        platform::GlobalFree(data.colorKey);
        data.colorKey = nullptr;
    }
}

Rgba pixelAt(const std::vector<uint8_t>& rgba, int width, int x, int y)
{
    const size_t at = (static_cast<size_t>(y) * width + x) * 4;
    if (at + 4 > rgba.size())
        throw std::out_of_range("pixel outside the block");
    return {rgba[at], rgba[at + 1], rgba[at + 2], rgba[at + 3]};
}

} // namespace kestrova::test
