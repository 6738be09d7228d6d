// Images as the engine hands them around: an image XObject of a document.
#pragma once

#include "toolkit/object.h"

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

} // namespace qv::toolkit
