// The element writer: builds a content stream and its resources from elements
// (read by ContentReader, or made with ElementBuilder).
//
// Use:
//   ContentWriter writer(doc);
//   writer.beginOnPage(page, ContentWriter::Placement::Replace);
//   while (const Element* e = reader.next())
//       writer.writeElement(*e);                 // drawn exactly as it was
//   writer.endOnPage();
//
//   writer.begin();                              // a new form XObject
//   writer.writeElement(builder.groupBegin());
//   ...
//   Obj form = writer.endAsForm(bbox);
//
// writeElement re-establishes everything the element's drawing depends on —
// the transformation, colours, line style, opacity and blend mode, text state
// and text position — against what the stream has set so far, because state
// persists between elements (text state and colours even across BT/ET) and an
// element may be written far from where it was read. Fonts, images, forms,
// colour spaces, patterns, shadings, ExtGStates and marked-content properties
// are named in the resources as they are met; objects of another document are
// copied into this one. Numbers never depend on the process locale.
//
// What writeElement cannot re-establish is the clip: it is built by the clip
// paths and q/Q (GroupBegin/GroupEnd) elements written.
#pragma once

#include "toolkit/document.h"
#include "toolkit/element.h"

#include <memory>
#include <string>
#include <string_view>

namespace qv::toolkit {

class ContentWriter {
public:
    enum class Placement {
        Underlay, // the new content is drawn below the page's content
        Overlay,  // above it (the page's content is wrapped in q/Q)
        Replace,  // instead of it
    };

    explicit ContentWriter(const Document& doc);
    ~ContentWriter();
    ContentWriter(const ContentWriter&) = delete;
    ContentWriter& operator=(const ContentWriter&) = delete;

    // New content with empty resources (for a form XObject or an appearance stream).
    void begin();
    // Content for `page`; endOnPage() combines it with the page's content.
    // For Underlay and Overlay the page's resources are kept and new names are
    // chosen so as not to clash with them.
    void beginOnPage(const Obj& page, Placement placement);

    void writeElement(const Element& element);
    // Raw operators, written as they are. They must leave the graphics state as
    // they found it (marked content, or a balanced q ... Q), unless nothing is
    // written after them. A line end follows them unless they end in one, or
    // `exact` asks for the bytes alone (the last operators of a content whose
    // bytes are given).
    void writeRaw(std::string_view operators, bool exact = false);

    // The content written so far and its resource dictionary.
    const std::string& content() const;
    Obj resources() const;

    // Ends as a new form XObject (Flate-compressed) with /BBox, /Matrix and the
    // resources; returns the reference to it.
    Obj endAsForm(const Rect& bbox, const Matrix& matrix = Matrix());
    // Ends as a new compressed stream object holding the content (its dictionary
    // has only /Length and /Filter); the resources are given back separately.
    struct StreamResult {
        Obj stream;
        Obj resources;
    };
    StreamResult endAsStream();
    // Installs the content on the page of beginOnPage.
    void endOnPage();

    // The end calls close q levels left open; a text object left open is closed
    // only where other content follows (Underlay, Overlay).
    bool inTextObject() const;

private:
    struct State;
    std::unique_ptr<State> s_;
};

} // namespace qv::toolkit
