// The interactive-form defaults that an open prepares in the document handle:
// holders of the AcroForm, its "DR" and "Font" dictionaries, the default
// appearance string, the font names it selects and those of "DR", and the
// description of its font.
//
// The handle's fields hold engine-owned objects:
//   acroForm, defaultResources, resourceFonts  heap qv::toolkit::Obj
//   daFont                                     heap PdfFontListEntry
//   daText                                     heap, zero-filled, daTextSize bytes
//   daFontNames, resourceFontNames             heap FontNameList
// releaseAcroForm gives every one of them back.
#pragma once

#include "quorvel/handle.h"
#include "toolkit/document.h"
#include "toolkit/object.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qv::core {

using FontNameList = std::vector<std::string>;

// The default appearance used when the AcroForm has none.
inline constexpr char kDefaultDA[] = "/Helv 0 Tf 0 g";

// True when the catalogue's "AcroForm" entry exists and is not the null object
// (false when the toolkit cannot read it).
bool PdfDocHasAcroForm(const qv::toolkit::Document& doc);

// Prepares the form defaults in the handle for `doc`, its document (whose
// catalogue must have an AcroForm). Adds to the document a "DR" dictionary and a "Font" dictionary
// inside it where they are missing, and a font for every font name the
// default appearance selects that "DR" lacks. False when the toolkit fails;
// whatever was stored in the handle before the failure stays there for
// releaseAcroForm. Other failures, running out of memory among them, are
// thrown on.
bool PdfAcroFormInit(PdfDocHandle& handle, const qv::toolkit::Document& doc);

// Appends to `list` every font name that `text` selects with "Tf" (each name
// once, without its slash) and returns the list's length.
int32_t PdfParseDAFontNames(const char* text, FontNameList* list);

// Appends to `list` every key of the "Font" dictionary of `defaultResources`
// that the list lacks; returns how many were appended.
int32_t PdfGatherDRFontNames(const qv::toolkit::Obj& defaultResources, FontNameList* list);

// For every name of `daNames` that the "Font" dictionary of `defaultResources`
// lacks, adds a new font (BaseFont `baseFont`, Encoding `encoding`, Subtype
// `subtype`, Type Font) under that name and appends the name to `drNames`.
// Returns the number of fonts added.
int32_t PdfAddMissingDAFonts(const qv::toolkit::Document& doc, const FontNameList& daNames, FontNameList* drNames,
                             const qv::toolkit::Obj& defaultResources, const char* baseFont, const char* encoding,
                             const char* subtype);

// Releases the form defaults of the handle (fields acroForm .. resourceFontNames)
// and clears them. The field list and addedFonts are not touched.
void releaseAcroForm(PdfDocHandle* handle) noexcept;

// Views of the handle's holders; an empty object or list when not set.
const qv::toolkit::Obj& formAcroForm(const PdfDocHandle* handle);
const qv::toolkit::Obj& formDefaultResources(const PdfDocHandle* handle);
const qv::toolkit::Obj& formResourceFonts(const PdfDocHandle* handle);
const FontNameList& formDAFontNames(const PdfDocHandle* handle);
const FontNameList& formResourceFontNames(const PdfDocHandle* handle);

} // namespace qv::core
