// Building the type record of one field-list node from the field's
// dictionary (quorvel/fields.h), one file per field type, and the reads they
// share. Every read is tolerated on its own (tolerated_failure.h): a read
// that fails leaves its target at the default and the build goes on.
#pragma once

#include "quorvel/fields.h"
#include "quorvel/handle.h"
#include "toolkit/document.h"
#include "toolkit/object.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qv::core {

// Field flags ("Ff").
inline constexpr uint32_t kFieldRadio = 0x8000;
inline constexpr uint32_t kFieldPushButton = 0x10000;
inline constexpr uint32_t kFieldNoToggleToOff = 0x4000;
inline constexpr uint32_t kFieldRadiosInUnison = 0x2000000;
inline constexpr uint32_t kFieldCombo = 0x20000;
inline constexpr uint32_t kFieldEditable = 0x40000;
inline constexpr uint32_t kFieldMultiSelect = 0x200000;

uint32_t flagsOf(const qv::toolkit::Obj& number);

// A string entry as the records keep it: its text in UTF-8, null when empty.
char* textEntry(const qv::toolkit::Obj& dict, const char* key);
char* nameEntry(const qv::toolkit::Obj& dict, const char* key);
char16_t* wideEntry(const qv::toolkit::Obj& dict, const char* key);

// The widget's box (left, top, right, bottom) from its "Rect": left 0,
// bottom 0, and the widget's size.
void boxFromRect(const qv::toolkit::Obj& field, double box[4]);
// The box from the "BBox" of the normal appearance stream.
void boxFromBBox(const qv::toolkit::Obj& normal, double box[4]);
// The normal appearance stream's "Matrix", when it has six entries.
void matrixFrom(const qv::toolkit::Obj& normal, double matrix[6]);

// The records of each type, for a node whose object number is known.
void buildPushButton(const qv::toolkit::Obj& field, PdfButtonFieldInfo& info);
void buildCheckBox(const qv::toolkit::Obj& field, PdfFieldNode& node, PdfButtonFieldInfo& info);
void buildRadio(const qv::toolkit::Obj& field, PdfFieldNode& node, PdfButtonFieldInfo& info);
void buildText(const PdfDocHandle& handle, const qv::toolkit::Document& doc, const qv::toolkit::Obj& field,
               PdfFieldNode& node, PdfTextFieldInfo& info);
void buildChoice(const PdfDocHandle& handle, const qv::toolkit::Document& doc, const qv::toolkit::Obj& field,
                 PdfFieldNode& node, PdfChoiceFieldInfo& info);
void buildSignature(const qv::toolkit::Obj& field, PdfFieldNode& node, PdfSignatureFieldInfo& info);

// Radio buttons among `nodes` that are fields of their own (no parent group)
// under one full name form one group, as a parent's kids do: each gets room
// for the others in siblingCount and siblingObjNums.
void groupSameNamedRadios(const std::vector<PdfFieldNode*>& nodes);

// Gives every button of `buttons` (nodes of one call that have siblings) the
// object numbers of the others of its group among them: the kids of its
// parent field, or the radio fields of its name. Bit 0 of linkFlags stays set
// while every sibling has the same radio on-state name.
void linkButtonSiblings(const std::vector<PdfFieldNode*>& buttons);

} // namespace qv::core
