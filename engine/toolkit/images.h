// Images as the engine hands them around: an image XObject of a document.
#pragma once

#include "toolkit/document.h"
#include "toolkit/object.h"

#include <string_view>

namespace qv::toolkit {

class Image {
public:
    Image() = default;
    explicit Image(Obj xobject) : xobject_(std::move(xobject)) {}

    explicit operator bool() const { return !xobject_.empty(); }
    // The image XObject (its stream dictionary). Throws ToolkitError for an
    // image that holds none.
    const Obj& object() const;

private:
    Obj xobject_;
};

// A copy of image XObject `image` in its own document, which shares nothing
// that a change to one could show in the other: the stream (its data as
// stored, filters and all) and the image streams its Mask and SMask name are
// new objects; colour spaces and other objects it refers to are shared.
// Throws ToolkitError when the image is not a stream.
Image copyImage(const Document& doc, const Image& image);

// Reads an image file (PNG, JPEG, TIFF, ... whatever MuPDF decodes) and adds
// it to the document as a new image XObject, without encoder hints. Throws
// ToolkitError when the file cannot be read or decoded.
Image addImageFromFile(const Document& doc, std::u16string_view path);

} // namespace qv::toolkit
