// PdfEditPageBegin: a page edit context for one page of an open document.
#include "core/base/engine_document.h"
#include "core/base/export_guard.h"
#include "edit/content_walker.h"
#include "edit/edit_context.h"
#include "quorvel/edit.h"

namespace {

// Releases a context that is not handed out.
class PendingContext {
public:
    // Takes ownership of `page`: it is released with this object unless release() was called
    // first.
    explicit PendingContext(PdfEditPage* page) : page_(page) {}
    ~PendingContext() { qv::edit::releaseEditContext(page_); }
    // A copy would be a second owner, and both destructors would release the same page.
    PendingContext(const PendingContext&) = delete;
    PendingContext& operator=(const PendingContext&) = delete;
    PdfEditPage* get() const { return page_; }
    // Leaves null behind, so the destructor no longer holds the page that was handed out.
    PdfEditPage* release()
    {
        PdfEditPage* page = page_;
        page_ = nullptr;
        return page;
    }

private:
    PdfEditPage* page_;
};

} // namespace

QV_API int32_t PdfEditPageBegin(PdfDocHandle* handle, int32_t pageNumber, PdfEditPage** page) noexcept
{
    using qv::core::EngineDocument;
    if (!handle)
        return PDF_EDIT_NULL_HANDLE;
    if (!page)
        return PDF_EDIT_NULL_CONTEXT;
    *page = nullptr;
    return qv::core::withChangedDocument(handle, PDF_EDIT_NULL_HANDLE, PDF_EDIT_BEGIN_FAILED, [&](EngineDocument& d) {
        const qv::toolkit::Document& doc = d.document;
        if (doc.needsPassword())
            return static_cast<int32_t>(PDF_EDIT_NULL_HANDLE);
        const int count = doc.pageCount();
        // Pages count from 1: in a document of 3 pages, 0 and 4 give PDF_EDIT_NO_PAGE and 3 is
        // accepted.
        if (count <= 0 || pageNumber <= 0 || pageNumber > count)
            return static_cast<int32_t>(PDF_EDIT_NO_PAGE);
        // From here on an exception out of the geometry or content step releases the context
        // during unwinding, and `*page` is still the null set at the start. The caller gets a
        // context only after both steps are through.
        PendingContext context(
            qv::edit::createEditContext(static_cast<uint32_t>(count), static_cast<uint32_t>(pageNumber)));
        const qv::toolkit::Obj pageObject = doc.pageObject(pageNumber);
        qv::edit::PdfEditReadPageGeometry(context.get(), pageObject);
        qv::core::failingWith(PDF_EDIT_CONTENT_UNREADABLE,
                              [&] { qv::edit::walkPageContent(context.get(), doc, pageObject); });
        *page = context.release();
        return static_cast<int32_t>(PDF_EDIT_DONE);
    });
}
