// FDF export: the field rules as a table of names, push buttons, the
// annotations with their author filter, popups and reply links, the file
// name and the embedded copy, and the results.
#include "assembly/fdf_fields.h"
#include "fdf_fixtures.h"
#include "form_handle.h"
#include "quorvel/assembly.h"
#include "support/fixture_pdf.h"
#include "support/raw_pdf.h"
#include "support/temp_folder.h"
#include "support/toolkit_test.h"
#include "toolkit/document.h"
#include "toolkit/fdf_document.h"
#include "toolkit/text_encoding.h"
#include "support/row_name.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

namespace tk = qv::toolkit;
using kestrova::test::AnnotatedPdf;
using kestrova::test::FormHandle;
using kestrova::test::RawPdf;
using kestrova::test::TempFolder;
using kestrova::test::u16Path;

namespace {

// The fields: "name" (Alice), "empty" (an empty text), "agree" (a check box
// at Off), "go" (a push button with an appearance and no value), "plain" (a
// push button without either), "a.b.c" (a text in two groups), "sign".
// Page 1: Ann's note "note-1" with its popup, Bob's reply to it with a
// popup, Ann's free text, Bob's highlight, a link, Ann's stamp with an
// appearance and a popup written into the page's list directly. Page 2:
// Ann's note without a name.
std::string formWithComments()
{
    AnnotatedPdf pdf(2);
    pdf.field("/FT /Tx /T (name) /V (Alice) /Rect [10 370 110 390]", true);
    pdf.field("/FT /Tx /T (empty) /V () /Rect [10 340 110 360]", true);
    // One small drawing serves as the appearance of the check box, the push button, Ann's note and
    // the stamp. The tests only ask whether an appearance is there, not what it shows.
    int on = pdf.addStream("<< /Type /XObject /Subtype /Form /BBox [0 0 10 10] >>", "0 g 0 0 10 10 re f");
    pdf.field("/FT /Btn /T (agree) /V /Off /AS /Off /AP << /N << /Yes " + RawPdf::ref(on) +
                  " >> >> /Rect [10 310 20 320]",
              true);
    pdf.field("/FT /Btn /Ff 65536 /T (go) /AP << /N " + RawPdf::ref(on) + " >> /Rect [30 310 60 320]", true);
    pdf.field("/FT /Btn /Ff 65536 /T (plain) /Rect [70 310 90 320]", true);
    // Parent and kid refer to each other, so the groups are first added without /Kids and written
    // again once the number of the kid is known. The second body replaces the first, which is why
    // /T and /Parent are repeated in it.
    int a = pdf.field("/T (a)", false);
    int b = pdf.kid(a, "/T (b)", false);
    int c = pdf.kid(b, "/FT /Tx /T (c) /V (deep) /Rect [10 280 110 300]", true);
    pdf.set(b, "<< /Parent " + RawPdf::ref(a) + " /T (b) /Kids [" + RawPdf::ref(c) + "] >>");
    pdf.set(a, "<< /T (a) /Kids [" + RawPdf::ref(b) + "] >>");
    pdf.field("/FT /Sig /T (sign) /V << /Type /Sig /Name (Signer) >> /Rect [10 250 110 270]", true);

    // The note's number is reserved first because its popup has to name it as /Parent, while the
    // note names the popup in turn. The popup is listed as soon as it is added and the note only
    // afterwards, so the popup comes first on the page and in the FDF: index 0 is the popup, index
    // 1 the note.
    int note = pdf.reserve();
    int notePopup = pdf.annotation(0, "/Subtype /Popup /Rect [200 200 300 300] /Parent " + RawPdf::ref(note));
    pdf.set(note, "<< /Type /Annot /Subtype /Text /P " + RawPdf::ref(pdf.page(0)) +
                      " /Rect [150 150 170 170] /T (Ann) /NM (note-1) /Contents (First) /AP << /N " + RawPdf::ref(on) +
                      " >> /Popup " + RawPdf::ref(notePopup) + " >>");
    pdf.listDirect(0, RawPdf::ref(note));
    // The same order again: the reply's popup lands at index 2 of the exported annotations and the
    // reply at index 3.
    int reply = pdf.reserve();
    int replyPopup = pdf.annotation(0, "/Subtype /Popup /Rect [200 100 300 200] /Parent " + RawPdf::ref(reply));
    pdf.set(reply, "<< /Type /Annot /Subtype /Text /P " + RawPdf::ref(pdf.page(0)) +
                       " /Rect [150 150 170 170] /T (Bob) /NM (reply-1) /Contents (Answer) /IRT " + RawPdf::ref(note) +
                       " /Popup " + RawPdf::ref(replyPopup) + " >>");
    pdf.listDirect(0, RawPdf::ref(reply));
    pdf.annotation(0, "/Subtype /FreeText /Rect [10 10 100 40] /T (Ann) /Contents (Free) /DA (/Helv 12 Tf 0 g)");
    pdf.annotation(0, "/Subtype /Highlight /Rect [10 50 100 60] /T (Bob) /QuadPoints [10 60 100 60 10 50 100 50]");
    pdf.annotation(0, "/Subtype /Link /Rect [0 0 5 5] /Dest [" + RawPdf::ref(pdf.page(1)) + " /Fit]");
    pdf.annotation(0, "/Subtype /Stamp /Rect [300 10 380 40] /T (Ann) /AP << /N " + RawPdf::ref(on) + " >>");
    // This popup has neither an author nor a /Parent, so an author filter finds nobody to judge it
    // by.
    pdf.listDirect(0, "<< /Type /Annot /Subtype /Popup /Rect [0 0 1 1] /Contents (direct) >>");
    // The lack of /NM matters here: it is the annotation that has to receive a new name when names
    // are added.
    pdf.annotation(1, "/Subtype /Text /Rect [20 20 40 40] /T (Ann) /Contents (Second page)");
    return pdf.bytes();
}

// The full names of an FDF field tree, parents first; nodes without a name
// are "?".
std::vector<std::string> namesOf(const tk::Obj& fields, const std::string& prefix = "")
{
    std::vector<std::string> out;
    // A missing /Kids counts as an empty list, which is what ends the recursion at a leaf.
    for (int i = 0, n = fields.isArray() ? fields.size() : 0; i < n; ++i) {
        tk::Obj node = fields.at(i);
        std::string name = node.get("T").isString() ? prefix + node.get("T").asText() : prefix + "?";
        out.push_back(name);
        // The name built so far becomes the prefix of the kids, so "c" below "b" below "a" comes
        // out as "a.b.c", after "a" and "a.b".
        for (const std::string& kid : namesOf(node.get("Kids"), name + "."))
            out.push_back(kid);
    }
    return out;
}

// Builds the list form the export takes: a zero after each name and one more at the end, so
// {"name", "agree"} becomes name, zero, agree, zero, zero. No names at all give a single zero,
// which differs from passing no list.
std::u16string nameList(const std::vector<std::string>& names)
{
    std::u16string list;
    for (const std::string& n : names)
        list += tk::utf16FromUtf8(n) + u'\0';
    return list + u'\0';
}

// Each test fills in Options, calls exportTo() and then reads the result through root(). Both use
// the same path, so an export that fails can leave the file of an earlier one in place; tests
// check the result before they call root().
class FdfExport : public kestrova::test::EngineTest {
protected:
    // Exports with the given choices; the FDF's root, or empty on failure.
    struct Options {
        std::vector<std::string> names;
        // Tells an absent list from an empty one: when false the export receives a null pointer,
        // whatever `names` holds.
        bool useNames = false;
        int exportFields = 1;
        int exportAnnots = 0;
        int filterByAuthor = 0;
        // An empty author is passed on as a null pointer.
        std::u16string author;
        int keepEmpty = 0;
        int exclude = 0;
        int omitFileName = 0;
        int addNames = 0;
        int continueOnError = 0;
        const char* fileName = "form.pdf";
        const char* embed = nullptr;
    };
    int32_t exportTo(FormHandle& h, const Options& o)
    {
        // The list is a local of its own because the call receives a pointer into it, which has to
        // stay valid until the export returns.
        std::u16string list = nameList(o.names);
        return PdfDocExportFDF(h.get(), u16Path(fdfPath()).c_str(), o.fileName, o.embed,
                               o.useNames ? list.c_str() : nullptr, o.exportFields, o.exportAnnots, o.filterByAuthor,
                               o.author.empty() ? nullptr : o.author.c_str(), o.keepEmpty, o.exclude, o.omitFileName, 0,
                               o.addNames, o.continueOnError);
    }
    // The document is kept in a member so that it is still open while the test reads the returned
    // object. Each call opens the file anew and replaces the document of the call before.
    tk::Obj root()
    {
        fdf = tk::openFdf(u16Path(fdfPath()));
        return tk::fdfRoot(fdf);
    }
    // The FDF read last goes before the toolkit does.
    void TearDown() override
    {
        fdf = tk::Document();
        EngineTest::TearDown();
    }
    std::string fdfPath() const { return dir.file("out.fdf"); }
    TempFolder dir;
    tk::Document fdf;
};

} // namespace

TEST_F(FdfExport, FieldNamesChooseTheFields)
{
    struct Case {
        std::vector<std::string> names;
        bool useNames;
        int exportFields, exclude, keepEmpty;
        std::vector<std::string> expected;
    };
    // The order is that of namesOf(): parents before their kids, and the top-level fields as the
    // form lists them.
    const std::vector<std::string> all = {"name", "empty", "agree", "go", "plain", "a", "a.b", "a.b.c", "sign"};
    // The columns after the names are useNames, exportFields, exclude and keepEmpty. For {"name",
    // "a.b.c"} with exclude, the fields left are "empty", "agree", "go", "plain" and "sign";
    // without keepEmpty only "agree" (/Off) and "sign" have a value and remain. The groups "a" and
    // "a.b" go in both of those rows, because their one field was left out.
    const Case cases[] = {
        {{"name"}, true, 0, 0, 0, all},                        // field rules off
        {{}, false, 1, 0, 0, all},                             // no names: nothing pruned
        {{"name", "agree"}, true, 1, 0, 0, {"name", "agree"}}, // a check box at Off keeps its value
        {{"name", "empty"}, true, 1, 0, 0, {"name"}},          // an empty value goes ...
        {{"name", "empty"}, true, 1, 0, 1, {"name", "empty"}}, // ... unless kept
        {{"a.b.c"}, true, 1, 0, 0, {"a", "a.b", "a.b.c"}},     // groups stay for their fields
        {{"go"}, true, 1, 0, 0, {}},                           // a button without value ...
        {{"go"}, true, 1, 0, 1, {"go"}},
        {{"a", "nothing"}, true, 1, 0, 0, {}},                 // a group's name selects nothing
        {{"name", "a.b.c"}, true, 1, 1, 0, {"agree", "sign"}}, // the others, with values
        {{"name", "a.b.c"}, true, 1, 1, 1, {"empty", "agree", "go", "plain", "sign"}},
    };
    for (const Case& c : cases) {
        // A form of its own for each case keeps whatever one export does to the document away from
        // the next.
        FormHandle h(formWithComments());
        Options o;
        o.names = c.names;
        o.useNames = c.useNames;
        o.exportFields = c.exportFields;
        o.exclude = c.exclude;
        o.keepEmpty = c.keepEmpty;
        // The test has to stop here on a failure, since root() would otherwise read the file of
        // the case before.
        ASSERT_EQ(exportTo(h, o), 1);
        EXPECT_EQ(namesOf(root().get("Fields")), c.expected)
            << ::testing::PrintToString(c.names) << c.exclude << c.keepEmpty;
    }
}

// A node without a name below a group goes when the names say what to keep,
// and stays when they say what to leave out; a group left empty goes with its
// name.
TEST_F(FdfExport, NamelessNodesAndEmptyGroups)
{
    for (bool exclude : {false, true}) {
        tk::Document doc = tk::createFdf();
        RawPdf raw;
        int catalog = raw.reserve();
        int pages = raw.add("<< /Type /Pages /Kids [] /Count 0 >>");
        // The tree stands directly in the catalog because pruneFields() is called on it without an
        // export. "g" holds a nameless node and "k"; "h" holds only "gone", so it is the group
        // that can become empty.
        raw.set(catalog, "<< /Type /Catalog /Pages " + RawPdf::ref(pages) +
                             " /Fields [<< /T (g) /Kids [<< /V (x) >> << /T (k) /V (y) >>] >> << /T (h) /Kids [<< /T "
                             "(gone) /V (z) >>] >>] >>");
        tk::Document fields = tk::Document::openMemory(raw.bytes(catalog));
        tk::Obj tree = fields.catalog().get("Fields");
        // When names are kept, "h.gone" is in the first set but not in the second, and the
        // expected tree lacks it: being listed is not enough by itself. "h" then has no kids left
        // and goes too.
        qv::assembly::PruneRule rule{{u"g.k", u"h.gone"}, {u"g.k"}, exclude, false};
        // When names are left out, only "h.gone" is listed. "g.k" stays as it is not listed, and
        // the nameless node beside it stays because no name speaks against it.
        if (exclude)
            rule.listed = {u"h.gone"};
        // The pruning works on the tree in place, so the same object is read again below.
        qv::assembly::pruneFields(tree, rule);
        std::vector<std::string> expected =
            exclude ? std::vector<std::string>{"g", "g.?", "g.k"} : std::vector<std::string>{"g", "g.k"};
        EXPECT_EQ(namesOf(tree), expected);
    }
}

TEST_F(FdfExport, PushButtonsWithoutValueKeepAnEmptyAppearance)
{
    FormHandle h(formWithComments());
    ASSERT_EQ(exportTo(h, {}), 1);
    tk::Obj fields = root().get("Fields");
    // The walk covers the top level only; the kids of "a" are not looked at.
    for (int i = 0; i < fields.size(); ++i) {
        std::string name = fields.at(i).get("T").asText();
        tk::Obj ap = fields.at(i).get("AP");
        // An empty dictionary and a missing entry are told apart here. "go" had an appearance and
        // keeps the bare /AP, while "plain" never had one and gets none. The check box "agree" had
        // one too, but it is no push button and loses the entry.
        if (name == "go") {
            EXPECT_TRUE(ap.isDict());
            EXPECT_EQ(ap.dictSize(), 0);
        } else {
            EXPECT_TRUE(ap.empty()) << name;
        }
    }
}

namespace {

struct AuthorFilter {
    const char* name;
    // Null stands for no author; the test turns it into an empty text, which exportTo() passes on
    // as null.
    const char16_t* author;
    int filter;
    std::vector<std::string> expected; // Subtype:Contents, in FDF order
};

// Popups carry no author of their own and follow the annotation they belong to: Ann's popup goes
// with her note, Bob's with his reply. The direct popup belongs to none and stays under either
// filter. That makes 6 entries for Ann and 4 for Bob out of 9, the direct popup being counted
// twice. The widgets and the link do not appear in any row.
const AuthorFilter kAuthorFilters[] = {
    {"EveryAuthor",
     nullptr,
     0,
     {"Popup:", "Text:First", "Popup:", "Text:Answer", "FreeText:Free", "Highlight:", "Stamp:", "Popup:direct",
      "Text:Second page"}},
    {"ByAnn", u"Ann", 1, {"Popup:", "Text:First", "FreeText:Free", "Stamp:", "Popup:direct", "Text:Second page"}},
    {"ByBob", u"Bob", 1, {"Popup:", "Text:Answer", "Highlight:", "Popup:direct"}},
    {"AnAuthorWithoutTheFilter",
     u"Ann",
     0,
     {"Popup:", "Text:First", "Popup:", "Text:Answer", "FreeText:Free", "Highlight:", "Stamp:", "Popup:direct",
      "Text:Second page"}},
};

class FdfExportAnnotations : public FdfExport, public ::testing::WithParamInterface<AuthorFilter> {};

} // namespace

TEST_P(FdfExportAnnotations, ByAuthorWithTheirPopups)
{
    const AuthorFilter& c = GetParam();
    FormHandle h(formWithComments());
    Options o;
    o.exportAnnots = 1;
    o.filterByAuthor = c.filter;
    o.author = c.author ? c.author : u"";
    ASSERT_EQ(exportTo(h, o), 1);
    tk::Obj annots = root().get("Annots");
    std::vector<std::string> got;
    for (int i = 0; i < annots.size(); ++i) {
        tk::Obj a = annots.at(i);
        got.push_back(a.get("Subtype").asName() + ":" + a.get("Contents").asText());
        // The reference to the page gives way to /Page, a number counted from 0, so the note on
        // the second page carries 1.
        EXPECT_FALSE(a.has("P"));
        // Ann's note has an appearance in the document as well, so this shows that it is dropped
        // on the way and that only the stamp keeps its own.
        EXPECT_EQ(a.has("AP"), a.get("Subtype").isName("Stamp")) << got.back();
        EXPECT_EQ(a.get("Page").asInt(), got.back() == "Text:Second page" ? 1 : 0);
        // The link is a text here, the /NM of the note, where the document has a reference. Under
        // the filter for Ann the reply is absent and this is not reached.
        if (got.back() == "Text:Answer") {
            EXPECT_EQ(a.get("IRT").asText(), "note-1") << "the reply names what it answers";
        }
    }
    EXPECT_EQ(got, c.expected) << (c.author ? tk::utf8FromUtf16(c.author) : "");
}

INSTANTIATE_TEST_SUITE_P(Authors, FdfExportAnnotations, ::testing::ValuesIn(kAuthorFilters), kestrova::test::RowName());

// New names go into the FDF and into the document alike, so that a later
// import finds the document's annotation by them.
TEST_F(FdfExport, NewNamesGoIntoTheDocumentToo)
{
    FormHandle h(formWithComments());
    Options o;
    o.exportAnnots = 1;
    o.addNames = 1;
    ASSERT_EQ(exportTo(h, o), 1);
    tk::Obj annots = root().get("Annots");
    // The last entry is the note on the second page, the one the form wrote without a name.
    tk::Obj last = annots.at(annots.size() - 1);
    std::string name = last.get("NM").asText();
    // The pattern is a random (version 4) UUID in lower case: the third group starts with 4 and
    // the fourth with 8, 9, a or b.
    EXPECT_TRUE(
        std::regex_match(name, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")))
        << name;
    // pageObject() counts pages from 1, so this is the page that the FDF calls 1.
    EXPECT_EQ(h.doc().pageObject(2).get("Annots").at(0).get("NM").asText(), name);
    EXPECT_EQ(annots.at(1).get("NM").asText(), "note-1") << "a name that is there stays";
    std::set<std::string> names;
    for (int i = 0; i < annots.size(); ++i)
        if (annots.at(i).get("NM").isString()) {
            // The insertion reports false when the name is already in the set. Annotations without
            // a name are passed over.
            EXPECT_TRUE(names.insert(annots.at(i).get("NM").asText()).second) << "names are unique";
        }
}

// Without the annotation step the FDF keeps what the extraction gave it:
// every comment with its appearance.
TEST_F(FdfExport, WithoutTheAnnotationStepTheExtractionStays)
{
    FormHandle h(formWithComments());
    ASSERT_EQ(exportTo(h, {}), 1);
    tk::Obj annots = root().get("Annots");
    // Eight from the first page and one from the second; the seven widgets and the link are not
    // among them.
    ASSERT_EQ(annots.size(), 9);
    EXPECT_TRUE(annots.at(1).has("AP"));
    // The reply still leads to the note itself here; the change to a name belongs to the
    // annotation step.
    EXPECT_TRUE(annots.at(3).get("IRT").isDict());
}

TEST_F(FdfExport, TheFileNameAndTheEmbeddedCopy)
{
    std::string embedded = dir.file("copy.pdf");
    // The length is given because the text holds a zero byte, at which a plain C string would end.
    // The comparison of the embedded stream thus covers data after a zero as well.
    kestrova::test::writeFile(embedded, std::string("%PDF-1.4 bytes\0with zero", 24));
    std::string missing = dir.file("missing.pdf");
    struct Case {
        const char* fileName;
        const char* embed;
        int omit;
        int continueOnError;
        int result;
        const char* f; // "name": F is the file name; "spec": an embedding specification; "": none
    };
    // An embedded copy needs a file name: with "" or null nothing is written to /F. With a name it
    // outweighs the wish to omit that name. An empty path counts as no embedding, and a file that
    // cannot be read fails the export with -4 unless errors are to be passed over, in which case
    // the plain name remains.
    const Case cases[] = {
        {"form.pdf", nullptr, 0, 0, 1, "name"},
        {"form.pdf", nullptr, 1, 0, 1, ""},
        {"form.pdf", embedded.c_str(), 0, 0, 1, "spec"},
        {"form.pdf", embedded.c_str(), 1, 0, 1, "spec"},
        {"", embedded.c_str(), 0, 0, 1, ""},
        {nullptr, embedded.c_str(), 0, 0, 1, ""},
        {"form.pdf", "", 0, 0, 1, "name"},
        {"form.pdf", missing.c_str(), 0, 0, -4, nullptr},
        {"form.pdf", missing.c_str(), 0, 1, 1, "name"},
    };
    for (const Case& c : cases) {
        FormHandle h(formWithComments());
        // All cases write to one path, so the file of the case before has to go first; otherwise
        // the check that a failed export writes nothing would find it.
        std::remove(fdfPath().c_str());
        Options o;
        o.fileName = c.fileName;
        o.embed = c.embed;
        o.omitFileName = c.omit;
        o.continueOnError = c.continueOnError;
        ASSERT_EQ(exportTo(h, o), c.result);
        if (!c.f) {
            EXPECT_FALSE(kestrova::test::fileExists(fdfPath())) << "a failed export writes nothing";
            continue;
        }
        tk::Obj f = root().get("F");
        if (std::string(c.f) == "name") {
            EXPECT_EQ(f.asText(), "form.pdf");
        } else if (std::string(c.f) == "spec") {
            EXPECT_EQ(f.get("F").asBytes(), "form.pdf");
            EXPECT_TRUE(f.get("Type").isName("Filespec"));
            tk::Obj stream = f.get("EF").get("F");
            EXPECT_TRUE(stream.get("Subtype").isName("application/pdf"));
            EXPECT_TRUE(stream.get("Filter").isName("FlateDecode"));
            // The stream is stored with FlateDecode and yet equals the file, so the bytes compared
            // here are the decoded ones.
            EXPECT_EQ(stream.streamBytes(), kestrova::test::readFile(embedded));
        } else {
            EXPECT_TRUE(f.empty());
        }
    }
}

TEST_F(FdfExport, Results)
{
    FormHandle h(formWithComments());
    std::u16string path = u16Path(fdfPath());
    EXPECT_EQ(PdfDocExportFDF(nullptr, path.c_str(), "", nullptr, nullptr, 1, 1, 0, nullptr, 0, 0, 0, 0, 0, 0),
              PDF_FDF_NULL_HANDLE);
    PdfDocHandle empty{};
    EXPECT_EQ(PdfDocExportFDF(&empty, path.c_str(), "", nullptr, nullptr, 1, 1, 0, nullptr, 0, 0, 0, 0, 0, 0),
              PDF_FDF_NO_DOCUMENT);
    EXPECT_EQ(PdfDocExportFDF(h.get(), nullptr, "", nullptr, nullptr, 1, 1, 0, nullptr, 0, 0, 0, 0, 0, 0),
              PDF_FDF_FAILED);
    // The folder does not exist, so the file cannot be created.
    std::u16string nowhere = u16Path(dir.file("no/such/folder.fdf"));
    EXPECT_EQ(PdfDocExportFDF(h.get(), nowhere.c_str(), "", nullptr, nullptr, 1, 1, 0, nullptr, 0, 0, 0, 0, 0, 0),
              PDF_FDF_FAILED);

    // A document without a form: "Fields" is what the extraction gave, whatever the names say.
    FormHandle plain(kestrova::test::numberedPagesPdf(1));
    // No field bears this name, and there is no form to search; the export succeeds all the same.
    std::u16string names = nameList({"x"});
    ASSERT_EQ(
        PdfDocExportFDF(plain.get(), path.c_str(), "", nullptr, names.c_str(), 1, 1, 0, nullptr, 0, 0, 0, 0, 0, 0),
        PDF_FDF_DONE);
    EXPECT_FALSE(root().has("Fields"));
    EXPECT_EQ(root().get("Annots").size(), 0);
}
