/*
 * Loads image XObjects through MuPDF, reports their properties and turns their samples into
 * unpremultiplied RGBA. Decoding checks the caller's buffer first, then takes one of two paths: a
 * stencil mask becomes black and white, any other image has its colours converted to RGB and its
 * alpha filled in separately. A colour-keyed image is decoded twice, once for the colours and once
 * for the alpha. The stored data can also be fetched without decoding.
 */
#include "toolkit/image_pixels.h"

#include "toolkit/private/mupdf_call.h"

#include <stdexcept>

namespace qv::toolkit {

namespace {

// The same samples without the colour key: the toolkit's own decoding of a
// colour-keyed image premultiplies the pixels it hides, which loses their
// colour. Runs inside `call`.
fz_image* withoutColorKey(fz_context* c, fz_image* image)
{
    fz_compressed_buffer* stored = fz_compressed_image_buffer(c, image);
    if (!stored)
        fz_throw(c, FZ_ERROR_GENERIC, "colour-keyed image without its samples");
    fz_compressed_buffer* copy = fz_malloc_struct(c, fz_compressed_buffer);
    copy->params = stored->params;
    // The new image drops its buffer when it is freed, so it needs a reference of its own beside
    // that of the original image.
    copy->buffer = fz_keep_buffer(c, stored->buffer);
    // JBIG2 parameters also hold a counted pointer, which the plain struct copy above did not
    // count.
    if (copy->params.type == FZ_IMAGE_JBIG2)
        fz_keep_jbig2_globals(c, copy->params.u.jbig2.globals);
    // Takes over `copy`, also when it fails.
    return fz_new_image_from_compressed_buffer(c, image->w, image->h, image->bpc, image->colorspace, image->xres,
                                               image->yres, 0, 0, image->use_decode ? image->decode : nullptr, nullptr,
                                               copy, nullptr);
}

// `pixmap`'s colours in RGB, one pixel at a time into `out` (alpha left alone).
// Runs inside `call`; `pixmap` has no alpha or a trailing one.
void copyColours(fz_context* c, fz_pixmap* pixmap, uint8_t* out)
{
    fz_pixmap* base = nullptr;
    fz_pixmap* rgb = nullptr;
    // Both are set inside fz_try and dropped in fz_always, so they must keep their values across
    // an error's longjmp.
    fz_var(base);
    fz_var(rgb);
    fz_try(c)
    {
        fz_pixmap* source = pixmap;
        fz_colorspace* space = source->colorspace;
        // Indexed samples are palette positions, not colours, and are expanded to the base space
        // first. Separation and DeviceN inks go through their base space in the same way.
        if (space && fz_colorspace_is_indexed(c, space)) {
            base = fz_convert_indexed_pixmap_to_base(c, source);
            source = base;
        } else if (space && fz_colorspace_is_device_n(c, space)) {
            base = fz_convert_separation_pixmap_to_base(c, source);
            source = base;
        }
        // Read again because `source` may now be the base pixmap, with another colour space.
        space = source->colorspace;
        if (!space)
            fz_throw(c, FZ_ERROR_GENERIC, "image without a colour space");
        // Device gray and device RGB samples are copied as they are, which keeps their values
        // exact; everything else goes through colour conversion.
        const bool gray = fz_colorspace_is_device_gray(c, space);
        if (!gray && !(fz_colorspace_is_device(c, space) && fz_colorspace_is_rgb(c, space))) {
            rgb = fz_convert_pixmap(c, source, fz_device_rgb(c), nullptr, nullptr, fz_default_color_params, 0);
            source = rgb;
        }
        // `n` counts a trailing alpha too, so stepping by it skips that byte, while only the
        // leading colour bytes are read.
        const int n = source->n;
        for (int y = 0; y < source->h; ++y) {
            // Source rows are `stride` bytes apart and may be padded; output rows are packed. In
            // an image 10 pixels wide, row 2 starts at output byte 80.
            const unsigned char* row = source->samples + static_cast<size_t>(y) * source->stride;
            uint8_t* to = out + static_cast<size_t>(y) * source->w * 4;
            for (int x = 0; x < source->w; ++x, row += n, to += 4) {
                to[0] = row[0];
                to[1] = gray ? row[0] : row[1];
                to[2] = gray ? row[0] : row[2];
            }
        }
    }
    fz_always(c)
    {
        fz_drop_pixmap(c, rgb);
        fz_drop_pixmap(c, base);
    }
    fz_catch(c) fz_rethrow(c);
}

// Runs inside `call`.
void fillRgba(fz_context* c, fz_image* image, uint8_t* out)
{
    fz_image* plain = nullptr;
    fz_pixmap* pixmap = nullptr;
    fz_pixmap* keyed = nullptr;
    fz_var(plain);
    fz_var(pixmap);
    fz_var(keyed);
    fz_try(c)
    {
        const size_t pixels = static_cast<size_t>(image->w) * static_cast<size_t>(image->h);
        // `plain` supplies the true colours and `keyed` only the alpha, since decoding with the
        // key spoils the colours of hidden pixels.
        if (image->use_colorkey && !image->imagemask) {
            plain = withoutColorKey(c, image);
            pixmap = fz_get_unscaled_pixmap_from_image(c, plain);
            keyed = fz_get_unscaled_pixmap_from_image(c, image);
        } else {
            pixmap = fz_get_unscaled_pixmap_from_image(c, image);
        }
        // The loops below run over the pixmaps' sizes, but the output was measured by the image's
        // size. A larger pixmap would write past the buffer.
        if (pixmap->w != image->w || pixmap->h != image->h || (keyed && (keyed->w != image->w || keyed->h != image->h)))
            fz_throw(c, FZ_ERROR_GENERIC, "image decoded at another size");

        if (image->imagemask) {
            // Coverage: 255 where the mask paints.
            const int n = pixmap->n;
            for (int y = 0; y < pixmap->h; ++y) {
                const unsigned char* row = pixmap->samples + static_cast<size_t>(y) * pixmap->stride;
                uint8_t* to = out + static_cast<size_t>(y) * pixmap->w * 4;
                for (int x = 0; x < pixmap->w; ++x, row += n, to += 4) {
                    // Coverage is inverted to give black for paint: 255 becomes 0, and 0 becomes
                    // 255. The last component of the pixel is the coverage.
                    const uint8_t gray = static_cast<uint8_t>(255 - row[n - 1]);
                    to[0] = to[1] = to[2] = gray;
                    to[3] = 255;
                }
            }
        } else {
            copyColours(c, pixmap, out);
            // Alpha is reduced to hidden or visible: 0 stays 0, and any other value becomes 255. A
            // keyed image decoded without alpha hides nothing and takes the opaque branch.
            if (keyed && keyed->alpha) {
                const int n = keyed->n;
                for (int y = 0; y < keyed->h; ++y) {
                    const unsigned char* row = keyed->samples + static_cast<size_t>(y) * keyed->stride;
                    uint8_t* to = out + static_cast<size_t>(y) * keyed->w * 4;
                    for (int x = 0; x < keyed->w; ++x, row += n, to += 4)
                        to[3] = row[n - 1] ? 255 : 0;
                }
            } else {
                for (size_t k = 0; k < pixels; ++k)
                    out[4 * k + 3] = 255;
            }
        }
    }
    fz_always(c)
    {
        // Whatever was not reached is still null, and dropping null does nothing.
        fz_drop_pixmap(c, keyed);
        fz_drop_pixmap(c, pixmap);
        fz_drop_image(c, plain);
    }
    fz_catch(c) fz_rethrow(c);
}

} // namespace

std::shared_ptr<const ImageResource> loadImage(const Obj& xobject)
{
    if (!xobject.isStream() || !xobject.get("Subtype").isName("Image"))
        throw ToolkitError(ErrorKind::Generic, "not an image XObject");
    pdf_obj* o = xobject.raw();
    fz_image* image = call([&](fz_context* c) {
        // Loading needs the document that the object is bound to; an object of none is refused.
        pdf_document* doc = pdf_get_bound_document(c, o);
        if (!doc)
            fz_throw(c, FZ_ERROR_GENERIC, "image of no document");
        return pdf_load_image(c, doc, o);
    });
    return std::make_shared<const ImageResource>(image);
}

ImageFacts imageFacts(const ImageResource& resource)
{
    fz_image* image = resource.image();
    if (!image)
        throw ToolkitError(ErrorKind::Generic, "no image");
    ImageFacts facts;
    facts.width = image->w;
    facts.height = image->h;
    facts.components = image->n;
    facts.bitsPerComponent = image->bpc;
    facts.imageMask = image->imagemask;
    facts.colorKey = image->use_colorkey;
    fz_colorspace* space = image->colorspace;
    // An image without a colour space, such as a stencil mask, reports false.
    facts.deviceGray = call([&](fz_context* c) { return space && fz_colorspace_is_device_gray(c, space); });
    return facts;
}

void decodeRgba(const ImageResource& resource, uint8_t* rgba, size_t size)
{
    fz_image* image = resource.image();
    if (!image)
        throw ToolkitError(ErrorKind::Generic, "no image");
    // Dividing the size avoids an overflow in width × height × 4, and the checks for sizes below 1
    // come first to rule out a zero divisor. For 100 × 50 pixels, 20000 bytes give 50 rows and
    // pass; 19999 give 49 and throw.
    if (!rgba || image->w < 1 || image->h < 1 ||
        size / 4 / static_cast<size_t>(image->w) < static_cast<size_t>(image->h))
        throw std::invalid_argument("the RGBA buffer is smaller than the image");
    call([&](fz_context* c) { fillRgba(c, image, rgba); });
}

std::string storedImageData(const ImageResource& resource)
{
    fz_image* image = resource.image();
    if (!image)
        return {};
    fz_buffer* bytes = call([&](fz_context* c) {
        fz_compressed_buffer* stored = fz_compressed_image_buffer(c, image);
        // The buffer belongs to the image, so a reference is taken before it is handed on.
        return stored && stored->buffer ? fz_keep_buffer(c, stored->buffer) : nullptr;
    });
    return bytes ? takeBufferBytes(bytes) : std::string();
}

} // namespace qv::toolkit
