/*
 * Turns one page into a form XObject in two stages. The constructor reads the frame, the joined
 * content bytes and the resources from the source, and makeForm writes them into a target as often
 * as it is called. The content travels as plain bytes, while the resources go through the importer
 * because they are objects of the source.
 */
#include "toolkit/page_form.h"

#include "toolkit/toolkit_error.h"

namespace qv::toolkit {
namespace {

Obj inheritedResources(const Obj& page)
{
    Obj node = page;
    // The limit of 64 levels ends the walk when the "Parent" entries loop.
    for (int depth = 0; depth < 64 && node.isDict(); ++depth) {
        Obj value = node.get("Resources");
        if (value.isDict())
            return value;
        node = node.get("Parent");
    }
    return {};
}

Obj rectArray(const Document& doc, const Rect& r)
{
    Obj a = doc.newArray(4);
    for (double v : {r.x0, r.y0, r.x1, r.y1})
        a.push(Obj::real(v));
    return a;
}

} // namespace

PageForm::PageForm(const Document& source, int pageNumber, PageFrameBox box, bool applyRotation)
{
    if (pageNumber < 1 || pageNumber > source.pageCount())
        throw ToolkitError(ErrorKind::Generic, "no such page");
    page_ = source.pageObject(pageNumber);
    frame_ = pageFrame(page_, box, applyRotation);
    // The content streams are one content: each ends with white space, so
    // that no token runs into the next stream's first one.
    Obj contents = page_.get("Contents");
    if (contents.isArray()) {
        for (int i = 0, n = contents.size(); i < n; ++i) {
            Obj part = contents.at(i);
            if (part.isStream()) {
                content_ += part.streamBytes();
                content_ += '\n';
            }
        }
    } else if (contents.isStream()) {
        content_ = contents.streamBytes();
        content_ += '\n';
    }
    resources_ = inheritedResources(page_);
}

Obj PageForm::makeForm(const Document& target, ObjectImporter& importer) const
{
    Obj dict = target.newDict(6);
    dict.put("Type", Obj::name("XObject"));
    dict.put("Subtype", Obj::name("Form"));
    dict.put("BBox", rectArray(target, frame_.box));
    // "BBox" is given in the coordinates before "Matrix" applies, so the box stays in the page's
    // user space and the matrix alone moves it to the origin.
    const Matrix& m = frame_.fromUser;
    Obj matrix = target.newArray(6);
    for (double v : {m.a, m.b, m.c, m.d, m.e, m.f})
        matrix.push(Obj::real(v));
    dict.put("Matrix", matrix);
    Obj resources = importer.import(resources_);
    // A page with no resources anywhere up its tree gets an empty dictionary.
    dict.put("Resources", resources.empty() ? target.newDict(0) : resources);
    return target.addCompressedStream(content_, dict);
}

} // namespace qv::toolkit
