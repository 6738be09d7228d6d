// Changing a document's page sequence: deleting and moving pages, copying
// pages in from another document, and turning pages.
//
// Page numbers are 1-based. Deleting and moving change the page tree all at
// once or not at all (page_tree.h): a tree that loops, or whose counts do not
// match its pages, is refused with a ToolkitError and left as it was. A page
// that leaves its place in the page tree first takes over what it inherited
// from there (Resources, MediaBox, CropBox, Rotate), so that it looks the
// same wherever it lands.
//
// Use:
//   deletePages(doc, 2, 4);
//   movePage(doc, 2, 4);                       // page 2 becomes page 4
//   PageCopier copier(target);
//   copier.copy(source, 5, PageCopier::Back);  // appended to target
//   setPageRotation(doc, 1, 90);
//   Obj blank = insertNewPage(doc, 1, Rect{0, 0, 612, 792});   // a new first page
#pragma once

#include "toolkit/content_geometry.h"
#include "toolkit/document.h"

struct pdf_graft_map;

namespace qv::toolkit {

// Deletes pages first..last (inclusive).
void deletePages(const Document& doc, int first, int last);
inline void deletePage(const Document& doc, int pageNumber) { deletePages(doc, pageNumber, pageNumber); }
// Moves page `from` so that it becomes page `to`; a `to` beyond the last
// page moves it to the end.
void movePage(const Document& doc, int from, int to);
// Writes "Rotate": 0, 90, 180 or 270.
void setPageRotation(const Document& doc, int pageNumber, int degrees);
// A new page without content, of media box `mediaBox`, becomes page
// `pageNumber`; a number beyond the last page (or below 1: the first page)
// is taken as the end (the front). Returns the new page dictionary. A box
// whose corners are not finite, or whose size is no page size (isPageSize:
// above 0, at most 14,400 units), is refused with a ToolkitError.
Obj insertNewPage(const Document& doc, int pageNumber, const Rect& mediaBox);

// Copies pages of other documents into one target. Objects the copied pages
// share are copied once per copier.
class PageCopier {
public:
    enum Where { Front, Back };
    // Checks the target's page tree first (preparePageTree): throws
    // ToolkitError for one that pages cannot be added to.
    explicit PageCopier(const Document& target);
    ~PageCopier();
    PageCopier(const PageCopier&) = delete;
    PageCopier& operator=(const PageCopier&) = delete;

    // Page `sourcePage` of `source` becomes the target's first or last page.
    // All pages copied by one copier must come from the same source.
    void copy(const Document& source, int sourcePage, Where where);

private:
    pdf_document* target_;
    pdf_graft_map* map_ = nullptr;
};

} // namespace qv::toolkit
