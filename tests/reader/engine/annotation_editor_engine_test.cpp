// Notes on the real engine opened in the annotations editor by a click on
// the page: a note written straight into the page's "Annots" (no object of
// its own) shows its author, date and text like one that is an object, and
// so does a highlight that carries a comment.
#include "reader/ui/annotation_dialog.h"

#include "viewed_document_fixture.h"

#include "support/raw_pdf.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

using namespace kstv;
using namespace kestrova::test;

// One page with text; over it a note as an object of its own ("Ann"), a note
// written into "Annots" ("Dee") and a highlight with a comment and its popup
// ("Hal").
std::string NotesPdf()
{
    RawPdf Pdf;
    const int Catalog = Pdf.reserve();
    const int Pages = Pdf.reserve();
    const int Page = Pdf.reserve();
    const int Font = Pdf.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    const int Content = Pdf.addStream("<< >>", "BT /F1 24 Tf 72 500 Td (marked words) Tj ET");
    const int Indirect = Pdf.add("<< /Type /Annot /Subtype /Text /Rect [72 700 92 720] /T (Ann) /Contents "
                                 "(an object of its own) /CreationDate (D:20240301080000) >>");
    const std::string Direct = "<< /Type /Annot /Subtype /Text /Rect [72 620 92 640] /T (Dee) /Contents (written "
                               "into the list) /CreationDate (D:20240302090000) /C [0 0 1] >>";
    const int Highlight = Pdf.reserve();
    const int Popup =
        Pdf.add("<< /Type /Annot /Subtype /Popup /Rect [300 600 500 700] /Parent " + RawPdf::ref(Highlight) + " >>");
    Pdf.set(Highlight, "<< /Type /Annot /Subtype /Highlight /Rect [70 494 240 522] /QuadPoints [70 522 240 522 70 494 "
                       "240 494] /C [1 1 0] /T (Hal) /Contents (look at these) /CreationDate (D:20240303100000) "
                       "/Popup " +
                           RawPdf::ref(Popup) + " >>");
    Pdf.set(Page, "<< /Type /Page /Parent " + RawPdf::ref(Pages) +
                      " /MediaBox [0 0 612 792] /Resources << /Font << /F1 " + RawPdf::ref(Font) + " >> >> /Contents " +
                      RawPdf::ref(Content) + " /Annots [" + RawPdf::ref(Indirect) + " " + Direct + " " +
                      RawPdf::ref(Highlight) + " " + RawPdf::ref(Popup) + "] >>");
    Pdf.set(Pages, "<< /Type /Pages /Kids [" + RawPdf::ref(Page) + "] /Count 1 >>");
    Pdf.set(Catalog, "<< /Type /Catalog /Pages " + RawPdf::ref(Pages) + " >>");
    return Pdf.bytes(Catalog);
}

struct EditorCase {
    const char* Name;
    const char16_t* Author;
    const char* Text;
};

class AnnotationEditorEngineTest : public ViewedDocumentUseTest, public ::testing::WithParamInterface<EditorCase> {};

TEST_P(AnnotationEditorEngineTest, AClickShowsTheAuthorDateAndText)
{
    const EditorCase& Case = GetParam();
    const std::string File = Folder_.file("notes.pdf");
    writeFile(File, NotesPdf());
    TViewedDocument& Doc = Open(File, 100);

    // The dialog is modal: it is read and closed from the event loop it runs.
    QString Label, Text, Date;
    int Dialogs = 0;
    QTimer::singleShot(0, [&] {
        auto* Dialog = qobject_cast<TAnnotationDlg*>(QApplication::activeModalWidget());
        if (!Dialog)
            return;
        ++Dialogs;
        Label = Dialog->findChild<QTreeWidget*>("AnnotTree")->currentItem()->text(0);
        Text = Dialog->findChild<QPlainTextEdit*>("memoNote")->toPlainText();
        Date = Dialog->findChild<QLabel*>("lbDate")->text();
        Dialog->accept();
    });
    ClickAnnotation(Doc, [&](const TAnnotation& A) { return A.Detail && A.Detail->T == Case.Author; });
    EXPECT_EQ(Dialogs, 1);
    EXPECT_EQ(Label, QString::fromStdU16String(Case.Author));
    EXPECT_EQ(Text, QString::fromUtf8(Case.Text));
    EXPECT_FALSE(Date.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Notes, AnnotationEditorEngineTest,
                         ::testing::Values(EditorCase{"AnObjectOfItsOwn", u"Ann", "an object of its own"},
                                           EditorCase{"WrittenIntoTheList", u"Dee", "written into the list"},
                                           EditorCase{"AHighlightWithAComment", u"Hal", "look at these"}),
                         [](const ::testing::TestParamInfo<EditorCase>& Info) { return Info.param.Name; });

} // namespace
