/*
 * Finds or creates the optional-content group that watermarks with the same usage share, and ties
 * content to it. The only lasting state is the document's own catalogue: watermarkLayer searches
 * the groups listed there, and on a miss builds one and enters it, which is how the next call with
 * the same settings finds it. The values the search compares are the ones the builder writes, so
 * the two have to change together.
 */
#include "assembly/watermark_layer.h"

#include <string>

namespace qv::assembly {
namespace {

using toolkit::Document;
using toolkit::Obj;

const char* state(bool on) { return on ? "ON" : "OFF"; }

// Either name is accepted whatever the foreground setting, since the "PageElement" subtype decides
// between front and back. The four usage entries must all agree; one differing state means another
// layer.
bool usageMatches(const Obj& group, const WatermarkUsage& u)
{
    if (!group.isDict() || !group.get("Type").isName("OCG"))
        return false;
    Obj name = group.get("Name");
    if (!name.isString())
        return false;
    std::string text = name.asText();
    if (text != "Watermark" && text != "Background")
        return false;
    Obj usage = group.get("Usage");
    return usage.get("Export").get("ExportState").isName(state(u.exportOn)) &&
           usage.get("PageElement").get("Subtype").isName(u.foreground ? "FG" : "BG") &&
           usage.get("Print").get("PrintState").isName(state(u.printOn)) &&
           usage.get("View").get("ViewState").isName(state(u.viewOn));
}

Obj findLayer(const Obj& groups, const WatermarkUsage& u)
{
    // A lone dictionary in place of the array is still examined. Any other type gives a count of 0
    // and so an empty result.
    if (groups.isDict())
        return usageMatches(groups, u) ? groups : Obj();
    for (int i = 0, n = groups.isArray() ? groups.size() : 0; i < n; ++i)
        if (usageMatches(groups.at(i), u))
            return groups.at(i);
    return {};
}

Obj entry(const Document& doc, const char* key, const char* value)
{
    Obj d = doc.newDict(1);
    d.put(key, Obj::name(value));
    return d;
}

Obj newLayer(const Document& doc, const WatermarkUsage& u)
{
    Obj usage = doc.newDict(4);
    usage.put("PageElement", entry(doc, "Subtype", u.foreground ? "FG" : "BG"));
    usage.put("Export", entry(doc, "ExportState", state(u.exportOn)));
    usage.put("Print", entry(doc, "PrintState", state(u.printOn)));
    usage.put("View", entry(doc, "ViewState", state(u.viewOn)));
    Obj group = doc.newDict(3);
    group.put("Type", Obj::name("OCG"));
    group.put("Name", Obj::textString(u.foreground ? "Watermark" : "Background"));
    group.put("Usage", usage);
    // The group is referred to from several lists and from the membership dictionaries, so callers
    // get the object added to the document, not the local dictionary.
    return doc.addObject(group);
}

// The array under `key` of `dict`, made (or made to replace what is there)
// when it is not an array.
Obj arrayEntry(const Document& doc, const Obj& dict, const char* key)
{
    Obj value = dict.get(key);
    if (!value.isArray()) {
        value = doc.newArray(4);
        dict.put(key, value);
    }
    return value;
}

// Like arrayEntry for dictionaries: a value of another type is replaced, and a new dictionary is
// attached before it is returned, so that later changes reach the document.
Obj dictEntry(const Document& doc, const Obj& dict, const char* key)
{
    Obj value = dict.get(key);
    if (!value.isDict()) {
        value = doc.newDict(4);
        dict.put(key, value);
    }
    return value;
}

void enterLayer(const Document& doc, const Obj& group, const WatermarkUsage& u)
{
    Obj properties = dictEntry(doc, doc.catalog(), "OCProperties");
    Obj groups = properties.get("OCGs");
    // This must come before the arrayEntry call below, which would replace the lone dictionary
    // with an empty array and lose that group.
    if (groups.isDict()) {
        // A single group where a list belongs: it stays, first of the list.
        Obj list = doc.newArray(2);
        list.push(groups);
        properties.put("OCGs", list);
    }
    arrayEntry(doc, properties, "OCGs").push(group);

    Obj config = dictEntry(doc, properties, "D");
    Obj applications = arrayEntry(doc, config, "AS");
    // Each entry makes viewers apply the group's usage state for that event by themselves: on
    // "Print", for example, "PrintState" decides. The entries list just the new group and are
    // appended, leaving those of other layers as they were.
    for (const char* event : {"Export", "Print", "View"}) {
        Obj category = doc.newArray(1);
        category.push(Obj::name(event));
        Obj list = doc.newArray(1);
        list.push(group);
        Obj application = doc.newDict(3);
        application.put("Category", category);
        application.put("Event", Obj::name(event));
        application.put("OCGs", list);
        applications.push(application);
    }
    // With printOn false and viewOn true the group is listed under "OFF"; viewOn is recorded only
    // in its usage dictionary.
    arrayEntry(doc, config, u.printOn ? "ON" : "OFF").push(group);
}

} // namespace

toolkit::Obj watermarkLayer(const Document& doc, const WatermarkUsage& usage)
{
    Obj found = findLayer(doc.catalog().get("OCProperties").get("OCGs"), usage);
    if (!found.empty())
        return found;
    Obj group = newLayer(doc, usage);
    enterLayer(doc, group, usage);
    return group;
}

// Each call adds another dictionary, so stamped pages have their own memberships, all pointing at
// the one shared group.
toolkit::Obj layerMembership(const Document& doc, const Obj& layer)
{
    Obj membership = doc.newDict(2);
    membership.put("Type", Obj::name("OCMD"));
    membership.put("OCGs", layer);
    return doc.addObject(membership);
}

} // namespace qv::assembly
