// The outline exports: the tree of PowerDocBookmark nodes and its release.
#include "core/document/bookmarks.h"

#include "core/base/engine_document.h"
#include "core/base/export_guard.h"
#include "core/forms/field_records.h"
#include "core/base/numeric_truncation.h"
#include "core/base/tolerated_failure.h"
#include "quorvel/metadata.h"

namespace qv::core {
namespace {

using toolkit::Obj;

// Action kinds of PowerDocBookmark.kind.
namespace BookmarkKind {
constexpr int32_t goTo = 1;
constexpr int32_t goToRemote = 2;
constexpr int32_t uri = 6;
} // namespace BookmarkKind

// A go-to action, or an item's own "Dest": kind, page and fit; a destination
// dictionary gives left, top and zoom as well. An unresolvable destination
// leaves the node without action.
void readGoTo(OutlineWalk& walk, const Obj& destination, PowerDocBookmark& node)
{
    Obj dest = resolveDestination(walk.doc, destination);
    if (dest.empty())
        return;
    node.kind = BookmarkKind::goTo;
    Obj array = dest.isDict() ? dest.get("D").resolve() : dest;
    node.destPage = walk.pages.ofDestinationPage(array.at(0));
    node.destFit = fitTypeCode(array.at(1).resolve().asName());
    if (!dest.isDict())
        return;
    int32_t* values[] = {&node.destLeft, &node.destTop, &node.destZoom};
    for (int i = 0; i < 3; ++i)
        *values[i] = valueOr(0, [&] { return truncatedToInt32(array.at(2 + i).resolve().asReal()); });
}

// The file of a remote go-to action ("F", or the "F" of a file
// specification dictionary) and the page its destination names first.
void readGoToRemote(const Obj& action, PowerDocBookmark& node)
{
    Obj file = action.get("F").resolve();
    if (file.isDict())
        file = file.get("F").resolve();
    std::u16string name = file.asTextUtf16();
    if (name.empty())
        return;
    node.kind = BookmarkKind::goToRemote;
    node.target = newWide(name);
    node.destPage = truncatedToInt32(action.get("D").resolve().at(0).resolve().asReal());
}

void readUri(const Obj& action, PowerDocBookmark& node)
{
    std::u16string uri = action.get("URI").resolve().asTextUtf16();
    if (uri.empty())
        return;
    node.kind = BookmarkKind::uri;
    node.target = newWide(uri);
}

void readAction(OutlineWalk& walk, const Obj& item, PowerDocBookmark& node)
{
    Obj action = item.get("A").resolve();
    if (!action.isDict()) {
        // An item with a destination and no action goes there.
        Obj dest = item.get("Dest");
        if (!dest.empty() && !dest.isNull())
            readGoTo(walk, dest, node);
        return;
    }
    std::string type = action.get("S").resolve().asName();
    if (type == "GoTo")
        readGoTo(walk, action.get("D"), node);
    else if (type == "GoToR")
        readGoToRemote(action, node);
    else if (type == "URI")
        readUri(action, node);
}

// A colour component (0 to 1) times 255, truncated; its low 8 bits.
uint8_t colourByte(const Obj& colour, int index)
{
    return static_cast<uint8_t>(truncatedToInt32(colour.at(index).resolve().asReal() * 255.0) & 0xFF);
}

} // namespace

int32_t PdfReadBookmarkLevel(OutlineWalk& walk, const Obj& item, PowerDocBookmark** link, int depth)
{
    if (depth >= kMaxOutlineDepth)
        return PDF_BOOKMARKS_STOPPED;
    PowerDocBookmark** at = link;
    for (Obj current = item;;) {
        Obj node = current.resolve();
        if (!node.isDict())
            return PDF_BOOKMARKS_DONE;
        if (current.isIndirect() && !walk.seen.insert(current.num()).second)
            return PDF_BOOKMARKS_STOPPED;
        PowerDocBookmark* b = allocRecord<PowerDocBookmark>();
        *at = b;
        at = &b->next;

        tolerate([&] { readAction(walk, node, *b); });
        b->level = depth;
        b->flags = node.get("F").resolve().asInt();
        Obj colour = node.get("C").resolve();
        b->red = colourByte(colour, 0);
        b->green = colourByte(colour, 1);
        b->blue = colourByte(colour, 2);
        tolerate([&] { b->title = newWide(node.get("Title").resolve().asTextUtf16()); });

        Obj first = node.get("First");
        if (first.resolve().isDict() &&
            PdfReadBookmarkLevel(walk, first, &b->firstChild, depth + 1) != PDF_BOOKMARKS_DONE)
            return PDF_BOOKMARKS_STOPPED;
        current = node.get("Next");
    }
}

bool freeBookmarkTree(PowerDocBookmark** head)
{
    if (!*head)
        return false;
    PowerDocBookmark* node = *head;
    *head = nullptr;
    while (node) {
        // A node's children go in front of its next sibling: every chain is
        // walked once, and no stack grows with the depth.
        if (PowerDocBookmark* child = node->firstChild) {
            PowerDocBookmark* last = child;
            while (last->next)
                last = last->next;
            last->next = node->next;
            node->next = child;
        }
        PowerDocBookmark* next = node->next;
        zeroFree(node->title);
        zeroFree(node->target);
        zeroFree(node);
        node = next;
    }
    return true;
}

} // namespace qv::core

using qv::core::EngineDocument;

extern "C" {

QV_API int32_t Pdf2PowerDocExtractBookmarks(PdfDocHandle* handle, PowerDocBookmark** out) noexcept
{
    if (!handle || !out)
        return PDF_BOOKMARKS_STOPPED;
    *out = nullptr;
    return qv::core::withDocument(handle, PDF_BOOKMARKS_NONE, PDF_BOOKMARKS_STOPPED, [&](EngineDocument& d) {
        qv::toolkit::Obj first = qv::core::failingWith(
            PDF_BOOKMARKS_NONE, [&] { return d.document.catalog().get("Outlines").resolve().get("First"); });
        qv::core::OutlineWalk walk(d.document);
        return qv::core::PdfReadBookmarkLevel(walk, first, out, 0);
    });
}

QV_API int32_t Pdf2PowerDocFreeBookmarks(PowerDocBookmark** head) noexcept
{
    if (!head)
        return PDF_BOOKMARKS_STOPPED;
    return qv::core::freeBookmarkTree(head) ? PDF_BOOKMARKS_DONE : PDF_BOOKMARKS_NONE;
}

} // extern "C"
