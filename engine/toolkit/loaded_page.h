// A page loaded for drawing, and the page boxes that drawing is clipped to.
//
// Loading resolves what drawing needs (MuPDF's page with its annotations and
// form widgets); it never writes into the document. The page keeps its own
// reference to the document, so the two may be released in either order.
//
// Use:
//   LoadedPage page = LoadedPage::load(doc, 3);        // 1-based
//   Rect media = page.mediaBox();                      // user space, normalised
//   int degrees = page.rotation();                     // 0, 90, 180 or 270
//   retirePage(doc, doc.pageObject(3));                // its annotations changed
//   page.reloadIfRetired();                            // before drawing it again
#pragma once

#include "toolkit/content_geometry.h"
#include "toolkit/document.h"

struct pdf_page;

namespace qv::toolkit {

class LoadedPage {
public:
    LoadedPage() = default;
    LoadedPage(LoadedPage&& other) noexcept : page_(other.page_) { other.page_ = nullptr; }
    LoadedPage& operator=(LoadedPage&& other) noexcept;
    LoadedPage(const LoadedPage&) = delete;
    LoadedPage& operator=(const LoadedPage&) = delete;
    ~LoadedPage();

    // Throws ToolkitError for a page number outside 1..page count or a page
    // that cannot be loaded.
    static LoadedPage load(const Document& doc, int pageNumber);

    explicit operator bool() const { return page_ != nullptr; }

    // True once retirePage was called for this page after it was loaded: what
    // it drew from (its list of annotations) may be out of date.
    bool isRetired() const;
    // A retired page is loaded afresh in place (by its current page number);
    // one that left the page tree stays as it is. Throws ToolkitError when the
    // fresh load fails.
    void reloadIfRetired();
    pdf_page* raw() const { return page_; }
    void release() noexcept;

    // The page dictionary.
    Obj object() const;
    // "MediaBox" (inherited from the page tree), normalised; US Letter
    // (0 0 612 792) when it is missing or has no area.
    Rect mediaBox() const;
    // "CropBox" (inherited), normalised; the media box when it is missing or
    // has no area. Not cut down to the media box.
    Rect cropBox() const;
    // "Rotate" (inherited) as 0, 90, 180 or 270: taken modulo 360 and rounded
    // to the nearest quarter turn.
    int rotation() const;

private:
    pdf_page* page_ = nullptr;
};

// Retires every loaded page of `doc` whose page dictionary is `pageObject`,
// after its annotations changed at the dictionary level: later loads of the
// page read it afresh, and holders of a retired page see isRetired(). MuPDF
// hands out a page that is still open elsewhere, and keeps the annotation
// list it read when it loaded it.
void retirePage(const Document& doc, const Obj& pageObject);

} // namespace qv::toolkit
