// The reader's dialogs in every language: each caption the dialog shows fits
// its control, measured with the control's font.
#include "reader/ui/print_dialog.h"
#include "reader/ui/search_panel.h"
#include "reader/ui/small_dialogs.h"

#include "qt_application.h"
#include "support/caption_fit.h"

#include "foundation/language_choice.h"
#include "foundation/shared_base.h"
#include "foundation/ui/printer.h"
#include "foundation/ui/translate_obj.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>

#include <map>
#include <memory>
#include <set>

namespace {

using namespace kstv;
using kestrova::test::Application;

// Replaces the machine's own printers, so that the print dialog shows the same names and options
// wherever the tests run. The capabilities do not depend on the name asked for: both printers
// offer copies, collating and colour.
class TwoPrinters final : public foundation::PrinterCapabilitySource {
public:
    QStringList PrinterNames() override { return {QStringLiteral("Office"), QStringLiteral("Lab")}; }
    QString DefaultPrinterName() override { return QStringLiteral("Office"); }
    std::optional<foundation::PrinterCapabilities> Capabilities(const QString&) override
    {
        foundation::PrinterCapabilities C;
        C.Copies = C.Collate = C.Color = true;
        return C;
    }
};

// A fixed work area for the dialogs to fit themselves to, so their sizes do not depend on the real
// screen. The resolution keeps the default of TScreenInfo.
TScreenInfo FixedScreen()
{
    TScreenInfo Info;
    Info.Desktop = Info.WorkArea = QRect(0, 0, 1280, 1024);
    return Info;
}

class TranslatedDialogsTest : public ::testing::Test {
protected:
    // The application comes first because Qt allows no widget without one. If loading the
    // translations fails, the test body is skipped, but TearDown still runs and takes the printers
    // out again.
    void SetUp() override
    {
        Application();
        foundation::Printer().SetCapabilitySource(std::make_unique<TwoPrinters>());
        ASSERT_TRUE(Translator_.LoadTranslations());
    }
    // Printer() is shared by the whole process, so the source must not stay behind for other
    // tests.
    void TearDown() override { foundation::Printer().SetCapabilitySource(nullptr); }

    // Every cut caption of the dialog as shown, each with the language's code.
    void ExpectCaptionsFit(QWidget& Dialog, int Language)
    {
        // Events are processed before measuring, so that the layouts have given the controls their
        // final sizes. Failures are added without stopping, and one run lists every cut caption.
        Dialog.show();
        QApplication::processEvents();
        for (const QString& Cut : kestrova::test::CutCaptions(&Dialog))
            ADD_FAILURE() << foundation::GetLanguageCode(Language) << " " << Dialog.objectName().toStdString() << ": "
                          << Cut.toStdString();
        Dialog.hide();
    }

    // Loaded once for each test and then switched from language to language. The dialogs hold on
    // to its address, and as a member of the fixture it outlives them.
    foundation::TTranslateObjElPack Translator_;
};

TEST_F(TranslatedDialogsTest, EveryCaptionFitsInEveryLanguage)
{
    // The upper bound is written out here and in the search panel test; a language added after 38
    // is measured only once both are raised.
    for (int Language = 1; Language <= 38; ++Language) {
        Translator_.SetLanguage(Language);
        {
            TfrmPrintDialog Dialog(nullptr, [](const QString&) { return std::nullopt; });
            Dialog.SetTranslator(&Translator_);
            TPrintDocInfo Job;
            Job.File = u"/tmp/copy.pdf";
            Job.FirstPage = Job.LowestPage = 1;
            Job.LastPage = Job.HighestPage = 10;
            Dialog.LoadJob(&Job);
            ExpectCaptionsFit(Dialog, Language);
            Dialog.reject();
        }
        {
            TfrmPrintOptions Dialog(nullptr, FixedScreen);
            Dialog.SetTranslator(&Translator_);
            ExpectCaptionsFit(Dialog, Language);
        }
        {
            TfrmRotate Dialog(nullptr, FixedScreen);
            Dialog.SetTranslator(&Translator_);
            ExpectCaptionsFit(Dialog, Language);
        }
        {
            TfrmDocProp Dialog(nullptr, FixedScreen);
            Dialog.SetTranslator(&Translator_);
            ExpectCaptionsFit(Dialog, Language);
        }
    }
}

// The search panel places its texts itself, as its design does; a text may
// be cut only where the English one is cut too (the design's own sizes, made
// for a narrower font).
TEST_F(TranslatedDialogsTest, SearchPanelTextsFitWhereTheEnglishOnesFit)
{
    // Filled while Language is 1, so English has to stay first in the loop. It keeps object names,
    // not pointers, because the panel is built anew for each language.
    std::set<QString> CutInEnglish;
    for (int Language = 1; Language <= 38; ++Language) {
        Translator_.SetLanguage(Language);
        TSearchPanel Panel(nullptr, 0, &Translator_);
        // The same size for every language, or the comparison with English would mean nothing.
        Panel.resize(280, 500);
        Panel.show();
        QApplication::processEvents();
        for (const QWidget* Control : Panel.findChildren<QWidget*>()) {
            if (kestrova::test::CutCaption(Control).isEmpty())
                continue;
            if (Language == 1)
                CutInEnglish.insert(Control->objectName());
            else if (!CutInEnglish.count(Control->objectName()))
                ADD_FAILURE() << foundation::GetLanguageCode(Language) << " "
                              << kestrova::test::CutCaption(Control).toStdString();
        }
    }
}

// Where a control sits across its window: the middle of its left and right
// edges in the window's coordinates.
int Middle(const QWidget* Control) { return Control->mapTo(Control->window(), QPoint(Control->width() / 2, 0)).x(); }

TEST_F(TranslatedDialogsTest, RightToLeftLanguagesReadTheDialogsFromTheRight)
{
    struct Pair {
        const char* First; // read first: on the left from left to right
        const char* Second;
    };
    // Shows the dialog so that its layout is done, then tells for each pair whether First lies to
    // the left of Second.
    const auto Order = [](QDialog& Dialog, const std::vector<Pair>& Pairs) {
        Dialog.show();
        QApplication::processEvents();
        std::vector<bool> FirstOnTheLeft;
        for (const Pair& P : Pairs) {
            auto* First = Dialog.findChild<QWidget*>(QString::fromLatin1(P.First));
            auto* Second = Dialog.findChild<QWidget*>(QString::fromLatin1(P.Second));
            // This check is what reports a missing control. The value stored for it is false,
            // which is just what a right-to-left language expects, so the comparison by the caller
            // could pass.
            EXPECT_TRUE(First && Second) << P.First << " " << P.Second;
            FirstOnTheLeft.push_back(First && Second && Middle(First) < Middle(Second));
        }
        Dialog.hide();
        return FirstOnTheLeft;
    };
    const std::vector<Pair> RotatePairs = {{"lblRangeFrom", "lblRangeTo"}, {"btnOk", "btnCancel"}};
    const std::vector<Pair> PrintPairs = {
        {"lblRangeFrom", "lblRangeTo"}, {"lblAcross", "spinAcross"}, {"btnOk", "btnCancel"}};
    // Object names are case-sensitive: this dialog has "btnOK", the other two "btnOk".
    const std::vector<Pair> InputPairs = {{"btnOK", "btnCancel"}};
    // The flag is global, so it is put back at the end. The loop uses only EXPECT checks, which do
    // not leave the function before that.
    const bool Saved = foundation::LanguageIsRightToLeft;
    for (const int Language : {1, 36, 37}) {
        const bool RightToLeft = Language != 1;
        // Set before the dialogs are built, together with the language. Language 1 is the control
        // case, where First must be on the left; for 36 and 37 the order must be reversed.
        foundation::LanguageIsRightToLeft = RightToLeft;
        Translator_.SetLanguage(Language);
        const std::string Code = foundation::GetLanguageCode(Language);
        {
            TfrmRotate Dialog(nullptr, FixedScreen);
            Dialog.SetTranslator(&Translator_);
            for (const bool Left : Order(Dialog, RotatePairs))
                EXPECT_EQ(Left, !RightToLeft) << Code << " rotate";
        }
        {
            TfrmPrintDialog Dialog(nullptr, [](const QString&) { return std::nullopt; });
            Dialog.SetTranslator(&Translator_);
            for (const bool Left : Order(Dialog, PrintPairs))
                EXPECT_EQ(Left, !RightToLeft) << Code << " print";
            Dialog.reject();
        }
        {
            TfrmInputDlg Dialog;
            Dialog.SetTranslator(&Translator_);
            for (const bool Left : Order(Dialog, InputPairs))
                EXPECT_EQ(Left, !RightToLeft) << Code << " input";
        }
    }
    foundation::LanguageIsRightToLeft = Saved;
}

} // namespace
