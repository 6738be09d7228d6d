// Normal appearances ("AP" "N") of text fields and choice fields, rebuilt
// from their records so that every viewer shows the field's value, and of
// the states of check boxes and radio buttons that have none.
#pragma once

#include "quorvel/fields.h"
#include "quorvel/handle.h"
#include "toolkit/document.h"
#include "toolkit/object.h"

#include <cstdint>

namespace qv::core {

// The builders work on `doc`, the document of `handle` (whose form defaults
// they read), as the caller resolved it.
//
// Rebuilds a text field's appearance: the content of its current normal
// appearance is kept and only the first "Tx" marked-content section is
// replaced by the field's text (value, else with useDefault its default
// value), drawn with the font, size and colour of its default appearance
// string. A field without a usable normal appearance starts from one that
// holds the widget's frame ("MK" background and border, widget_frame.h).
// A field with no text to show loses its "AP", unless its widget has a
// frame: then the section is left empty, so the border stays. A default
// appearance whose font cannot be found draws in standard Helvetica, so a
// value is never left without an appearance. A widget the toolkit fails to
// read or write keeps the appearance it has; other failures (out of memory)
// are thrown on.
void PdfBuildTextFieldAppearance(const PdfDocHandle& handle, const qv::toolkit::Document& doc, PdfFieldNode* node,
                                 uint8_t useDefault);

// Rebuilds a choice field's appearance from scratch: the widget's frame,
// then the combo box's text, or the visible rows of a list box with the
// selected rows highlighted. The old appearance is replaced only once the
// new one is built. A widget the toolkit fails to read or write keeps its
// appearance; other failures (out of memory) are thrown on.
void PdfBuildChoiceFieldAppearance(const qv::toolkit::Document& doc, PdfFieldNode* node);

// Gives a check box or radio button widget (fieldType PdfFieldTypeCheckBox or
// PdfFieldTypeRadio) the normal appearances its states lack: the on state's
// (named as the button's record names it; "Yes" for a check box whose
// appearances name no state at all) when it is not a stream, and the "Off"
// state's when that is named but not a stream, or missing while the on
// state's is built. Drawn from the widget's frame and caption character
// ("MK"); a widget whose normal appearance is one stream, or whose states
// have streams, is left as it is, and so is a widget the toolkit fails to
// read or write; other failures (out of memory) are thrown on.
void buildMissingButtonAppearances(const PdfDocHandle& handle, const qv::toolkit::Document& doc,
                                   const qv::toolkit::Obj& widget, int32_t fieldType);

} // namespace qv::core
