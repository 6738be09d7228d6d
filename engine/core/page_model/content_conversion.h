// Content conversion: the elements of a page's content (and of the forms it
// draws) into the current page of a PowerDoc: text runs with their fonts,
// colours and character positions, and image placements.
//
// Failures are reported only through bits of the page's word
// (POWERDOC_CONVERT_*, quorvel/conversion.h); what was appended before a
// failure stays in the page.
#pragma once

#include "core/page_model/device_space.h"
#include "core/page_model/font_identification.h"
#include "core/page_model/text_run_gaps.h"
#include "quorvel/conversion.h"
#include "quorvel/powerdoc.h"
#include "toolkit/content_reader.h"

#include <cstdint>

namespace qv::core {

// Walks the elements from the reader's current position to the end of the
// current content (page or form). `privateText` marks the runs of content
// that carries the OCR-overlay mark; a form takes its own mark, not its
// caller's.
void PowerDocConvertContent(toolkit::ContentReader& reader, PowerDoc* doc, const DeviceSpace& space,
                            ConversionFonts& fonts, RunGeometry& geometry, uint32_t* flags, bool privateText);

// Converts the elements of one text object, `begin` being its text-begin
// element. True when it stopped at another text-begin element (a text object
// without its end), which then begins the next text object.
bool PowerDocConvertTextObject(toolkit::ContentReader& reader, const toolkit::Element& begin, PowerDoc* doc,
                               const DeviceSpace& space, ConversionFonts& fonts, RunGeometry& geometry, uint32_t* flags,
                               bool privateText);

// Appends one PowerDocImage for an image XObject element (an image mask, and
// an image less than one pixel wide or high, add nothing).
void PowerDocAddImageRecord(toolkit::ContentReader& reader, const toolkit::Element& image, PowerDoc* doc,
                            const DeviceSpace& space, uint32_t* flags);

// One text element into a run of the current page (text_run_building.cpp).
// `firstRun` is the text object's first-run mark, cleared when a run is made.
// What the layout needs of the run beyond its record goes into `geometry`.
void convertTextElement(const toolkit::Element& text, PowerDoc* doc, const DeviceSpace& space, ConversionFonts& fonts,
                        RunGeometry& geometry, uint32_t* flags, bool privateText, bool& firstRun);

} // namespace qv::core
