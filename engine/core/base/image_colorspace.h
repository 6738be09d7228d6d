// Making an image's colour space a direct name, as the toolkit's image
// operations expect, where the image refers to the name indirectly.
#pragma once

#include "toolkit/images.h"
#include "toolkit/object.h"

namespace qv::core {

// Replaces an indirect "ColorSpace" name of the image XObject (and then of
// its soft mask) by the direct name. A null or empty object does nothing.
// Never raises: a toolkit failure (an indirect colour space that is an array,
// for one) ends the routine, keeping what was already changed.
void PdfImageDirectColorSpace(const qv::toolkit::Obj* image);

// PdfImageDirectColorSpace on the image's XObject. Only a failure to take
// that object reaches the caller, as ToolkitError.
void PdfImageObjDirectColorSpace(const qv::toolkit::Image& image);

} // namespace qv::core
