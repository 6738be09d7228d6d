// Taking the drawings of one form XObject out of a page: the page's content
// is read element by element and written back as its content, every element
// as it was read but the drawings of that form (see content_reader.h and
// content_writer.h). The form object itself stays in the document.
//
// Use:
//   int removed = removeFormDrawings(doc, doc.pageObject(1), layer.num());
#pragma once

#include "toolkit/document.h"

namespace qv::toolkit {

// Returns the number of drawings taken out; the page's content is replaced
// also when there are none. Throws ToolkitError when the content cannot be
// read (the page is left as it was).
int removeFormDrawings(const Document& doc, const Obj& page, int formObjNum);

} // namespace qv::toolkit
