// Form translation on offscreen Qt forms.

#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>

#include "support/row_name.h"
#include "foundation/ui/mirror_controls.h"
#include "foundation/ui/translate_obj.h"
#include "qt_test_application.h"
#include "../translation_test_tables.h"

namespace translation_forms {

// Built the way a designed form would be, with the design texts.
class TfrmRotate : public QDialog {
    Q_OBJECT

public:
    TfrmRotate()
    {
        setWindowTitle("design caption");
        cboxDirection = Named(new QComboBox(this), "cboxDirection");
        cboxDirection->addItems({"one", "two", "three"});
        // A choice other than the first, so that a refill which resets the index to 0 or -1 is
        // noticed.
        cboxDirection->setCurrentIndex(2);
        lblRangeFrom = Named(new QLabel("From", this), "LblRangeFrom");
        rgEvenOdd = Named(new QGroupBox("design group", this), "rgEvenOdd");
        // The buttons carry no object names; translated items reach them through the group box, by
        // their order in it.
        for (const char* text : {"a", "b", "c"})
            evenOdd.append(new QRadioButton(text, rgEvenOdd));
        evenOdd[1]->setChecked(true);
        // Puts btnOk one level deeper than the other controls, so the translator has to look
        // beyond the form's direct children.
        auto* panel = Named(new QWidget(this), "pnlButtons");
        btnOk = Named(new QPushButton("OK", panel), "btnOk");
        tabs = new QTabWidget(this);
        tabDescription = Named(new QWidget, "tabDescription");
        // This page gets no object name, so no table row can address it and its label has to
        // survive translation.
        tabs->addTab(new QWidget, "first");
        tabs->addTab(tabDescription, "design tab");
        mnuRotate = Named(new QAction("design action", this), "mnuRotate");
        edtRangeFrom = Named(new QLineEdit(this), "edtRangeFrom");
        lstPages = Named(new QListWidget(this), "lstPages");
        lstPages->addItems({"p1", "p2"});
        lstPages->setCurrentRow(1);
        memoNotes = Named(new QPlainTextEdit(this), "memoNotes");
        lblThanks = Named(new QLabel("Thanks", this), "lblThanks");
        QFont font = lblThanks->font();
        font.setPointSize(8);
        lblThanks->setFont(font);
        lblPixels = Named(new QLabel("Thanks", this), "lblPixels");
        // A QFont is sized in points or in pixels, and setting one drops the other. lblThanks took
        // its copy at 8 points before this line, so the two labels cover both kinds.
        font.setPixelSize(24);
        lblPixels->setFont(font);
        lblAbsolute = Named(new QLabel("abs", this), "lblAbsolute");
        // The same start geometry as lblRelative, so the test shows the difference between
        // absolute and relative layout values.
        lblAbsolute->setGeometry(10, 20, 100, 15);
        lblRelative = Named(new QLabel("rel", this), "lblRelative");
        lblRelative->setGeometry(10, 20, 100, 15);
    }

    // Hands the object back with its own type, so that creating, naming and storing a control fit
    // in one expression. The name is what links the control to its table rows, compared without
    // regard to case: "LblRangeFrom" answers to LBLRANGEFROM.
    template <typename T>
    static T* Named(T* object, const char* name)
    {
        object->setObjectName(name);
        return object;
    }

    QComboBox* cboxDirection;
    QLabel* lblRangeFrom;
    QGroupBox* rgEvenOdd;
    QList<QRadioButton*> evenOdd;
    QPushButton* btnOk;
    QTabWidget* tabs;
    QWidget* tabDescription;
    QAction* mnuRotate;
    QLineEdit* edtRangeFrom;
    QListWidget* lstPages;
    QPlainTextEdit* memoNotes;
    QLabel* lblThanks;
    QLabel* lblPixels;
    QLabel* lblAbsolute;
    QLabel* lblRelative;
};

// The table has no section of this class name; its label's text stands under TFRMMAIN and is
// reached through an alias.
class TKSTVReader : public QWidget {
    Q_OBJECT

public:
    TKSTVReader()
    {
        lblPleaseFillForm = new QLabel("design", this);
        lblPleaseFillForm->setObjectName("lblPleaseFillForm");
    }
    QLabel* lblPleaseFillForm;
};

} // namespace translation_forms

namespace {

using foundation::TranslationLayout;
using kestrova::test::BuildTestTable;
using kestrova::test::TestRow;
using kestrova::test::TestText;
using translation_forms::TfrmRotate;

constexpr int kEnglish = 1;
constexpr int kGerman = 2;

// A text without layout values. The raw string keeps its own inner quotes, since table texts are
// stored as quoted, comma-separated lists.
TestText T(std::u16string raw) { return {std::move(raw), std::nullopt}; }

// Keys read CLASS.COMPONENT.PROPERTY in upper case. A few rows lead nowhere on purpose: an unknown
// property, an unknown component and a message id, which the translator must pass over without
// harm to the rest. Layout values come in the order absolute flag, top, left, height, width, font
// step. Most texts exist in English alone, which is what the fallback test relies on.
std::vector<std::byte> FormTable()
{
    const std::vector<TestRow> rows = {
        {"TFRMROTATE.CAPTION", {{kEnglish, T(u"\"Rotate Pages\"")}}, {}},
        {"TFRMROTATE.CBOXDIRECTION.ITEMS",
         {{kEnglish, T(u"\"Clockwise\",\"Counterclockwise\",\"Invert\"")},
          {kGerman, T(u"\"Im Uhrzeigersinn\",\"Gegen den Uhrzeigersinn\",\"Umkehren\"")}},
         {}},
        {"TFRMROTATE.LBLRANGEFROM.CAPTION", {{kEnglish, T(u"\"from:\"")}, {kGerman, T(u"\"von:\"")}}, {}},
        {"TFRMROTATE.LBLRANGEFROM.HINT", {{kEnglish, T(u"\"first page\"")}}, {}},
        {"TFRMROTATE.LBLRANGEFROM.NOSUCHPROPERTY", {{kEnglish, T(u"\"ignored\"")}}, {}},
        {"TFRMROTATE.RGEVENODD.CAPTION", {{kEnglish, T(u"\"Page Selection\"")}}, {}},
        {"TFRMROTATE.RGEVENODD.ITEMS", {{kEnglish, T(u"\"All Pages in Range\",\"Even Pages\",\"Odd Pages\"")}}, {}},
        {"TFRMROTATE.BTNOK.CAPTION", {{kEnglish, T(u"\"&OK\"")}}, {}},
        {"TFRMROTATE.TABDESCRIPTION.CAPTION", {{kEnglish, T(u"\"Description\"")}}, {}},
        {"TFRMROTATE.MNUROTATE.CAPTION", {{kEnglish, T(u"\"&Rotate ...\"")}}, {}},
        {"TFRMROTATE.MNUROTATE.HINT", {{kEnglish, T(u"\"Rotate the pages\"")}}, {}},
        {"TFRMROTATE.EDTRANGEFROM.TEXT", {{kEnglish, T(u"\"1\"")}}, {}},
        {"TFRMROTATE.EDTRANGEFROM.PLACEHOLDERTEXT", {{kEnglish, T(u"\"first\"")}}, {}},
        {"TFRMROTATE.LSTPAGES.ITEMS", {{kEnglish, T(u"\"Page 1\",\"Page 2\",\"Page 3\"")}}, {}},
        {"TFRMROTATE.MEMONOTES.LINES", {{kEnglish, T(u"\"line one\",\"line two\"")}}, {}},
        {"TFRMROTATE.LBLTHANKS.CAPTION", {{kEnglish, {u"\"Thank You\"", TranslationLayout{0, 0, 0, 0, 0, -1}}}}, {}},
        {"TFRMROTATE.LBLPIXELS.CAPTION", {{kEnglish, {u"\"Thank You\"", TranslationLayout{0, 0, 0, 0, 0, -4}}}}, {}},
        {"TFRMROTATE.LBLABSOLUTE.CAPTION", {{kEnglish, {u"\"moved\"", TranslationLayout{1, 30, 40, 0, 0, 0}}}}, {}},
        {"TFRMROTATE.LBLRELATIVE.CAPTION", {{kEnglish, {u"\"shifted\"", TranslationLayout{0, 5, -5, 10, 20, 0}}}}, {}},
        {"TFRMROTATE.NOSUCHCOMPONENT.CAPTION", {{kEnglish, T(u"\"nowhere\"")}}, {}},
        {"TFRMROTATE.IDS_1", {{kEnglish, T(u"\"a message\"")}}, {}},
        {"TFRMMAIN.LBLPLEASEFILLFORM.CAPTION", {{kEnglish, T(u"\"Please fill out the following form:\"")}}, {}},
    };
    return BuildTestTable(rows);
}

class TranslateFormTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Has to come before a test builds its form, because Qt widgets cannot be created without
        // a QApplication.
        kestrova::test::EnsureQtApplication();
        translator.LoadTranslations(FormTable());
    }
    foundation::TTranslateObjElPack translator;
};

TEST_F(TranslateFormTest, PutsTextsIntoTheMatchingQtProperties)
{
    TfrmRotate form;
    translator.TranslateForm(&form);
    EXPECT_EQ(form.windowTitle(), "design caption"); // the form's own caption is the form's business
    EXPECT_EQ(form.lblRangeFrom->text(), "from:");
    EXPECT_EQ(form.lblRangeFrom->toolTip(), "first page");
    EXPECT_EQ(form.rgEvenOdd->title(), "Page Selection");
    EXPECT_EQ(form.btnOk->text(), "&OK");
    // The caption belongs to the page widget, but Qt shows it on the tab bar, so the translator
    // has to set it on the QTabWidget that holds the page.
    EXPECT_EQ(form.tabs->tabText(1), "Description");
    EXPECT_EQ(form.tabs->tabText(0), "first");
    EXPECT_EQ(form.mnuRotate->text(), "&Rotate ...");
    EXPECT_EQ(form.mnuRotate->toolTip(), "Rotate the pages");
    EXPECT_EQ(form.edtRangeFrom->text(), "1");
    EXPECT_EQ(form.edtRangeFrom->placeholderText(), "first");
    EXPECT_EQ(form.memoNotes->toPlainText(), "line one\nline two");
}

TEST_F(TranslateFormTest, ListsKeepTheirCurrentIndex)
{
    TfrmRotate form;
    translator.TranslateForm(&form);
    ASSERT_EQ(form.cboxDirection->count(), 3);
    EXPECT_EQ(form.cboxDirection->itemText(0), "Clockwise");
    EXPECT_EQ(form.cboxDirection->itemText(2), "Invert");
    EXPECT_EQ(form.cboxDirection->currentIndex(), 2);
    // The table has one item more than the form's two, so the list is really rebuilt here, and row
    // 1 must still be current afterwards.
    ASSERT_EQ(form.lstPages->count(), 3);
    EXPECT_EQ(form.lstPages->currentRow(), 1);
    EXPECT_EQ(form.evenOdd[0]->text(), "All Pages in Range");
    EXPECT_EQ(form.evenOdd[2]->text(), "Odd Pages");
    EXPECT_TRUE(form.evenOdd[1]->isChecked());
}

TEST_F(TranslateFormTest, FillingAListDoesNotSignalAChoice)
{
    TfrmRotate form;
    int changes = 0;
    // Connected after the constructor has made its own selection, so that one is not counted. A
    // plain clear and refill of a combo box would signal index changes and run a form's handlers
    // as if the user had chosen something.
    QObject::connect(form.cboxDirection, &QComboBox::currentIndexChanged, [&] { ++changes; });
    translator.TranslateForm(&form);
    EXPECT_EQ(changes, 0);
}

TEST_F(TranslateFormTest, UsesTheCurrentLanguageWithEnglishFallback)
{
    TfrmRotate form;
    translator.SetLanguage(kGerman);
    translator.TranslateForm(&form);
    EXPECT_EQ(form.cboxDirection->itemText(1), "Gegen den Uhrzeigersinn");
    EXPECT_EQ(form.lblRangeFrom->text(), "von:");
    // This row has no German text, so the English one is used; the fallback works text by text,
    // not for the whole form.
    EXPECT_EQ(form.btnOk->text(), "&OK");
}

TEST_F(TranslateFormTest, FontLayoutStepDependsOnScreenResolution)
{
    struct Case {
        int dpi;
        int expectedPoints;
    };
    // The step is -1 on 8 points: 7 at 96 dpi. At 120 dpi the result is also scaled, 7 x 0.95 =
    // 6.65, and cut to 6, not rounded to 7.
    for (const Case c : {Case{96, 7}, Case{120, 6}}) {
        // A new form for each case, because the step applies to the font the label has at that
        // moment and would add up on a second pass.
        TfrmRotate form;
        translator.SetScreenDpi(c.dpi);
        translator.TranslateForm(&form);
        EXPECT_EQ(form.lblThanks->text(), "Thank You");
        EXPECT_EQ(form.lblThanks->font().pointSize(), c.expectedPoints) << c.dpi << " dpi";
    }
}

TEST_F(TranslateFormTest, FontLayoutOfAFontGivenInPixels)
{
    // 24 pixels are 18 points at 96 dots per inch; 4 points less are 14 points,
    // 19 pixels, and 14 x 0.95 = 13 points, 17 pixels, on a finer screen.
    struct Case {
        int dpi;
        int expectedPixels;
    };
    // Both rows convert between pixels and points at 96 dots per inch (13 x 96 / 72 = 17.3, so
    // 17); the dpi given to the translator decides just whether the 0.95 is applied.
    for (const Case c : {Case{96, 19}, Case{120, 17}}) {
        TfrmRotate form;
        translator.SetScreenDpi(c.dpi);
        translator.TranslateForm(&form);
        EXPECT_EQ(form.lblPixels->font().pixelSize(), c.expectedPixels) << c.dpi << " dpi";
        // Qt reports -1 for a font sized in pixels, so this proves the label was not switched over
        // to points.
        EXPECT_EQ(form.lblPixels->font().pointSize(), -1) << c.dpi << " dpi";
    }
}

TEST_F(TranslateFormTest, PositionLayoutValuesAbsoluteAndRelative)
{
    TfrmRotate form;
    translator.TranslateForm(&form);
    EXPECT_EQ(form.lblAbsolute->geometry(), QRect(40, 30, 100, 15)); // zero height and width: unchanged
    // Offsets are added to the start geometry: top 20 + 5 = 25, left 10 - 5 = 5, height 15 + 10 =
    // 25, width 100 + 20 = 120. QRect takes left, top, width, height, a different order from the
    // layout values.
    EXPECT_EQ(form.lblRelative->geometry(), QRect(5, 25, 120, 25));
}

TEST_F(TranslateFormTest, AliasSectionsTranslateAnotherClassName)
{
    translation_forms::TKSTVReader reader;
    translator.TranslateForm(&reader);
    // Without an alias no section fits the class, and the form is left as designed.
    EXPECT_EQ(reader.lblPleaseFillForm->text(), "design");
    // The section in the table comes first, the class that borrows it second.
    translator.AddSectionAlias("TfrmMain", "TKSTVReader");
    translator.TranslateForm(&reader);
    EXPECT_EQ(reader.lblPleaseFillForm->text(), "Please fill out the following form:");
}

TEST_F(TranslateFormTest, ButtonGroupsAreListsOfTheComponentPackOnly)
{
    TfrmRotate form;
    foundation::TTranslateObj plain;
    plain.LoadTranslations(FormTable());
    // The base translator does not know a group box as a list; it refuses and leaves the buttons
    // alone, which is why the same call can be tried on the derived one next.
    EXPECT_FALSE(plain.AssignStringsProperty(form.rgEvenOdd, "Items", "\"x\",\"y\""));
    EXPECT_TRUE(translator.AssignStringsProperty(form.rgEvenOdd, "Items", "\"x\",\"y\""));
    EXPECT_EQ(form.evenOdd[0]->text(), "x");
    EXPECT_EQ(form.evenOdd[1]->text(), "y");
    EXPECT_EQ(form.evenOdd[2]->text(), "c"); // more buttons than items: the rest keep theirs
    EXPECT_FALSE(translator.AssignStringsProperty(form.lblRangeFrom, "Items", "\"x\""));
    EXPECT_FALSE(translator.AssignStringsProperty(nullptr, "Items", "\"x\""));
}

namespace {

// One input with the results of both splitters, which agree on quoting but not on blanks and
// trailing commas.
struct CommaText {
    const char* name;
    const char* text;
    QStringList delimited;
    QStringList pack;
};

// An unquoted blank separates items for the first splitter but belongs to the item for the second,
// so "a b,c" gives three items or two. After a trailing comma the first adds an empty item and the
// second adds nothing. Both turn a doubled quote into one and accept a quote that is left open.
const CommaText kCommaTexts[] = {
    {"Quoted", R"("a","b")", {"a", "b"}, {"a", "b"}},
    {"UnquotedWithABlank", R"(a b,c)", {"a", "b", "c"}, {"a b", "c"}},
    {"QuotedCommaAndBlanks", R"("a,b" , "c")", {"a,b", "c"}, {"a,b", "c"}},
    {"ATrailingComma", R"("x",)", {"x", ""}, {"x"}},
    {"LeadingBlanks", "  \t\"lead\"", {"lead"}, {"lead"}},
    {"ADoubledQuote", R"("q""q")", {"q\"q"}, {"q\"q"}},
    {"AnOpenQuote", R"("open)", {"open"}, {"open"}},
    {"Empty", "", {}, {}},
};

class CommaTextSplitting : public ::testing::TestWithParam<CommaText> {};

} // namespace

TEST_P(CommaTextSplitting, ClassLibraryAndComponentPack)
{
    const CommaText& c = GetParam();
    EXPECT_EQ(foundation::SplitDelimitedText(QString::fromUtf8(c.text)), c.delimited) << c.text;
    EXPECT_EQ(foundation::SplitPackCommaText(QString::fromUtf8(c.text)), c.pack) << c.text;
}

INSTANTIATE_TEST_SUITE_P(Texts, CommaTextSplitting, ::testing::ValuesIn(kCommaTexts), kestrova::test::RowName());

// The new left edge is left + right - (x + width). With bounds 1 and 100, a control at 10 that is
// 20 wide goes to 101 - 30 = 71.
TEST(MirrorControlsTest, MirrorsLeftEdgesInsideTheBounds)
{
    kestrova::test::EnsureQtApplication();
    struct Case {
        int left;
        int right;
        QList<QRect> before;
        QList<int> expectedLefts;
    };
    // Bounds of -1 are taken from the controls themselves: 10 is the smallest left edge and 50 +
    // 30 - 1 = 79 the last pixel covered, so the lefts become 89 - 30 = 59 and 89 - 80 = 9. The
    // pair of controls swaps sides. Another negative bound, such as -5, is not read that way and
    // moves nothing.
    const Case cases[] = {
        {1, 100, {{10, 5, 20, 10}}, {71}},
        {-1, -1, {{10, 0, 20, 10}, {50, 0, 30, 10}}, {59, 9}},             // bounds 10 and 79 from the controls
        {90, 502, {{355, 346, 132, 25}, {208, 346, 132, 25}}, {105, 252}}, // the uninstaller's buttons
        {50, 40, {{10, 0, 20, 10}}, {10}},                                 // left not below right: nothing
        {-5, 100, {{10, 0, 20, 10}}, {10}},                                // negative bound: nothing
    };
    for (const auto& c : cases) {
        QWidget parent;
        QList<QWidget*> controls;
        for (const QRect& r : c.before) {
            // The parent owns the controls and frees them at the end of the case; positions are
            // relative to it, as they are in a form.
            controls.append(new QWidget(&parent));
            controls.back()->setGeometry(r);
        }
        foundation::MirrorControls(c.left, c.right, controls);
        for (qsizetype i = 0; i < controls.size(); ++i) {
            EXPECT_EQ(controls[i]->x(), c.expectedLefts[i]) << c.left << ".." << c.right << " #" << i;
            EXPECT_EQ(controls[i]->y(), c.before[i].y());
        }
    }
    // An empty list has to be accepted quietly; the call just must not fail.
    foundation::MirrorControls(1, 100, {});
}

} // namespace

#include "translate_obj_test.moc"
