// A page drawn as a form XObject: the page's contents with its resources,
// clipped to its crop box or media box, placed so that the box as shown
// (see page_coordinates.h) spans (0, 0) to (width, height) of the form's
// space.
//
// Use:
//   PageForm stamp(source, 1, PageFrameBox::Crop, true);
//   ObjectImporter importer(source, target);
//   Obj form = stamp.makeForm(target, importer);     // one new form per call
#pragma once

#include "toolkit/document.h"
#include "toolkit/object_import.h"
#include "toolkit/page_coordinates.h"

#include <string>

namespace qv::toolkit {

class PageForm {
public:
    // Reads page `pageNumber` (1-based) of `source`; throws ToolkitError for
    // a page outside the document or contents that cannot be read.
    PageForm(const Document& source, int pageNumber, PageFrameBox box, bool applyRotation);

    // The size of the page as placed in form space.
    double width() const { return frame_.width; }
    double height() const { return frame_.height; }

    // A new form XObject in `target` ("Type", "Subtype", "BBox", "Matrix",
    // "Resources"; the contents Flate-compressed). The resources are copied
    // through `importer`, so forms made with one importer share them.
    Obj makeForm(const Document& target, ObjectImporter& importer) const;

private:
    Obj page_;
    PageFrame frame_;
    std::string content_;
    Obj resources_;
};

} // namespace qv::toolkit
