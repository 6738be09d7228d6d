// Copying objects from one document into another without following links
// to the source's pages.
//
// An importer copies every object once: indirect objects reached again (from
// the same or a later import) are shared, as in the source. Streams keep their
// encoded data and filters. A link to a page-tree node or to the catalogue of
// the source is not followed: it is replaced by the target object mapped for
// it (map), and otherwise left out, so that copying an annotation never
// drags the source's pages, contents and page tree along. A left-out entry
// disappears from its dictionary and becomes null in an array.
//
// Use:
//   ObjectImporter importer(source, target);
//   importer.map(sourcePage, targetPage);          // "P" of annotations now lands here
//   Obj copy = importer.import(annotationRef);     // a reference in `target`
//
// Both documents must outlive the importer. Every call may throw
// ToolkitError; a direct value nested deeper than kImportDepthLimit levels is
// left out.
#pragma once

#include "toolkit/document.h"

namespace qv::toolkit {

constexpr int kImportDepthLimit = 64;

struct ImportState;

class ObjectImporter {
public:
    ObjectImporter(const Document& source, const Document& target);
    ~ObjectImporter();
    ObjectImporter(const ObjectImporter&) = delete;
    ObjectImporter& operator=(const ObjectImporter&) = delete;

    // References to the indirect object `sourceObject` are copied as
    // references to the indirect object `targetObject`.
    void map(const Obj& sourceObject, const Obj& targetObject);
    // The copy of `value` (an object of the source) in the target; empty when
    // `value` itself is left out.
    Obj import(const Obj& value);
    // The target's copy of the source's indirect object `sourceNum`; 0 when it
    // was not copied.
    int copyOf(int sourceNum) const;

private:
    ImportState* s_;
};

} // namespace qv::toolkit
