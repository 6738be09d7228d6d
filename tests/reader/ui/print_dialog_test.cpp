// The print dialogs offscreen over printers a test describes: the printer
// list and status, the job shown and read back (copies, range, scaling),
// the digit filter, Cancel putting back the printer and its settings, and
// the options dialog's dependent items.
#include "reader/ui/print_dialog.h"
#include "reader/ui/printer_status.h"

#include "qt_application.h"

#include "foundation/ui/printer.h"
#include "foundation/ui/translate_obj.h"
#include "support/row_name.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>

#include <gtest/gtest.h>

#include <map>

namespace {

using namespace kstv;
using namespace foundation;
using kestrova::test::Application;

// Takes the place of the system's printers, so the results do not depend on the machine. It knows
// two names, with Office as the default, and describes whatever name it is asked about.
class FakePrinters final : public PrinterCapabilitySource {
public:
    QStringList PrinterNames() override { return {QStringLiteral("Office"), QStringLiteral("Lab")}; }
    QString DefaultPrinterName() override { return QStringLiteral("Office"); }
    std::optional<PrinterCapabilities> Capabilities(const QString& Name) override
    {
        PrinterCapabilities C;
        C.Copies = true;
        // Only Office can collate, which gives the two printers different capabilities.
        C.Collate = Name == QLatin1String("Office");
        C.Color = true;
        return C;
    }
};

// Gives each test the fake printers, loaded translations and a table of printer states it can
// change. Printer() is shared by the whole process, so TearDown takes the fake source out again.
class PrintDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The application comes first, since the tests go on to create dialogs.
        Application();
        Printer().SetCapabilitySource(std::make_unique<FakePrinters>());
        ASSERT_TRUE(Translator_.LoadTranslations());
    }
    void TearDown() override { Printer().SetCapabilitySource(nullptr); }

    PrinterStatusSource Status()
    {
        // The function looks in Statuses_ each time it is called, so a test can change a printer's
        // state while its dialog is open. It holds a pointer to the fixture, so a dialog that uses
        // it must not outlive the test.
        return [this](const QString& Name) -> std::optional<TPrinterStatus> {
            // The name is looked up with count() first, because operator[] would add a missing
            // printer with status 0, which reads as Ready. An empty result means the state is not
            // known.
            if (!Statuses_.count(Name))
                return std::nullopt;
            TPrinterStatus S;
            S.PrinterName = Name;
            S.PortName = QStringLiteral("ipp://printers/") + Name;
            S.Status = Statuses_[Name];
            return S;
        };
    }
    // A job over pages 1 to 10 with the whole document chosen. FirstPage and LastPage are the
    // chosen range, LowestPage and HighestPage the limits it has to stay within.
    static TPrintDocInfo TenPages()
    {
        TPrintDocInfo Job;
        Job.File = u"/tmp/copy.pdf";
        Job.FirstPage = Job.LowestPage = 1;
        Job.LastPage = Job.HighestPage = 10;
        Job.Copies = 7; // not shown: the dialog shows the printer's copies
        return Job;
    }

    TTranslateObjElPack Translator_;
    std::map<QString, std::uint32_t> Statuses_{{QStringLiteral("Office"), 0},
                                               {QStringLiteral("Lab"), PRINTER_STATUS_PAPER_JAM}};
};

TEST(PrintDialogRulesTest, CopiesAndRangeFromTheirTexts)
{
    // Text that is not a number, or a number below 1, gives one copy, and a number that is too
    // large is cut to MaxPrintCopies.
    struct CopiesCase {
        const char* Text;
        std::int32_t Copies;
    } Copies[] = {{"3", 3}, {"0", 1}, {"", 1}, {"-2", 1}, {"abc", 1}, {"123456", MaxPrintCopies}};
    for (const CopiesCase& C : Copies)
        EXPECT_EQ(CopiesFromText(QString::fromLatin1(C.Text)), C.Copies) << C.Text;

    // An empty end takes the document's own limit, so "7" to nothing gives 7..10. Ends in the
    // wrong order are swapped, and each is held to 1..10: "0" becomes 1 and "99" becomes 10.
    struct RangeCase {
        const char* From;
        const char* To;
        std::int32_t First, Last;
    } Ranges[] = {
        {"2", "5", 2, 5},   {"9", "3", 3, 9},     {"0", "4", 1, 4},
        {"4", "99", 4, 10}, {"50", "60", 10, 10}, // wholly beyond the document: its last page, never backwards
        {"", "6", 1, 6},    {"7", "", 7, 10},
    };
    for (const RangeCase& C : Ranges) {
        SCOPED_TRACE(std::string(C.From) + ".." + C.To);
        TPrintDocInfo Job;
        Job.FirstPage = Job.LowestPage = 1;
        Job.LastPage = Job.HighestPage = 10;
        RangeFromTexts(QString::fromLatin1(C.From), QString::fromLatin1(C.To), Job);
        EXPECT_EQ(Job.FirstPage, C.First);
        EXPECT_EQ(Job.LastPage, C.Last);
        EXPECT_TRUE(Job.IsValid() || Job.File.empty());
    }
}

namespace {

// One state as CUPS reports it, with the status bits and the text it must lead to. State is the
// IPP printer state: 3 idle, 4 processing, 5 stopped. Reasons are IPP keywords, many with a
// severity ending such as -error, -warning or -report.
struct CupsStatus {
    const char* Name;
    int State;
    QStringList Reasons;
    std::uint32_t Status;
    const char* Text;
};

// The state and the reasons both add bits: state 4 gives PRINTING by itself, and a toner-low
// reason beside it adds TONER_LOW. Two reasons can also share a bit, as media-empty and
// media-needed do for Paper Out. In the last row toner-low comes first in the list but Paper Jam
// is shown, so the order of the reasons does not choose the text.
const CupsStatus kCupsStatuses[] = {
    {"Ready", 3, {QStringLiteral("none")}, 0, "Ready"},
    {"Paused", 5, {QStringLiteral("paused")}, PRINTER_STATUS_PAUSED, "Paused"},
    {"Printing", 4, {}, PRINTER_STATUS_PRINTING, "Printing"},
    {"PaperJam", 3, {QStringLiteral("media-jam-error")}, PRINTER_STATUS_PAPER_JAM, "Paper Jam"},
    {"PaperOut",
     3,
     {QStringLiteral("media-empty-error"), QStringLiteral("media-needed")},
     PRINTER_STATUS_PAPER_OUT,
     "Paper Out"},
    {"NoToner", 3, {QStringLiteral("marker-supply-empty-error")}, PRINTER_STATUS_NO_TONER, "No Toner"},
    {"Offline", 3, {QStringLiteral("offline-report")}, PRINTER_STATUS_OFFLINE, "Offline"},
    {"DoorOpen", 3, {QStringLiteral("cover-open-warning")}, PRINTER_STATUS_DOOR_OPEN, "Door Open"},
    {"OutputBinFull",
     3,
     {QStringLiteral("output-area-full-warning")},
     PRINTER_STATUS_OUTPUT_BIN_FULL,
     "Output Bin Full"},
    // Several conditions at once show the first, not "Ready".
    {"PrintingWithTonerLow",
     4,
     {QStringLiteral("toner-low-report")},
     PRINTER_STATUS_PRINTING | PRINTER_STATUS_TONER_LOW,
     "Printing"},
    {"TonerLowAndPaperJam",
     3,
     {QStringLiteral("toner-low-report"), QStringLiteral("media-jam-error")},
     PRINTER_STATUS_TONER_LOW | PRINTER_STATUS_PAPER_JAM,
     "Paper Jam"},
};

class PrinterStatusFromCups : public ::testing::TestWithParam<CupsStatus> {};

} // namespace

TEST_P(PrinterStatusFromCups, ShowsItsText)
{
    const CupsStatus& C = GetParam();
    SCOPED_TRACE(C.Text);
    // The bits are checked before the text, so a failure tells whether the reading of the CUPS
    // state or the choice of the text went wrong.
    const std::uint32_t Status = StatusFromCups(C.State, C.Reasons);
    EXPECT_EQ(Status, C.Status);
    EXPECT_EQ(PrinterStatusText(Status), QString::fromLatin1(C.Text));
}

INSTANTIATE_TEST_SUITE_P(States, PrinterStatusFromCups, ::testing::ValuesIn(kCupsStatuses), kestrova::test::RowName());

TEST(PrinterStatusTest, AnUnknownBitShowsItsText)
{
    // The bit goes straight to the text function, as no row of the CUPS table produces it.
    EXPECT_EQ(PrinterStatusText(0x80000), QStringLiteral("Page Punt"));
}

TEST_F(PrintDialogTest, ShowsThePrintersTheirStatusAndTheJob)
{
    // Printer() keeps its selection between dialogs, so the test picks Office, index 0, before the
    // dialog reads it.
    Printer().SetPrinterIndex(0);
    TfrmPrintDialog Dialog(nullptr, Status());
    Dialog.SetTranslator(&Translator_);
    const TPrintDocInfo Job = TenPages();
    Dialog.LoadJob(&Job);
    ASSERT_EQ(Dialog.cboxPrinters->count(), 2);
    EXPECT_EQ(Dialog.cboxPrinters->currentText(), QStringLiteral("Office"));
    EXPECT_EQ(Dialog.edtCopies->text(), QStringLiteral("1")) << "the printer's copies, not the job's";
    // Button 0 is the whole document. The page boxes stay disabled until the page range is chosen,
    // just as the scale box waits for custom scaling.
    EXPECT_TRUE(Dialog.RangeButtons[0]->isChecked());
    EXPECT_FALSE(Dialog.edtRangeFrom->isEnabled());
    EXPECT_TRUE(Dialog.PageScalingButtons[ScalingShrinkLarge]->isChecked());
    EXPECT_FALSE(Dialog.spinCustomScale->isEnabled());
    EXPECT_EQ(Dialog.btnOk->text(), QStringLiteral("&OK")) << "translated";

    Dialog.UpdatePrinterStatus();
    EXPECT_EQ(Dialog.lblStatusValue->text(), QStringLiteral("Ready"));
    // Choosing in the list must select the shared printer and refresh the labels at once, without
    // a call to UpdatePrinterStatus().
    Dialog.cboxPrinters->setCurrentIndex(1);
    EXPECT_EQ(Printer().PrinterName(), QStringLiteral("Lab"));
    EXPECT_EQ(Dialog.lblStatusValue->text(), QStringLiteral("Paper Jam"));
    EXPECT_EQ(Dialog.lblWhereValue->text(), QStringLiteral("ipp://printers/Lab"));

    // A printer the server cannot tell about leaves the labels as they were.
    Statuses_.erase(QStringLiteral("Lab"));
    Dialog.UpdatePrinterStatus();
    EXPECT_EQ(Dialog.lblStatusValue->text(), QStringLiteral("Paper Jam"));
    Dialog.reject();
}

TEST_F(PrintDialogTest, OkReadsTheJobBackAndSetsThePrintersCopies)
{
    TfrmPrintDialog Dialog(nullptr, Status());
    Dialog.SetTranslator(&Translator_);
    const TPrintDocInfo Job = TenPages();
    Dialog.LoadJob(&Job);
    // A real click, so that the dialog's own handling enables the two boxes. They already hold the
    // job's limits, 1 and 10.
    QTest::mouseClick(Dialog.RangeButtons[RangePages], Qt::LeftButton);
    EXPECT_TRUE(Dialog.edtRangeFrom->isEnabled());
    EXPECT_EQ(Dialog.edtRangeFrom->text(), QStringLiteral("1"));
    EXPECT_EQ(Dialog.edtRangeTo->text(), QStringLiteral("10"));
    // The entries are wrong on purpose: a range in the wrong order and zero copies. OK must turn
    // them into pages 3 to 9 and one copy.
    Dialog.edtRangeFrom->setText(QStringLiteral("9"));
    Dialog.edtRangeTo->setText(QStringLiteral("3"));
    Dialog.edtCopies->setText(QStringLiteral("0"));
    Dialog.chkboxCollate->setChecked(true);
    QTest::mouseClick(Dialog.PageScalingButtons[ScalingCustom], Qt::LeftButton);
    EXPECT_TRUE(Dialog.spinCustomScale->isEnabled());
    Dialog.spinCustomScale->setValue(250);
    Dialog.spinAcross->setValue(2);
    Dialog.PrintModeButtons[0]->setChecked(true);
    QTest::mouseClick(Dialog.btnOk, Qt::LeftButton);
    EXPECT_EQ(Dialog.result(), QDialog::Accepted);
    const TPrintDocInfo& Read = Dialog.GetJob();
    EXPECT_EQ(Read.RangeKind, RangePages);
    EXPECT_EQ(Read.FirstPage, 3);
    EXPECT_EQ(Read.LastPage, 9);
    EXPECT_EQ(Read.Copies, 1);
    EXPECT_TRUE(Read.Collate);
    EXPECT_EQ(Read.PageScaling, ScalingCustom);
    EXPECT_EQ(Read.CustomScale, 250);
    EXPECT_EQ(Read.PagesAcross, 2);
    EXPECT_EQ(Read.PrintMode, 0);
    // The file has no control in the dialog, so it has to pass through from the loaded job
    // unchanged.
    EXPECT_EQ(Read.File, u"/tmp/copy.pdf");

    // Copies typed as 3 reach the printer, which makes copies.
    TfrmPrintDialog Again(nullptr, Status());
    Again.SetTranslator(&Translator_);
    Again.LoadJob(&Job);
    Again.edtCopies->setText(QStringLiteral("3"));
    QTest::mouseClick(Again.btnOk, Qt::LeftButton);
    EXPECT_EQ(Printer().Copies(), 3);
    EXPECT_EQ(Again.GetJob().Copies, 3);
}

TEST_F(PrintDialogTest, TypedLettersAreRemovedAndTheCaretStepsBack)
{
    TfrmPrintDialog Dialog(nullptr, Status());
    Dialog.SetTranslator(&Translator_);
    Dialog.edtCopies->setText(QStringLiteral("12"));
    // The caret stands between the two digits. An x left in would make "1x2" with the caret at 2;
    // both text and caret must end as they began. Putting the text back with setText() alone would
    // not do, since that moves the caret to the end.
    Dialog.edtCopies->setCursorPosition(1);
    Dialog.edtCopies->setFocus();
    QTest::keyClicks(Dialog.edtCopies, QStringLiteral("x"));
    EXPECT_EQ(Dialog.edtCopies->text(), QStringLiteral("12"));
    EXPECT_EQ(Dialog.edtCopies->cursorPosition(), 1);
    Dialog.reject();
}

TEST_F(PrintDialogTest, CancelPutsBackThePrinterAndItsSettings)
{
    Printer().SetPrinterIndex(0);
    // A copy by value, so the changes made through the dialog cannot reach it.
    const PrinterDevMode Before = *Printer().DevMode();
    TfrmPrintDialog Dialog(nullptr, Status());
    Dialog.SetTranslator(&Translator_);
    // Replaces the printer's own settings window. It gets the name of the chosen printer and
    // changes the settings in place, and returning true accepts them.
    Dialog.EditSettings = [](QWidget*, const QString& Name, PrinterDevMode& Settings) {
        EXPECT_EQ(Name, QStringLiteral("Lab"));
        Settings.dmOrientation = DMORIENT_LANDSCAPE;
        // The dmFields bits say which members of the settings count, so the paper size needs its
        // bit. The bit also gives the check after Cancel something to find if the settings were
        // not put back.
        Settings.dmFields |= DM_PAPERSIZE;
        Settings.dmPaperSize = 5;
        return true;
    };
    // The printer is changed before its properties are opened, so Cancel has two things to undo:
    // the selection and the settings edited for Lab.
    Dialog.cboxPrinters->setCurrentIndex(1);
    QTest::mouseClick(Dialog.btnPrintProperties, Qt::LeftButton);
    EXPECT_EQ(Printer().PrinterName(), QStringLiteral("Lab"));
    EXPECT_TRUE(Printer().Landscape());
    QTest::mouseClick(Dialog.btnCancel, Qt::LeftButton);
    EXPECT_EQ(Dialog.result(), QDialog::Rejected);
    // Cancel has to undo changes that had already reached the shared printer, as the two checks
    // before the click show.
    EXPECT_EQ(Printer().PrinterName(), QStringLiteral("Office"));
    EXPECT_FALSE(Printer().Landscape());
    EXPECT_EQ(Printer().DevMode()->dmFields, Before.dmFields);
    EXPECT_EQ(Printer().Copies(), 1);

    // OK keeps the chosen printer with its changed settings.
    TfrmPrintDialog Chosen(nullptr, Status());
    Chosen.SetTranslator(&Translator_);
    Chosen.EditSettings = Dialog.EditSettings;
    Chosen.cboxPrinters->setCurrentIndex(1);
    QTest::mouseClick(Chosen.btnPrintProperties, Qt::LeftButton);
    QTest::mouseClick(Chosen.btnOk, Qt::LeftButton);
    EXPECT_EQ(Printer().PrinterName(), QStringLiteral("Lab"));
    EXPECT_TRUE(Printer().Landscape());
}

TEST_F(PrintDialogTest, AdvancedOptionsReachTheJobOnlyThroughOk)
{
    TfrmPrintDialog Dialog(nullptr, Status());
    Dialog.SetTranslator(&Translator_);
    const TPrintDocInfo Job = TenPages();
    Dialog.LoadJob(&Job);
    bool Accept = false;
    // Called in place of the modal run, which would wait for a user. Accept is captured by
    // reference, so one function first cancels the options and then confirms them.
    Dialog.ExecOptions = [&](QDialog& Shown) {
        auto& Options = static_cast<TfrmPrintOptions&>(Shown);
        EXPECT_EQ(Options.Items[TfrmPrintOptions::CollateOverride]->text(), QStringLiteral("Collate Override"));
        QTest::mouseClick(Options.Items[TfrmPrintOptions::PrintMediaBox], Qt::LeftButton);
        Options.spinSleep->setValue(300);
        if (Accept)
            QTest::mouseClick(Options.btnOK, Qt::LeftButton);
        else
            Options.reject();
        return Options.result();
    };
    QTest::mouseClick(Dialog.btnAdvanced, Qt::LeftButton);
    EXPECT_FALSE(Dialog.GetJob().PrintMediaBox);
    Accept = true;
    QTest::mouseClick(Dialog.btnAdvanced, Qt::LeftButton);
    // The click switches the box over, so it ends checked only if the options started from the job
    // again. Had the cancelled click been kept, this second one would have cleared it.
    EXPECT_TRUE(Dialog.GetJob().PrintMediaBox);
    EXPECT_EQ(Dialog.GetJob().Pause, 300);
    Dialog.reject();
}

TEST_F(PrintDialogTest, OptionsKeepTheirDependentItems)
{
    TfrmPrintOptions Options;
    Options.SetTranslator(&Translator_);
    TPrintDocInfo Job; // single bitmap on, GDI flush on
    Options.LoadJob(&Job);
    using O = TfrmPrintOptions;
    // With single bitmap on, its three dependent items stand grayed, whatever the job says about
    // them.
    for (int K : {O::UseDDB, O::UseDCSaves, O::UseGDIFlush})
        EXPECT_EQ(Options.Items[K]->checkState(), Qt::PartiallyChecked) << K;
    // Unchecking single bitmap unchecks them; checking one alone does not hold.
    QTest::mouseClick(Options.Items[O::UseSingleBitmap], Qt::LeftButton);
    for (int K : {O::UseDDB, O::UseDCSaves, O::UseGDIFlush})
        EXPECT_EQ(Options.Items[K]->checkState(), Qt::Unchecked) << K;
    QTest::mouseClick(Options.Items[O::UseDDB], Qt::LeftButton);
    EXPECT_EQ(Options.Items[O::UseDDB]->checkState(), Qt::Unchecked);
    // Mono checked while colour is checked is unchecked again.
    QTest::mouseClick(Options.Items[O::ForceColorAtPrinter], Qt::LeftButton);
    // Colour wins because it was checked first; the click on mono does not hold.
    QTest::mouseClick(Options.Items[O::ForceMonoAtPrinter], Qt::LeftButton);
    EXPECT_TRUE(Options.Items[O::ForceColorAtPrinter]->isChecked());
    EXPECT_FALSE(Options.Items[O::ForceMonoAtPrinter]->isChecked());
    // The button's index is the value stored in the job, so button 2 comes back as ColorMode 2.
    Options.ColorModeButtons[2]->setChecked(true);
    QTest::mouseClick(Options.btnOK, Qt::LeftButton);
    const TPrintDocInfo& Read = Options.GetJob();
    EXPECT_FALSE(Read.UseSingleBitmap);
    EXPECT_FALSE(Read.UseDDB);
    EXPECT_FALSE(Read.UseGDIFlush) << "never stored as set";
    EXPECT_TRUE(Read.ForceColorAtPrinter);
    EXPECT_FALSE(Read.ForceMonoAtPrinter);
    EXPECT_EQ(Read.ColorMode, 2);

    // Grayed items are stored as not set.
    TfrmPrintOptions Grayed;
    Grayed.LoadJob(&Job);
    // Qt's isChecked() is true for a partly checked box, so a plain isChecked() would store this
    // one as set. Only the fully checked state may count: single bitmap comes back true and GDI
    // flush false.
    Grayed.Items[O::UseGDIFlush]->setCheckState(Qt::PartiallyChecked);
    QTest::mouseClick(Grayed.btnOK, Qt::LeftButton);
    EXPECT_TRUE(Grayed.GetJob().UseSingleBitmap);
    EXPECT_FALSE(Grayed.GetJob().UseGDIFlush);
}

} // namespace
