#include "toolkit/page_sequence.h"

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

// Copies what the page inherits into the page itself. Direct values are
// copied (a direct object belongs to one container); indirect ones shared.
void takeOverInherited(fz_context* c, pdf_obj* page)
{
    pdf_obj* keys[] = {PDF_NAME(Resources), PDF_NAME(MediaBox), PDF_NAME(CropBox), PDF_NAME(Rotate)};
    for (pdf_obj* key : keys) {
        if (pdf_dict_get(c, page, key))
            continue;
        pdf_obj* inherited = pdf_dict_get_inheritable(c, page, key);
        if (!inherited)
            continue;
        if (pdf_is_indirect(c, inherited))
            pdf_dict_put(c, page, key, inherited);
        else
            pdf_dict_put_drop(c, page, key, pdf_deep_copy_obj(c, inherited));
    }
}

} // namespace

void deletePage(const Document& doc, int pageNumber)
{
    checkPage(doc, pageNumber);
    pdf_document* d = doc.raw();
    int index = pageNumber - 1;
    call([&](fz_context* c) { pdf_delete_page(c, d, index); });
}

Obj removePage(const Document& doc, int pageNumber)
{
    checkPage(doc, pageNumber);
    pdf_document* d = doc.raw();
    int index = pageNumber - 1;
    return Obj::adopt(call([&](fz_context* c) {
        pdf_obj* page = pdf_keep_obj(c, pdf_lookup_page_obj(c, d, index));
        fz_try(c)
        {
            takeOverInherited(c, page);
            pdf_delete_page(c, d, index);
        }
        fz_catch(c)
        {
            pdf_drop_obj(c, page);
            fz_rethrow(c);
        }
        return page;
    }));
}

void insertPage(const Document& doc, int pageNumber, const Obj& page)
{
    if (!doc)
        throw ToolkitError(ErrorKind::Generic, "no document");
    if (pageNumber < 1)
        throw ToolkitError(ErrorKind::Generic, "no such page");
    pdf_document* d = doc.raw();
    int at = pageNumber > doc.pageCount() ? -1 : pageNumber - 1;
    pdf_obj* p = page.raw();
    call([&](fz_context* c) { pdf_insert_page(c, d, at, p); });
}

void setPageRotation(const Document& doc, int pageNumber, int degrees)
{
    checkPage(doc, pageNumber);
    doc.pageObject(pageNumber).put("Rotate", Obj::integer(degrees));
}

PageCopier::PageCopier(const Document& target) : target_(target.raw())
{
    if (!target_)
        throw ToolkitError(ErrorKind::Generic, "no document");
    pdf_document* d = target_;
    map_ = call([&](fz_context* c) { return pdf_new_graft_map(c, d); });
}

PageCopier::~PageCopier()
{
    try {
        fz_context* c = ctx();
        pdf_drop_graft_map(c, map_);
    } catch (...) {
    }
}

void PageCopier::copy(const Document& source, int sourcePage, Where where)
{
    checkPage(source, sourcePage);
    pdf_graft_map* map = map_;
    pdf_document* src = source.raw();
    int to = where == Front ? 0 : -1;
    int from = sourcePage - 1;
    call([&](fz_context* c) { pdf_graft_mapped_page(c, map, to, src, from); });
}

} // namespace qv::toolkit
