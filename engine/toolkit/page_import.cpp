#include "toolkit/page_import.h"

#include "toolkit/page_tree.h"
#include "toolkit/toolkit_error.h"

#include <memory>
#include <string>

namespace qv::toolkit {
namespace {

// What a page inherits from the page tree when it does not say it itself.
constexpr const char* kInheritable[] = {"Resources", "MediaBox", "CropBox", "Rotate"};

Obj inherited(const Obj& page, const char* key)
{
    Obj node = page;
    // The page tree's depth is bounded like any walk of file structure.
    for (int depth = 0; depth < 64 && node.isDict(); ++depth) {
        Obj value = node.get(key);
        if (!value.empty() && !value.isNull())
            return value;
        node = node.get("Parent");
    }
    return {};
}

} // namespace

PageImporter::PageImporter(const Document& source, const Document& target)
    : source_(source), target_(target), objects_(source, target)
{}

void PageImporter::importPages(const std::vector<int>& sourcePages, int at)
{
    int count = source_.pageCount();
    for (int n : sourcePages)
        if (n < 1 || n > count)
            throw ToolkitError(ErrorKind::Generic, "no such page in the source");

    // The copies exist (and are mapped) before anything is copied, so that
    // links between the pages reach them. A page copied before gets a new
    // copy that shares its contents and resources; links keep leading to the
    // first copy.
    struct PageCopy {
        Obj original;
        Obj copy;
        bool first;
    };
    std::vector<PageCopy> pages;
    for (int n : sourcePages) {
        PageCopy p{source_.pageObject(n), target_.addObject(target_.newDict()), false};
        p.first = objects_.copyOf(p.original.num()) == 0;
        if (p.first)
            objects_.map(p.original, p.copy);
        pages.push_back(std::move(p));
    }
    for (const PageCopy& p : pages) {
        for (int k = 0, n = p.original.dictSize(); k < n; ++k) {
            std::string key = p.original.keyAt(k);
            if (key == "Parent" || key == "Type" || key == "B" || key == "Annots")
                continue;
            Obj value = objects_.import(p.original.valueAt(k));
            if (!value.empty())
                p.copy.put(key, value);
        }
        for (const char* key : kInheritable) {
            if (p.copy.has(key))
                continue;
            Obj value = objects_.import(inherited(p.original, key));
            if (!value.empty())
                p.copy.put(key, value);
        }
        p.copy.put("Type", Obj::name("Page"));
        Obj annots = p.original.get("Annots");
        if (!annots.isArray() || annots.size() == 0)
            continue;
        // An annotation belongs to one page: a second copy of a page gets
        // annotations of its own.
        std::unique_ptr<ObjectImporter> own;
        if (!p.first) {
            own = std::make_unique<ObjectImporter>(source_, target_);
            own->map(p.original, p.copy);
        }
        ObjectImporter& importer = own ? *own : objects_;
        Obj list = target_.newArray(annots.size());
        for (int k = 0, n = annots.size(); k < n; ++k) {
            Obj annot = importer.import(annots.at(k));
            if (annot.isDict())
                list.push(annot);
        }
        if (list.size() > 0)
            p.copy.put("Annots", list);
    }

    // The target's tree is checked before it changes, and changes at once.
    PageTree tree(target_);
    int index = at < 1 ? tree.pageCount() : at - 1;
    for (const PageCopy& p : pages)
        tree.insertPage(index++, p.copy);
    tree.write();
}

} // namespace qv::toolkit
