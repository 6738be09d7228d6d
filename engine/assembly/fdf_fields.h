// Form fields between a document and an FDF file: the full names of FDF
// field trees, the document's fields by full name, the export's push-button
// and prune steps and the import's field step.
//
// A node of an FDF field tree has the partial name of its "T" text; its full
// name is the non-empty partial names of its ancestors, each followed by
// ".", then its own. A node without a non-empty "T" ends the descent.
#pragma once

#include "quorvel/fields.h"
#include "quorvel/handle.h"
#include "toolkit/document.h"
#include "toolkit/object_import.h"

#include <string>
#include <vector>

namespace qv::assembly {

struct FdfField {
    toolkit::Obj node;
    std::u16string fullName;
};

// Every node of the tree `fields` (an array of nodes) with a non-empty
// partial name, parents before their kids, with its full name.
std::vector<FdfField> fdfFields(const toolkit::Obj& fields);

// The full names of the document's listed fields, each once, in list order.
std::vector<std::u16string> documentFieldNames(const PdfDocHandle* handle);
// The first listed field of that full name with a field dictionary; null
// when there is none.
PdfFieldNode* documentField(const PdfDocHandle* handle, const std::u16string& fullName);

struct PruneRule {
    std::vector<std::u16string> documentNames; // documentFieldNames
    std::vector<std::u16string> listed;        // the caller's names
    bool excludeListed = false;                // the caller's names are the fields to leave out
    bool keepEmptyValues = false;
};

// Export: a push button that the FDF gives no value, whose document field
// has an appearance, gets an empty "AP" in the FDF.
void markPushButtons(const PdfDocHandle* handle, const toolkit::Document& pdf, const toolkit::Obj& fields,
                     const std::vector<std::u16string>& documentNames);
// Export: removes from the FDF field tree what the caller's names leave out,
// empty groups and, unless asked to keep them, fields without a value.
void pruneFields(const toolkit::Obj& fields, const PruneRule& rule);

// Import: writes the attributes and values of the FDF's fields into the
// document's fields of the same full names and refreshes their records.
void importFields(PdfDocHandle* handle, const toolkit::Document& pdf, const toolkit::Document& fdf,
                  toolkit::ObjectImporter& importer, bool trackChanges);

} // namespace qv::assembly
