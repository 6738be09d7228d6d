// Walking the form's field tree: its terminal fields, the widgets of the
// pages that belong to fields, and the name a field has in the tree.
#pragma once

#include "core/forms/field_inheritance.h"
#include "toolkit/document.h"
#include "toolkit/object.h"

#include <string>
#include <vector>

namespace qv::core {

// The dictionaries of the form's field tree ("Root" "AcroForm" "Fields" and
// the "Kids" below it) that have no kids of their own, in tree order. Each
// object is visited once, so a tree that refers back to itself ends.
std::vector<qv::toolkit::Obj> terminalFields(const qv::toolkit::Document& doc);

// Whether a widget annotation belongs to a form field: it is one itself (it
// names its field type or its name) or is the kid of one.
bool isFieldWidget(const qv::toolkit::Obj& widget);

// The form's fields as the field list holds them: the terminal fields of the
// tree, then the widgets of the pages, first to last, that belong to a field
// and that the tree does not reach (hyperref writes a radio group as fields
// of one name and lists only the first in "Fields"), each object once.
std::vector<qv::toolkit::Obj> formFields(const qv::toolkit::Document& doc);

// The fully qualified name: the "T" texts of the field and its parents,
// joined by ".", outermost first.
std::u16string fullFieldName(const qv::toolkit::Obj& field);

} // namespace qv::core
