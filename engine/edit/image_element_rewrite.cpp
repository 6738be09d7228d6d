/*
 * Carries out what an image's edit record asks for while a content stream is written anew: the
 * image is left out, moved, faded, copied, exchanged with another, given new pixels or masks, or
 * redacted. rewriteImageElement checks its input and runs a Rewrite, which picks one branch from
 * the record's flags and sends the resulting elements to the context's write function. New objects
 * are encoded first, and changes to an image object already in use go through later(), so the
 * context can hold them back until the new content is in place. PdfImageReencodeFromElement turns
 * an element's decoded pixels into a new image object for those branches that cannot use the old
 * one.
 */
#include "edit/image_element_rewrite.h"

#include "core/base/geometry.h"
#include "core/base/image_colorspace.h"
#include "core/base/tolerated_failure.h"
#include "edit/image_encoding.h"
#include "edit/image_extraction.h"
#include "edit/image_redaction.h"
#include "platform/global_memory.h"
#include "toolkit/element_builder.h"
#include "toolkit/image_pixels.h"
#include "toolkit/object_copy.h"
#include "toolkit/object_swap.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

namespace qv::edit {

namespace tk = qv::toolkit;
using qv::core::tolerate;
using qv::core::valueOr;

namespace {

constexpr uint32_t kMaskedImage = PDF_EDIT_IMAGE_MASKED;
constexpr uint32_t kImageMaskImage = PDF_EDIT_IMAGE_IMAGE_MASK;
constexpr uint32_t kDecodeInverted = PDF_EDIT_IMAGE_DECODE_INVERTED;
constexpr uint32_t kSoftMasked = PDF_EDIT_IMAGE_SOFT_MASK;
constexpr uint32_t kOneBit = PDF_EDIT_IMAGE_ONE_BIT;

// Option bits of image operations (kind 27).
constexpr uint32_t kPlaceCopy = 0x1;
constexpr uint32_t kMoveElsewhere = 0x2;
constexpr uint32_t kSwapBackwards = 0x10;
// This bit and the next count only together with kMoveElsewhere; when both are set, this one wins.
constexpr uint32_t kRecordCopy = 0x100;
constexpr uint32_t kExchangeWithReference = 0x200;

tk::Matrix toolkitMatrix(const PdfMatrix& m) { return {m.a, m.b, m.c, m.d, m.h, m.v}; }

// Encodes without loss: Flate for every kind of image.
PdfImageEncodeOptions losslessOptions()
{
    PdfImageEncodeOptions o{};
    o.bilevelMethod = 1;
    o.grayMethod = 4;
    o.colorMethod = 7;
    o.stencilMethod = 10;
    o.softMaskMethod = 13;
    return o;
}

tk::Obj numbers(const tk::Document& doc, std::initializer_list<int64_t> values)
{
    tk::Obj array = doc.newArray();
    for (int64_t v : values)
        array.push(tk::Obj::integer(v));
    return array;
}

// A colour-key Mask array from 8-bit low and high values of red, green and
// blue: one pair for a gray or 1-bit image (scaled to 0 or 1), three for RGB.
tk::Obj keyArray(const tk::Document& doc, const uint8_t low[3], const uint8_t high[3], uint32_t depth)
{
    // Low and high alternate, component by component: low 10, 20, 30 and high 40, 50, 60 give 10
    // 40 20 50 30 60. At depth 8 only the first pair is used, 10 40.
    if (depth > 8)
        return numbers(doc, {low[0], high[0], low[1], high[1], low[2], high[2]});
    // Bytes from 128 up become 1 and lower ones 0, so low 0 and high 200 give 0 1, which matches
    // both sample values.
    if (depth == 1)
        return numbers(doc, {low[0] >= 128 ? 1 : 0, high[0] >= 128 ? 1 : 0});
    return numbers(doc, {low[0], high[0]});
}

// Each key is removed under its own tolerate, so a failure with one does not keep the others in
// the dictionary.
void erase(const tk::Obj& dict, std::initializer_list<const char*> keys)
{
    for (const char* key : keys)
        tolerate([&] { dict.remove(key); });
}

// The blocks of one extraction, freed at the end of the scope.
struct ExtractedImage {
    // redactPixels can return at many points after the extraction; the destructor frees the blocks
    // on each of those paths.
    PdfEditImageExtraction record{};
    ~ExtractedImage()
    {
        PdfImageData& d = record.data;
        for (void* block : {d.pixels, d.raw, d.mask, d.softMask})
            if (block)
                platform::GlobalFree(block);
        // The colour key block is unlocked before it is freed. The other blocks are locked only
        // through Locked views, which must have ended by now.
        if (d.colorKey) {
            platform::GlobalUnlock(d.colorKey);
            platform::GlobalFree(d.colorKey);
        }
    }
};

// A locked view of a global memory block.
class Locked {
public:
    // A null block and a failed lock both leave bytes() null, so a caller that must tell them
    // apart has to test the block as well.
    explicit Locked(void* block)
        : block_(block), bytes_(block ? static_cast<uint8_t*>(platform::GlobalLock(block)) : nullptr)
    {}
    ~Locked()
    {
        // Unlocks only what was locked, which keeps the block's lock count even.
        if (bytes_)
            platform::GlobalUnlock(block_);
    }
    // A copy would unlock the same block a second time.
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;
    uint8_t* bytes() const { return bytes_; }

private:
    void* block_;
    uint8_t* bytes_;
};

// One bit a pixel, set where the pixel's blue byte is not 0, rows padded to whole bytes.
std::vector<uint8_t> bitsOf(const uint8_t* rgba, uint32_t width, uint32_t height)
{
    // The leftmost pixel is the highest bit of its byte. A row 10 pixels wide takes 2 bytes, and
    // its pixel 9 sets 0x80 >> 1 = 0x40 in the second one; the 6 bits left over stay 0.
    const size_t stride = (static_cast<size_t>(width) + 7) / 8;
    std::vector<uint8_t> bits(stride * height, 0);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            if (rgba[(static_cast<size_t>(y) * width + x) * 4 + 2])
                bits[y * stride + x / 8] = static_cast<uint8_t>(bits[y * stride + x / 8] | (0x80 >> (x % 8)));
    return bits;
}

// Takes one byte of every 4-byte pixel; `which` is its offset, 0 to 3, and 2 is blue.
std::vector<uint8_t> channel(const uint8_t* rgba, size_t count, int which)
{
    std::vector<uint8_t> out(count);
    for (size_t k = 0; k < count; ++k)
        out[k] = rgba[4 * k + which];
    return out;
}

// The fourth byte of each pixel, its alpha, is dropped.
std::vector<uint8_t> rgbOf(const uint8_t* rgba, size_t count)
{
    std::vector<uint8_t> out(count * 3);
    for (size_t k = 0; k < count; ++k)
        std::memcpy(&out[3 * k], &rgba[4 * k], 3);
    return out;
}

// Every pixel of the RGBA block has the colour of the first.
bool uniform(const uint8_t* rgba, size_t count)
{
    // A block of one pixel, or of none, is uniform, as there is nothing to compare. The fourth
    // byte of a pixel does not count.
    for (size_t k = 1; k < count; ++k)
        if (std::memcmp(rgba, rgba + 4 * k, 3) != 0)
            return false;
    return true;
}

// A change to an image dictionary, made now or later.
using Change = std::function<void()>;

// The rewrite of a single element. It holds references to the context, the element and the record
// and lives only for the call of run, while a deferred change may run after that. The functions
// handed to later() therefore capture object handles, numbers and the document pointer by value,
// and must not capture `this`.
class Rewrite {
public:
    Rewrite(ImageRewriteContext& c, const tk::Element& element, bool isInline, bool& imageMatching)
        : c_(c), element_(element), isInline_(isInline), imageMatching_(imageMatching), record_(*c.cursor->image),
          flags_(record_.header.flags)
    {}

    bool run()
    {
        // The order of these tests is the order of precedence. Deleting wins over everything else,
        // and a new transformation or transparency returns before new image data is looked at. A
        // deleted image is simply not written; its box still has to be marked as changed.
        if (flags_ & kImageDelete) {
            grow(record_.bbox, true);
            return true;
        }
        if (flags_ & kImageOperation)
            return imageOperation();
        if (flags_ & kImageChanged) {
            if (flags_ & (kImageNewTransform | kImageNewTransparency))
                return newStateOnly();
            if (record_.header.kind == PDF_EDIT_KIND_IMAGE_DATA)
                return imageData();
        }
        if (flags_ & kImageRedact)
            return redact();
        return true;
    }

private:
    const tk::Document& doc() const { return *c_.doc; }
    const tk::Obj& xobject() const { return element_.image().xobject; }

    void later(Change change)
    {
        // Without a defer function the change is made at once, before the caller writes the
        // element that depends on it.
        if (c_.defer)
            c_.defer(std::move(change));
        else
            change();
    }

    // Widens the page's changeRect, and changeRectCopy too when copyToo is set, as it is where an
    // image is left out or redacted in place.
    void grow(const PdfRect& r, bool copyToo)
    {
        qv::core::PdfRectUnion(&r, &c_.page->changeRect);
        if (copyToo)
            qv::core::PdfRectUnion(&r, &c_.page->changeRectCopy);
    }

    // The element's content stream mapped onto the page.
    tk::Matrix streamToPage() const { return element_.gstate().transform.inverse() * element_.ctm(); }

    // Draws `image` where `pageMatrix` puts the unit square on the page, in
    // the element's graphics state (its clip, rendering intent and blend);
    // with a record, at that record's transparency.
    void place(const tk::Obj& image, const PdfMatrix& pageMatrix, const PdfEditImage* transparency)
    {
        tk::ElementBuilder builder;
        // The builder has to start from the element's graphics state, or the new image would lose
        // its clip and blend.
        builder.reset(element_.gstate());
        // The left matrix applies first: the unit square goes to the page, then back into the
        // stream's own coordinates. If the stream is drawn at twice its size and the image is to
        // be 100 wide on the page, the matrix written has a width of 50.
        tk::Element placed = builder.image(image, toolkitMatrix(pageMatrix) * streamToPage().inverse());
        if (transparency)
            PdfImageApplyTransparency(placed, *transparency);
        qv::core::PdfImageDirectColorSpace(&image);
        c_.write(placed);
    }

    void writeBack(const tk::Element& e)
    {
        if (!isInline_)
            qv::core::PdfImageDirectColorSpace(&e.image().xobject);
        c_.write(e);
    }

    // Makes `replacement` every use of `old`: the two objects exchange
    // numbers, and the old data, now under the replacement's former number
    // that nothing refers to, is deleted. Later, with the new content.
    void takeOver(const tk::Obj& old, const tk::Image& replacement)
    {
        // With the old image as object 12 and the replacement as 40, the exchange puts the new
        // data under 12, where every reference already points, and the old data under 40, which is
        // then deleted. The numbers are read now because the change may run later.
        const int oldNum = old.num();
        const int newNum = replacement.object().num();
        const tk::Document* d = c_.doc;
        later([d, oldNum, newNum] {
            tk::swapObjects(*d, oldNum, newNum);
            d->deleteObject(newNum);
        });
    }

    // A copy of the element's image as an object of its own: an image
    // XObject copied with its masks, an inline image encoded without loss.
    std::optional<tk::Image> copyOfImage()
    {
        if (isInline_) {
            const PdfImageEncodeOptions o = losslessOptions();
            tk::Image image;
            if (!PdfImageReencodeFromElement(doc(), element_, image, &o, record_.imageFlags & kOneBit))
                return std::nullopt;
            return image;
        }
        // An image without a stream of its own cannot be copied; the callers then refuse the
        // operation.
        if (xobject().empty() || !xobject().isStream())
            return std::nullopt;
        return tk::copyImage(doc(), tk::Image(xobject()));
    }

    // --- new transformation, new transparency

    bool newStateOnly()
    {
        tk::Element changed = element_;
        tk::GState& gs = changed.mutableGState();
        if (flags_ & kImageNewTransform) {
            const tk::Matrix transform = toolkitMatrix(record_.gstateCtm);
            // Takes the old transform out of the CTM and puts the new one in its place. With an
            // old scale of 2 and a CTM scale of 6 the stream is drawn at 3, so a new scale of 5
            // gives 15. This must come before the next line, since it needs the inverse of the old
            // transform.
            gs.ctm = transform * gs.transform.inverse() * gs.ctm;
            gs.transform = transform;
            // The steps go with the transform they led to; coverImage clears them for the same
            // reason.
            gs.transformSteps = nullptr;
        }
        if (flags_ & kImageNewTransparency)
            PdfImageApplyTransparency(changed, record_);
        writeBack(changed);
        return true;
    }

    // --- image operations (kind 27)

    bool imageOperation()
    {
        PdfEditImageOperation* q = c_.cursor->imageOperation;
        if (!q)
            return false;
        const uint32_t bits = q->optionBits;
        if (bits & kPlaceCopy) {
            const std::optional<tk::Image> copy = copyOfImage();
            if (!copy)
                return false;
            // Both numbers name the copy at first. swapPass changes swappedObjNum later if the
            // operation takes part in an exchange.
            q->objNum = copy->object().num();
            q->swappedObjNum = q->objNum;
            if (!isInline_)
                qv::core::PdfImageDirectColorSpace(&xobject());
            place(copy->object(), q->placeMatrix, &q->image);
            // Only the entry at the end of the list runs the pass, because the pass reads the
            // object numbers that other operations fill in on their own turns. In a list of 3 that
            // is position 2. The test of listLength keeps the subtraction from wrapping on an
            // empty list.
            if (c_.cursor->listLength && c_.cursor->position == c_.cursor->listLength - 1)
                swapPass(bits & kSwapBackwards);
            return true;
        }
        // Nothing is written here, so the image leaves this place in the content; the number of
        // its copy stays in the operation. Without a reference no copy is made, and the call still
        // succeeds.
        if ((bits & kMoveElsewhere) && (bits & kRecordCopy)) {
            if (q->ref) {
                const std::optional<tk::Image> copy = copyOfImage();
                if (!copy)
                    return false;
                q->objNum = copy->object().num();
            }
            return true;
        }
        if ((bits & kMoveElsewhere) && (bits & kExchangeWithReference)) {
            // Object number 0 means that the reference has no image object to exchange with.
            if (q->ref && q->ref->objNum != 0) {
                const std::optional<tk::Image> copy = copyOfImage();
                if (!copy)
                    return false;
                q->objNum = copy->object().num();
                q->swappedObjNum = q->ref->objNum;
                q->ref->swappedObjNum = q->objNum;
                // The copy and the referenced image trade numbers, so content that names either
                // one shows the other from then on. Both records have noted their new numbers by
                // this point.
                exchange(q->objNum, q->ref->objNum);
            }
            imageMatching_ = false;
            return true;
        }
        return false;
    }

    void exchange(int first, int second)
    {
        // Numbers that name no object, and an exchange of an object with itself, are passed over.
        if (first <= 0 || second <= 0 || first == second)
            return;
        const tk::Document* d = c_.doc;
        later([d, first, second] { tk::swapObjects(*d, first, second); });
    }

    // Every pending exchange of the list's image operations.
    void swapPass(bool backwards)
    {
        const PdfEditChangeCursor& cursor = *c_.cursor;
        const uint32_t n = cursor.listLength;
        // The direction matters because exchanges build on each other. Let objects 5, 7 and 9 hold
        // A, B and C: exchanging 5 with 7 and then 7 with 9 gives B, C, A, while the reverse order
        // gives C, A, B.
        for (uint32_t step = 0; step < n; ++step) {
            PdfEditElement* e = cursor.listBuffer[backwards ? n - 1 - step : step];
            if (!e || e->kind != PDF_EDIT_KIND_IMAGE_OPERATION)
                continue;
            auto* op = reinterpret_cast<PdfEditImageOperation*>(e);
            // Skips operations without a pending exchange or a reference, and those whose image
            // already is the referenced object.
            if (!op->swapPending || !op->ref || op->objNum == op->ref->objNum)
                continue;
            exchange(op->objNum, op->ref->objNum);
            op->swappedObjNum = op->ref->objNum;
            op->ref->swappedObjNum = op->objNum;
        }
    }

    // --- image data (kind 24)

    enum class DataOperation { RemoveMasks, Invert, ColorKey, NewMask, NewPixels };

    bool imageData()
    {
        const PdfEditImageChange* d = c_.cursor->imageData;
        if (!d)
            return false;
        const bool pixels = d->newPixels && d->newPixelsSize;
        const bool mask = d->newMask && d->newMaskSize;
        // NewPixels is also what remains when no case below fits. newPixels refuses a call without
        // pixels, so a request that lacks its data ends in false.
        DataOperation op = DataOperation::NewPixels;
        // New pixels win over all the cases here; newPixels looks at the remove and mask flags
        // itself. Among the rest, removing masks comes first, and a given mask rules out both
        // plain inversion and the key table.
        if ((flags_ & kImageRemoveMasks) && !pixels)
            op = DataOperation::RemoveMasks;
        else if ((flags_ & kImageInvert) && !pixels && !mask)
            op = DataOperation::Invert;
        else if ((flags_ & kImageNewMaskOrKey) && !pixels && !mask && d->hasKeyTable && d->keyTable)
            op = DataOperation::ColorKey;
        else if ((flags_ & kImageNewMaskOrKey) && !pixels && mask)
            op = DataOperation::NewMask;
        if (op == DataOperation::NewPixels)
            return newPixels(*d, pixels, mask);

        // An inline image has no object that could carry a mask entry, so it is encoded as a new
        // image object and drawn in its place.
        if (isInline_) {
            tk::Image image;
            if (!PdfImageReencodeFromElement(doc(), element_, image, &d->encodeOptions, record_.imageFlags & kOneBit))
                return false;
            // A new image has no masks to remove or invert.
            std::optional<Change> change = Change([] {});
            // Components and depth come from the new image and not from the element, since
            // encoding may have turned colour samples into gray or 1-bit ones.
            if (op == DataOperation::ColorKey || op == DataOperation::NewMask)
                change = dataChange(op, *d, image.object(), imageComponents(image.object()),
                                    image.object().get("BitsPerComponent").asInt());
            if (!change) {
                // A refused change must not leave the new image behind in the document.
                doc().deleteObject(image.object().num());
                return false;
            }
            (*change)();
            place(image.object(), record_.ctm, &record_);
            grow(record_.bbox, false);
            return true;
        }
        const tk::ImageData& data = element_.image();
        if (d->inPlace) {
            const tk::Obj& x = xobject();
            if (x.empty() || !(x.isDict() || x.isStream()))
                return false;
            // The change is prepared now, so it can still be refused before anything is written,
            // and is run later, when other content may already rely on the object.
            std::optional<Change> change = dataChange(op, *d, x, data.components, data.bitsPerComponent);
            if (!change)
                return false;
            const tk::Document* document = c_.doc;
            // The image may have been loaded with its old masks, so what the document has loaded
            // is dropped once the change is made.
            later([document, change = std::move(*change)] {
                change();
                document->forgetLoadedResources();
            });
            writeBack(element_);
            grow(op == DataOperation::RemoveMasks ? c_.page->mediaBox : record_.bbox, false);
            return true;
        }
        // Not in place: the change goes to a copy, and other uses of the image keep their look.
        // Nothing refers to the copy yet, so its change can run at once instead of through
        // later().
        const std::optional<tk::Image> copy = copyOfImage();
        if (!copy)
            return false;
        std::optional<Change> change = dataChange(op, *d, copy->object(), data.components, data.bitsPerComponent);
        if (!change) {
            doc().deleteObject(copy->object().num());
            return false;
        }
        (*change)();
        place(copy->object(), record_.ctm, &record_);
        grow(record_.bbox, false);
        return true;
    }

    // Everything but DeviceRGB counts as one component, so this suits only images that
    // PdfImageReencodeFromElement has just made.
    static int imageComponents(const tk::Obj& image) { return image.get("ColorSpace").isName("DeviceRGB") ? 3 : 1; }

    // The change operation `op` makes to image `x` (whose samples have
    // `components` and `bits`), with every new object it needs already made;
    // nullopt when it cannot be done (nothing is changed then).
    std::optional<Change> dataChange(DataOperation op, const PdfEditImageChange& d, const tk::Obj& x, int components,
                                     int bits)
    {
        // A mask of depth 1 goes into Mask and one of depth 8 into SMask. Each case takes away the
        // entries it does not set, so that one kind of mask remains.
        switch (op) {
        case DataOperation::RemoveMasks: return Change([x] { erase(x, {"Mask", "SMask", "SMaskInData"}); });
        case DataOperation::Invert: return invertChange(x, components, bits);
        case DataOperation::ColorKey: return colorKeyChange(d, x, components, bits);
        case DataOperation::NewMask: {
            std::optional<tk::Obj> mask = encodeNewMask(d);
            if (!mask)
                return std::nullopt;
            if (d.newMaskDepth == 1)
                return Change([x, m = *mask] {
                    // In PDF a soft mask overrides Mask, so one left here would hide the effect of
                    // the new stencil.
                    erase(x, {"SMask", "SMaskInData"});
                    x.put("Mask", m);
                });
            return Change([x, m = *mask] {
                erase(x, {"Mask", "SMaskInData"});
                x.put("SMask", m);
            });
        }
        case DataOperation::NewPixels: break;
        }
        return std::nullopt;
    }

    std::optional<Change> invertChange(const tk::Obj& x, int components, int bits)
    {
        const uint32_t imageFlags = record_.imageFlags;
        if ((imageFlags & kMaskedImage) && (imageFlags & kSoftMasked)) {
            // The soft mask is made anew as a separate object; the old one, which other images may
            // share, keeps its samples.
            tk::Image gray;
            if (!PdfImageSoftMaskToGray(doc(), element_, gray, 1))
                return std::nullopt;
            return Change([x, g = gray.object()] {
                erase(x, {"Mask"});
                x.put("SMask", g);
            });
        }
        // An image without a mask has nothing to invert, and the request is refused.
        if (!(imageFlags & kMaskedImage))
            return std::nullopt;
        const tk::Obj mask = x.get("Mask");
        if (mask.isArray()) {
            // A direct copy: an indirect array may be another image's too.
            const tk::Obj inverted = tk::deepCopyDirect(mask.resolve());
            PdfImageInvertColorKeyMask(components, bits, inverted);
            return Change([x, inverted] { x.put("Mask", inverted); });
        }
        if (mask.isStream()) {
            // The stencil's samples stay as they are and only their reading is turned over: 1 0
            // when the mask has the normal 0 1, and 0 1 when kDecodeInverted says that it is
            // inverted already.
            const tk::Obj decode = imageFlags & kDecodeInverted ? numbers(doc(), {0, 1}) : numbers(doc(), {1, 0});
            return Change([x, mask, decode] {
                mask.put("Decode", decode);
                x.put("Mask", mask);
            });
        }
        return Change([] {}); // masked once, no mask left: the image as it is
    }

    std::optional<Change> colorKeyChange(const PdfEditImageChange& d, const tk::Obj& x, int components, int bits)
    {
        const int64_t* table = d.keyTable;
        // The table starts with the component count and the depth, followed by a low and a high
        // value for each component. For RGB that makes 2 + 3 * 2 = 8 entries. Both leading numbers
        // must match the image, and the limit of 32 components bounds the loop, which then reads
        // no entry past index 65.
        if (table[0] != components || table[1] != bits || components < 1 || components > 32)
            return std::nullopt;
        tk::Obj key = doc().newArray();
        for (int64_t i = 0; i < components; ++i) {
            key.push(tk::Obj::integer(table[2 + 2 * i]));
            key.push(tk::Obj::integer(table[3 + 2 * i]));
        }
        // Inverts the new key before it is attached, so the image never carries the uninverted
        // one.
        if (flags_ & kImageInvert)
            PdfImageInvertColorKeyMask(components, bits, key);
        return Change([x, key] {
            erase(x, {"SMask", "SMaskInData"});
            x.put("Mask", key);
        });
    }

    // The caller's new mask as a new stencil (depth 1, Decode by the invert
    // rule) or soft mask (depth 8); nullopt for another depth or a failed encoding.
    std::optional<tk::Obj> encodeNewMask(const PdfEditImageChange& d)
    {
        tk::Image mask;
        if (d.newMaskDepth == 1) {
            if (!PdfImageEncodeStencilMask(doc(), mask, d.newMaskWidth, d.newMaskHeight, d.newMask, d.newMaskSize,
                                           &d.encodeOptions))
                return std::nullopt;
            // The same rule as for a stencil in invertChange, judged by the old mask's direction:
            // the new mask is read in the opposite one.
            if (flags_ & kImageInvert)
                mask.object().put("Decode", record_.imageFlags & kDecodeInverted ? numbers(doc(), {0, 1})
                                                                                 : numbers(doc(), {1, 0}));
            return mask.object();
        }
        if (d.newMaskDepth == 8) {
            if (!PdfImageEncodeSoftMask(doc(), mask, d.newMaskWidth, d.newMaskHeight, d.newMask, d.newMaskSize,
                                        &d.encodeOptions))
                return std::nullopt;
            return mask.object();
        }
        return std::nullopt;
    }

    bool newPixels(const PdfEditImageChange& d, bool pixelsGiven, bool maskGiven)
    {
        if (!pixelsGiven)
            return false;
        tk::Image image;
        // Width and height come from the record, so the given samples must have the image's
        // present size; only the depth and the mode can change.
        if (!PdfImageEncode(doc(), image, static_cast<int32_t>(d.encodeMode), static_cast<int32_t>(d.encodeDepth),
                            record_.width, record_.height, d.newPixels, d.newPixelsSize, &d.encodeOptions))
            return false;
        const tk::Obj dict = image.object();
        const bool removeMasks = flags_ & kImageRemoveMasks;
        bool masked = false;
        if ((flags_ & kImageNewMaskOrKey) && !removeMasks) {
            if (maskGiven) {
                const std::optional<tk::Obj> mask = encodeNewMask(d);
                if (!mask) {
                    // The image is already in the document at this point, so a mask that cannot be
                    // encoded takes it out again.
                    doc().deleteObject(dict.num());
                    return false;
                }
                dict.put(d.newMaskDepth == 1 ? "Mask" : "SMask", *mask);
                masked = true;
            }
            if (d.hasKeyBytes) {
                dict.put("Mask", keyArray(doc(), d.keyLow, d.keyHigh, d.encodeDepth));
                masked = true;
            }
        }
        // The old image's masks stay with the new pixels unless the record
        // removes them or gives new ones.
        if (!isInline_ && (record_.imageFlags & kMaskedImage) && !removeMasks && !masked)
            keepOldMasks(dict, d.encodeDepth);

        if (!isInline_ && d.inPlace) {
            // The content goes on naming the old object number. Once the exchange has run, that
            // number holds the new pixels, here and wherever else the image is drawn.
            takeOver(xobject(), image);
            place(xobject(), record_.ctm, &record_);
        } else {
            place(dict, record_.ctm, &record_);
        }
        return true;
    }

    void keepOldMasks(const tk::Obj& dict, uint32_t depth)
    {
        // Mask and SMask are handled under separate tolerates, so trouble with one does not cost
        // the image the other.
        tolerate([&] {
            const tk::Obj mask = xobject().get("Mask");
            if (mask.isArray()) {
                uint8_t low[4], high[4];
                bool found = false;
                // The old key counts in the old image's components and bits. It is therefore read
                // as 8-bit colours and written again for the new depth; copying the array would
                // match the wrong samples.
                if (PdfImageColorKeyRange(element_, low, high, &found) && found)
                    dict.put("Mask", keyArray(doc(), low, high, depth));
            } else if (mask.isStream()) {
                // A mask stream has its own width and height and is stretched over the image, so
                // it fits the new pixels unchanged and can be shared.
                dict.put("Mask", mask);
            }
        });
        tolerate([&] {
            const tk::Obj softMask = xobject().get("SMask");
            if (softMask.isStream())
                dict.put("SMask", softMask);
        });
    }

    // --- redaction (kind 25)

    // The rectangles: the kind-22 records that end the change list (its first entry never one).
    std::vector<PdfRect> rectangles() const
    {
        std::vector<PdfRect> out;
        const PdfEditChangeCursor& cursor = *c_.cursor;
        // Runs from the last entry down to entry 1: a list of 4 gives 3, 2, 1, and a list of one
        // or none gives no rectangles. The first entry of another kind ends the run, so rectangles
        // further forward are not taken.
        for (uint32_t k = cursor.listLength; k-- > 1;) {
            const PdfEditElement* e = cursor.listBuffer[k];
            if (!e || e->kind != PDF_EDIT_KIND_RECT)
                break;
            out.push_back(reinterpret_cast<const PdfEditRect*>(e)->rect);
        }
        return out;
    }

    static bool contains(const PdfRect& outer, const PdfRect& inner)
    {
        // The corners of `outer` may come in either order, but `inner` must have x1 <= x2 and y1
        // <= y2. Edges that coincide count as contained.
        return inner.x1 >= std::min(outer.x1, outer.x2) && inner.y1 >= std::min(outer.y1, outer.y2) &&
               inner.x2 <= std::max(outer.x1, outer.x2) && inner.y2 <= std::max(outer.y1, outer.y2);
    }

    bool redact()
    {
        const PdfEditRedaction* r = c_.cursor->redaction;
        if (!r)
            return false;
        // The image written below replaces the old one, whose data would otherwise stay in the
        // saved file in an object that nothing refers to.
        doc().dropUnusedObjectsOnSave();
        const std::vector<PdfRect> rects = rectangles();
        bool cover = record_.width == 0 || record_.height == 0 ||
                     ((record_.imageFlags & kImageMaskImage) && !r->inPlace && !isInline_);
        // An image wholly under one rectangle need not be encoded again. In place this shortcut is
        // not taken, because leaving out this one use would keep the pixels in the shared object
        // for its other uses.
        if (!r->inPlace)
            for (const PdfRect& rect : rects)
                cover = cover || contains(rect, record_.bbox);
        if (cover)
            return coverImage();
        return redactPixels(*r, rects);
    }

    // The image left out; with kImageRemoveMasks a black area over its outline instead.
    bool coverImage()
    {
        if (flags_ & kImageRemoveMasks) {
            const tk::Matrix m = toolkitMatrix(record_.ctm);
            tk::PathData path;
            // The image's matrix puts the corners of the unit square on the page. For a = 100, d =
            // 50, h = 10, v = 20 and no skew they are (10, 20), (110, 20), (110, 70) and (10, 70);
            // a rotated image gives a rotated outline.
            for (const tk::Point corner : {tk::Point{0, 0}, tk::Point{1, 0}, tk::Point{1, 1}, tk::Point{0, 1}}) {
                const tk::Point p = m.apply(corner);
                path.ops.push_back(path.ops.empty() ? tk::PathOp::MoveTo : tk::PathOp::LineTo);
                path.points.push_back(p.x);
                path.points.push_back(p.y);
            }
            path.ops.push_back(tk::PathOp::ClosePath);
            path.fill = true;
            tk::ElementBuilder builder;
            tk::GState state = element_.gstate();
            // Page coordinates, in the element's content stream.
            state.transform = streamToPage().inverse();
            state.transformSteps = nullptr;
            // The CTM is the transform followed by the way from stream to page. The transform is
            // now the inverse of that way, so the product is the identity.
            state.ctm = tk::Matrix();
            state.fill.space = tk::ColorSpaceResource::deviceRGB();
            state.fill.n = 3;
            state.fill.values = {};
            // The image's state may carry a pattern as its fill; left in, it could be painted
            // instead of the black set above.
            state.fill.pattern = tk::Obj();
            state.fill.patternName.clear();
            // The image's own opacity must not let anything show through the area.
            state.fillOpacity = 1;
            builder.reset(state);
            c_.write(builder.path(path));
        }
        grow(record_.bbox, true);
        return true;
    }

    bool redactPixels(const PdfEditRedaction& r, const std::vector<PdfRect>& rects)
    {
        // Must be declared before the Locked views below: they are destroyed first and unlock the
        // blocks that this then frees.
        ExtractedImage x;
        if (!PdfImageExtractFromElement(element_, &x.record))
            return false;
        const PdfImageData& data = x.record.data;
        // The record's size and the decoded one must agree, since everything below counts pixels
        // by the decoded size.
        if (uint32_t(data.width) != record_.width || uint32_t(data.height) != record_.height || !data.pixels)
            return false;
        Locked pixels(data.pixels);
        Locked stencil(data.mask);
        Locked soft(data.softMask);
        // A block that exists but cannot be locked is a failure. Going on would treat the image as
        // having no such mask and drop it.
        if (!pixels.bytes() || (data.mask && !stencil.bytes()) || (data.softMask && !soft.bytes()))
            return false;

        // A mask of one value (a 1 x 1 soft mask giving the image an
        // opacity) shows no shape of what lies under a rectangle: it stays.
        const bool stencilShapes =
            stencil.bytes() && !uniform(stencil.bytes(), size_t(data.maskWidth) * size_t(data.maskHeight));
        const bool softShapes =
            soft.bytes() && !uniform(soft.bytes(), size_t(data.softMaskWidth) * size_t(data.softMaskHeight));
        PdfRect extent{};
        bool hit = false;
        for (const PdfRect& rect : rects) {
            // A rectangle that clears no pixel of the image leaves its masks alone too, and does
            // not widen changeRect.
            if (!clearPixelsUnder(pixels.bytes(), data.width, data.height, record_.ctm, rect, &extent))
                continue;
            hit = true;
            qv::core::PdfRectUnion(&rect, &c_.page->changeRect);
            // A mask has its own resolution, so the same rectangle and matrix are applied again to
            // the mask's grid.
            if (stencilShapes)
                clearPixelsUnder(stencil.bytes(), data.maskWidth, data.maskHeight, record_.ctm, rect, nullptr);
            if (softShapes)
                clearPixelsUnder(soft.bytes(), data.softMaskWidth, data.softMaskHeight, record_.ctm, rect, nullptr);
        }
        if (!hit) { // nothing of this image lies under a rectangle
            // The element goes back as it was, without being encoded again, so its data and
            // quality do not change.
            writeBack(element_);
            return true;
        }

        const uint32_t w = static_cast<uint32_t>(data.width);
        const uint32_t h = static_cast<uint32_t>(data.height);
        const size_t count = static_cast<size_t>(w) * h;
        tk::Image image;
        bool made = false;
        if (record_.imageFlags & kImageMaskImage) {
            // An image mask stays one: its painted pixels are black.
            const std::vector<uint8_t> bits = bitsOf(pixels.bytes(), w, h);
            made = PdfImageEncodeStencilMask(doc(), image, w, h, bits.data(), uint32_t(bits.size()), &r.encodeOptions);
        } else if (data.pixelDepth == 24) {
            const std::vector<uint8_t> rgb = rgbOf(pixels.bytes(), count);
            made = PdfImageEncode(doc(), image, kEncodeSamples, 24, w, h, rgb.data(), uint32_t(rgb.size()),
                                  &r.encodeOptions);
        } else if (data.pixelDepth == 8) {
            // In a gray image the three colour bytes of a pixel are equal, so blue can stand for
            // the gray value.
            const std::vector<uint8_t> gray = channel(pixels.bytes(), count, 2);
            made = PdfImageEncode(doc(), image, kEncodeSamples, 8, w, h, gray.data(), uint32_t(gray.size()),
                                  &r.encodeOptions);
        } else if (data.pixelDepth == 1) {
            const std::vector<uint8_t> bits = bitsOf(pixels.bytes(), w, h);
            made = PdfImageEncode(doc(), image, kEncodeSamples, 1, w, h, bits.data(), uint32_t(bits.size()),
                                  &r.encodeOptions);
        }
        // Also reached with a pixel depth that none of the branches takes. Nothing has been
        // written up to here.
        if (!made)
            return false;

        // From here on a mask that cannot be made turns the result false, but the redacted image
        // is still written, without that mask.
        bool result = true;
        const tk::Obj dict = image.object();
        // The masks are encoded from the extracted samples, in which the redacted areas are
        // already cleared, and never taken over from the old image.
        if (stencil.bytes()) {
            const std::vector<uint8_t> bits =
                bitsOf(stencil.bytes(), uint32_t(data.maskWidth), uint32_t(data.maskHeight));
            tk::Image mask;
            if (PdfImageEncodeStencilMask(doc(), mask, data.maskWidth, data.maskHeight, bits.data(),
                                          uint32_t(bits.size()), &r.encodeOptions))
                dict.put("Mask", mask.object());
            else
                result = false;
        }
        if (soft.bytes()) {
            const std::vector<uint8_t> gray =
                channel(soft.bytes(), size_t(data.softMaskWidth) * size_t(data.softMaskHeight), 2);
            tk::Image mask;
            if (PdfImageEncodeSoftMask(doc(), mask, data.softMaskWidth, data.softMaskHeight, gray.data(),
                                       uint32_t(gray.size()), &r.encodeOptions))
                dict.put("SMask", mask.object());
            else
                result = false;
        }
        if (data.hasColorKey && data.colorKeyFound) {
            if (!tolerate([&] {
                    dict.put("Mask", keyArray(doc(), data.colorKeyLow, data.colorKeyHigh, uint32_t(data.pixelDepth)));
                }))
                result = false;
        }

        tk::ElementBuilder group;
        group.reset(element_.gstate());
        // The group encloses just the one image placed below; every path from here reaches its
        // end.
        c_.write(group.groupBegin());
        if (r.inPlace && !isInline_) {
            takeOver(xobject(), image);
            // Passes no record, so the image keeps the opacity of the element's own graphics
            // state.
            place(xobject(), record_.ctm, nullptr);
            // The exchanged object may be drawn elsewhere on the page too, so the whole media box
            // counts as changed and not just this image's box.
            grow(c_.page->mediaBox, true);
        } else {
            place(dict, record_.ctm, nullptr);
        }
        c_.write(group.groupEnd());
        qv::core::PdfRectUnion(&extent, &c_.page->changeRectCopy);
        return result;
    }

    ImageRewriteContext& c_;
    const tk::Element& element_;
    bool isInline_;
    bool& imageMatching_;
    const PdfEditImage& record_;
    // Set from record_ in the constructor's initialiser list. Members are initialised in the order
    // of their declaration, so this has to stay below record_.
    uint32_t flags_;
};

} // namespace

bool rewriteImageElement(ImageRewriteContext& context, const tk::Element& element, bool isInline, bool& imageMatching)
{
    // The constructor of Rewrite reads the record through cursor->image at once, so these must be
    // tested before it is built. A missing defer function is allowed.
    if (!context.doc || !context.page || !context.cursor || !context.cursor->image || !context.write)
        return false;
    if (element.type() != tk::ElementType::Image && element.type() != tk::ElementType::InlineImage)
        return false;
    try {
        // Failures that valueOr tolerates become false; std::invalid_argument is caught separately
        // below with the same outcome.
        return valueOr(false, [&] { return Rewrite(context, element, isInline, imageMatching).run(); });
    } catch (const std::invalid_argument&) {
        return false;
    }
}

// Encodes the colours alone, in the narrowest form that holds them: 1 bit when the caller asks for
// it, 8-bit gray when every pixel is gray, else 24-bit RGB. Masks and alpha are not carried over
// to `out`.
bool PdfImageReencodeFromElement(const tk::Document& doc, const tk::Element& element, tk::Image& out,
                                 const PdfImageEncodeOptions* options, bool oneBit)
{
    try {
        return valueOr(false, [&] {
            if (element.type() != tk::ElementType::Image && element.type() != tk::ElementType::InlineImage)
                return false;
            const auto& image = element.image().image;
            if (!image)
                return false;
            const tk::ImageFacts facts = tk::imageFacts(*image);
            if (facts.width < 1 || facts.height < 1)
                return false;
            const uint32_t w = static_cast<uint32_t>(facts.width);
            const uint32_t h = static_cast<uint32_t>(facts.height);
            // Widened before multiplying: 70000 by 70000 pixels is 4.9 thousand million, more than
            // 32 bits can hold.
            const size_t count = static_cast<size_t>(w) * h;
            std::vector<uint8_t> rgba(count * 4);
            tk::decodeRgba(*image, rgba.data(), rgba.size());
            if (oneBit) {
                const std::vector<uint8_t> bits = bitsOf(rgba.data(), w, h);
                return PdfImageEncode(doc, out, kEncodeSamples, 1, w, h, bits.data(), uint32_t(bits.size()), options);
            }
            bool gray = true;
            // Stops at the first pixel whose red, green and blue differ.
            for (size_t k = 0; k < count && gray; ++k)
                gray = rgba[4 * k] == rgba[4 * k + 1] && rgba[4 * k + 1] == rgba[4 * k + 2];
            if (gray) {
                const std::vector<uint8_t> g = channel(rgba.data(), count, 2);
                return PdfImageEncode(doc, out, kEncodeSamples, 8, w, h, g.data(), uint32_t(g.size()), options);
            }
            const std::vector<uint8_t> rgb = rgbOf(rgba.data(), count);
            return PdfImageEncode(doc, out, kEncodeSamples, 24, w, h, rgb.data(), uint32_t(rgb.size()), options);
        });
    } catch (const std::invalid_argument&) {
        return false;
    } catch (const std::bad_alloc&) {
        // Samples too many for this machine, as an image of a damaged file
        // may claim: the image is kept as it is.
        return false;
    }
}

} // namespace qv::edit
