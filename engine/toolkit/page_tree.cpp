#include "toolkit/page_tree.h"

#include "toolkit/private/mupdf_call.h"

#include <string>
#include <unordered_set>

namespace qv::toolkit {
namespace {

[[noreturn]] void refuse(const char* why) { throw ToolkitError(ErrorKind::Generic, why); }

// A pages node, as MuPDF's page look-up tells one from a page: by its
// "Type", or without one by having "Kids" and no "MediaBox".
bool isPagesNode(const Obj& dict)
{
    Obj type = dict.get("Type");
    if (type.isName())
        return type.isName("Pages");
    return dict.get("Kids").isArray() && !dict.has("MediaBox");
}

// True when `link` is a reference to the object `target` refers to.
bool refersTo(const Obj& link, const Obj& target) { return link.isIndirect() && link.num() == target.num(); }

Obj deepCopy(const Obj& value)
{
    pdf_obj* v = value.raw();
    return Obj::adopt(call([&](fz_context* c) { return pdf_deep_copy_obj(c, v); }));
}

// Dictionary entries written one by one, each remembered with what it
// replaced; unless finished, the log puts everything back in reverse order
// when it goes.
class EntryLog {
public:
    EntryLog() = default;
    EntryLog(const EntryLog&) = delete;
    EntryLog& operator=(const EntryLog&) = delete;
    ~EntryLog()
    {
        for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
            try {
                if (it->previous.empty())
                    it->dict.remove(it->key);
                else
                    it->dict.put(it->key, it->previous);
            } catch (const ToolkitError&) {
                // Putting back an entry that existed needs no memory; a
                // failure here leaves that one entry as written.
            }
        }
    }

    void put(const Obj& dict, const char* key, const Obj& value)
    {
        entries_.push_back({dict, key, dict.get(key)});
        dict.put(key, value);
    }
    void remove(const Obj& dict, const char* key)
    {
        Obj previous = dict.get(key);
        if (previous.empty())
            return;
        entries_.push_back({dict, key, previous});
        dict.remove(key);
    }
    void finish() { entries_.clear(); }

private:
    struct Entry {
        Obj dict;
        const char* key;
        Obj previous; // empty: the key was absent
    };
    std::vector<Entry> entries_;
};

} // namespace

PageTree::PageTree(const Document& doc) : doc_(doc)
{
    if (!doc)
        refuse("no document");
    // The root is a pages node whatever its "Type" says, as MuPDF reads it.
    Obj root = doc.catalog().get("Pages");
    if (!root.isIndirect() || !root.isDict() || !(isPagesNode(root) || root.get("Kids").isArray()))
        refuse("the document has no page tree");
    std::unordered_set<int> met{root.num()};
    nodes_.push_back({root, -1, {}});
    // Breadth first: every node comes after its parent, so the counts can be
    // summed up from the back.
    for (size_t i = 0; i < nodes_.size(); ++i) {
        Obj kids = nodes_[i].ref.get("Kids");
        int n = kids.isArray() ? kids.size() : 0;
        for (int k = 0; k < n; ++k) {
            Obj kid = kids.at(k);
            if (!kid.isIndirect() || !kid.isDict())
                refuse("the page tree lists an entry that is not a page");
            if (!met.insert(kid.num()).second)
                refuse("the page tree loops or lists a page twice");
            int node = -1;
            if (isPagesNode(kid)) {
                node = static_cast<int>(nodes_.size());
                nodes_.push_back({kid, static_cast<int>(i), {}});
            }
            nodes_[i].kids.push_back({kid, node});
        }
    }
    for (size_t i = nodes_.size(); i-- > 0;) {
        Node& node = nodes_[i];
        for (const Kid& kid : node.kids)
            node.count += kid.node < 0 ? 1 : nodes_[static_cast<size_t>(kid.node)].count;
        Obj count = node.ref.get("Count");
        if (!count.isNumber() ? node.count != 0 : count.asInt() != node.count)
            refuse("a page count of the page tree does not match its pages");
    }
}

int PageTree::pageCount() const { return nodes_.front().count; }

std::vector<PageTree::Leaf> PageTree::leaves() const
{
    std::vector<Leaf> out;
    out.reserve(static_cast<size_t>(pageCount()));
    // Depth first, in page order, with a stack of (node, next kid).
    std::vector<std::pair<int, size_t>> stack{{0, 0}};
    while (!stack.empty()) {
        auto& [node, next] = stack.back();
        const Node& n = nodes_[static_cast<size_t>(node)];
        if (next == n.kids.size()) {
            stack.pop_back();
            continue;
        }
        const Kid& kid = n.kids[next];
        int position = static_cast<int>(next++);
        if (kid.node < 0)
            out.push_back({node, position});
        else
            stack.push_back({kid.node, 0});
    }
    return out;
}

void PageTree::adjustCounts(int node, int by)
{
    for (int n = node; n >= 0; n = nodes_[static_cast<size_t>(n)].parent) {
        nodes_[static_cast<size_t>(n)].count += by;
        nodes_[static_cast<size_t>(n)].changed = true;
    }
}

void PageTree::removePages(int first, int last)
{
    std::vector<Leaf> pages = leaves();
    if (first < 0 || first > last || last >= static_cast<int>(pages.size()))
        refuse("no such page");
    // From the back, so the positions of the pages still to go stay valid.
    for (int i = last; i >= first; --i) {
        const Leaf& leaf = pages[static_cast<size_t>(i)];
        auto& kids = nodes_[static_cast<size_t>(leaf.node)].kids;
        kids.erase(kids.begin() + leaf.position);
        adjustCounts(leaf.node, -1);
    }
}

Obj PageTree::takePage(int index)
{
    std::vector<Leaf> pages = leaves();
    if (index < 0 || index >= static_cast<int>(pages.size()))
        refuse("no such page");
    const Leaf leaf = pages[static_cast<size_t>(index)];
    Obj page = nodes_[static_cast<size_t>(leaf.node)].kids[static_cast<size_t>(leaf.position)].ref;
    // What the page inherits, from the nearest node of the tree that has it.
    // A direct value is copied (it belongs to one container), an indirect one
    // shared.
    for (const char* key : {"Resources", "MediaBox", "CropBox", "Rotate"}) {
        if (page.has(key))
            continue;
        for (int n = leaf.node; n >= 0; n = nodes_[static_cast<size_t>(n)].parent) {
            Obj value = nodes_[static_cast<size_t>(n)].ref.get(key);
            if (value.empty())
                continue;
            pageEntries_.push_back({page, key, value.isIndirect() ? value : deepCopy(value)});
            break;
        }
    }
    auto& kids = nodes_[static_cast<size_t>(leaf.node)].kids;
    kids.erase(kids.begin() + leaf.position);
    adjustCounts(leaf.node, -1);
    return page;
}

void PageTree::insertPage(int index, const Obj& page)
{
    if (!page.isIndirect() || !page.isDict())
        refuse("not a page");
    std::vector<Leaf> pages = leaves();
    int node = 0;
    int position = 0;
    if (index >= 0 && index < static_cast<int>(pages.size())) {
        node = pages[static_cast<size_t>(index)].node;
        position = pages[static_cast<size_t>(index)].position;
    } else if (!pages.empty()) {
        node = pages.back().node;
        position = pages.back().position + 1;
    } else {
        position = static_cast<int>(nodes_.front().kids.size());
    }
    auto& kids = nodes_[static_cast<size_t>(node)].kids;
    kids.insert(kids.begin() + position, Kid{page, -1});
    adjustCounts(node, 1);
}

void PageTree::write()
{
    EntryLog log;
    for (const PageEntry& entry : pageEntries_)
        log.put(entry.page, entry.key, entry.value);
    for (size_t i = 0; i < nodes_.size(); ++i) {
        const Node& node = nodes_[i];
        if (node.changed) {
            Obj kids = doc_.newArray(static_cast<int>(node.kids.size()));
            for (const Kid& kid : node.kids)
                kids.push(kid.ref);
            log.put(node.ref, "Kids", kids);
            log.put(node.ref, "Count", Obj::integer(node.count));
        }
        for (const Kid& kid : node.kids) {
            if (!refersTo(kid.ref.get("Parent"), node.ref))
                log.put(kid.ref, "Parent", node.ref);
        }
    }
    log.remove(nodes_.front().ref, "Parent");
    log.finish();
    pageEntries_.clear();
    for (Node& node : nodes_)
        node.changed = false;
}

void preparePageTree(const Document& doc) { PageTree(doc).write(); }

} // namespace qv::toolkit
