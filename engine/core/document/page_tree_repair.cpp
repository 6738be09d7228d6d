#include "core/document/page_tree_repair.h"

#include "core/base/export_guard.h"
#include "core/base/tolerated_failure.h"

#include <cmath>
#include <set>
#include <string>
#include <vector>

namespace qv::core {
namespace {

using toolkit::Obj;

bool sameNameIgnoringCase(const std::string& a, const std::string& b)
{
    if (a.empty() || a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

bool hasName(const Obj& dict, const char* key, const std::string& expected)
{
    Obj value = dict.get(key);
    return value.isName() && sameNameIgnoringCase(value.asName(), expected);
}

bool indirectDict(const Obj& o) { return o.isIndirect() && o.isDict(); }

// A number whose integer part is at least 1; that integer part, else 0.
long countOf(const Obj& dict)
{
    Obj count = dict.get("Count");
    if (!count.isNumber())
        return 0;
    double whole = std::trunc(count.asReal());
    if (!(whole >= 1))
        return 0;
    return whole > 1e9 ? 1000000000L : static_cast<long>(whole);
}

// A pages node: "Type" "Pages", a count C >= 1 and at least C kids. C, else 0.
long pagesNodeCount(const Obj& node)
{
    if (!hasName(node, "Type", "Pages"))
        return 0;
    long count = countOf(node);
    Obj kids = node.get("Kids");
    if (count < 1 || !kids.isArray() || kids.size() < count)
        return 0;
    return count;
}

// The single scanned image a page shows as its "Contents": an indirect image
// stream with a non-empty "Name" (`name` when given). Empty Obj otherwise.
Obj pageImage(const Obj& page, const std::string* name, std::string& foundName)
{
    Obj contents = page.get("Contents");
    if (!contents.isArray() || contents.size() != 1)
        return Obj();
    Obj image = contents.at(0);
    if (!image.isIndirect() || !image.isStream())
        return Obj();
    if (!hasName(image, "Type", "XObject") || !hasName(image, "Subtype", "Image"))
        return Obj();
    Obj imageName = image.get("Name");
    if (!imageName.isName() || imageName.asName().empty())
        return Obj();
    if (name && !sameNameIgnoringCase(imageName.asName(), *name))
        return Obj();
    foundName = imageName.asName();
    return image;
}

// The page's one XObject resource, keyed `name`: its value; empty Obj when the
// resources are not direct, or hold anything else.
Obj singleXObject(const Obj& page, const std::string& name)
{
    Obj resources = page.get("Resources");
    if (resources.empty() || resources.isIndirect() || !resources.isDict())
        return Obj();
    Obj xobjects = resources.get("XObject");
    if (xobjects.empty() || xobjects.isIndirect() || !xobjects.isDict() || xobjects.dictSize() != 1)
        return Obj();
    if (!sameNameIgnoringCase(xobjects.keyAt(0), name))
        return Obj();
    return xobjects.valueAt(0);
}

struct Entry {
    Obj page;
    Obj image;
    std::string name;
    Obj contents;
};

// Erases a key; the repair goes on when that fails.
void eraseQuietly(const Obj& dict, const char* key)
{
    tolerate([&] { dict.remove(key); });
}

int recogniseAndRebuild(const toolkit::Document& doc)
{
    Obj trailer = doc.trailer();
    if (!trailer.isDict())
        return RepairResult::notThisLayout;
    // 1. The catalogue under "Info".
    Obj oldCatalog = trailer.get("Info");
    if (!indirectDict(oldCatalog) || !hasName(oldCatalog, "Type", "Catalog"))
        return RepairResult::notThisLayout;
    // 2. Its "Pages" is the first page, its own parent.
    Obj first = oldCatalog.get("Pages");
    if (!indirectDict(first) || !hasName(first, "Type", "Page"))
        return RepairResult::notThisLayout;
    Obj firstParent = first.get("Parent");
    if (!indirectDict(firstParent) || firstParent.num() != first.num())
        return RepairResult::notThisLayout;
    // 3. One image resource "Im1", referenced with generation 65535.
    Obj im1 = singleXObject(first, "Im1");
    if (im1.empty() || im1.gen() != 65535)
        return RepairResult::notThisLayout;
    // 4. Its contents: the image itself.
    std::string firstName;
    const std::string expected = "Im1";
    Obj firstImage = pageImage(first, &expected, firstName);
    if (firstImage.empty())
        return RepairResult::notThisLayout;
    // 5. "Root": the pages node, or the first page of the chain.
    Obj root = trailer.get("Root");
    if (!indirectDict(root))
        return RepairResult::notThisLayout;
    bool rootIsPages = hasName(root, "Type", "Pages");
    if (!rootIsPages && !hasName(root, "Type", "Page"))
        return RepairResult::notThisLayout;
    if (rootIsPages && (countOf(root) < 1 || !root.get("Kids").isArray() || root.get("Kids").size() < 1))
        return RepairResult::notThisLayout;

    std::vector<Entry> entries;
    entries.push_back(Entry{first, firstImage, firstName, Obj()});
    Obj pagesNode = root;
    if (!rootIsPages) {
        // Follow the chain; a page met twice means the chain loops.
        std::set<int> visited{first.num()};
        Obj page = root;
        for (;;) {
            if (!page.isIndirect() || !visited.insert(page.num()).second)
                return RepairResult::notThisLayout;
            Obj parent = page.get("Parent");
            if (!indirectDict(parent) || parent.num() != first.num())
                return RepairResult::notThisLayout;
            std::string name;
            Obj image = pageImage(page, nullptr, name);
            if (image.empty())
                return RepairResult::notThisLayout;
            Obj next = singleXObject(page, name);
            if (!indirectDict(next))
                return RepairResult::notThisLayout;
            entries.push_back(Entry{page, image, name, Obj()});
            if (pagesNodeCount(next) >= 1) {
                pagesNode = next;
                break;
            }
            page = next;
        }
    }

    long count = pagesNodeCount(pagesNode);
    if (count < 1)
        return RepairResult::notThisLayout;
    Obj kids = pagesNode.get("Kids");
    std::vector<Obj> streams;
    auto takeKid = [&](long i) {
        Obj kid = kids.at(static_cast<int>(i));
        if (kid.isIndirect() && kid.num() != 0 && kid.isStream())
            streams.push_back(kid);
    };
    takeKid(0);
    for (long i = count - 1; i >= 1; --i)
        takeKid(i);
    if (streams.size() != entries.size())
        return RepairResult::notThisLayout;
    for (size_t i = 0; i < entries.size(); ++i)
        entries[i].contents = streams[i];

    // The rebuild: the first page, then the chain from its last page back to
    // the first one (positions n, n-1, ..., 1 once the first entry is
    // appended again).
    const int n = static_cast<int>(entries.size());
    entries.push_back(entries.front());
    Obj tree = doc.addObject(doc.newDict(3));
    tree.put("Count", Obj::integer(n));
    tree.put("Type", Obj::name("Pages"));
    Obj newKids = doc.newArray(n);
    tree.put("Kids", newKids);
    newKids = tree.get("Kids");
    for (int position = n; position >= 1; --position) {
        const Entry& e = entries[static_cast<size_t>(position)];
        if (e.page.empty() || e.image.empty() || e.name.empty() || e.contents.empty())
            continue;
        newKids.push(e.page);
        e.page.put("Parent", tree);
        e.page.put("Contents", e.contents);
        e.page.get("Resources").get("XObject").put(e.name, e.image);
    }
    Obj catalog = doc.addObject(doc.newDict(2));
    catalog.put("Type", Obj::name("Catalog"));
    catalog.put("Pages", tree);

    eraseQuietly(oldCatalog, "Pages");
    eraseQuietly(oldCatalog, "Type");
    eraseQuietly(pagesNode, "Kids");
    eraseQuietly(pagesNode, "Type");
    eraseQuietly(pagesNode, "Count");

    // Adding objects can start a new cross-reference section with a trailer
    // of its own: the current trailer is the one to change.
    Obj info = doc.addObject(doc.newDict(1));
    Obj current = doc.trailer();
    current.put("Root", catalog);
    current.put("Info", info);
    return RepairResult::repaired;
}

} // namespace

int PdfRepairPageTree(const toolkit::Document& doc)
{
    return guarded(RepairResult::failed, [&] { return recogniseAndRebuild(doc); });
}

} // namespace qv::core
