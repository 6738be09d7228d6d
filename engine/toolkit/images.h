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

// Reads an image file (PNG, JPEG, TIFF, ... whatever MuPDF decodes) and adds
// it to the document as a new image XObject, without encoder hints. Throws
// ToolkitError when the file cannot be read or decoded.
Image addImageFromFile(const Document& doc, std::u16string_view path);

} // namespace qv::toolkit
