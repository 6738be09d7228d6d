// Reading markup annotations into detail records, and the PDF text strings
// they hold.
#pragma once

#include "quorvel/annots.h"
#include "toolkit/document.h"
#include "toolkit/object.h"

#include <array>
#include <optional>
#include <string_view>

namespace qv::core {

// Fills `record->detail` (which must exist) from the annotation dictionary
// `annot` (an indirect object or one written straight into the page's
// "Annots"): kind and default flags from the record's kind,
// then each key in its own step. A key that is missing or of another type
// leaves its field as it was; a step whose reading fails sets its field to
// its fallback (texts freed and null, numbers 0, the colour to 1 1 0 without
// hasColor) and the reading goes on. Texts a step replaces are freed. Throws
// only when `annot` is no dictionary.
void PdfReadAnnotRecord(const toolkit::Obj& annot, PowerDocAnnot* record);

// A PDF text string as a new heap block of UTF-16 with its terminating zero,
// stored through `out`. False, storing nothing, for a null `out`, an object
// that is no string, an empty string or a string the toolkit fails to read;
// with `emptyBlock` a missing or empty text stores a block holding only the
// zero (and is true). Running out of memory is thrown on.
bool PdfReadTextString(const toolkit::Obj& value, char16_t** out, bool emptyBlock);

// Writes `text` under `key` of `dict` as a PDF text string. A null or empty
// text writes an empty string only with `emptyEntry` (true), else nothing
// (false). False for a null key or when the toolkit fails to write it; any
// other failure (out of memory) is thrown on.
bool PdfPutTextString(const toolkit::Obj& dict, const char* key, const char16_t* text, bool emptyEntry);

// The annotation's "C" in RGB (components 0..1): one number is gray, three
// RGB, four CMYK; nothing for a missing, empty or malformed "C".
std::optional<std::array<double, 3>> annotColourRgb(const toolkit::Obj& annot);

} // namespace qv::core
