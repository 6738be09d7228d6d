// One run of a change list over a page: what the content writer, the element
// writers and the image hooks share while they read the page's old content
// and write its new content.
//
//   ChangeRun run(handle, doc, page);
//   run.reader.beginPage(doc, pageObject);
//   PdfEditCursorInit(page, &run.cursor);
//   ... writeContent(run, writer, pageForm) ...
//   if (written) run.applyDeferred();
//
// Changes to objects that already exist (a shared form's new Matrix, an image
// object changed in place) are not made while the content is written but
// queued with `defer`: they are made only once the new content is in place, so
// a write that fails leaves the document's existing objects as they were.
#pragma once

#include "edit/change_cursor.h"
#include "quorvel/edit.h"
#include "toolkit/content_reader.h"
#include "toolkit/content_writer.h"
#include "toolkit/document.h"
#include "toolkit/element.h"

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

namespace qv::edit {

class ChangeRun {
public:
    ChangeRun(PdfDocHandle* handle, const qv::toolkit::Document& doc, PdfEditPage* page);

    PdfDocHandle* const handle;
    const qv::toolkit::Document& doc;
    PdfEditPage* const page;
    qv::toolkit::ContentReader reader;
    PdfEditChangeCursor cursor;
    // Fills and strokes written with a transparency other than 0.
    int transparencyCount = 0;

    // Writes `e` with `w` and counts it in the context's writtenCount.
    void write(qv::toolkit::ContentWriter& w, const qv::toolkit::Element& e);

    // The font of object `objNum`, loaded once per run; null when the object
    // is no usable font.
    qv::toolkit::Font font(uint32_t objNum);
    // The font of a font-list element (its fontObjNum); null without one.
    qv::toolkit::Font font(const PdfEditFontRef* ref);
    // Times-Roman, not embedded, added to the document once per run.
    qv::toolkit::Font timesRoman();

    // The list entry at `position` of the cursor's list; null outside it.
    PdfEditElement* entryAt(uint32_t position) const;
    // Moves the cursor `count` entries on and loads it.
    void advance(uint32_t count = 1);
    // Whether the cursor has passed every entry.
    bool finished() const { return cursor.position >= cursor.listLength; }
    // The formNumber of the current entry's form: -1 when there is no entry,
    // or when its form is not a form record of this context.
    int64_t entryFormNumber() const;
    // Whether `form` is one of this context's form records.
    bool isContextForm(const PdfEditForm* form) const;
    // The form record of the n-th form in reading order (formNumber n + 1); null past the last.
    PdfEditForm* formAt(uint32_t n) const;

    void defer(std::function<void()> change) { deferred_.push_back(std::move(change)); }
    void applyDeferred();

private:
    std::map<uint32_t, qv::toolkit::Font> fonts_;
    qv::toolkit::Font timesRoman_;
    std::vector<std::function<void()>> deferred_;
};

} // namespace qv::edit
