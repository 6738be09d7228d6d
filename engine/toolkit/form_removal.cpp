/*
 * Rewrites a page's content by streaming its elements from a reader to a writer, leaving out those
 * that draw one given form.
 */
#include "toolkit/form_removal.h"

#include "toolkit/content_reader.h"
#include "toolkit/content_writer.h"

namespace qv::toolkit {

int removeFormDrawings(const Document& doc, const Obj& page, int formObjNum)
{
    ContentReader reader;
    reader.beginPage(doc, page);
    ContentWriter writer(doc);
    writer.beginOnPage(page, ContentWriter::Placement::Replace);
    int removed = 0;
    while (const Element* e = reader.next()) {
        // Numbers of 0 or below match nothing, so the page is then rewritten with all its
        // elements.
        if (e->type() == ElementType::Form && formObjNum > 0 && e->form().xobject.num() == formObjNum) {
            ++removed;
            continue;
        }
        writer.writeElement(*e);
    }
    reader.end();
    writer.endOnPage();
    return removed;
}

} // namespace qv::toolkit
