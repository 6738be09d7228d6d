/*
 * These tests check how the default appearance text, default resources and font names of a PDF
 * form are set up, read and released. Most build a small PDF in memory, open it through a
 * FormHandle, and then compare the handle's fields with the document's own dictionaries. That
 * comparison matters because setting up a form can write to the document, adding resources and
 * font objects. Further tests call the font name parser, the gatherer, the font adder and the
 * release function directly. The parser's cases sit in a table that drives one parameterised test.
 */
#include "core/forms/form_defaults.h"
#include "form_handle.h"
#include "support/raw_pdf.h"
#include "support/row_name.h"
#include "support/toolkit_test.h"
#include "toolkit/context.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace tk = qv::toolkit;
using namespace qv::core;
using kestrova::test::FormHandle;
using kestrova::test::RawPdf;
using tk::Obj;

namespace {

// An empty fixture that gives the tests here their own suite name; FormDefaultsDAFontNames builds
// on it too.
class FormDefaults : public kestrova::test::ToolkitTest {};

// One empty page; `acroForm` is the catalogue's AcroForm entry ("" for none).
// `helvetica` adds object 4, a Helvetica font, for the form to refer to.
std::string formPdf(const std::string& acroForm, bool helvetica = false)
{
    RawPdf pdf;
    // The order of these calls fixes the object numbers: catalogue 1, pages 2, page 3 and, when
    // asked for, the font 4. The page's literal "2 0 R" and the "4 0 R" in the tests' form strings
    // depend on it, so a new object must go after these.
    int catalog = pdf.reserve();
    int pages = pdf.reserve();
    int page = pdf.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>");
    if (helvetica)
        pdf.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    pdf.set(pages, "<< /Type /Pages /Kids [" + RawPdf::ref(page) + "] /Count 1 >>");
    std::string cat = "<< /Type /Catalog /Pages " + RawPdf::ref(pages);
    if (!acroForm.empty())
        cat += " /AcroForm " + acroForm;
    pdf.set(catalog, cat + " >>");
    return pdf.bytes(catalog);
}

// Starts from an empty list on each call, so the result holds just the names found in `text`. The
// parser's return value is dropped here; FontNamesAreAddedToAListOnce checks it.
std::vector<std::string> parse(const char* text)
{
    FontNameList list;
    PdfParseDAFontNames(text, &list);
    return list;
}

} // namespace

TEST_F(FormDefaults, AFormWithoutDefaultAppearanceGetsHelvAsHelveticaBold)
{
    FormHandle h(formPdf("<< /Fields [] >>"));
    ASSERT_TRUE(h.hasForm());
    ASSERT_TRUE(h.formReady());
    EXPECT_STREQ(h->daText, "/Helv 0 Tf 0 g");
    // The expected size is two more than the character count: "/Helv 0 Tf 0 g" has 14 characters,
    // giving 16. The 15 characters of "/Helv 12 Tf 0 g" give 17 in the next test.
    EXPECT_EQ(h->daTextSize, 16);
    EXPECT_EQ(formDAFontNames(h.get()), std::vector<std::string>{"Helv"});
    EXPECT_EQ(formResourceFontNames(h.get()), std::vector<std::string>{"Helv"});

    Obj helv = h.doc().catalog().get("AcroForm").get("DR").get("Font").get("Helv");
    // The font must be an object of its own, since fontObjNum is compared with its number below.
    ASSERT_TRUE(helv.isIndirect());
    EXPECT_EQ(helv.get("BaseFont").asName(), "Helvetica-Bold");
    EXPECT_EQ(helv.get("Encoding").asName(), "WinAnsiEncoding");
    EXPECT_EQ(helv.get("Subtype").asName(), "Type1");
    EXPECT_EQ(helv.get("Type").asName(), "Font");
    // Four entries are the ones just checked, so nothing else was written into the font.
    EXPECT_EQ(helv.resolve().dictSize(), 4);

    // The handle's holders are the document's dictionaries.
    EXPECT_TRUE(formDefaultResources(h.get()).get("Font").sameObject(formResourceFonts(h.get())));
    EXPECT_TRUE(formResourceFonts(h.get()).get("Helv").sameObject(helv));
    // The default appearance's font is described.
    ASSERT_NE(h->daFont, nullptr);
    EXPECT_EQ(h->daFont->fontObjNum, helv.num());
    EXPECT_STREQ(h->daFont->resourceName, "Helv");
    EXPECT_STREQ(h->daFont->name, "Helvetica-Bold");
    // The size is the operand before Tf in the default appearance, here 0.
    EXPECT_EQ(h->daFont->fontSize, 0.0);
}

TEST_F(FormDefaults, AFontAlreadyInTheDefaultResourcesAddsNothing)
{
    FormHandle h(formPdf("<< /Fields [] /DA (/Helv 12 Tf 0 g) /DR << /Font << /Helv 4 0 R >> >> >>", true));
    ASSERT_TRUE(h.formReady());
    // Counted after the form is set up, so a font created needlessly would raise it from 5 to 6.
    const int objects = h.doc().objectCount();
    EXPECT_STREQ(h->daText, "/Helv 12 Tf 0 g");
    EXPECT_EQ(h->daTextSize, 17);
    EXPECT_EQ(objects, 5); // 0 (free) and the four objects of the file
    Obj fonts = h.doc().catalog().get("AcroForm").get("DR").get("Font");
    EXPECT_EQ(fonts.dictSize(), 1);
    EXPECT_EQ(fonts.get("Helv").num(), 4);
    EXPECT_EQ(h->daFont->fontObjNum, 4);
    EXPECT_EQ(h->daFont->fontSize, 12.0);
    // The file's own font is plain Helvetica, while a generated one would be Helvetica-Bold, so
    // this name shows the existing entry was kept.
    EXPECT_STREQ(h->daFont->name, "Helvetica");
}

TEST_F(FormDefaults, AFormWithoutResourcesGetsThemWithTheFontsOfItsDefaultAppearance)
{
    FormHandle h(formPdf("<< /Fields [] /DA (/F1 9 Tf /F2 10 Tf 0 g) >>"));
    ASSERT_TRUE(h.formReady());
    Obj dr = h.doc().catalog().get("AcroForm").get("DR");
    ASSERT_TRUE(dr.isDict());
    Obj fonts = dr.get("Font");
    ASSERT_TRUE(fonts.isDict());
    // Just F1 and F2: the fallback name Helv isn't added when the form's own default appearance
    // names fonts.
    EXPECT_EQ(fonts.dictSize(), 2);
    EXPECT_EQ(fonts.get("F1").get("BaseFont").asName(), "Helvetica-Bold");
    EXPECT_EQ(fonts.get("F2").get("BaseFont").asName(), "Helvetica-Bold");
    EXPECT_EQ(formDAFontNames(h.get()), (std::vector<std::string>{"F1", "F2"}));
    // The last font the string selects is its font.
    EXPECT_EQ(h->daFont->fontObjNum, fonts.get("F2").num());
    EXPECT_EQ(h->daFont->fontSize, 10.0);
}

TEST_F(FormDefaults, ResourcesThatAreNoDictionaryAreReplaced)
{
    // The wrong types are tried at both levels: DR as a number, Font as a string inside a valid
    // DR, and DR as null.
    for (const char* form :
         {"<< /Fields [] /DR 7 >>", "<< /Fields [] /DR << /Font (none) >> >>", "<< /Fields [] /DR null >>"}) {
        SCOPED_TRACE(form);
        FormHandle h(formPdf(form));
        ASSERT_TRUE(h.formReady());
        EXPECT_TRUE(h.doc().catalog().get("AcroForm").get("DR").get("Font").get("Helv").isDict());
    }
}

TEST_F(FormDefaults, DefaultAppearancesThatAreNoTextFallBackToHelv)
{
    for (const char* form : {"<< /Fields [] /DA () >>", "<< /Fields [] /DA /Helv >>", "<< /Fields [] /DA 12 >>"}) {
        SCOPED_TRACE(form);
        FormHandle h(formPdf(form));
        ASSERT_TRUE(h.formReady());
        EXPECT_STREQ(h->daText, "/Helv 0 Tf 0 g");
        EXPECT_EQ(h->daTextSize, 16);
    }
}

TEST_F(FormDefaults, ADocumentWithoutAFormIsLeftUntouched)
{
    // The two cases are a catalogue with no AcroForm entry and one whose entry is null; both count
    // as having no form.
    for (const char* form : {"", "null"}) {
        SCOPED_TRACE(form);
        const std::string bytes = formPdf(form);
        FormHandle h(bytes);
        EXPECT_FALSE(h.hasForm());
        EXPECT_EQ(h->acroForm, nullptr);
        EXPECT_EQ(h->daText, nullptr);
        // The free object 0, the catalogue, the pages node and the page; no font or resources were
        // added.
        EXPECT_EQ(h.doc().objectCount(), 4);
        FormHandle reference(bytes);
        EXPECT_EQ(h.saved(), reference.saved());
        EXPECT_FALSE(PdfAcroFormInit(*h.get(), h.doc()));
    }
}

TEST_F(FormDefaults, ANullHandleHasNoFormToRelease)
{
    // Release has to accept both a null pointer and a zeroed handle whose form was never set up.
    releaseAcroForm(nullptr);
    PdfDocHandle empty{};
    releaseAcroForm(&empty);
    EXPECT_EQ(empty.acroForm, nullptr);
}

namespace {

// One parser case: a label, the default appearance text, and the names expected from it in order
// of first appearance.
struct DAFontNames {
    const char* name;
    const char* text;
    std::vector<std::string> names;
};

// A name counts when a blank, a number and a case-sensitive "Tf" follow it. So "/Helv 12 Tf"
// yields Helv, but "/Helv Tf" has no size and "/Helv12 Tf" reads as a longer name, again without
// one. A tab serves as the blank, and a slash right after Tf starts the next name.
const DAFontNames kDAFontNames[] = {
    {"OneFont", "/Helv 0 Tf 0 g", {"Helv"}},
    {"NoSizeBetweenTheNameAndTf", "/Helv Tf", {}},
    {"TwoFonts", "/F1 12 Tf 0 g /F2 9 Tf", {"F1", "F2"}},
    {"EachNameOnce", "/F1 12 Tf /F1 9 Tf", {"F1"}},
    {"AOneLetterName", "/F 9 Tf", {"F"}},
    {"ATokenOfFiveCharactersOrFewer", "/F 9", {}},
    {"NoBlankAfterTheName", "/Helv12 Tf", {}},
    {"ASizeWithAnExponent", "/Helv 1.5e+1 Tf", {"Helv"}},
    {"ANegativeSize", "/Helv -.5 Tf", {"Helv"}},
    {"NotASize", "/Helv abc Tf", {}},
    {"TIsTheLastCharacter", "/Helv 12 T", {}},
    {"AnUpperCaseF", "/Helv 12 TF", {}},
    {"ATabBeforeTheSize", "0 g /Cour\t10 Tf", {"Cour"}},
    {"NoBlankBeforeTheNextName", "/Helv 12 Tf/ZaDb 8 Tf", {"Helv", "ZaDb"}},
    {"Empty", "", {}},
    {"SlashesOnly", "//////", {}},
    {"ASlashAlone", "/", {}},
};

// TEST_P needs a fixture that also carries the parameter type, which FormDefaults alone lacks.
class FormDefaultsDAFontNames : public FormDefaults, public ::testing::WithParamInterface<DAFontNames> {};

} // namespace

TEST_P(FormDefaultsDAFontNames, AreParsed) { EXPECT_EQ(parse(GetParam().text), GetParam().names); }

// Without this instantiation GoogleTest would have no rows to run the parameterised test with.
INSTANTIATE_TEST_SUITE_P(Strings, FormDefaultsDAFontNames, ::testing::ValuesIn(kDAFontNames),
                         kestrova::test::RowName());

TEST_F(FormDefaults, FontNamesAreAddedToAListOnce)
{
    FontNameList list{"Helv"};
    // The result is the length of the list afterwards, not the number added: Helv is already
    // there, F1 is new, so 2. Null text leaves the list as it is and still gives 2, while a null
    // list gives 0.
    EXPECT_EQ(PdfParseDAFontNames("/Helv 0 Tf /F1 1 Tf", &list), 2);
    EXPECT_EQ(PdfParseDAFontNames(nullptr, &list), 2);
    EXPECT_EQ(PdfParseDAFontNames("/Helv 0 Tf", nullptr), 0);
}

TEST_F(FormDefaults, ResourceFontNamesAreGatheredOnce)
{
    FormHandle h(formPdf("<< /Fields [] /DA (/F2 0 Tf 0 g) /DR << /Font << /F1 4 0 R /F2 4 0 R >> >> >>", true));
    ASSERT_TRUE(h.formReady());
    // F1 and F2 both point to object 4 yet are listed separately, because duplicates are judged by
    // name and not by object.
    EXPECT_EQ(formResourceFontNames(h.get()), (std::vector<std::string>{"F1", "F2"}));
    FontNameList list{"F2"};
    // Unlike the parser, this returns how many names it added: F2 is already listed and F1 is
    // appended, so 1.
    EXPECT_EQ(PdfGatherDRFontNames(formDefaultResources(h.get()), &list), 1);
    EXPECT_EQ(list, (std::vector<std::string>{"F2", "F1"}));
    EXPECT_EQ(PdfGatherDRFontNames(Obj(), &list), 0);
}

TEST_F(FormDefaults, MissingFontsAreAddedUnderTheirNames)
{
    FormHandle h(formPdf("<< /Fields [] /DR << /Font << /F1 4 0 R >> >> >>", true));
    ASSERT_TRUE(h.formReady());
    // Already holds F1 and Helv: the form has no default appearance, so its setup added the
    // fallback font to the resources.
    FontNameList drNames = formResourceFontNames(h.get());
    const Obj& dr = formDefaultResources(h.get());
    EXPECT_EQ(PdfAddMissingDAFonts(h.doc(), {}, &drNames, dr, "Courier", "WinAnsiEncoding", "Type1"), 0);
    // F1 is in drNames and the empty name is skipped, so Cour alone is created and counted. The
    // function also appends it to drNames, which therefore serves as both input and output.
    EXPECT_EQ(PdfAddMissingDAFonts(h.doc(), {"F1", "", "Cour"}, &drNames, dr, "Courier", "WinAnsiEncoding", "Type1"),
              1);
    EXPECT_EQ(drNames, (std::vector<std::string>{"F1", "Helv", "Cour"}));
    EXPECT_EQ(dr.get("Font").get("Cour").get("BaseFont").asName(), "Courier");
    EXPECT_EQ(dr.get("Font").get("F1").num(), 4);
}

TEST_F(FormDefaults, ReleasingClearsEveryField)
{
    FormHandle h(formPdf("<< /Fields [] >>"));
    ASSERT_TRUE(h.formReady());
    // Release must reset the size as well as the pointers, so that the handle can be set up again,
    // as the calls below do.
    releaseAcroForm(h.get());
    EXPECT_EQ(h->acroForm, nullptr);
    EXPECT_EQ(h->defaultResources, nullptr);
    EXPECT_EQ(h->resourceFonts, nullptr);
    EXPECT_EQ(h->daFont, nullptr);
    EXPECT_EQ(h->daText, nullptr);
    EXPECT_EQ(h->daTextSize, 0);
    EXPECT_EQ(h->daFontNames, nullptr);
    EXPECT_EQ(h->resourceFontNames, nullptr);
    // A second init on the same handle replaces what the first stored.
    EXPECT_TRUE(PdfAcroFormInit(*h.get(), h.doc()));
    // Runs with no release in between, so init has to cope with fields that are already filled.
    EXPECT_TRUE(PdfAcroFormInit(*h.get(), h.doc()));
    EXPECT_STREQ(h->daText, "/Helv 0 Tf 0 g");
}
