/*
 * Builds small threads of annotations in memory, loads them into the annotation dialog and checks
 * what its widgets then show. Markup makes the entries, whose reply numbers tie them into a
 * thread; the tests keep them in a vector that owns them and hand the dialog plain pointers.
 * Widgets are found by object name, so a renamed widget fails here. The first test follows
 * loading, selection and the menu, the other two measure the layout once the dialog is shown, on a
 * screen passed in by the test.
 */
#include "reader/document/annotation.h"
#include "reader/ui/annotation_dialog.h"

#include "qt_application.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace kstv;
using kestrova::test::Application;

// Makes one text annotation of a thread. RepliesTo is the ObjNum of the entry it answers, 0 for
// the entry that starts the thread. Created is a date text such as D:20240301080000, and an empty
// Author is allowed: the tree then shows "No Name".
std::unique_ptr<TAnnotation> Markup(std::int32_t ObjNum, std::u16string Author, std::int32_t RepliesTo,
                                    std::u16string Created)
{
    auto Annotation = std::make_unique<TAnnotation>();
    Annotation->ObjNum = ObjNum;
    Annotation->Kind = POWERDOC_ANNOT_TEXT;
    TMarkupDetail Detail;
    Detail.Values.irtObjNum = RepliesTo;
    Detail.T = std::move(Author);
    Detail.CreationDateText = std::move(Created);
    // The detail is filled first and then moved into the annotation as a whole; the tests change
    // it afterwards through the annotation's Detail.
    Annotation->AssignMarkup(std::move(Detail));
    return Annotation;
}

// Looks through the radio buttons inside the named group box and returns the text of the checked
// one, or an empty string when none is checked. The group box has to exist, as the result of
// findChild is used directly.
QString CheckedText(QWidget& Dialog, const char* GroupName)
{
    for (QRadioButton* Button : Dialog.findChild<QGroupBox*>(GroupName)->findChildren<QRadioButton*>()) {
        if (Button->isChecked()) {
            return Button->text();
        }
    }
    return {};
}

TEST(AnnotationDialogTest, AThreadIsShownForReadingWithTheClickedEntrySelected)
{
    Application();
    std::vector<std::unique_ptr<TAnnotation>> Page;
    // Entry 1 starts the thread; entries 2 and 3 both answer it. Entry 2 has no author, and entry
    // 3 carries a review state instead of a text.
    Page.push_back(Markup(1, u"Ann", 0, u"D:20240301080000"));
    Page[0]->Detail->Subj = u"Typo";
    Page[0]->Detail->Contents = u"Line 3 reads teh.";
    Page[0]->Detail->Values.hasColor = 1;
    Page[0]->Detail->Values.colorR = 1;
    Page.push_back(Markup(2, u"", 1, u"D:20240301090000"));
    Page.push_back(Markup(3, u"Bob", 1, u"D:20240301100000"));
    Page[2]->Detail->StateModel = u"Review";
    Page[2]->Detail->State = u"Accepted";
    // Page owns the annotations and All just points at them, so Page has to outlive the dialog.
    // Being declared earlier, it is destroyed later.
    std::vector<const TAnnotation*> All;
    for (const auto& A : Page) {
        All.push_back(A.get());
    }

    TAnnotationDlg Dialog;
    EXPECT_EQ(Dialog.windowTitle(), "Annotations Editor");
    bool Shown = false;
    // With no entry clicked nothing is loaded: the call returns false, leaves Shown as it was and
    // OK stays disabled.
    EXPECT_FALSE(Dialog.LoadAnnotations({}, Shown, nullptr, All));
    EXPECT_FALSE(Shown);
    EXPECT_FALSE(Dialog.findChild<QPushButton*>("btnOK")->isEnabled());

    // The clicked entry is the reply, not the start of the thread, yet the whole thread has to
    // appear with the reply selected in it.
    ASSERT_TRUE(Dialog.LoadAnnotations(QStringLiteral("Ann"), Shown, Page[1].get(), All));
    EXPECT_TRUE(Shown);
    EXPECT_EQ(Dialog.UserName(), "Ann");
    auto* Tree = Dialog.findChild<QTreeWidget*>("AnnotTree");
    ASSERT_EQ(Tree->topLevelItemCount(), 1);
    EXPECT_EQ(Tree->topLevelItem(0)->text(0), "Ann");
    // Two children for two replies: the one that merely sets a state has its place in the tree
    // too.
    ASSERT_EQ(Tree->topLevelItem(0)->childCount(), 2);
    EXPECT_EQ(Tree->topLevelItem(0)->child(0)->text(0), "No Name");
    EXPECT_EQ(Tree->currentItem(), Tree->topLevelItem(0)->child(0));
    EXPECT_EQ(Dialog.CurrentNode()->Annotation, Page[1].get());

    // The note: its subject, text and states, none of them editable.
    Tree->setCurrentItem(Tree->topLevelItem(0));
    EXPECT_EQ(Dialog.findChild<QLabel*>("lbSubject")->text(), "Typo");
    EXPECT_EQ(Dialog.findChild<QLabel*>("lbAuthor")->text(), "Ann");
    EXPECT_FALSE(Dialog.findChild<QLabel*>("lbDate")->text().isEmpty());
    auto* Note = Dialog.findChild<QPlainTextEdit*>("memoNote");
    EXPECT_EQ(Note->toPlainText(), "Line 3 reads teh.");
    EXPECT_TRUE(Note->isReadOnly());
    // The state stands in entry 3 but is shown on entry 1, the one it answers. No entry has a
    // migration state, so that group falls back to "None".
    EXPECT_EQ(CheckedText(Dialog, "rgReviewStatus"), "Accepted");
    EXPECT_EQ(CheckedText(Dialog, "rgMigrationStatus"), "None");
    EXPECT_FALSE(Dialog.findChild<QGroupBox*>("rgReviewStatus")->isEnabled());
    EXPECT_FALSE(Dialog.findChild<QCheckBox*>("ckboxMarked")->isChecked());

    // The menu shows the entry's states and offers nothing that would change the document.
    QMenu* Menu = Dialog.PopupMenu();
    // The menu is asked for after the selection moved to entry 1, so it reflects that entry:
    // accepted by entry 3, and unmarked because no reply marks it.
    EXPECT_TRUE(Menu->findChild<QAction*>("ReviewAccepted")->isChecked());
    EXPECT_TRUE(Menu->findChild<QAction*>("MarkUnmarked")->isChecked());
    EXPECT_FALSE(Menu->findChild<QAction*>("Delete")->isEnabled());
    EXPECT_FALSE(Menu->findChild<QAction*>("Reply")->isEnabled());

    Dialog.findChild<QPushButton*>("btnOK")->click();
    EXPECT_EQ(Dialog.result(), QDialog::Accepted);
}

// Where a control's text lies in the dialog: a label's after its alignment,
// a check box's or radio button's from its left edge, as wide as it needs.
QRect TextPlace(const QWidget* Control)
{
    // Positions are taken relative to the window, since controls in different group boxes have
    // different parents and could not be compared otherwise.
    const QRect Box(Control->mapTo(Control->window(), QPoint(0, 0)), Control->size());
    if (const auto* Label = qobject_cast<const QLabel*>(Control)) {
        const int Width = Label->fontMetrics().horizontalAdvance(Label->text());
        // QRect::right() is left + width - 1, hence the + 1. A box at 10 that is 50 wide has
        // right() 59, so a text 20 wide starts at 40 and ends at 59. Labels without AlignRight are
        // measured from the left.
        if (Label->alignment() & Qt::AlignRight)
            return QRect(Box.right() - Width + 1, Box.top(), Width, Box.height());
        return QRect(Box.left(), Box.top(), Width, Box.height());
    }
    // For a button the size hint counts the indicator as well as the text, so both have to stay
    // clear of the neighbours.
    return QRect(Box.topLeft(), QSize(Control->sizeHint().width(), Box.height()));
}

// An entry with every text and state: its subject, dates and texts, the
// states' boxes and the check box each where it can be read, on one line,
// and no two on top of each other.
TEST(AnnotationDialogTest, EveryTextAndStateOfAnEntryStandsClearOfTheOthers)
{
    Application();
    std::vector<std::unique_ptr<TAnnotation>> Page;
    // A long author and long dates make the labels wide, which is where they would run into each
    // other.
    Page.push_back(Markup(1, u"Annabelle Whitmore-Castellanos", 0, u"D:20241231235959"));
    Page[0]->Detail->Subj = u"Terminology";
    Page[0]->Detail->ModDateText = u"D:20241231235959";
    Page.push_back(Markup(2, u"Bob", 1, u"D:20250101090000"));
    Page[1]->Detail->StateModel = u"Review";
    Page[1]->Detail->State = u"Cancelled";
    Page.push_back(Markup(3, u"Bob", 1, u"D:20250101100000"));
    Page[2]->Detail->StateModel = u"Marked";
    Page[2]->Detail->State = u"Marked";
    std::vector<const TAnnotation*> All;
    for (const auto& A : Page)
        All.push_back(A.get());
    // The fixed screen, with room for the dialog's full size, keeps the measurements independent
    // of the machine that runs the test.
    TAnnotationDlg Dialog(nullptr, [] { return TScreenInfo{QRect(0, 0, 1280, 1024), QRect(0, 0, 1280, 1024), 96}; });
    bool Shown = false;
    ASSERT_TRUE(Dialog.LoadAnnotations(QStringLiteral("Bob"), Shown, Page[0].get(), All));
    // The dialog fits itself to the screen when shown, so places are measured after this.
    Dialog.show();
    // Both replies by Bob count at once, as they belong to different state models: one sets the
    // review status, the other the check box.
    EXPECT_EQ(CheckedText(Dialog, "rgReviewStatus"), "Cancelled");
    EXPECT_TRUE(Dialog.findChild<QCheckBox*>("ckboxMarked")->isChecked());

    // Names a control in failure messages: buttons by their text, labels by object name.
    const auto Name = [](const QWidget* Control) {
        const auto* Button = qobject_cast<const QAbstractButton*>(Control);
        return (Button ? Button->text() : Control->objectName()).toStdString();
    };
    std::vector<const QWidget*> Texts;
    for (const char* Name : {"lbSubject", "lbAuthor", "lbDate", "lbTime", "lbLastModifiedDateTime", "ckboxMarked"})
        Texts.push_back(Dialog.findChild<QWidget*>(QLatin1String(Name)));
    for (const char* Group : {"rgMigrationStatus", "rgReviewStatus"})
        for (const QRadioButton* Button :
             Dialog.findChild<QGroupBox*>(QLatin1String(Group))->findChildren<QRadioButton*>())
            Texts.push_back(Button);
    for (const QWidget* Text : Texts) {
        ASSERT_NE(Text, nullptr);
        const QRect Place = TextPlace(Text);
        const QRect Box(Text->mapTo(&Dialog, QPoint(0, 0)), Text->size());
        // A text wider than its control would be cut off on screen; Place is wider than Box in
        // that case and contains() fails.
        EXPECT_TRUE(Box.contains(Place)) << Name(Text) << " runs past its box";
        for (const QWidget* Other : Texts) {
            if (Other != Text) {
                // Rectangles that merely touch do not intersect, so neighbours may stand edge to
                // edge. An overlap is reported twice, once from either side.
                EXPECT_FALSE(Place.intersects(TextPlace(Other))) << Name(Text) << " over " << Name(Other);
            }
        }
    }
}

// Shows the dialog on a roomy and on a narrow work area and checks that it lies within the area,
// is centred, and shrinks in proportion when it does not fit at 847 x 552.
TEST(AnnotationDialogTest, TheDialogFitsItselfToTheScreenWhenShown)
{
    Application();
    const struct {
        QRect WorkArea;
        bool Shrunk;
    } Cases[] = {
        {QRect(0, 0, 1847, 1052), false}, // room enough: centred at its own size
        {QRect(100, 0, 423, 600), true},  // half as wide as the dialog: about half its size
    };
    for (const auto& Case : Cases) {
        TAnnotationDlg Dialog(nullptr, [&] { return TScreenInfo{Case.WorkArea, Case.WorkArea, 96}; });
        Dialog.show();
        const QRect Frame = Dialog.frameGeometry();
        // Within the window frame's few pixels, which do not scale.
        EXPECT_TRUE(Case.WorkArea.adjusted(-4, -4, 4, 4).contains(Frame)) << Case.WorkArea.width();
        // QRect::center() rounds to whole pixels and the window frame may be uneven, so the
        // centres may differ by up to three pixels. For the narrow area the centre is x = (100 +
        // 522) / 2 = 311.
        EXPECT_LE(std::abs(Frame.center().x() - Case.WorkArea.center().x()), 3);
        EXPECT_LE(std::abs(Frame.center().y() - Case.WorkArea.center().y()), 3);
        if (!Case.Shrunk) {
            EXPECT_EQ(Dialog.size(), QSize(847, 552));
            continue;
        }
        EXPECT_NEAR(Dialog.width(), 423, 8);
        // Everything in it shrinks alike.
        const auto* Tree = Dialog.findChild<QTreeWidget*>("AnnotTree");
        // The factor comes from the width the dialog really got, so rounding there is not counted
        // again. At a width of 423 it is about 0.5: the tree should be near 168.3 wide and the
        // dialog near 275.7 high.
        EXPECT_NEAR(Tree->width(), 337.0 * Dialog.width() / 847, 1.5);
        EXPECT_NEAR(Dialog.height(), 552.0 * Dialog.width() / 847, 1.5);
    }
}

} // namespace
