// The form-field list of an open document: one node per field, each with a
// type record mirroring the field's dictionary (quorvel/fields.h), and the
// re-reading of a field's value after an outside change.
//
// Field values and option texts are kept as UTF-8 (see quorvel/fields.h).
#pragma once

#include "quorvel/fields.h"
#include "quorvel/handle.h"
#include "toolkit/document.h"
#include "toolkit/object.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qv::core {

// Field trees deeper than this are not followed further.
inline constexpr int kMaxFieldDepth = 64;

// The dictionaries of the form's field tree ("Root" "AcroForm" "Fields" and
// the "Kids" below it) that have no kids of their own, in tree order. Each
// object is visited once, so a tree that refers back to itself ends.
std::vector<qv::toolkit::Obj> terminalFields(const qv::toolkit::Document& doc);

// The fully qualified name: the "T" texts of the field and its parents,
// joined by ".", outermost first.
std::u16string fullFieldName(const qv::toolkit::Obj& field);

// Appends nodes to the list at *head. With objNum 0, one node for every
// terminal field of the form; otherwise one node for the widget with that
// object number (added during page conversion). Returns the object number of
// the last node appended, 0 when none (and for a null handle).
int32_t PdfBuildFieldList(PdfDocHandle* handle, int32_t objNum, PdfFieldNode** head);

// Builds one node for `field`, appended after `tail` (or as the head), and
// stores it in *out. Returns 1, -1 for a direct dictionary (no node), -2 when
// building failed (no node is left behind).
int32_t PdfBuildFieldNode(PdfDocHandle* handle, const qv::toolkit::Obj& field, int32_t isWidget,
                          int32_t fromFieldTree, PdfFieldNode** head, PdfFieldNode* tail, PdfFieldNode** out);

// Re-read a field's dictionary after an outside change (the FDF import).
void PdfReadChoiceFieldInfo(PdfDocHandle* handle, const qv::toolkit::Obj& field, PdfFieldNode* node,
                            uint8_t setTopIndex, uint8_t trackChanges, uint8_t rebuild);
void PdfReadTextFieldValue(PdfDocHandle* handle, const qv::toolkit::Obj& field, PdfFieldNode* node,
                           uint8_t trackChanges, uint8_t rebuild);

// The font name and size of a choice field's default appearance: the text
// before the first " Tf". False (nothing parsed) when it selects none.
bool parseChoiceDA(const std::string& da, std::string* fontName, double* fontSize);

} // namespace qv::core
