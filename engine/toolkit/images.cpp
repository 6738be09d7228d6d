#include "toolkit/images.h"

#include "toolkit/private/mupdf_call.h"
#include "toolkit/text_encoding.h"

#include <string>

namespace qv::toolkit {

const Obj& Image::object() const
{
    if (xobject_.empty())
        throw ToolkitError(ErrorKind::Generic, "the image has no XObject");
    return xobject_;
}

Image addImageFromFile(const Document& doc, std::u16string_view path)
{
    if (!doc)
        throw ToolkitError(ErrorKind::Generic, "no document");
    bool ok = true;
    std::string utf8 = utf8FromUtf16(path, &ok);
    if (!ok || utf8.empty())
        throw ToolkitError(ErrorKind::Generic, "the path is not valid UTF-16");
    const char* p = utf8.c_str();
    pdf_document* d = doc.raw();
    pdf_obj* ref = call([&](fz_context* c) {
        fz_image* image = fz_new_image_from_file(c, p);
        pdf_obj* added = nullptr;
        fz_try(c) { added = pdf_add_image(c, d, image); }
        fz_always(c) { fz_drop_image(c, image); }
        fz_catch(c) { fz_rethrow(c); }
        return added;
    });
    return Image(Obj::adopt(ref));
}

} // namespace qv::toolkit
