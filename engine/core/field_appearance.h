// Normal appearances ("AP" "N") of text fields and choice fields, rebuilt
// from their records so that every viewer shows the field's value.
#pragma once

#include "quorvel/fields.h"
#include "quorvel/handle.h"

#include <cstdint>

namespace qv::core {

// Rebuilds a text field's appearance: the content of its current normal
// appearance is kept and only the first "Tx" marked-content section is
// replaced by the field's text (value, else with useDefault its default
// value), drawn with the font, size and colour of its default appearance
// string. A field with no text to show loses its "AP". A default appearance
// whose font cannot be found draws in standard Helvetica, so a value is
// never left without an appearance. Never throws.
void PdfBuildTextFieldAppearance(PdfDocHandle* handle, PdfFieldNode* node, uint8_t useDefault) noexcept;

// Rebuilds a choice field's appearance from scratch: the combo box's text,
// or the visible rows of a list box with the selected rows highlighted. The
// old appearance is replaced only once the new one is built. Never throws.
void PdfBuildChoiceFieldAppearance(PdfDocHandle* handle, PdfFieldNode* node) noexcept;

} // namespace qv::core
