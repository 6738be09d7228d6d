#include "toolkit/loaded_page.h"

#include "toolkit/page_boxes.h"

#include "toolkit/private/mupdf_call.h"

namespace qv::toolkit {
namespace {

// MuPDF hands out a page that is still open elsewhere by its number, and its
// page-tree edits do not renumber open pages: after a page was deleted or
// moved, the number may name another page. Every open page of the document is
// given its current number again (-1 when it left the tree). Calls on one
// document never overlap, so nothing else walks the list meanwhile.
// The index of page dictionary `obj` in the tree; -1 when it left it (it may
// still name its old parent, which then does not list it).
int currentIndex(fz_context* c, pdf_document* d, pdf_obj* obj)
{
    int index = -1;
    fz_var(index);
    fz_try(c) { index = pdf_lookup_page_number(c, d, obj); }
    fz_catch(c) { index = -1; }
    return index;
}

void renumberOpenPages(fz_context* c, pdf_document* d)
{
    for (fz_page* p = d->super.open; p; p = p->next)
        p->number = currentIndex(c, d, reinterpret_cast<pdf_page*>(p)->obj);
}

pdf_page* loadCurrentPage(fz_context* c, pdf_document* d, int index)
{
    pdf_page* page = pdf_load_page(c, d, index);
    int current = 0;
    fz_try(c)
    {
        current = pdf_resolve_indirect(c, page->obj) == pdf_resolve_indirect(c, pdf_lookup_page_obj(c, d, index));
    }
    fz_catch(c)
    {
        fz_drop_page(c, &page->super);
        fz_rethrow(c);
    }
    if (current)
        return page;
    fz_drop_page(c, &page->super);
    renumberOpenPages(c, d);
    return pdf_load_page(c, d, index);
}

// Takes `p` out of the document's list of open pages, so that no load finds
// it again; its holders keep it. fz_drop_page unlinks only a listed page.
void unlistPage(fz_page* p)
{
    if (p->next)
        p->next->prev = p->prev;
    if (p->prev)
        *p->prev = p->next;
    p->prev = nullptr;
    p->next = nullptr;
}

} // namespace

bool LoadedPage::isRetired() const { return page_ && page_->super.prev == nullptr; }

void LoadedPage::reloadIfRetired()
{
    if (!isRetired())
        return;
    pdf_page* old = page_;
    pdf_page* fresh = call([&](fz_context* c) -> pdf_page* {
        int index = currentIndex(c, old->doc, old->obj);
        if (index < 0)
            return nullptr;
        return loadCurrentPage(c, old->doc, index);
    });
    if (!fresh)
        return;
    release();
    page_ = fresh;
}

void retirePage(const Document& doc, const Obj& pageObject)
{
    if (!doc || pageObject.empty())
        return;
    pdf_document* d = doc.raw();
    pdf_obj* target = pageObject.raw();
    call([&](fz_context* c) {
        pdf_obj* wanted = pdf_resolve_indirect(c, target);
        fz_page* p = d->super.open;
        while (p) {
            fz_page* next = p->next;
            if (pdf_resolve_indirect(c, reinterpret_cast<pdf_page*>(p)->obj) == wanted)
                unlistPage(p);
            p = next;
        }
    });
}

LoadedPage& LoadedPage::operator=(LoadedPage&& other) noexcept
{
    if (this != &other) {
        release();
        page_ = other.page_;
        other.page_ = nullptr;
    }
    return *this;
}

LoadedPage::~LoadedPage() { release(); }

void LoadedPage::release() noexcept
{
    if (!page_)
        return;
    pdf_page* p = page_;
    page_ = nullptr;
    if (fz_context* c = ctxForRelease())
        fz_drop_page(c, &p->super);
}

LoadedPage LoadedPage::load(const Document& doc, int pageNumber)
{
    if (!doc)
        throw ToolkitError(ErrorKind::Generic, "no document");
    int count = doc.pageCount();
    if (pageNumber < 1 || pageNumber > count)
        throw ToolkitError(ErrorKind::Generic, "no such page");
    pdf_document* d = doc.raw();
    int index = pageNumber - 1;
    LoadedPage page;
    page.page_ = call([&](fz_context* c) { return loadCurrentPage(c, d, index); });
    return page;
}

Obj LoadedPage::object() const
{
    if (!page_)
        return Obj();
    return Obj::borrow(page_->obj);
}

Rect LoadedPage::mediaBox() const
{
    if (!page_)
        throw ToolkitError(ErrorKind::Generic, "no page");
    return readPageBoxes(Obj::borrow(page_->obj)).media.normalized();
}

Rect LoadedPage::cropBox() const
{
    if (!page_)
        throw ToolkitError(ErrorKind::Generic, "no page");
    const PageBoxes boxes = readPageBoxes(Obj::borrow(page_->obj));
    const Rect crop = boxes.crop.normalized();
    if (crop.width() <= 0 || crop.height() <= 0)
        return boxes.media.normalized();
    return crop;
}

int LoadedPage::rotation() const
{
    if (!page_)
        throw ToolkitError(ErrorKind::Generic, "no page");
    return readPageRotation(Obj::borrow(page_->obj));
}

} // namespace qv::toolkit
