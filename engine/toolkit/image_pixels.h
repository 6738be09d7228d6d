// The samples of images as plain pixels: what an image says about itself,
// its pixels decoded to 8-bit RGBA, and its data as stored.
//
// Use:
//   auto image = loadImage(xobject);                     // or element.image().image
//   ImageFacts facts = imageFacts(*image);
//   std::vector<uint8_t> rgba(size_t(facts.width) * facts.height * 4);
//   decodeRgba(*image, rgba.data(), rgba.size());
//
// RGBA pixels are rows in the image's sample order (first row first, each
// left to right), four bytes a pixel (red, green, blue, alpha), with no
// padding, and are not premultiplied: a pixel that a colour key hides keeps
// its colour and has alpha 0; every other pixel has alpha 255. An image
// mask (stencil) gives black where it paints and white where it does not,
// its Decode array applied, as a DeviceGray image of the same samples would.
// Indexed, Separation and DeviceN images show the colours of their base
// spaces; the other spaces are converted to RGB by the toolkit's colour
// management, DeviceGray exactly (v, v, v).
#pragma once

#include "toolkit/element.h"
#include "toolkit/object.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace qv::toolkit {

struct ImageFacts {
    int width = 0;
    int height = 0;
    int components = 0; // colour components of a sample (1 for Indexed and image masks)
    int bitsPerComponent = 0;
    bool imageMask = false;
    bool deviceGray = false; // the colour space is DeviceGray
    bool colorKey = false;   // a colour key (a Mask array) hides some sample values
};

// The image of image XObject `xobject` (a stream with /Subtype /Image) as
// the toolkit loads it for drawing, masks included. Throws ToolkitError for
// any other object and for an image the toolkit cannot load.
std::shared_ptr<const ImageResource> loadImage(const Obj& xobject);

ImageFacts imageFacts(const ImageResource& image);

// Decodes the image at its full size into `rgba`, which must hold
// width × height × 4 bytes (std::invalid_argument otherwise). Throws
// ToolkitError when the samples cannot be decoded.
void decodeRgba(const ImageResource& image, uint8_t* rgba, size_t size);

// The image data as the content stream or the file holds it (an inline
// image's data after ID, still encoded); empty when the toolkit keeps none
// (it decoded the image while loading it).
std::string storedImageData(const ImageResource& image);

} // namespace qv::toolkit
