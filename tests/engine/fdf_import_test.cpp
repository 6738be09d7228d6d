// FDF import: field attributes and values by full name, annotations placed
// on their pages with replies linked, updated in place or appended, and a
// round trip through export and import.
#include "fdf_fixtures.h"
#include "form_handle.h"
#include "quorvel/assembly.h"
#include "quorvel/fields.h"
#include "support/raw_pdf.h"
#include "support/temp_folder.h"
#include "support/toolkit_test.h"
#include "toolkit/document.h"
#include "toolkit/fdf_document.h"
#include "toolkit/text_encoding.h"
#include "support/row_name.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tk = qv::toolkit;
using kestrova::test::AnnotatedPdf;
using kestrova::test::FormHandle;
using kestrova::test::RawPdf;
using kestrova::test::TempFolder;
using kestrova::test::u16Path;

namespace {

// An FDF file whose root "FDF" dictionary has these entries.
std::string fdfFile(const std::string& rootEntries, const std::vector<std::string>& objects = {})
{
    RawPdf raw;
    // The catalog takes the first number, so the bodies in `objects` are numbered from 2 in their
    // order. The tests rely on this when they write "2 0 R" for the first of them.
    int catalog = raw.reserve();
    for (const std::string& body : objects)
        raw.add(body);
    raw.set(catalog, "<< /FDF << " + rootEntries + " >> >>");
    std::string bytes = raw.bytes(catalog);
    // Both headers are five bytes long, so the swap moves nothing and the offsets in the
    // cross-reference table stay right.
    return bytes.replace(0, 5, "%FDF-");
}

// Text fields "t" (Ff 4096) and "rich" (rich text), a list "list", a push
// button "push", a check box "box" at /Off, and the group "g" with the text
// field "g.in".
std::string importForm()
{
    AnnotatedPdf pdf(2);
    // The flag tests start from these two words, /Ff 4096 and /F 4. The field has no appearance,
    // so one that is found after an import was made later.
    pdf.field("/FT /Tx /T (t) /Ff 4096 /F 4 /V (before) /DA (/Helv 12 Tf 0 g) /Rect [10 370 110 390]", true);
    pdf.field("/FT /Tx /T (rich) /Ff 33554432 /V (plain) /DA (/Helv 12 Tf 0 g) /Rect [10 340 110 360]", true);
    pdf.field("/FT /Ch /T (list) /Opt [(a) (b)] /V (a) /DA (/Helv 10 Tf 0 g) /Rect [10 300 110 330]", true);
    pdf.field("/FT /Btn /Ff 65536 /T (push) /AA << /U << /S /JavaScript /JS (up) >> >> /Rect [10 270 60 290]", true);
    pdf.field("/FT /Btn /T (box) /V /Off /AS /Off /Rect [70 270 80 280]", true);
    // The group is added without kids to get its number and is written again once the kid has one.
    // With "g.in" the first page holds six widgets; the second page has no annotations.
    int g = pdf.field("/T (g)", false);
    int in = pdf.kid(g, "/FT /Tx /T (in) /V (inner) /DA (/Helv 12 Tf 0 g) /Rect [10 240 110 260]", true);
    pdf.set(g, "<< /T (g) /Kids [" + RawPdf::ref(in) + "] >>");
    return pdf.bytes();
}

// Reads the dictionary in the document, not the record in the field list, so a test can check the
// two separately. The name must be that of a listed field, since the record is used without a
// check.
tk::Obj fieldDict(FormHandle& h, const std::u16string& name) { return h.doc().fetch(h.field(name)->objNum); }

class FdfImport : public kestrova::test::EngineTest {
protected:
    // Writes the text to the test's one file, over the import before, and passes on the result of
    // the call. By default fields and annotations are both imported and changes are tracked.
    int32_t importFile(FormHandle& h, const std::string& fdf, int fields = 1, int annots = 1, int track = 1)
    {
        kestrova::test::writeFile(path(), fdf);
        return PdfDocImportFDF(h.get(), u16Path(path()).c_str(), fields, annots, track);
    }
    std::string path() const { return dir.file("in.fdf"); }
    TempFolder dir;
};

} // namespace

namespace {

struct FlagWord {
    const char* name;
    const char* fdfEntries;
    const char* key;
    // The type is wider than 32 bits so that a word with every bit set can be written as the
    // positive 4294967295.
    int64_t expected; // -1: no entry
};

// The field starts with /Ff 4096 and /F 4. /SetFf 3 with /ClrFf 4096 gives 4096 + 3 - 4096 = 3,
// and /SetF 1 gives 4 + 1 = 5. A null /Ff counts as absent, so /SetFf 1 still works on the old
// word and gives 4097. A fraction is cut off, and -1 becomes the unsigned word 4294967295.
const FlagWord kFlagWords[] = {
    {"FieldFlagsReplaced", "/Ff 2", "Ff", 2},
    {"FieldFlagsTruncated", "/Ff 4.9", "Ff", 4},
    {"FieldFlagsNegative", "/Ff -1", "Ff", 4294967295},
    {"FieldFlagsNullThenSet", "/Ff null /SetFf 1", "Ff", 4097},
    {"FieldFlagsSetAndCleared", "/SetFf 3 /ClrFf 4096", "Ff", 3},
    {"FieldFlagsCleared", "/ClrFf 4096", "Ff", 0},
    {"AFullWordLeavesSetAndClearAside", "/Ff 8 /SetFf 1 /ClrFf 8", "Ff", 8}, // a full word leaves set and clear aside
    {"AnnotationFlagsReplaced", "/F 2", "F", 2},
    {"AnnotationFlagsSet", "/SetF 1", "F", 5},
    {"AnnotationFlagsCleared", "/ClrF 4", "F", 0},
};

class FdfImportFlagWord : public FdfImport, public ::testing::WithParamInterface<FlagWord> {};

} // namespace

TEST_P(FdfImportFlagWord, IsReplacedSetOrCleared)
{
    const FlagWord& c = GetParam();
    FormHandle h(importForm());
    ASSERT_EQ(importFile(h, fdfFile(std::string("/Fields [<< /T (t) ") + c.fdfEntries + " >>]")), 1);
    tk::Obj value = fieldDict(h, u"t").get(c.key);
    EXPECT_EQ(value.asInt64(), c.expected) << c.fdfEntries;
    // The record in the field list must carry the new field flags too. For /F only the dictionary
    // is looked at.
    if (std::string(c.key) == "Ff") {
        EXPECT_EQ(h.field(u"t")->fieldFlags, static_cast<uint32_t>(c.expected)) << c.fdfEntries;
    }
}

INSTANTIATE_TEST_SUITE_P(Entries, FdfImportFlagWord, ::testing::ValuesIn(kFlagWords), kestrova::test::RowName());

TEST_F(FdfImport, SetBitsOnAFieldWithoutFlagsBecomeItsFlags)
{
    // Set bits on a field without flags become its flags; clearing them there does nothing.
    FormHandle h(importForm());
    ASSERT_EQ(importFile(h, fdfFile("/Fields [<< /T (list) /SetFf 8 >> << /T (box) /ClrFf 8 >>]")), 1);
    EXPECT_EQ(fieldDict(h, u"list").get("Ff").asInt(), 8);
    // The entry must be absent, which is not the same as an /Ff of 0.
    EXPECT_FALSE(fieldDict(h, u"box").has("Ff"));
}

// A value is written only when the FDF gives one; an empty one clears. The
// record follows and the appearance shows the new text.
namespace {

struct ImportedValue {
    const char* name;
    const char* fdfField;
    // Null marks the row that changes "g.in" instead of "t" and is checked by itself.
    const char* value; // the field's text afterwards
};

// /V () and /V null differ: the first is a value and empties the field, the second counts as no
// value and leaves "before" in place. The last row reaches its field through the group, the names
// of the tree being joined to "g.in".
const ImportedValue kImportedValues[] = {
    {"AValue", "<< /T (t) /V (after) >>", "after"},
    {"FlagsOnly", "<< /T (t) /Ff 4096 >>", "before"},
    {"AnEmptyValue", "<< /T (t) /V () >>", ""},
    {"ANullValue", "<< /T (t) /V null >>", "before"},
    {"AKidsValue", "<< /T (g) /Kids [<< /T (in) /V (changed) >>] >>", nullptr},
};

class FdfImportValue : public FdfImport, public ::testing::WithParamInterface<ImportedValue> {};

} // namespace

TEST_P(FdfImportValue, OnlyWhereTheFdfGivesIt)
{
    const ImportedValue& c = GetParam();
    FormHandle h(importForm());
    ASSERT_EQ(importFile(h, fdfFile(std::string("/Fields [") + c.fdfField + "]")), 1);
    if (!c.value) {
        EXPECT_EQ(fieldDict(h, u"g.in").get("V").asText(), "changed");
        return;
    }
    tk::Obj field = fieldDict(h, u"t");
    EXPECT_EQ(field.get("V").asText(), c.value) << c.fdfField;
    // The cast fits because "t" is a text field; the record of another type points to other data.
    // Its value may be null when the text is empty, hence the fallback.
    auto* info = static_cast<PdfTextFieldInfo*>(h.field(u"t")->typeInfo);
    EXPECT_EQ(std::string(info->value ? info->value : ""), c.value) << c.fdfField;
    // An empty text is found in any stream and would prove nothing, so the appearance is only
    // searched when there is text to find.
    if (*c.value) {
        EXPECT_NE(field.get("AP").get("N").streamBytes().find(c.value), std::string::npos) << c.fdfField;
    }
}

INSTANTIATE_TEST_SUITE_P(Fields, FdfImportValue, ::testing::ValuesIn(kImportedValues), kestrova::test::RowName());

TEST_F(FdfImport, ChangeMarksAreRecomputedWithTrackChanges)
{
    // The change marks are recomputed with trackChanges.
    FormHandle tracked(importForm());
    ASSERT_EQ(importFile(tracked, fdfFile("/Fields [<< /T (t) /V (after) >>]"), 1, 0, 1), 1);
    EXPECT_EQ(tracked.field(u"t")->changedSinceOpen, 1);
    FormHandle untracked(importForm());
    // The value changes as in the first import, but without tracking the mark stays 0.
    ASSERT_EQ(importFile(untracked, fdfFile("/Fields [<< /T (t) /V (after) >>]"), 1, 0, 0), 1);
    EXPECT_EQ(untracked.field(u"t")->changedSinceOpen, 0);
}

TEST_F(FdfImport, AttributesByFieldType)
{
    FormHandle h(importForm());
    // Each entry mixes attributes that its field takes with some that it does not. "nobody" names
    // no field of the form; it is passed over and the import still reports success.
    ASSERT_EQ(importFile(h, fdfFile("/Fields ["
                                    "<< /T (t) /RV (<b>no</b>) /A << /S /ResetForm >> >>"
                                    "<< /T (rich) /RV (<b>yes</b>) /V (yes) >>"
                                    "<< /T (list) /Opt [(x) (y) (z)] /V (y) >>"
                                    "<< /T (push) /IF << /SW /A >> /AA << /D << /S /ResetForm >> >> >>"
                                    "<< /T (box) /V /Yes /IF << /SW /N >> >>"
                                    "<< /T (nobody) /V (lost) >>"
                                    "]")),
              1);
    tk::Obj t = fieldDict(h, u"t");
    EXPECT_FALSE(t.has("RV")) << "rich text only for rich-text fields";
    // The action beside the refused rich text is taken, so one unsuitable attribute does not cost
    // the field the rest.
    EXPECT_TRUE(t.get("A").get("S").isName("ResetForm"));
    EXPECT_EQ(fieldDict(h, u"rich").get("RV").asText(), "<b>yes</b>");
    tk::Obj list = fieldDict(h, u"list");
    // The options are replaced, not added to: two before, three now. The value "y" exists only in
    // the new list.
    EXPECT_EQ(list.get("Opt").size(), 3);
    EXPECT_EQ(list.get("V").asText(), "y");
    // The record follows the dictionary and counts the new options.
    auto* choice = static_cast<PdfChoiceFieldInfo*>(h.field(u"list")->typeInfo);
    EXPECT_EQ(choice->optionCount, 3);
    tk::Obj push = fieldDict(h, u"push");
    EXPECT_TRUE(push.get("IF").get("SW").isName("A"));
    // "U" comes from the form and "D" from the FDF; replacing the whole dictionary would have lost
    // "U".
    EXPECT_TRUE(push.get("AA").has("U")) << "actions merge";
    EXPECT_TRUE(push.get("AA").has("D"));
    tk::Obj box = fieldDict(h, u"box");
    EXPECT_TRUE(box.get("V").isName("Off")) << "a check box takes no value";
    // The icon fit went to the push button above, but a check box does not take it.
    EXPECT_FALSE(box.has("IF"));
}

// Replies find what they answer by name; a reply to a name nobody has loses
// the link; an annotation for a page the document lacks is not placed.
TEST_F(FdfImport, AnnotationsGoToTheirPagesWithTheirReplies)
{
    FormHandle h(importForm());
    // The five bodies become objects 2 to 6: the note, its popup, the reply, the orphan and the
    // square. /Page counts from 0, so the first three belong to the second page and the square
    // asks for an eighth.
    std::string fdf =
        fdfFile("/Annots [2 0 R 3 0 R 4 0 R 5 0 R 6 0 R]",
                {"<< /Type /Annot /Subtype /Text /Rect [0 0 9 9] /NM (n1) /Contents (note) /Page 1 "
                 "/Popup 3 0 R >>",
                 "<< /Type /Annot /Subtype /Popup /Rect [9 9 50 50] /Parent 2 0 R /Page 1 >>",
                 "<< /Type /Annot /Subtype /Text /Rect [0 0 9 9] /IRT (n1) /Contents (reply) /Page 1 >>",
                 "<< /Type /Annot /Subtype /Text /Rect [0 0 9 9] /IRT (gone) /Contents (orphan) /Page 0 >>",
                 "<< /Type /Annot /Subtype /Square /Rect [0 0 9 9] /Page 7 >>"});
    ASSERT_EQ(importFile(h, fdf), 1);
    tk::Obj second = h.doc().pageObject(2).get("Annots");
    ASSERT_EQ(second.size(), 3);
    // The annotations keep the order of the FDF's list.
    tk::Obj note = second.at(0), popup = second.at(1), reply = second.at(2);
    EXPECT_EQ(note.get("Contents").asText(), "note");
    // /Page has a meaning only in the FDF; on arrival it is replaced by /P, a reference to the
    // page itself.
    EXPECT_FALSE(note.has("Page"));
    EXPECT_TRUE(note.get("P").sameObject(h.doc().pageObject(2)));
    // Note and popup refer to each other in the FDF by that file's object numbers. Both links have
    // to lead to the objects placed in the document.
    EXPECT_TRUE(note.get("Popup").sameObject(popup));
    EXPECT_TRUE(popup.get("Parent").sameObject(note));
    EXPECT_TRUE(reply.get("IRT").sameObject(note));
    tk::Obj first = h.doc().pageObject(1).get("Annots");
    // New annotations are appended, so the orphan comes last, after the widgets.
    tk::Obj orphan = first.at(first.size() - 1);
    EXPECT_EQ(orphan.get("Contents").asText(), "orphan");
    EXPECT_FALSE(orphan.has("IRT"));
    EXPECT_EQ(first.size(), 7) << "six widgets and the orphan; the square's page is missing";
}

// A hand-written FDF may hold its annotations as direct dictionaries: they
// land on their pages as objects of their own, and a reply's IRT leads to
// the imported note, not to a copy of it.
TEST_F(FdfImport, DirectAnnotationsBecomeObjectsAndRepliesLeadToThem)
{
    FormHandle h(importForm());
    // The entries have no object numbers in the FDF, so the import has to make an object of each
    // before a reply can refer to it.
    std::string fdf = fdfFile("/Annots [<< /Type /Annot /Subtype /Text /Rect [0 0 9 9] /NM (n1) /Contents (note) "
                              "/Page 1 >> << /Type /Annot /Subtype /Text /Rect [0 0 9 9] /IRT (n1) /Contents (reply) "
                              "/Page 1 >> << /Type /Annot /Subtype /Text /Rect [0 0 9 9] /IRT (gone) "
                              "/Contents (orphan) /Page 1 >>]");
    ASSERT_EQ(importFile(h, fdf), 1);
    tk::Obj second = h.doc().pageObject(2).get("Annots");
    ASSERT_EQ(second.size(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(second.at(i).isIndirect()) << "annotation " << i;
    tk::Obj note = second.at(0), reply = second.at(1), orphan = second.at(2);
    EXPECT_EQ(note.get("Contents").asText(), "note");
    EXPECT_TRUE(reply.get("IRT").isIndirect());
    EXPECT_TRUE(reply.get("IRT").sameObject(note));
    EXPECT_FALSE(orphan.has("IRT"));
    // The saved file holds one note, and the reply refers to it.
    tk::Document saved = tk::Document::openMemory(h.saved());
    tk::Obj annots = saved.pageObject(2).get("Annots");
    ASSERT_EQ(annots.size(), 3);
    EXPECT_TRUE(annots.at(0).isIndirect());
    // Equal object numbers prove that the reply refers to the very note the page lists, since a
    // copy would have a number of its own.
    EXPECT_EQ(annots.at(1).get("IRT").num(), annots.at(0).num());
}

// A popup or replied-to annotation written into the FDF as a dictionary
// becomes an object the link refers to; annotations for a page the document
// lacks leave nothing in a saved file, nor what only they refer to.
TEST_F(FdfImport, DirectLinksBecomeReferencesAndAnnotationsForNoPageLeaveNothing)
{
    FormHandle h(importForm());
    // The note carries its popup and the annotation it answers inside itself. The square and
    // object 2, the circle, ask for pages that do not exist, and object 3 is referred to by the
    // circle alone, so it must vanish along with it.
    const std::string fdf =
        fdfFile("/Annots [<< /Type /Annot /Subtype /Text /Rect [0 0 9 9] /Contents (note) /Page 1 "
                "/Popup << /Type /Annot /Subtype /Popup /Rect [9 9 50 50] /Contents (direct popup) >> "
                "/IRT << /Type /Annot /Subtype /Text /Rect [0 0 9 9] /Contents (direct quote) >> >> "
                "<< /Type /Annot /Subtype /Square /Rect [0 0 9 9] /Page 7 /Contents (nowhere direct) >> 2 0 R]",
                {"<< /Type /Annot /Subtype /Circle /Rect [0 0 9 9] /Page 9 /Contents (nowhere object) /Popup 3 0 R >>",
                 "<< /Type /Annot /Subtype /Popup /Rect [0 0 9 9] /Contents (nowhere popup) >>"});
    ASSERT_EQ(importFile(h, fdf), 1);
    const tk::Obj annots = h.doc().pageObject(2).get("Annots");
    // Popup and quoted note were not entries of the FDF's list, so the page does not list them
    // either; they are reached through the note.
    ASSERT_EQ(annots.size(), 1);
    const tk::Obj note = annots.at(0);
    EXPECT_TRUE(note.get("Popup").isIndirect());
    EXPECT_EQ(note.get("Popup").get("Contents").asText(), "direct popup");
    EXPECT_TRUE(note.get("IRT").isIndirect());
    EXPECT_EQ(note.get("IRT").get("Contents").asText(), "direct quote");
    const std::string saved = h.saved();
    // This also shows that such texts can be read in the saved bytes. Were they compressed there,
    // the searches below would find nothing and pass without proving anything.
    EXPECT_NE(saved.find("direct popup"), std::string::npos);
    for (const char* gone : {"nowhere direct", "nowhere object", "nowhere popup"})
        EXPECT_EQ(saved.find(gone), std::string::npos) << gone;
}

TEST_F(FdfImport, NotesThatMatchAreUpdatedInPlace)
{
    const std::string note = "/Type /Annot /Subtype /Text /Rect [10 10 30 30] /Contents (c) /Subj (s) "
                             "/CreationDate (D:2020) /M (D:2021) /T (Ann)";
    const std::string freeText = "/Type /Annot /Subtype /FreeText /Rect [40 40 90 60] /Contents (c) /Subj (s) "
                                 "/DA (/Helv 9 Tf) /CreationDate (D:2020) /M (D:2021) /T (Ann) /IT /FreeTextCallout";
    struct Case {
        const char* what;
        std::string imported;
        bool updated;
    };
    // Each row takes an existing annotation and changes at most one thing. A rectangle off by
    // 0.00005 still matches, one off by 1 does not. Where a row appends a key the text already
    // has, as with /T (Bob), it counts on the later entry being the one that is read. The row a
    // hair away writes the type and rectangle anew and takes the rest from /Contents on.
    const Case cases[] = {
        {"the same note", note + " /C [1 0 0]", true},
        {"a note a hair away",
         "/Rect [10.00005 10 30 30] " + note.substr(note.find("/Contents")) +
             " /Type /Annot "
             "/Subtype /Text /C [1 0 0]",
         true},
        {"another author", note + " /T (Bob)", false},
        {"another icon", note + " /Name /Key", false},
        {"moved", "/Rect [11 10 30 30] /Type /Annot /Subtype /Text " + note.substr(note.find("/Contents")), false},
        {"the same free text", freeText + " /C [1 0 0]", true},
        {"free text of another intent", freeText + " /IT /FreeTextTypeWriter", false},
        {"a square never matches", "/Type /Annot /Subtype /Square /Rect [10 10 30 30]", false},
    };
    for (const Case& c : cases) {
        AnnotatedPdf pdf(1);
        // annotation() adds "/Type /Annot" itself, so those 13 characters, the space after them
        // included, are cut off here.
        pdf.annotation(0, note.substr(13));
        pdf.annotation(0, freeText.substr(13));
        pdf.annotation(0, "/Subtype /Square /Rect [10 10 30 30]");
        FormHandle h(pdf.bytes());
        ASSERT_EQ(importFile(h, fdfFile("/Annots [<< " + c.imported + " /Page 0 >>]")), 1) << c.what;
        tk::Obj annots = h.doc().pageObject(1).get("Annots");
        // The page starts with three annotations. An update in place leaves three, anything else
        // appends a fourth.
        EXPECT_EQ(annots.size(), c.updated ? 3 : 4) << c.what;
        if (c.updated) {
            // None of the page's annotations has a colour at first, so a /C found on the note or
            // the free text can only come from the FDF.
            bool coloured = annots.at(0).has("C") || annots.at(1).has("C");
            EXPECT_TRUE(coloured) << c.what;
        }
    }
}

// Exported with new names and imported into a blank copy of the form, the
// values and the comments come back; a second import updates the notes in
// place and appends the rest again.
TEST_F(FdfImport, ExportedAndImportedAgain)
{
    AnnotatedPdf pdf(2);
    pdf.field("/FT /Tx /T (name) /V (Alice) /DA (/Helv 12 Tf 0 g) /Rect [10 370 110 390]", true);
    pdf.field("/FT /Ch /T (pick) /Opt [(a) (b)] /V (b) /DA (/Helv 10 Tf 0 g) /Rect [10 300 110 330]", true);
    // The note's number is reserved so that its popup can refer to it. The popup is listed first,
    // which gives the page the order popup, note, reply, ink.
    int note = pdf.reserve();
    int popup = pdf.annotation(1, "/Subtype /Popup /Rect [200 200 300 300] /Parent " + RawPdf::ref(note));
    pdf.set(note, "<< /Type /Annot /Subtype /Text /P " + RawPdf::ref(pdf.page(1)) +
                      " /Rect [150 150 170 170] /T (Ann) /Contents (First) /CreationDate (D:2020) /M (D:2020) "
                      "/Subj (Note) /Popup " +
                      RawPdf::ref(popup) + " >>");
    pdf.listDirect(1, RawPdf::ref(note));
    pdf.annotation(1, "/Subtype /Text /Rect [150 150 170 170] /T (Bob) /Contents (Reply) /CreationDate (D:2021) "
                      "/M (D:2021) /Subj (Note) /IRT " +
                          RawPdf::ref(note));
    pdf.annotation(1, "/Subtype /Ink /Rect [0 0 50 50] /InkList [[0 0 50 50]]");
    FormHandle source(pdf.bytes());
    std::u16string fdfPath = u16Path(path());
    // The 1 before the last argument asks for new names. Neither note has an /NM, and a reply is
    // linked through the name of what it answers, so without the names the link could not be
    // carried over.
    ASSERT_EQ(PdfDocExportFDF(source.get(), fdfPath.c_str(), "form.pdf", nullptr, nullptr, 1, 1, 0, nullptr, 0, 0, 0, 0,
                              1, 0),
              PDF_FDF_DONE);

    // Both fields start out different from the source, "name" without a value and "pick" at "a",
    // so the values found later must come from the import. The second page has no annotations.
    AnnotatedPdf blank(2);
    blank.field("/FT /Tx /T (name) /DA (/Helv 12 Tf 0 g) /Rect [10 370 110 390]", true);
    blank.field("/FT /Ch /T (pick) /Opt [(a) (b)] /V (a) /DA (/Helv 10 Tf 0 g) /Rect [10 300 110 330]", true);
    FormHandle target(blank.bytes());
    ASSERT_EQ(PdfDocImportFDF(target.get(), fdfPath.c_str(), 1, 1, 0), PDF_FDF_DONE);
    EXPECT_EQ(fieldDict(target, u"name").get("V").asText(), "Alice");
    EXPECT_EQ(fieldDict(target, u"pick").get("V").asText(), "b");
    tk::Obj annots = target.doc().pageObject(2).get("Annots");
    ASSERT_EQ(annots.size(), 4);
    tk::Obj importedPopup = annots.at(0), importedNote = annots.at(1), reply = annots.at(2);
    EXPECT_EQ(importedNote.get("Contents").asText(), "First");
    EXPECT_TRUE(importedNote.get("Popup").sameObject(importedPopup));
    EXPECT_TRUE(importedPopup.get("Parent").sameObject(importedNote));
    EXPECT_TRUE(reply.get("IRT").sameObject(importedNote)) << "the new names linked the reply";
    // The export wrote its new name into the source document as well, so the two can be compared
    // across the files.
    EXPECT_EQ(importedNote.get("NM").asText(), source.doc().pageObject(2).get("Annots").at(1).get("NM").asText());

    // The same file again: the note and the reply now match what the first import placed, while
    // popup and ink are of kinds that are not matched. That makes 4 + 2 = 6.
    ASSERT_EQ(PdfDocImportFDF(target.get(), fdfPath.c_str(), 1, 1, 0), PDF_FDF_DONE);
    annots = target.doc().pageObject(2).get("Annots");
    EXPECT_EQ(annots.size(), 6) << "the two notes in place; the popup and the ink again";
    int notes = 0;
    // The test for the name yields 0 or 1, so the sum is the number of text notes.
    for (int i = 0; i < annots.size(); ++i)
        notes += annots.at(i).get("Subtype").isName("Text");
    EXPECT_EQ(notes, 2);
    // Notes updated in place keep their positions, so the note is still at 1 and the reply at 2.
    tk::Obj secondReply = annots.at(2);
    EXPECT_TRUE(secondReply.get("IRT").sameObject(annots.at(1))) << "links lead to the notes updated in place";
}

TEST_F(FdfImport, Results)
{
    FormHandle h(importForm());
    // A file that cannot be opened is reported as a failure of the fields when these are asked
    // for, and a null path gives the same result.
    EXPECT_EQ(PdfDocImportFDF(h.get(), u16Path(dir.file("missing.fdf")).c_str(), 1, 1, 0), PDF_FDF_FIELDS_FAILED);
    EXPECT_EQ(PdfDocImportFDF(h.get(), nullptr, 1, 1, 0), PDF_FDF_FIELDS_FAILED);
    // The file at path() has not been written yet at this point, so this result and the next show
    // that the handle is judged before the file.
    EXPECT_EQ(PdfDocImportFDF(nullptr, u16Path(path()).c_str(), 1, 1, 0), PDF_FDF_NULL_HANDLE);
    PdfDocHandle empty{};
    EXPECT_EQ(PdfDocImportFDF(&empty, u16Path(path()).c_str(), 1, 1, 0), PDF_FDF_NO_DOCUMENT);
    // Nothing asked: nothing changes.
    ASSERT_EQ(importFile(h, fdfFile("/Fields [<< /T (t) /V (x) >>] /Annots [<< /Subtype /Text /Page 0 >>]"), 0, 0), 1);
    EXPECT_EQ(fieldDict(h, u"t").get("V").asText(), "before");
}
