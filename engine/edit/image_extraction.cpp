#include "edit/image_extraction.h"

#include "core/base/tolerated_failure.h"
#include "platform/global_memory.h"
#include "toolkit/image_pixels.h"

#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <string>

namespace qv::edit {

namespace tk = qv::toolkit;
using qv::core::tolerate;
using qv::core::valueOr;

namespace {

// A global memory block the extraction fills; freed unless handed out.
class Block {
public:
    Block() = default;
    Block(const Block&) = delete;
    Block& operator=(const Block&) = delete;
    ~Block()
    {
        if (locked_)
            platform::GlobalUnlock(handle_);
        if (handle_)
            platform::GlobalFree(handle_);
    }

    // Allocates and locks `size` zeroed bytes; false when either fails (nothing kept).
    bool allocate(size_t size)
    {
        handle_ = platform::GlobalAlloc(platform::GHND, size);
        if (!handle_)
            return false;
        bytes_ = static_cast<uint8_t*>(platform::GlobalLock(handle_));
        if (!bytes_) {
            platform::GlobalFree(handle_);
            handle_ = nullptr;
            return false;
        }
        locked_ = true;
        return true;
    }
    uint8_t* bytes() const { return bytes_; }
    void unlock()
    {
        if (locked_)
            platform::GlobalUnlock(handle_);
        locked_ = false;
    }
    // The handle, now the caller's; the block stays locked when it is.
    void* handOut()
    {
        void* h = handle_;
        handle_ = nullptr;
        locked_ = false;
        bytes_ = nullptr;
        return h;
    }

private:
    void* handle_ = nullptr;
    uint8_t* bytes_ = nullptr;
    bool locked_ = false;
};

// The byte size of a width × height RGBA block, or nullopt when it does not
// fit the records' 32-bit size fields.
std::optional<uint32_t> rgbaSize(int width, int height)
{
    if (width < 1 || height < 1)
        return std::nullopt;
    const uint64_t size = uint64_t(uint32_t(width)) * uint64_t(uint32_t(height)) * 4;
    if (size > std::numeric_limits<uint32_t>::max())
        return std::nullopt;
    return static_cast<uint32_t>(size);
}

bool isBilevel(const tk::ImageFacts& f) { return f.bitsPerComponent == 1 && f.components == 1 && f.deviceGray; }

// The colours a colour key hides, gathered over the alpha bytes of the pixels.
struct KeyRange {
    bool found = false;
    uint8_t low[4] = {};
    uint8_t high[4] = {};
};

// A bilevel image: pixels whose alpha is not 255 are hidden; after the first,
// the first with another blue byte widens the range on its side and ends the gathering.
void gatherBilevelKey(const uint8_t* px, size_t count, KeyRange& range)
{
    for (size_t k = 0; k < count; ++k, px += 4) {
        if (px[3] == 255)
            continue;
        if (!range.found) {
            std::memcpy(range.low, px, 4);
            std::memcpy(range.high, px, 4);
            range.found = true;
            continue;
        }
        if (px[2] == range.low[2])
            continue;
        if (px[2] < range.low[2])
            std::memcpy(range.low, px, 4);
        else
            std::memcpy(range.high, px, 4);
        return;
    }
}

// One pass: the depth class, and with `key` the range of the hidden
// (alpha 0) pixels, lowest and highest channel by channel.
int32_t scanPixels(const uint8_t* px, size_t count, KeyRange* key)
{
    int32_t depth = 1;
    for (size_t k = 0; k < count; ++k, px += 4) {
        if (depth == 1 && !(px[0] == px[1] && px[1] == px[2] && (px[0] == 0 || px[0] == 255)))
            depth = 8;
        if (depth == 8 && !(px[0] == px[1] && px[1] == px[2]))
            depth = 24;
        if (key && px[3] == 0) {
            if (!key->found) {
                std::memcpy(key->low, px, 4);
                std::memcpy(key->high, px, 4);
                key->found = true;
            } else {
                for (int c = 0; c < 3; ++c) {
                    key->low[c] = std::min(key->low[c], px[c]);
                    key->high[c] = std::max(key->high[c], px[c]);
                }
            }
        }
        if (depth == 24 && !key)
            break;
    }
    return depth;
}

// What one extraction works from: the image, and for an image XObject its dictionary.
struct Source {
    std::shared_ptr<const tk::ImageResource> image;
    tk::Obj xobject; // empty for inline images
    bool isInline = false;
};

// A mask image (the stencil Mask or the SMask) as the extraction reads it.
struct MaskRead {
    bool present = false;
    int width = 0;
    int height = 0;
    bool plain = false; // bilevel (stencil) or 8-bit gray (soft mask): no depth scan needed
    std::shared_ptr<const tk::ImageResource> image;
};

// Reads a mask image's facts; `bits` is 1 for a stencil mask, 8 for a soft mask.
MaskRead readMask(const tk::Obj& maskObject, int bits)
{
    MaskRead m;
    m.image = tk::loadImage(maskObject);
    const tk::ImageFacts f = tk::imageFacts(*m.image);
    // An image mask has no colour space: its bits and components suffice.
    m.plain = f.bitsPerComponent == bits && f.components == 1 && (f.deviceGray || f.imageMask);
    m.width = f.width;
    m.height = f.height;
    m.present = f.width >= 1 && f.height >= 1;
    return m;
}

// Fills a mask block of the record; false when the toolkit failed (the
// caller then clears the mask's fields). An allocation failure leaves the
// handle 0 and returns true.
bool extractMask(const MaskRead& m, int plainDepth, void*& handle, uint32_t& size, int32_t& depth)
{
    const std::optional<uint32_t> bytes = rgbaSize(m.width, m.height);
    if (!bytes)
        return false;
    Block block;
    if (!block.allocate(*bytes)) {
        size = *bytes;
        return true;
    }
    if (!tolerate([&] { tk::decodeRgba(*m.image, block.bytes(), *bytes); }))
        return false;
    depth = m.plain ? plainDepth : scanPixels(block.bytes(), *bytes / 4, nullptr);
    block.unlock();
    size = *bytes;
    handle = block.handOut();
    return true;
}

bool extract(const Source& source, PdfImageData& d)
{
    // 1. What the extraction writes, cleared; the soft-mask results and
    // hasTransparency are written at the end, softMaskAddress never.
    d.valid = 0;
    d.isInline = 0;
    d.width = d.height = d.pixelDepth = 0;
    d.pixelSize = 0;
    d.pixels = d.pixelsAddress = nullptr;
    d.components = d.bitsPerComponent = 0;
    d.rawSize = 0;
    d.raw = d.rawAddress = nullptr;
    d.hasMask = d.maskWidth = d.maskHeight = d.maskDepth = 0;
    d.maskSize = 0;
    d.mask = d.maskAddress = nullptr;
    d.hasSoftMask = 0;
    d.hasColorKey = d.colorKeyFound = 0;
    std::memset(d.colorKeyLow, 0, 4);
    std::memset(d.colorKeyHigh, 0, 4);
    d.colorKeySize = 0;
    d.colorKey = d.colorKeyAddress = nullptr;

    // 2., 3. Size and kind.
    tk::ImageFacts facts;
    if (!tolerate([&] { facts = tk::imageFacts(*source.image); }))
        return false;
    const std::optional<uint32_t> pixelBytes = rgbaSize(facts.width, facts.height);
    if (!pixelBytes)
        return false;
    const bool bilevel = isBilevel(facts);

    // 4. Stencil mask or colour key (image XObjects only).
    MaskRead stencil;
    bool hasColorKey = false;
    tk::Obj keyArray;
    if (!source.xobject.empty()) {
        tolerate([&] {
            const tk::Obj mask = source.xobject.get("Mask");
            if (mask.empty() || mask.isNull())
                return;
            if (mask.isArray()) {
                hasColorKey = true;
                keyArray = mask.resolve();
            } else {
                stencil = readMask(mask, 1);
            }
        });
    }
    // 5. Soft mask.
    MaskRead soft;
    if (!source.xobject.empty()) {
        tolerate([&] {
            const tk::Obj smask = source.xobject.get("SMask");
            if (!smask.empty() && !smask.isNull())
                soft = readMask(smask, 8);
        });
    }

    // 6. Pixels.
    Block pixels;
    if (!pixels.allocate(*pixelBytes))
        return false;
    if (!tolerate([&] { tk::decodeRgba(*source.image, pixels.bytes(), *pixelBytes); }))
        return false;
    // 7. Depth class and the colours the colour key hides.
    const size_t count = *pixelBytes / 4;
    KeyRange range;
    int32_t depth = 1;
    if (!bilevel)
        depth = scanPixels(pixels.bytes(), count, hasColorKey ? &range : nullptr);
    else if (hasColorKey)
        gatherBilevelKey(pixels.bytes(), count, range);
    pixels.unlock();

    // 8. Stencil mask pixels.
    void* maskHandle = nullptr;
    uint32_t maskSize = 0;
    int32_t maskDepth = 0;
    if (stencil.present && !extractMask(stencil, 1, maskHandle, maskSize, maskDepth)) {
        stencil = MaskRead();
        maskSize = 0;
        maskDepth = 0;
    }
    // 9. Soft-mask pixels.
    void* softHandle = nullptr;
    uint32_t softSize = 0;
    int32_t softDepth = 0;
    if (soft.present && !extractMask(soft, 8, softHandle, softSize, softDepth)) {
        soft = MaskRead();
        softSize = 0;
        softDepth = 0;
    }

    // 10. The data as stored.
    Block raw;
    uint32_t rawSize = 0;
    void* rawAddress = nullptr;
    if (d.rawRequested) {
        tolerate([&] {
            const std::string stored = source.isInline || source.xobject.empty() ? tk::storedImageData(*source.image)
                                                                                 : source.xobject.rawStreamBytes();
            if (stored.empty() || stored.size() > std::numeric_limits<uint32_t>::max())
                return;
            if (!raw.allocate(stored.size()))
                return;
            std::memcpy(raw.bytes(), stored.data(), stored.size());
            rawAddress = raw.bytes();
            raw.unlock();
            rawSize = static_cast<uint32_t>(stored.size());
        });
    }

    // 11. The colour-key block: the component count, the bits, then each
    // component's limits; a Mask array too short for the components drops it.
    Block keyBlock;
    uint32_t keySize = 0;
    if (hasColorKey && facts.components > 0 && facts.bitsPerComponent > 0) {
        tolerate([&] {
            const int n = facts.components;
            if (keyArray.size() < 2 * n)
                return;
            for (int k = 0; k < 2 * n; ++k)
                if (!keyArray.at(k).isNumber())
                    return;
            const size_t bytes = (static_cast<size_t>(n) + 1) * 16;
            if (!keyBlock.allocate(bytes))
                return;
            auto* values = reinterpret_cast<int64_t*>(keyBlock.bytes());
            values[0] = n;
            values[1] = facts.bitsPerComponent;
            for (int k = 0; k < 2 * n; ++k)
                values[2 + k] = static_cast<int64_t>(keyArray.at(k).asReal());
            keySize = static_cast<uint32_t>(bytes);
        });
    }

    // 12. The results.
    d.valid = 1;
    d.isInline = source.isInline ? 1 : 0;
    d.width = facts.width;
    d.height = facts.height;
    d.pixelDepth = depth;
    d.components = facts.components;
    d.bitsPerComponent = facts.bitsPerComponent;
    d.pixelSize = *pixelBytes;
    d.pixels = pixels.handOut();
    d.rawSize = rawSize;
    d.raw = rawSize ? raw.handOut() : nullptr;
    d.rawAddress = rawSize ? rawAddress : nullptr;
    d.hasMask = stencil.present ? 1 : 0;
    d.maskWidth = stencil.present ? stencil.width : 0;
    d.maskHeight = stencil.present ? stencil.height : 0;
    d.maskDepth = maskDepth;
    d.maskSize = maskSize;
    d.mask = maskHandle;
    d.hasSoftMask = soft.present ? 1 : 0;
    d.softMaskWidth = soft.present ? soft.width : 0;
    d.softMaskHeight = soft.present ? soft.height : 0;
    d.softMaskDepth = softDepth;
    d.softMaskSize = softSize;
    d.softMask = softHandle;
    d.hasColorKey = hasColorKey ? 1 : 0;
    d.colorKeyFound = range.found ? 1 : 0;
    std::memcpy(d.colorKeyLow, range.low, 4);
    std::memcpy(d.colorKeyHigh, range.high, 4);
    d.colorKeySize = keySize;
    d.colorKey = keySize ? keyBlock.handOut() : nullptr; // stays locked
    d.hasTransparency = (d.hasMask && d.maskWidth && d.maskHeight && d.maskDepth && d.maskSize && d.mask) ||
                                (d.hasSoftMask && d.softMaskWidth && d.softMaskHeight && d.softMaskDepth &&
                                 d.softMaskSize && d.softMask) ||
                                (d.hasColorKey && d.colorKeyFound)
                            ? 1
                            : 0;
    return true;
}

std::optional<Source> sourceOf(const tk::Element& element)
{
    if (element.type() != tk::ElementType::Image && element.type() != tk::ElementType::InlineImage)
        return std::nullopt;
    const tk::ImageData& data = element.image();
    if (!data.image)
        return std::nullopt;
    Source s;
    s.image = data.image;
    s.isInline = element.type() == tk::ElementType::InlineImage;
    if (!s.isInline)
        s.xobject = data.xobject;
    return s;
}

} // namespace

int32_t pixelDepthClass(const uint8_t* rgba, size_t count) { return scanPixels(rgba, count, nullptr); }

bool PdfImageExtractFromElement(const tk::Element& element, PdfEditImageExtraction* record)
{
    if (!record)
        return false;
    bool extracted = false;
    const bool finished = tolerate([&] {
        const std::optional<Source> source = sourceOf(element);
        if (source)
            extracted = extract(*source, record->data);
        else
            record->data.valid = 0;
    });
    if (!finished)
        record->data.valid = 0;
    return extracted;
}

bool PdfImageExtractFromImage(const tk::Image& image, PdfEditImageExtraction* record, int32_t isInline)
{
    if (!record)
        return false;
    bool extracted = false;
    const bool finished = tolerate([&] {
        Source source;
        source.xobject = image.object();
        source.image = tk::loadImage(source.xobject);
        source.isInline = isInline != 0;
        extracted = extract(source, record->data);
    });
    if (!finished)
        record->data.valid = 0;
    return extracted;
}

bool PdfEditExtractImage(const PdfEditChangeCursor& cursor, const tk::Element& element)
{
    PdfEditImageExtraction* request = cursor.imageExtraction;
    if (!request || !(request->image.header.flags & PDF_EDIT_CHANGE_EXTRACT))
        return true;
    return PdfImageExtractFromElement(element, request);
}

bool PdfImageColorKeyRange(const tk::Element& element, uint8_t low[4], uint8_t high[4], bool* found)
{
    std::memset(low, 0, 4);
    std::memset(high, 0, 4);
    if (found)
        *found = false;
    return valueOr(false, [&] {
        const std::optional<Source> source = sourceOf(element);
        if (!source || source->isInline)
            return false;
        const tk::ImageFacts facts = tk::imageFacts(*source->image);
        const std::optional<uint32_t> bytes = rgbaSize(facts.width, facts.height);
        if (!bytes)
            return false;
        const tk::Obj mask = source->xobject.get("Mask");
        if (mask.empty() || !mask.isArray())
            return false;
        Block pixels;
        if (!pixels.allocate(*bytes))
            return false;
        tk::decodeRgba(*source->image, pixels.bytes(), *bytes);
        KeyRange range;
        if (isBilevel(facts))
            gatherBilevelKey(pixels.bytes(), *bytes / 4, range);
        else
            scanPixels(pixels.bytes(), *bytes / 4, &range);
        if (range.found) {
            std::memcpy(low, range.low, 4);
            std::memcpy(high, range.high, 4);
        }
        if (found)
            *found = range.found;
        return true;
    });
}

int64_t PdfImageInvertColorKeyMask(int64_t components, int64_t bits, const tk::Obj& maskArray)
{
    const int64_t full =
        bits >= 63 ? std::numeric_limits<int64_t>::max() : (int64_t{1} << std::max<int64_t>(bits, 0)) - 1;
    for (int64_t i = 0; i < components; ++i) {
        tolerate([&] {
            const int at = static_cast<int>(2 * i);
            const tk::Obj lowEntry = maskArray.at(at);
            const tk::Obj highEntry = maskArray.at(at + 1);
            int64_t low = lowEntry.isNumber() ? static_cast<int64_t>(lowEntry.asReal()) : 0;
            int64_t high = highEntry.isNumber() ? static_cast<int64_t>(highEntry.asReal()) : full;
            low ^= full;
            high ^= full;
            if (at + 1 >= maskArray.size())
                return;
            maskArray.set(at, tk::Obj::integer(std::min(low, high)));
            maskArray.set(at + 1, tk::Obj::integer(std::max(low, high)));
        });
    }
    return components;
}

bool PdfImageApplyTransparency(tk::Element& written, const PdfEditImage& record)
{
    return tolerate([&] {
        const uint32_t t = record.imageFlags >> 24;
        written.mutableGState().fillOpacity = 1 - t * (1.0 / 255);
    });
}

} // namespace qv::edit
