// The page tree of a document as the page operations change it: read once,
// checked, changed in memory, and written back all at once or not at all.
//
// Reading walks the tree from the catalogue's "Pages" down its "Kids" with a
// set of the nodes met so far, so a tree that loops is found, never followed
// for ever. A tree the operations cannot change soundly is refused with a
// ToolkitError before anything is changed:
//   - it loops, or lists one page or pages node twice;
//   - an entry of a "Kids" array is not an indirect dictionary;
//   - a pages node's "Count" is not the number of pages below it (page
//     numbers are found through the counts, so they would name other pages
//     than the ones the tree lists).
// A "Parent" entry that does not name the node listing the page or node (the
// root has none) is mended when the change is written: MuPDF follows those
// entries up the tree, and one that loops would never end.
//
// Use:
//   PageTree tree(doc);
//   tree.removePages(1, 3);           // 0-based, inclusive
//   tree.write();                     // nothing written before this call
//
//   PageTree moving(doc);
//   Obj page = moving.takePage(4);    // keeps what it inherited
//   moving.insertPage(0, page);
//   moving.write();
#pragma once

#include "toolkit/document.h"

#include <vector>

namespace qv::toolkit {

class PageTree {
public:
    // Reads and checks the tree; throws ToolkitError when it cannot be
    // changed soundly (see above).
    explicit PageTree(const Document& doc);

    int pageCount() const;

    // Takes pages first..last (0-based, inclusive) out of the tree.
    void removePages(int first, int last);
    // Takes one page out and hands back its page object. When the change is
    // written, the page holds what it inherited from the tree (resources,
    // boxes, rotation) itself, so it looks the same under another parent.
    Obj takePage(int index);
    // Puts a page taken out before at `index` (0-based); an index at or
    // beyond the page count appends it.
    void insertPage(int index, const Obj& page);

    // Writes the changed nodes, the taken pages' inherited entries and every
    // "Parent" entry that does not name its node into the document. When
    // writing fails part-way, everything written is put back as it was before
    // the error is thrown.
    void write();

private:
    struct Kid {
        Obj ref;
        int node; // index of the pages node; -1 for a page
    };
    struct Node {
        Obj ref;
        int parent; // -1 for the root
        std::vector<Kid> kids;
        int count = 0;
        bool changed = false;
    };
    struct Leaf {
        int node;
        int position;
    };
    // A page dictionary entry to write at the end.
    struct PageEntry {
        Obj page;
        const char* key;
        Obj value;
    };

    std::vector<Leaf> leaves() const;
    void adjustCounts(int node, int by);

    const Document& doc_;
    std::vector<Node> nodes_;
    std::vector<PageEntry> pageEntries_;
};

// Checks the document's page tree and mends its "Parent" entries, so that
// MuPDF's own page insertion can walk it; throws ToolkitError (changing
// nothing) for a tree PageTree refuses.
void preparePageTree(const Document& doc);

} // namespace qv::toolkit
