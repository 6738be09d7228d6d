// Name trees: string keys mapped to values, kept in key order, as the
// document's "Names" dictionary holds them (embedded files, destinations).
//
// A node is a leaf ("Names": key, value, key, value ...) or an inner node
// ("Kids": nodes whose "Limits" give their first and last key). Keys are
// compared byte by byte, as PDF orders them.
//
// Use:
//   for (const NameTreeEntry& e : nameTreeEntries(root)) ... e.key, e.value;
//   nameTreeInsert(root, Obj::textString(u"a.txt"), fileSpec);
//
// Walks follow the tree in order and keep every entry, duplicates included;
// a node met a second time (a loop) and nodes deeper than kNameTreeDepthLimit
// are not descended into, so a crafted tree can neither hang nor overflow the
// stack. Every call may throw ToolkitError.
#pragma once

#include "toolkit/object.h"

#include <string>
#include <vector>

namespace qv::toolkit {

constexpr int kNameTreeDepthLimit = 64;

struct NameTreeEntry {
    // The key's string bytes ("" when the key is not a string).
    std::string key;
    Obj keyObject;
    Obj value;
};

// Every entry of the tree under `root`, in the tree's order.
std::vector<NameTreeEntry> nameTreeEntries(const Obj& root);

// Puts `value` under `key` (a string object): an entry with the same key
// bytes gets the new value; otherwise the key is inserted at its place in the
// leaf that covers it, and the "Limits" of the nodes above it are widened.
// A root without "Names" or "Kids" becomes a leaf.
void nameTreeInsert(const Obj& root, const Obj& key, const Obj& value);

} // namespace qv::toolkit
