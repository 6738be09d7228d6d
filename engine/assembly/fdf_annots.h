// Annotations between a document and an FDF file.
#pragma once

#include "toolkit/document.h"
#include "toolkit/object_import.h"

#include <string>

namespace qv::assembly {

struct AnnotationExport {
    bool nameAnnotations = false; // give annotations without "NM" a new unique name, in the document too
    bool filterByAuthor = false;
    std::u16string author; // with filterByAuthor: annotations whose "T" is another author are left out
};

// Export: the FDF's "Annots" becomes copies of the document's annotations
// (see the FDF notes in fdf_document.h): without "AP" unless they are
// stamps, "IRT" as the text of the replied-to annotation's "NM" where it has
// one, and "Page" = the 0-based page index; popups of annotations that were
// left out go too. `importer` copies from `pdf` into `fdf`.
void exportAnnotations(const toolkit::Document& pdf, const toolkit::Document& fdf, toolkit::ObjectImporter& importer,
                       const AnnotationExport& options);

// Import: copies the FDF's annotations into the document. Replies find the
// annotations they name by "NM" (a reply to a name no annotation has loses
// its link); each goes to its page, where a note or free-text annotation the
// page already has (same place, texts, dates and author) is updated in place
// and anything else is appended. An annotation for a page the document
// lacks is not copied at all; a popup or replied-to annotation written into
// the FDF directly becomes an object of its own that the link refers to. An
// annotation that fails is skipped. `importer` copies from `fdf` into `pdf`.
void importAnnotations(const toolkit::Document& pdf, const toolkit::Document& fdf, toolkit::ObjectImporter& importer);

} // namespace qv::assembly
