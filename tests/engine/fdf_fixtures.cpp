/*
 * Builds a PDF in memory whose objects refer to one another before all of them are written. The
 * constructor reserves the numbers of the catalog, page tree, form and pages, so annotations and
 * fields can name them at once. The adding methods gather what each page and the form will list,
 * and bytes() writes the reserved objects from those lists. Anything that is to be listed must
 * therefore be added before bytes() is called.
 */
#include "fdf_fixtures.h"

namespace kestrova::test {

AnnotatedPdf::AnnotatedPdf(int pages)
{
    catalog_ = pdf_.reserve();
    tree_ = pdf_.reserve();
    form_ = pdf_.reserve();
    for (int i = 0; i < pages; ++i)
        pages_.push_back(pdf_.reserve());
    annots_.resize(static_cast<size_t>(pages));
}

int AnnotatedPdf::annotation(int page, const std::string& entries)
{
    int num = pdf_.add("<< /Type /Annot /P " + RawPdf::ref(pages_[static_cast<size_t>(page)]) + " " + entries + " >>");
    annots_[static_cast<size_t>(page)].push_back(RawPdf::ref(num));
    return num;
}

void AnnotatedPdf::listDirect(int page, const std::string& dictionary)
{
    annots_[static_cast<size_t>(page)].push_back(dictionary);
}

int AnnotatedPdf::field(const std::string& entries, bool widget)
{
    // A widget is listed twice, in the first page's /Annots and in the form's /Fields.
    int num = widget ? annotation(0, "/Subtype /Widget " + entries) : pdf_.add("<< " + entries + " >>");
    fields_.push_back(num);
    return num;
}

int AnnotatedPdf::kid(int parent, const std::string& entries, bool widget)
{
    std::string body = "/Parent " + RawPdf::ref(parent) + " " + entries;
    // A kid is not added to the form's fields; it is reached through the /Kids of its parent.
    return widget ? annotation(0, "/Subtype /Widget " + body) : pdf_.add("<< " + body + " >>");
}

std::string AnnotatedPdf::bytes()
{
    std::string kids;
    for (size_t i = 0; i < pages_.size(); ++i) {
        std::string list;
        // A page without annotations still gets an /Annots entry, an empty array.
        for (const std::string& a : annots_[i])
            list += a + " ";
        int content = pdf_.addStream("<< >>", "BT /F1 12 Tf 20 380 Td (Page " + std::to_string(i + 1) + ") Tj ET");
        pdf_.set(pages_[i], "<< /Type /Page /Parent " + RawPdf::ref(tree_) + " /MediaBox [0 0 400 400] /Contents " +
                                RawPdf::ref(content) + " /Annots [" + list + "] >>");
        kids += RawPdf::ref(pages_[i]) + " ";
    }
    pdf_.set(tree_, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages_.size()) + " >>");
    std::string fields;
    for (int f : fields_)
        fields += RawPdf::ref(f) + " ";
    pdf_.set(form_, "<< /Fields [" + fields + "] /DA (/Helv 0 Tf 0 g) >>");
    pdf_.set(catalog_, "<< /Type /Catalog /Pages " + RawPdf::ref(tree_) + " /AcroForm " + RawPdf::ref(form_) + " >>");
    return pdf_.bytes(catalog_);
}

} // namespace kestrova::test
