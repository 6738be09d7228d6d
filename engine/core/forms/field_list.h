// The form-field list of an open document: one node per field, each with a
// type record mirroring the field's dictionary (quorvel/fields.h), and the
// re-reading of a field's value after an outside change.
//
// The list is built here; the tree walk is in field_tree.h, the inheritance
// rule in field_inheritance.h, and each type's record in <type>_field_info.cpp.
//
// Field values and option texts are kept as UTF-8 (see quorvel/fields.h).
#pragma once

#include "quorvel/fields.h"
#include "quorvel/handle.h"
#include "toolkit/document.h"
#include "toolkit/object.h"

#include <cstdint>

namespace qv::core {

// The list is built for `handle`, whose form defaults the records read, on
// `doc`, its document as the caller resolved it.
//
// Appends nodes to the list at *head. With objNum 0, one node for every field
// of the form (formFields, field_tree.h), and the buttons of each group are
// linked: the kids of one parent field, and radio buttons that are fields of
// one name; otherwise one node for the widget with that object number (added
// during page conversion). Returns the object number of the last node
// appended, 0 when none (and for a null handle). Running out of memory is
// thrown on; the nodes appended before stay in the list.
int32_t PdfBuildFieldList(const PdfDocHandle& handle, const qv::toolkit::Document& doc, int32_t objNum,
                          PdfFieldNode** head);

// Builds one node for `field`, appended after `tail` (or as the head), and
// stores it in *out. Returns 1, -1 for a direct dictionary (no node), -2 when
// the toolkit failed in building it (no node is left behind). Running out of
// memory is thrown on, with no node left behind either.
int32_t PdfBuildFieldNode(const PdfDocHandle& handle, const qv::toolkit::Document& doc, const qv::toolkit::Obj& field,
                          int32_t isWidget, int32_t fromFieldTree, PdfFieldNode** head, PdfFieldNode* tail,
                          PdfFieldNode** out);

// Re-read a field's dictionary after an outside change (the FDF import).
void PdfReadChoiceFieldInfo(const qv::toolkit::Document& doc, const qv::toolkit::Obj& field, PdfFieldNode* node,
                            uint8_t setTopIndex, uint8_t trackChanges, uint8_t rebuild);
void PdfReadTextFieldValue(const PdfDocHandle& handle, const qv::toolkit::Document& doc, const qv::toolkit::Obj& field,
                           PdfFieldNode* node, uint8_t trackChanges, uint8_t rebuild);

} // namespace qv::core
