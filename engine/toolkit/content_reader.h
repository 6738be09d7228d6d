// The element reader: a page's content (or a form's, or any content stream
// with its resources) as a sequence of elements, each with its complete
// graphics state (element.h).
//
// Use:
//   ContentReader reader;
//   reader.beginPage(doc, doc.pageObject(1));
//   while (const Element* e = reader.next()) {
//       if (e->type() == ElementType::Text)
//           for (const CharInfo& ch : e->text().chars) ...;       // code, Unicode, origin, advance
//       if (e->type() == ElementType::Form && reader.formBegin()) {
//           ... read the form's elements with next() ...
//           reader.end();                                       // back to the page
//       }
//   }
//   reader.end();
//
// Forms are entered only when asked (formBegin). Entering a form that is
// already being read (a form that draws itself, or forms that draw each other)
// or going deeper than kMaxFormDepth is refused: formBegin returns false and
// reading goes on after the form element.
//
// Reading never changes the document. A content stream is interpreted by
// MuPDF as a whole when it is begun; damaged syntax is skipped as MuPDF skips
// it, and a failure that stops MuPDF (an unreadable image, exhausted memory)
// throws ToolkitError from beginPage/beginStream/formBegin.
//
// Tolerant reading (setTolerant) is for readers that take what they can, such
// as the page conversion: a content stream whose reading fails part-way keeps
// the elements read before the failure, an image XObject that cannot be
// loaded is left out (the content is read again without it, so what follows
// it is kept), and failures() tells how many such parts the current content
// lost. Only the page dictionary or a form that cannot be found at all, and
// failures that are not the toolkit's (exhausted memory), still throw.
#pragma once

#include "toolkit/document.h"
#include "toolkit/element.h"

#include <memory>
#include <string_view>
#include <vector>

struct pdf_document;

namespace qv::toolkit {

class ContentReader {
public:
    static constexpr int kMaxFormDepth = 32;

    ContentReader();
    ~ContentReader();
    ContentReader(const ContentReader&) = delete;
    ContentReader& operator=(const ContentReader&) = delete;

    // Starts reading page `page` (a page dictionary of `doc`): its /Contents with
    // its (inherited) /Resources, from the page's initial graphics state.
    // Anything read before is dropped.
    void beginPage(const Document& doc, const Obj& page);
    // Starts reading a content stream with the given resources (appearance
    // streams, templates) from `initial` (the default: a page's initial state).
    void beginStream(const Document& doc, const Obj& stream, const Obj& resources, const GState& initial = GState());
    // Starts reading content held in memory (a template the engine made),
    // with the given resources. Nothing is added to the document.
    void beginContent(const Document& doc, std::string_view content, const Obj& resources,
                      const GState& initial = GState());

    // The next element of the current content, or null at its end. The element
    // stays valid until the current content is left (end()).
    const Element* next();
    // The element next() returned last.
    const Element* current() const;

    // Enters the form XObject of the current element (type Form): next() then
    // gives the form's elements, from the graphics state at the form element
    // (with the form's Matrix and BBox clip applied). False when the form is
    // already being read or the nesting is too deep; the reader stays where it was.
    bool formBegin();
    // Leaves the current form (back to the content that draws it), or ends
    // reading when no form is entered.
    void end();

    // 0 when not reading, 1 in the page (or stream), 2 and more in forms.
    int depth() const;
    // The form XObject being read (empty at depth 1).
    Obj currentForm() const;

    // Tolerant reading for what is begun from now on (see above); off by default.
    void setTolerant(bool tolerant) { tolerant_ = tolerant; }
    // Parts of the current content that tolerant reading left out: images
    // that could not be loaded, and a failure that ended the reading early
    // (counted once). 0 when everything was read.
    int failures() const;

private:
    struct Level;
    void run(pdf_document* doc, const Obj& contents, const Obj& resources, const GState& initial, Obj form);
    void runTolerant(pdf_document* doc, const Obj& contents, const Obj& resources, const GState& initial, Level& level);

    pdf_document* doc_ = nullptr;
    std::vector<std::unique_ptr<Level>> levels_;
    struct FontCache;
    std::unique_ptr<FontCache> fonts_;
    bool tolerant_ = false;
};

} // namespace qv::toolkit
