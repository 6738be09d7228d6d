/*
 * Finds the fields of a document's form and builds their full names. formFields starts from the
 * leaves that terminalFields reaches through the AcroForm's Fields array, then searches the pages
 * for field widgets the tree does not list. Both walks tolerate failed reads entry by entry, so
 * one broken object does not end the search.
 */
#include "core/forms/field_tree.h"

#include "core/base/tolerated_failure.h"

#include <set>

namespace qv::core {

using qv::toolkit::Document;
using qv::toolkit::Obj;

namespace {

void collectTerminal(const Obj& kids, int depth, std::set<int>& visited, std::vector<Obj>& out)
{
    const int count = kids.size();
    for (int i = 0; i < count; ++i) {
        Obj kid;
        tolerate([&] { kid = kids.at(i); });
        const int num = kid.num();
        // Skips an object met before, which stops both duplicates and loops. Direct objects have
        // number 0 and cannot be tracked, so the depth limit bounds those.
        if (num != 0 && !visited.insert(num).second)
            continue;
        Obj grandKids;
        tolerate([&] {
            Obj k = kid.get("Kids");
            if (k.isArray() && k.size() > 0)
                grandKids = k;
        });
        if (grandKids.empty()) {
            out.push_back(kid);
            continue;
        }
        // Arrays are entered in the set under negative numbers to keep them apart from fields:
        // array 12 is -12, field 12 is 12.
        if (depth + 1 < kMaxFieldDepth && (grandKids.num() == 0 || visited.insert(-grandKids.num()).second))
            collectTerminal(grandKids, depth + 1, visited, out);
    }
}

} // namespace

std::vector<Obj> terminalFields(const Document& doc)
{
    std::vector<Obj> out;
    Obj fields;
    tolerate([&] { fields = doc.catalog().get("AcroForm").get("Fields"); });
    if (!fields.isArray())
        return out;
    std::set<int> visited;
    if (fields.num() != 0)
        visited.insert(-fields.num());
    collectTerminal(fields, 0, visited, out);
    return out;
}

bool isFieldWidget(const Obj& widget)
{
    const auto present = [](const Obj& value) { return !value.empty() && !value.isNull(); };
    return present(widget.get("FT")) || present(widget.get("T")) || widget.get("Parent").resolve().isDict();
}

std::vector<Obj> formFields(const Document& doc)
{
    std::vector<Obj> fields = terminalFields(doc);
    std::set<int> listed;
    for (const Obj& field : fields)
        listed.insert(field.num());
    const int pages = valueOr(0, [&] { return doc.pageCount(); });
    for (int page = 1; page <= pages; ++page) {
        Obj annots;
        tolerate([&] { annots = doc.pageObject(page).get("Annots"); });
        for (int i = 0, count = annots.isArray() ? annots.size() : 0; i < count; ++i) {
            tolerate([&] {
                const Obj annot = annots.at(i);
                const int num = annot.num();
                // The insert comes last, so only accepted widgets are marked as listed.
                if (num != 0 && annot.isDict() && annot.get("Subtype").isName("Widget") && isFieldWidget(annot) &&
                    listed.insert(num).second)
                    fields.push_back(annot);
            });
        }
    }
    return fields;
}

std::u16string fullFieldName(const Obj& field)
{
    std::vector<std::u16string> parts;
    for (const Obj& level : fieldLineage(field)) {
        Obj t = level.get("T");
        if (t.isString()) {
            std::u16string part = t.asTextUtf16();
            if (!part.empty())
                parts.push_back(std::move(part));
        }
    }
    std::u16string name;
    // The parts were gathered from the field upwards, so they are joined backwards: "street" below
    // "address" gives "address.street". A level without a T adds no dot.
    for (auto it = parts.rbegin(); it != parts.rend(); ++it) {
        if (!name.empty())
            name += u'.';
        name += *it;
    }
    return name;
}

} // namespace qv::core
