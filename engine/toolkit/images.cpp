#include "toolkit/images.h"

#include "toolkit/context.h"

namespace qv::toolkit {

const Obj& Image::object() const
{
    if (xobject_.empty())
        throw ToolkitError(FZ_ERROR_GENERIC, "the image has no XObject");
    return xobject_;
}

} // namespace qv::toolkit
