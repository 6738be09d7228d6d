/*
 * Edits the page sequence by reading the tree into a PageTree, changing it in memory and calling
 * write last, so an error thrown before that leaves the tree as it was. Page numbers are checked
 * here and lowered by one for PageTree and MuPDF, which count from 0. Rotation is written straight
 * into the page dictionary, and PageCopier leaves the insertion to MuPDF.
 */
#include "toolkit/page_sequence.h"

#include "toolkit/page_boxes.h"
#include "toolkit/page_tree.h"

#include <cmath>

#include "toolkit/private/mupdf_call.h"

namespace qv::toolkit {
namespace {

void checkPage(const Document& doc, int pageNumber)
{
    if (!doc)
        throw ToolkitError(ErrorKind::Generic, "no document");
    if (pageNumber < 1 || pageNumber > doc.pageCount())
        throw ToolkitError(ErrorKind::Generic, "no such page");
}

} // namespace

void deletePages(const Document& doc, int first, int last)
{
    checkPage(doc, first);
    checkPage(doc, last);
    PageTree tree(doc);
    tree.removePages(first - 1, last - 1);
    tree.write();
}

void movePage(const Document& doc, int from, int to)
{
    checkPage(doc, from);
    // Only the lower bound is checked, since insertPage appends for an index past the end.
    if (to < 1)
        throw ToolkitError(ErrorKind::Generic, "no such page");
    PageTree tree(doc);
    Obj page = tree.takePage(from - 1);
    // The index counts in the list without the page: moving 2 to 4 in A B C D E takes out B and
    // inserts at index 3 of A C D E, giving A C D B E.
    tree.insertPage(to - 1, page);
    tree.write();
}

void setPageRotation(const Document& doc, int pageNumber, int degrees)
{
    checkPage(doc, pageNumber);
    doc.pageObject(pageNumber).put("Rotate", Obj::integer(degrees));
}

Obj insertNewPage(const Document& doc, int pageNumber, const Rect& mediaBox)
{
    if (!doc)
        throw ToolkitError(ErrorKind::Generic, "no document");
    const Rect size = mediaBox.normalized();
    if (!std::isfinite(size.x0) || !std::isfinite(size.y0) || !isPageSize(size.width(), size.height()))
        throw ToolkitError(ErrorKind::Generic, "not the size of a page");
    // Reading the tree first means a refused tree is reported before any object is added.
    PageTree tree(doc);
    Obj page = doc.newDict(4);
    page.put("Type", Obj::name("Page"));
    Obj box = doc.newArray(4);
    for (double v : {mediaBox.x0, mediaBox.y0, mediaBox.x1, mediaBox.y1})
        box.push(Obj::real(v));
    page.put("MediaBox", box);
    // Its own empty dictionary keeps the page from inheriting resources from the nodes above.
    page.put("Resources", doc.newDict(1));
    Obj ref = doc.addObject(page);
    tree.insertPage(pageNumber < 1 ? 0 : pageNumber - 1, ref);
    tree.write();
    return ref;
}

PageCopier::PageCopier(const Document& target) : target_(target.raw())
{
    if (!target_)
        throw ToolkitError(ErrorKind::Generic, "no document");
    // MuPDF's insertion walks the target's tree up its "Parent" entries.
    preparePageTree(target);
    pdf_document* d = target_;
    map_ = call([&](fz_context* c) { return pdf_new_graft_map(c, d); });
}

PageCopier::~PageCopier()
{
    if (fz_context* c = ctxForRelease())
        pdf_drop_graft_map(c, map_);
}

void PageCopier::copy(const Document& source, int sourcePage, Where where)
{
    checkPage(source, sourcePage);
    pdf_graft_map* map = map_;
    pdf_document* src = source.raw();
    // MuPDF takes -1 as the end of the document.
    int to = where == Front ? 0 : -1;
    int from = sourcePage - 1;
    call([&](fz_context* c) { pdf_graft_mapped_page(c, map, to, src, from); });
}

} // namespace qv::toolkit
