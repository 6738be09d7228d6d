// Changing a document's page sequence: removing, inserting and moving pages,
// copying pages in from another document, and turning pages.
//
// Page numbers are 1-based. A page that leaves its place in the page tree
// first takes over what it inherited from there (Resources, MediaBox,
// CropBox, Rotate), so that it looks the same wherever it lands.
//
// Use:
//   deletePage(doc, 3);
//   Obj page = removePage(doc, 2);
//   insertPage(doc, 4, page);                  // it becomes page 4
//   PageCopier copier(target);
//   copier.copy(source, 5, PageCopier::Back);  // appended to target
//   setPageRotation(doc, 1, 90);
#pragma once

#include "toolkit/document.h"

struct pdf_graft_map;

namespace qv::toolkit {

void deletePage(const Document& doc, int pageNumber);
// Takes the page out of the sequence and hands back its (indirect) page object.
Obj removePage(const Document& doc, int pageNumber);
// Puts a page object into the sequence so that it becomes page `pageNumber`;
// a number beyond the last page appends it.
void insertPage(const Document& doc, int pageNumber, const Obj& page);
// Writes "Rotate": 0, 90, 180 or 270.
void setPageRotation(const Document& doc, int pageNumber, int degrees);

// Copies pages of other documents into one target. Objects the copied pages
// share are copied once per copier.
class PageCopier {
public:
    enum Where { Front, Back };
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
