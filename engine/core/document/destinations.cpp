/*
 * Turns a link's or outline item's destination into an explicit array, or a dictionary holding
 * one, and its page and fit elements into numbers. A name or string is looked up in the
 * catalogue's dictionary, then in the name tree, and the answer goes round the same loop again.
 * Page references are numbered through a map built once per PageNumbers object.
 */
#include "core/document/destinations.h"

#include "core/base/tolerated_failure.h"

#include <set>

namespace qv::core {
namespace {

using toolkit::Obj;

// The value of `key` (string bytes) in the name tree below `node`.
Obj nameTreeLookup(const Obj& node, const std::string& key, std::set<int>& seen, int depth)
{
    if (depth > kMaxNameTreeDepth || !node.isDict())
        return {};
    // The set is shared by all branches, so a node reached twice is searched once; direct nodes
    // are held only by the depth limit.
    if (node.isIndirect() && !seen.insert(node.num()).second)
        return {};
    Obj names = node.get("Names").resolve();
    if (names.isArray()) {
        // Keys and values alternate; an unpaired last key is skipped, so five elements give the
        // pairs at 0 and 2.
        for (int i = 0; i + 1 < names.size(); i += 2) {
            Obj name = names.at(i).resolve();
            if (name.isString() && name.asBytes() == key)
                return names.at(i + 1).resolve();
        }
    }
    Obj kids = node.get("Kids").resolve();
    if (kids.isArray()) {
        for (int i = 0; i < kids.size(); ++i) {
            Obj kid = kids.at(i);
            Obj limits = kid.resolve().get("Limits").resolve();
            if (limits.isArray() && limits.size() == 2 && limits.at(0).resolve().isString() &&
                limits.at(1).resolve().isString()) {
                std::string low = limits.at(0).resolve().asBytes();
                std::string high = limits.at(1).resolve().asBytes();
                if (key < low || key > high)
                    continue;
            }
            Obj found = nameTreeLookup(kid, key, seen, depth + 1);
            if (!found.empty())
                return found;
        }
    }
    return {};
}

Obj namedDestination(const toolkit::Document& doc, const std::string& name)
{
    Obj catalog = doc.catalog();
    Obj dests = catalog.get("Dests").resolve();
    if (dests.isDict()) {
        Obj found = dests.get(name).resolve();
        if (!found.empty() && !found.isNull())
            return found;
    }
    Obj tree = catalog.get("Names").resolve().get("Dests");
    std::set<int> seen;
    return nameTreeLookup(tree, name, seen, 0);
}

} // namespace

int32_t fitTypeCode(const std::string& name)
{
    static const char* const kFits[] = {"XYZ", "Fit", "FitH", "FitV", "FitR", "FitB", "FitBH", "FitBV"};
    for (int32_t i = 0; i < 8; ++i)
        if (name == kFits[i])
            return i;
    return 0;
}

Obj resolveDestination(const toolkit::Document& doc, const Obj& destination)
{
    Obj dest = destination.resolve();
    // A name may stand for a name that stands for ...: a few steps only.
    for (int step = 0; step < 4; ++step) {
        // A looked-up value is examined only on the next pass, so up to three lookups can resolve
        // and the result of a fourth is dropped.
        if (dest.isArray())
            return dest;
        if (dest.isDict())
            return dest.get("D").resolve().isArray() ? dest : Obj();
        if (dest.isName())
            dest = namedDestination(doc, dest.asName());
        else if (dest.isString())
            dest = namedDestination(doc, dest.asBytes());
        else
            return {};
    }
    return {};
}

int32_t PageNumbers::ofDestinationPage(const Obj& page)
{
    // In a ten-page document 0 gives 1 and 9 gives 10, while 10 and -1 give 0.
    if (page.isInt()) {
        int64_t index = page.asInt64();
        return index >= 0 && index < doc_.pageCount() ? static_cast<int32_t>(index + 1) : 0;
    }
    if (!page.isIndirect())
        return 0;
    if (!loaded_) {
        // Set before the loop so that the scan is not repeated; a page that fails is just missing
        // from the map, and an object listed twice keeps its lower page number.
        loaded_ = true;
        int count = doc_.pageCount();
        for (int p = 1; p <= count; ++p)
            tolerate([&] { byObject_.emplace(doc_.pageObject(p).num(), p); });
    }
    auto found = byObject_.find(page.num());
    return found == byObject_.end() ? 0 : found->second;
}

} // namespace qv::core
