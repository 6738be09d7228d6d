/*
 * Moves annotations between a document and an FDF file, in both directions. Export copies page by
 * page, turns object links that only make sense in the document into names and page indexes, and
 * then drops popups whose owners were left out. Import runs the other way in fixed phases: copy,
 * make links indirect, resolve reply names, place on pages, and finally redirect links to copies
 * that were merged into existing annotations. The phases share lists filled by the earlier ones,
 * so their order matters. On import, work on single annotations is wrapped so that one failure
 * does not stop the others.
 */
#include "assembly/fdf_annots.h"

#include "assembly/annotation_names.h"
#include "core/base/tolerated_failure.h"
#include "toolkit/fdf_document.h"
#include "toolkit/loaded_page.h"

#include <cmath>
#include <map>
#include <vector>

namespace qv::assembly {
namespace {

using toolkit::Obj;

// Missing, non-string or empty text on either side counts as different. Two notes that both lack
// "Subj" therefore do not match, and the imported one is appended.
bool textEntryEqual(const Obj& a, const Obj& b, const char* key)
{
    Obj x = a.get(key), y = b.get(key);
    if (!x.isString() || !y.isString())
        return false;
    std::u16string text = x.asTextUtf16();
    return !text.empty() && text == y.asTextUtf16();
}

// As with texts, an absent or empty name equals nothing, not even another absent one.
bool nameEntryEqual(const Obj& a, const Obj& b, const char* key)
{
    Obj x = a.get(key), y = b.get(key);
    return x.isName() && y.isName() && !x.asName().empty() && x.asName() == y.asName();
}

// Compares the four numbers in their stored order, so the same rectangle written from another
// corner is a different one. A difference of 0.00005 passes, one of 0.001 does not.
bool sameRect(const Obj& a, const Obj& b)
{
    Obj x = a.get("Rect"), y = b.get("Rect");
    if (!x.isArray() || !y.isArray() || x.size() != 4 || y.size() != 4)
        return false;
    // The negated comparison also rejects NaN, for which every ordered comparison is false.
    for (int i = 0; i < 4; ++i)
        if (!(std::fabs(x.at(i).asReal() - y.at(i).asReal()) <= 0.0001))
            return false;
    return true;
}

// Whether `existing` (an annotation of the page) is the one `imported`
// updates: notes and free-text annotations of the same place, texts, dates
// and author; annotations of other kinds never match.
bool matches(const Obj& existing, const Obj& imported)
{
    if (!existing.isDict())
        return false;
    Obj kind = existing.get("Subtype");
    Obj importedKind = imported.get("Subtype");
    if (!kind.isName() || !importedKind.isName())
        return false;
    std::string subtype = kind.asName();
    if (subtype.size() < 2 || importedKind.asName().empty() || subtype != importedKind.asName())
        return false;
    if (!sameRect(existing, imported))
        return false;
    if (subtype == "Text") {
        for (const char* key : {"Contents", "Subj", "CreationDate", "M", "T"})
            if (!textEntryEqual(existing, imported, key))
                return false;
        // The icon name is optional for a note: absent on both sides is a match, absent on one
        // side is not.
        bool bothMissing = !existing.has("Name") && !imported.has("Name");
        return bothMissing || nameEntryEqual(existing, imported, "Name");
    }
    if (subtype == "FreeText") {
        for (const char* key : {"Contents", "Subj", "DA", "CreationDate", "M", "T"})
            if (!textEntryEqual(existing, imported, key))
                return false;
        return nameEntryEqual(existing, imported, "IT");
    }
    return false;
}

// One annotation's failure is its own.
using core::tolerate;

// Turns each "IRT" given as text into a link to the imported annotation with that "NM". The first
// one in list order wins if names repeat, and an annotation is not matched with itself. An "IRT"
// that is no string is left as it is. Each reply searches the whole list, so the cost grows with
// the square of its length.
void linkReplies(const std::vector<Obj>& imported)
{
    for (size_t i = 0; i < imported.size(); ++i) {
        tolerate([&] {
            const Obj& reply = imported[i];
            Obj irt = reply.get("IRT");
            if (!irt.isString())
                return;
            std::u16string name = irt.asTextUtf16();
            if (name.empty())
                return;
            for (size_t j = 0; j < imported.size(); ++j) {
                if (j == i)
                    continue;
                bool found = false;
                // Guarded on its own so that one unreadable candidate does not end the search for
                // this reply.
                tolerate([&] {
                    Obj nm = imported[j].get("NM");
                    found = nm.isString() && nm.asTextUtf16() == name;
                });
                if (found) {
                    reply.put("IRT", imported[j]);
                    return;
                }
            }
            // A reply link must lead to an annotation.
            reply.remove("IRT");
        });
    }
}

} // namespace

void exportAnnotations(const toolkit::Document& pdf, const toolkit::Document& fdf, toolkit::ObjectImporter& importer,
                       const AnnotationExport& options)
{
    Obj annots = fdf.newArray(16);
    toolkit::fdfRoot(fdf).put("Annots", annots);
    // An empty author switches the filter off, so the flag alone leaves nobody out.
    bool filtering = options.filterByAuthor && !options.author.empty();
    // Object numbers, in the FDF, of popups whose owners are exported so far. The last loop uses
    // it up to decide which popups stay.
    std::vector<int> keptPopups;
    for (int n = 1, count = pdf.pageCount(); n <= count; ++n) {
        Obj pageAnnots = pdf.pageObject(n).get("Annots");
        for (int i = 0, m = pageAnnots.isArray() ? pageAnnots.size() : 0; i < m; ++i) {
            Obj original = pageAnnots.at(i);
            Obj kind = original.get("Subtype");
            if (!original.isDict() || !kind.isName())
                continue;
            std::string subtype = kind.asName();
            if (subtype.empty() || toolkit::annotationLeftOutOfFdf(subtype))
                continue;
            Obj copy = importer.import(original);
            if (!copy.isDict())
                continue;
            if (options.nameAnnotations && !copy.get("NM").isString()) {
                tolerate([&] {
                    Obj name = Obj::textString(newAnnotationName());
                    copy.put("NM", name);
                    // The document's annotation gets the same bytes as the copy, so both carry one
                    // name.
                    original.put("NM", Obj::string(name.asBytes()));
                });
            }
            bool popupKept = false;
            // Noted before the author test, which takes the number back out if this annotation is
            // dropped. Popups themselves do not add to the list.
            Obj popup = copy.get("Popup");
            if (subtype != "Popup" && popup.isIndirect() && popup.isDict()) {
                keptPopups.push_back(popup.num());
                popupKept = true;
            }
            Obj author = copy.get("T");
            // Only a "T" that is text and differs leaves an annotation out; one without an author
            // passes the filter.
            if (filtering && author.isString() && author.asTextUtf16() != options.author) {
                if (popupKept)
                    keptPopups.pop_back();
                continue;
            }
            if (subtype != "Stamp")
                copy.remove("AP");
            // "P" links to a page object of the document. "Page" takes its place, counted from 0
            // while the loop counts from 1: the third page is written as 2.
            copy.remove("P");
            Obj irt = copy.get("IRT");
            if (irt.isDict()) {
                Obj nm = irt.get("NM");
                if (nm.isString() && !nm.asTextUtf16().empty())
                    copy.put("IRT", Obj::string(nm.asBytes()));
            }
            copy.put("Page", Obj::integer(n - 1));
            annots.push(copy);
        }
    }

    // Popups stay with the annotations they belong to. A popup written into
    // its page's list directly belongs to no numbered annotation: it stays.
    for (int i = annots.size() - 1; i >= 0; --i) {
        // Runs from the back because an erase shifts only the elements behind it, which have been
        // dealt with.
        Obj element = annots.at(i);
        if (!element.isDict() || !element.get("Subtype").isName("Popup"))
            continue;
        int num = element.num();
        if (num == 0)
            continue;
        auto last = std::find(keptPopups.rbegin(), keptPopups.rend(), num);
        // Each number is used up by one popup. A reverse iterator's base lies one past its
        // element, hence the next: for 12 in {7, 12, 9} the erased position is that of 12.
        if (last != keptPopups.rend())
            keptPopups.erase(std::next(last).base());
        else
            annots.erase(i);
    }
}

void importAnnotations(const toolkit::Document& pdf, const toolkit::Document& fdf, toolkit::ObjectImporter& importer)
{
    Obj source = toolkit::fdfRoot(fdf).get("Annots");
    if (!source.isArray())
        return;
    // Only annotations for a page of the document are copied: nothing would
    // refer to the copy of another, which a full save would still write.
    const int pages = pdf.pageCount();
    std::vector<Obj> imported;
    std::vector<int> pageOf;
    for (int i = 0, n = source.size(); i < n; ++i) {
        tolerate([&] {
            const Obj entry = source.at(i);
            const Obj page = entry.isDict() ? entry.get("Page") : Obj();
            // A missing or non-numeric "Page" becomes -1 and fails the range test, which is
            // written negated so that NaN fails too.
            const double index = page.isNumber() ? page.asReal() : -1;
            if (!(index >= 0 && index < pages))
                return;
            // A page's annotations are objects of their own: one written
            // straight into the FDF's list becomes one, and links lead to it.
            const Obj copy = importer.import(entry);
            // Every element is an indirect object from here on, which the later phases need to
            // link to it by reference.
            imported.push_back(copy.isIndirect() ? copy : pdf.addObject(copy));
            // Grows in step with the list of copies: entry k of both describes the same
            // annotation. The index is cut to a whole number, then made 1-based, so 0 gives page
            // 1.
            pageOf.push_back(static_cast<int>(index) + 1);
        });
    }
    // A link to another annotation is a reference: a popup or a replied-to
    // annotation written into the FDF directly becomes an object of its own.
    for (const Obj& annotation : imported) {
        tolerate([&] {
            for (const char* key : {"IRT", "Popup"}) {
                const Obj link = annotation.get(key);
                if (link.isDict() && !link.isIndirect())
                    annotation.put(key, pdf.addObject(link));
            }
        });
    }

    // Waits until all copies exist, since a reply may stand before its target in the FDF, and
    // comes before placement, which copies "IRT" into existing annotations.
    linkReplies(imported);

    // Placement. An annotation updated in place leaves its imported copy
    // unused: links to that copy are turned to the annotation it updated.
    std::map<int, Obj> updated;
    std::vector<Obj> touched;
    std::vector<Obj> changedPages;
    for (size_t k = 0; k < imported.size(); ++k) {
        tolerate([&] {
            const Obj& annotation = imported[k];
            Obj pageObject = pdf.pageObject(pageOf[k]);
            Obj list = pageObject.get("Annots");
            if (!list.isArray()) {
                list = pdf.newArray(4);
                pageObject.put("Annots", list);
            }
            // "Page" belongs to the FDF only. It goes before the entries are copied over, or it
            // would end up in the document.
            annotation.remove("Page");
            // The list includes annotations appended earlier in this import, so a second identical
            // note in the FDF updates the first.
            for (int i = 0, n = list.size(); i < n; ++i) {
                Obj existing = list.at(i);
                if (!matches(existing, annotation))
                    continue;
                // Imported entries overwrite their namesakes; entries only the existing annotation
                // has are kept.
                for (int key = 0, m = annotation.dictSize(); key < m; ++key)
                    existing.put(annotation.keyAt(key), annotation.valueAt(key));
                if (annotation.num())
                    updated[annotation.num()] = existing;
                touched.push_back(existing);
                changedPages.push_back(pageObject);
                return;
            }
            annotation.put("P", pageObject);
            list.push(annotation);
            touched.push_back(annotation);
            changedPages.push_back(pageObject);
        });
    }
    // Pages loaded for drawing read their annotations afresh.
    for (const Obj& page : changedPages)
        tolerate([&] { toolkit::retirePage(pdf, page); });
    if (updated.empty())
        return;
    // A second pass, because a link may lead to an annotation placed after the one holding it. If
    // copy 40 was merged into annotation 12, an "IRT" to 40 now leads to 12.
    for (const Obj& annotation : touched) {
        tolerate([&] {
            for (const char* key : {"IRT", "Popup", "Parent"}) {
                Obj link = annotation.get(key);
                // A missing or direct link has no number to look up and stays unchanged.
                auto to = link.isIndirect() ? updated.find(link.num()) : updated.end();
                if (to != updated.end())
                    annotation.put(key, to->second);
            }
        });
    }
}

} // namespace qv::assembly
