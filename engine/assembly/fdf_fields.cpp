/*
 * Matches FDF field nodes to the document's fields by full name, for export and for import. On
 * export, markPushButtons and pruneFields edit the FDF tree in place. On import, importFields
 * flattens the tree with fdfFields, finds each name's record with documentField and writes into
 * the dictionary fetched by that record's object number, so the handle and the toolkit document
 * must belong together. The three tree walks build names alike, handing the parent's name plus "."
 * down as a prefix, and each starts with a fresh Guard, so one walk does not block the next.
 */
#include "assembly/fdf_fields.h"

#include "core/forms/field_list.h"
#include "toolkit/fdf_document.h"

#include <algorithm>
#include <cstdint>
#include <set>

namespace qv::assembly {
namespace {

using toolkit::Obj;

// FDF field trees are walked no deeper than this, and each object once.
constexpr int kDepthLimit = 64;

// Keeps a walk finite when Kids lead back to an ancestor. One instance has to serve the whole
// walk, because seen_ is its memory.
class Guard {
public:
    bool enter(const Obj& node, int depth)
    {
        // Tested before the insert, so an object refused for depth is not recorded and a shorter
        // path can still enter it.
        if (depth > kDepthLimit)
            return false;
        int num = node.num();
        // Direct objects, numbered 0, have no identity to record and are limited by depth alone;
        // for other numbers insert reports false on the second visit.
        return num == 0 || seen_.insert(num).second;
    }

private:
    std::set<int> seen_;
};

bool isNode(const Obj& o) { return o.isDict() || o.isStream(); }

std::u16string partialName(const Obj& node)
{
    Obj t = node.get("T");
    return t.isString() ? t.asTextUtf16() : std::u16string();
}

bool contains(const std::vector<std::u16string>& names, const std::u16string& name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

// An array and its nodes each take one depth, so a tree level costs two: top nodes are at 1, their
// kids at 3, and 32 levels fit within the limit.
void collectFields(const Obj& array, const std::u16string& prefix, int depth, Guard& guard, std::vector<FdfField>& out)
{
    if (!array.isArray() || !guard.enter(array, depth))
        return;
    for (int i = 0, n = array.size(); i < n; ++i) {
        Obj node = array.at(i);
        if (!isNode(node) || !guard.enter(node, depth + 1))
            continue;
        std::u16string partial = partialName(node);
        if (partial.empty())
            continue;
        std::u16string full = prefix + partial;
        // Nodes that share a full name are all kept; on import they are applied in this order, so
        // the last "V" given stays.
        out.push_back({node, full});
        collectFields(node.get("Kids"), full + u".", depth + 2, guard, out);
    }
}

bool isEmptyStream(const Obj& o)
{
    if (!o.isStream())
        return false;
    // Any key besides "Length" counts as content, even when the stream has no bytes.
    for (int i = 0, n = o.dictSize(); i < n; ++i)
        if (o.keyAt(i) != "Length")
            return false;
    return o.rawStreamBytes().empty();
}

// A value that says nothing: missing, null, an empty name, string, array or
// dictionary, or an empty stream.
bool emptyValue(const Obj& v)
{
    if (v.empty() || v.isNull())
        return true;
    if (v.isName())
        return v.asName().empty();
    if (v.isString())
        return v.asBytes().empty();
    if (v.isArray())
        return v.size() == 0;
    // Comes before the dictionary case: a stream may answer isDict too, and its "Length" entry
    // would then make it look filled.
    if (v.isStream())
        return isEmptyStream(v);
    if (v.isDict())
        return v.dictSize() == 0;
    // Numbers and booleans end here, so 0 and false count as values.
    return false;
}

// Walks the push-button step over an array or node.
void markWalk(const PdfDocHandle* handle, const toolkit::Document& pdf, const Obj& at, const std::u16string& prefix,
              const std::vector<std::u16string>& names, int depth, Guard& guard)
{
    if (!guard.enter(at, depth))
        return;
    if (at.isArray()) {
        for (int i = 0, n = at.size(); i < n; ++i) {
            Obj element = at.at(i);
            if (element.isArray() || isNode(element))
                markWalk(handle, pdf, element, prefix, names, depth + 1, guard);
        }
        return;
    }
    std::u16string partial = partialName(at);
    if (partial.empty())
        return;
    std::u16string full = prefix + partial;
    if (contains(names, full)) {
        PdfFieldNode* field = documentField(handle, full);
        // The name list can hold fields with object number 0, which documentField passes over, so
        // the lookup may be null.
        if (field && field->fieldType == PdfFieldTypePushButton) {
            // Only a missing or null "V" is no value here; an empty string is one, unlike in
            // emptyValue.
            Obj value = at.get("V");
            Obj appearance = pdf.fetch(field->objNum).get("AP");
            if ((value.empty() || value.isNull()) && !appearance.empty() && !appearance.isNull())
                at.put("AP", at.newDictBeside(0));
        }
    }
    Obj kids = at.get("Kids");
    if (kids.isArray())
        markWalk(handle, pdf, kids, full + u".", names, depth + 1, guard);
}

// Tells the caller whether to take `at` out of its array. Arrays, and objects the guard refuses,
// answer false.
bool pruneRemoves(const Obj& at, const std::u16string& prefix, const PruneRule& rule, int depth, Guard& guard);

// Prunes the elements of an array; the array itself stays.
void pruneArray(const Obj& array, const std::u16string& prefix, const PruneRule& rule, int depth, Guard& guard)
{
    int i = 0;
    // The size is read anew each round and `i` stays put after an erase, since the next element
    // has moved into its place.
    while (i < array.size()) {
        Obj element = array.at(i);
        bool structured = element.isArray() || isNode(element);
        if (structured && pruneRemoves(element, prefix, rule, depth + 1, guard)) {
            array.erase(i);
            continue;
        }
        // Catches empty elements that were answered with false, such as a nested array whose own
        // elements have all been pruned.
        if ((element.isDict() && !element.isStream() && element.dictSize() == 0) ||
            (element.isArray() && element.size() == 0) || isEmptyStream(element)) {
            array.erase(i);
            continue;
        }
        ++i;
    }
}

bool pruneRemoves(const Obj& at, const std::u16string& prefix, const PruneRule& rule, int depth, Guard& guard)
{
    if (!guard.enter(at, depth))
        return false;
    if (at.isArray()) {
        pruneArray(at, prefix, rule, depth, guard);
        return false;
    }
    // The answer for unlisted names, which a match in `listed` flips. With "a.b" listed,
    // excludeListed false keeps a.b and drops other document fields; true drops a.b and keeps the
    // others, subject to the value test. Nameless nodes take the unflipped answer.
    bool remove = !rule.excludeListed;
    std::u16string partial = partialName(at);
    if (partial.empty())
        return remove;
    std::u16string full = prefix + partial;
    if (contains(rule.documentNames, full)) {
        if (contains(rule.listed, full))
            remove = !remove;
        if (remove)
            return true;
        if (rule.keepEmptyValues)
            return false;
        return emptyValue(at.get("V"));
    }
    // A group: kept unless nothing but its name is left.
    Obj kids = at.get("Kids");
    if (kids.isArray()) {
        pruneArray(kids, full + u".", rule, depth + 1, guard);
        if (kids.size() == 0)
            at.remove("Kids");
    }
    // If group "a" holds only "a.b" and that is pruned, "Kids" is removed above, "T" is the last
    // entry and the group goes too.
    if (at.dictSize() == 1 && at.get("T").isString()) {
        at.remove("T");
        return true;
    }
    return at.dictSize() == 0;
}

// A number as the flag words take it: truncated to 32 bits.
uint32_t flagWord(const Obj& value)
{
    int64_t v = value.isInt() ? value.asInt64() : static_cast<int64_t>(value.asReal());
    return static_cast<uint32_t>(v);
}

void importFlags(const Obj& field, const Obj& from, const char* key, const char* setKey, const char* clearKey)
{
    // A direct key replaces the whole word and the set and clear keys are ignored. Otherwise bits
    // are set first and cleared second, so clearing wins: 6 with set 1 and clear 2 becomes 7, then
    // 5.
    Obj value = from.get(key);
    if (!value.empty() && !value.isNull()) {
        field.put(key, Obj::integer(flagWord(value)));
        return;
    }
    Obj set = from.get(setKey);
    if (set.isNumber()) {
        Obj current = field.get(key);
        uint32_t word = current.isNumber() ? flagWord(current) | flagWord(set) : flagWord(set);
        field.put(key, Obj::integer(word));
    }
    Obj clear = from.get(clearKey);
    // Read again because the set step may have changed it. Without a number in the field nothing
    // is cleared and no entry is made.
    Obj current = field.get(key);
    if (clear.isNumber() && current.isNumber())
        field.put(key, Obj::integer(flagWord(current) & ~flagWord(clear)));
}

bool present(const Obj& v) { return !v.empty() && !v.isNull(); }

void copyEntry(const Obj& field, const Obj& from, const char* key, toolkit::ObjectImporter& importer)
{
    Obj value = from.get(key);
    if (!present(value))
        return;
    // The value belongs to the FDF document and needs a copy made for the target. An empty copy
    // leaves the field's old entry alone.
    Obj copy = importer.import(value);
    if (!copy.empty())
        field.put(key, copy);
}

void importField(const PdfDocHandle& handle, const toolkit::Document& pdf, PdfFieldNode* entry, const Obj& field,
                 const Obj& from, toolkit::ObjectImporter& importer, bool trackChanges)
{
    importFlags(field, from, "Ff", "SetFf", "ClrFf");
    // The record's flags are refreshed before the switch, whose rich text test reads them.
    Obj ff = field.get("Ff");
    if (ff.isNumber())
        entry->fieldFlags = flagWord(ff);
    importFlags(field, from, "F", "SetF", "ClrF");
    copyEntry(field, from, "A", importer);

    Obj actions = from.get("AA");
    if (actions.isDict()) {
        Obj existing = field.get("AA");
        // Two dictionaries are merged key by key, so actions the FDF does not mention remain.
        if (existing.isDict()) {
            for (int i = 0, n = actions.dictSize(); i < n; ++i) {
                std::string key = actions.keyAt(i);
                Obj value = actions.valueAt(i);
                if (key.empty() || !present(value))
                    continue;
                Obj copy = importer.import(value);
                if (!copy.empty())
                    existing.put(key, copy);
            }
        } else {
            copyEntry(field, from, "AA", importer);
        }
    }

    constexpr uint32_t kRichText = 0x2000000;
    switch (entry->fieldType) {
    case PdfFieldTypePushButton: copyEntry(field, from, "IF", importer); break;
    case PdfFieldTypeText:
        if (entry->fieldFlags & kRichText)
            copyEntry(field, from, "RV", importer);
        // Only a value the FDF gives replaces the field's: an FDF field may
        // carry flags or actions alone.
        copyEntry(field, from, "V", importer);
        // Has to follow the copies, so that the record is refreshed from the new entries.
        core::PdfReadTextFieldValue(handle, pdf, field, entry, trackChanges ? 1 : 0, 1);
        break;
    case PdfFieldTypeChoice:
        copyEntry(field, from, "Opt", importer);
        copyEntry(field, from, "V", importer);
        core::PdfReadChoiceFieldInfo(pdf, field, entry, 1, trackChanges ? 1 : 0, 1);
        break;
    default: break;
    }
}

} // namespace

std::vector<FdfField> fdfFields(const Obj& fields)
{
    std::vector<FdfField> out;
    Guard guard;
    collectFields(fields, u"", 0, guard, out);
    return out;
}

std::vector<std::u16string> documentFieldNames(const PdfDocHandle* handle)
{
    std::vector<std::u16string> names;
    for (const PdfFieldNode* node = handle ? handle->fieldList : nullptr; node; node = node->next) {
        if (!node->fromFieldTree || !node->fullName || !*node->fullName)
            continue;
        std::u16string name(node->fullName);
        if (!contains(names, name))
            names.push_back(std::move(name));
    }
    return names;
}

PdfFieldNode* documentField(const PdfDocHandle* handle, const std::u16string& fullName)
{
    // The null test must precede the comparison, which reads the string. Number 0 is skipped
    // because callers fetch the dictionary by it.
    for (PdfFieldNode* node = handle ? handle->fieldList : nullptr; node; node = node->next)
        if (node->fromFieldTree && node->objNum != 0 && node->fullName && *node->fullName && fullName == node->fullName)
            return node;
    return nullptr;
}

void markPushButtons(const PdfDocHandle* handle, const toolkit::Document& pdf, const Obj& fields,
                     const std::vector<std::u16string>& documentNames)
{
    Guard guard;
    markWalk(handle, pdf, fields, u"", documentNames, 0, guard);
}

void pruneFields(const Obj& fields, const PruneRule& rule)
{
    Guard guard;
    // The answer for the root is dropped, so the `fields` array stays even when it ends up empty.
    pruneRemoves(fields, u"", rule, 0, guard);
}

void importFields(PdfDocHandle* handle, const toolkit::Document& pdf, const toolkit::Document& fdf,
                  toolkit::ObjectImporter& importer, bool trackChanges)
{
    for (const FdfField& f : fdfFields(toolkit::fdfRoot(fdf).get("Fields"))) {
        PdfFieldNode* entry = documentField(handle, f.fullName);
        if (!entry)
            continue;
        Obj field = pdf.fetch(entry->objNum);
        if (!field.isDict())
            continue;
        importField(*handle, pdf, entry, field, f.node, importer, trackChanges);
    }
}

} // namespace qv::assembly
