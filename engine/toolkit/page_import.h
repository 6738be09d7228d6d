// Copying pages with their annotations from one document into another.
//
// Each page is copied with what it inherits from its page tree (resources,
// boxes, rotation) and with its annotations. Links between copied pages
// (an annotation's "P", link destinations, popups and replies) lead to the
// copies; links to pages that were not copied are left out (see
// ObjectImporter). Objects the pages share are copied once per importer, also
// across calls, so one importer serves one source document.
//
// Use:
//   PageImporter importer(source, target);
//   importer.importPages({3, 4, 5}, 1);      // source pages 3-5 become target pages 1-3
//   importer.importPages({1}, 99);           // appended
#pragma once

#include "toolkit/document.h"
#include "toolkit/object_import.h"

#include <vector>

namespace qv::toolkit {

class PageImporter {
public:
    PageImporter(const Document& source, const Document& target);

    // Copies the source pages `sourcePages` (1-based, in this order) and
    // inserts the copies so that the first becomes target page `at`, the
    // next `at` + 1, ...; an `at` beyond the last page (or below 1) appends.
    void importPages(const std::vector<int>& sourcePages, int at);

private:
    const Document& source_;
    const Document& target_;
    ObjectImporter objects_;
};

} // namespace qv::toolkit
