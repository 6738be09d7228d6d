#include "toolkit/name_tree.h"

#include "toolkit/toolkit_error.h"

#include <set>

namespace qv::toolkit {
namespace {

// Objects already entered on the current walk, by object number; direct
// nodes cannot be reached twice.
class VisitGuard {
public:
    bool enter(const Obj& node)
    {
        int num = node.num();
        return num == 0 || seen_.insert(num).second;
    }

private:
    std::set<int> seen_;
};

void collect(const Obj& node, int depth, VisitGuard& guard, std::vector<NameTreeEntry>& out)
{
    if (!node.isDict() || depth > kNameTreeDepthLimit || !guard.enter(node))
        return;
    Obj names = node.get("Names");
    if (names.isArray()) {
        for (int i = 0, n = names.size(); i + 1 < n; i += 2) {
            NameTreeEntry e;
            e.keyObject = names.at(i);
            if (e.keyObject.isString())
                e.key = e.keyObject.asBytes();
            e.value = names.at(i + 1);
            out.push_back(std::move(e));
        }
        return;
    }
    Obj kids = node.get("Kids");
    for (int i = 0, n = kids.isArray() ? kids.size() : 0; i < n; ++i)
        collect(kids.at(i), depth + 1, guard, out);
}

// The first and last key of a node's "Limits"; false when it has none usable.
bool limitsOf(const Obj& node, std::string& low, std::string& high)
{
    Obj limits = node.get("Limits");
    if (!limits.isArray() || limits.size() < 2 || !limits.at(0).isString() || !limits.at(1).isString())
        return false;
    low = limits.at(0).asBytes();
    high = limits.at(1).asBytes();
    return true;
}

// The kid whose range covers `key` or lies just above it; the last kid for a
// key above every range. A kid without limits takes any key that reaches it.
int chooseKid(const Obj& kids, const std::string& key)
{
    int n = kids.size();
    for (int i = 0; i < n; ++i) {
        std::string low, high;
        if (!limitsOf(kids.at(i), low, high) || key <= high)
            return i;
    }
    return n - 1;
}

// Makes the "Limits" of `node` cover its keys after `key` went in below it.
void widenLimits(const Obj& node, const Obj& key)
{
    std::string keyBytes = key.asBytes();
    std::string low, high;
    if (limitsOf(node, low, high)) {
        Obj limits = node.get("Limits");
        if (keyBytes < low)
            limits.set(0, Obj::string(keyBytes));
        if (keyBytes > high)
            limits.set(1, Obj::string(keyBytes));
        return;
    }
    // No usable limits: the node's own first and last keys.
    Obj first = key, last = key;
    for (const NameTreeEntry& e : nameTreeEntries(node)) {
        if (!e.keyObject.isString())
            continue;
        if (e.key < first.asBytes())
            first = e.keyObject;
        if (e.key > last.asBytes())
            last = e.keyObject;
    }
    Obj limits = node.newArrayBeside(2);
    limits.push(Obj::string(first.asBytes()));
    limits.push(Obj::string(last.asBytes()));
    node.put("Limits", limits);
}

void insertIntoLeaf(const Obj& names, const Obj& key, const Obj& value)
{
    std::string keyBytes = key.asBytes();
    int n = names.size() & ~1;
    int at = 0;
    while (at < n) {
        Obj current = names.at(at);
        std::string bytes = current.isString() ? current.asBytes() : std::string();
        if (bytes == keyBytes && current.isString()) {
            names.set(at + 1, value);
            return;
        }
        if (current.isString() && bytes > keyBytes)
            break;
        at += 2;
    }
    names.insert(at, key);
    names.insert(at + 1, value);
}

} // namespace

std::vector<NameTreeEntry> nameTreeEntries(const Obj& root)
{
    std::vector<NameTreeEntry> out;
    VisitGuard guard;
    collect(root, 0, guard, out);
    return out;
}

void nameTreeInsert(const Obj& root, const Obj& key, const Obj& value)
{
    if (!root.isDict())
        throw ToolkitError(ErrorKind::Generic, "the name tree has no root");
    if (!key.isString())
        throw ToolkitError(ErrorKind::Generic, "a name tree key is a string");
    std::string keyBytes = key.asBytes();
    std::vector<Obj> below; // the nodes passed under the root, whose limits cover the key
    VisitGuard guard;
    Obj node = root;
    for (int depth = 0;; ++depth) {
        if (depth > kNameTreeDepthLimit || !guard.enter(node))
            throw ToolkitError(ErrorKind::Syntax, "the name tree loops or is too deep");
        Obj names = node.get("Names");
        if (names.isArray()) {
            insertIntoLeaf(names, key, value);
            break;
        }
        Obj kids = node.get("Kids");
        if (!kids.isArray() || kids.size() == 0) {
            Obj leaf = node.newArrayBeside(2);
            leaf.push(key);
            leaf.push(value);
            node.put("Names", leaf);
            node.remove("Kids");
            break;
        }
        Obj kid = kids.at(chooseKid(kids, keyBytes));
        if (!kid.isDict())
            throw ToolkitError(ErrorKind::Syntax, "a name tree node is not a dictionary");
        below.push_back(kid);
        node = kid;
    }
    for (const Obj& passed : below)
        widenLimits(passed, key);
}

} // namespace qv::toolkit
