/*
 * Makes an image object from the caller's picture data and draws it in its own group.
 * writeOverlayImage opens the group, has createOverlayImage encode the data, and closes the group
 * whether or not a picture came out.
 */
#include "assembly/overlay_image.h"

#include "assembly/overlay_matrix.h"
#include "core/base/image_colorspace.h"
#include "core/base/tolerated_failure.h"
#include "edit/image_encoding.h"
#include "toolkit/images.h"

#include <cstdint>

namespace qv::assembly {
namespace {

using toolkit::Document;
using toolkit::Obj;

// The encoding groups of the options as the engine's image encoding reads
// them (the same three groups of method, quality and threshold).
PdfImageEncodeOptions encodeOptions(const PdfOverlayOptions& o)
{
    // Group 0 is for bilevel pictures, 1 for gray and 2 for colour; the bilevel group's quality is
    // not passed on.
    PdfImageEncodeOptions e{};
    e.bilevelMethod = o.imageEncoding[0].method;
    e.bilevelThreshold = o.imageEncoding[0].threshold;
    e.grayMethod = o.imageEncoding[1].method;
    e.grayQuality = o.imageEncoding[1].quality;
    e.grayThreshold = o.imageEncoding[1].threshold;
    e.colorMethod = o.imageEncoding[2].method;
    e.colorQuality = o.imageEncoding[2].quality;
    e.colorThreshold = o.imageEncoding[2].threshold;
    return e;
}

} // namespace

Obj createOverlayImage(const Document& doc, const PdfOverlayOptions& o)
{
    // The sizes are checked while still signed: cast first, a negative width would become a huge
    // one.
    if (!o.imageData || o.imageDataSize == 0 || o.imageWidth <= 0 || o.imageHeight <= 0)
        return Obj();
    if (o.imageDataKind != edit::kEncodeSamples && o.imageDataKind != edit::kEncodeJpegFile)
        return Obj();
    const PdfImageEncodeOptions options = encodeOptions(o);
    toolkit::Image image;
    if (!edit::PdfImageEncode(doc, image, o.imageDataKind, o.imageBitsPerPixel, static_cast<uint32_t>(o.imageWidth),
                              static_cast<uint32_t>(o.imageHeight), o.imageData, o.imageDataSize, &options))
        return Obj();
    return image.object();
}

void writeOverlayImage(const Document& doc, toolkit::ContentWriter& writer, toolkit::ElementBuilder& builder,
                       const PdfOverlayOptions& o)
{
    const toolkit::GState outside = builder.state();
    writer.writeElement(builder.groupBegin());
    core::tolerate([&] {
        Obj image = createOverlayImage(doc, o);
        toolkit::Matrix placement;
        if (image.empty() || !toolkitMatrix(o.imageMatrix, placement))
            return;
        // Transparency counts the other way from opacity: 0 gives 1, 51 gives 0.8, and 255 or more
        // gives 0.
        builder.state().fillOpacity = 1 - (o.imageTransparency > 255 ? 255 : o.imageTransparency) / 255.0;
        writer.writeElement(builder.image(image, placement * builder.state().transform));
        core::PdfImageDirectColorSpace(&image);
    });
    // Runs after a failure too, so the opacity set for the picture does not stay in the builder's
    // state once the group ends.
    builder.reset(outside);
    writer.writeElement(builder.groupEnd());
}

} // namespace qv::assembly
