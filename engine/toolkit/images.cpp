/*
 * Adds images to a document, either by copying an existing image XObject with its masks or by
 * having MuPDF read an image file. Both ways end in an Image that wraps the new object.
 */
#include "toolkit/images.h"

#include "toolkit/object_copy.h"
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

namespace {

Image copyImageStream(const Document& doc, const Obj& source, int depth)
{
    if (!source.isStream())
        throw ToolkitError(ErrorKind::Generic, "the image is not a stream");
    const Obj dict = deepCopyDirect(source.resolve());
    // A mask's own masks are not allowed; one level is followed.
    if (depth == 0) {
        for (const char* key : {"Mask", "SMask"}) {
            // A Mask can also be a colour key array, which is no stream and stays as it is. Stream
            // masks are added first, so the image's dictionary refers to the copies.
            const Obj mask = dict.get(key);
            if (mask.isStream())
                dict.put(key, copyImageStream(doc, mask, depth + 1).object());
        }
    }
    // The bytes stay encoded, matching the filter entries copied with the dictionary.
    return Image(doc.addEncodedStream(source.rawStreamBytes(), dict));
}

} // namespace

Image copyImage(const Document& doc, const Image& image) { return copyImageStream(doc, image.object(), 0); }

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
        // The loaded image is only needed to build the object and is released on success and
        // failure alike.
        fz_always(c) { fz_drop_image(c, image); }
        fz_catch(c) { fz_rethrow(c); }
        return added;
    });
    return Image(Obj::adopt(ref));
}

} // namespace qv::toolkit
