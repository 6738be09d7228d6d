/*
 * Builds the print dialog and its advanced options dialog, and turns what the user enters into a
 * print job. LoadJob spreads a job over the controls and OK reads them back into Job_; the options
 * dialog does the same on a copy of its own, which the print dialog takes over when it is
 * accepted. The printer and its settings are different: they live in the process's printer and
 * change as soon as the user picks them, so the constructor records the starting state and reject
 * puts it back.
 */
#include "reader/ui/print_dialog.h"

#include "foundation/shared_base.h"
#include "foundation/ui/mirror_controls.h"
#include "foundation/ui/printer.h"
#include "foundation/ui/printer_queries.h"
#include "foundation/ui/translate_obj.h"
#include "reader/ui/small_dialogs.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPageSetupDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

namespace kstv {

namespace {

// Both arrays share the size N, so a caption without a button, or the reverse, does not compile.
// The first button starts checked, so the group has a choice from the beginning. A button's place
// in the array is the value stored in the job.
template <std::size_t N>
QGroupBox* RadioGroup(QWidget* Parent, const char* Name, const char* Caption, const char* const (&Items)[N],
                      QRadioButton* (&Buttons)[N])
{
    auto* Group = new QGroupBox(QString::fromUtf8(Caption), Parent);
    Group->setObjectName(QString::fromLatin1(Name));
    auto* Layout = new QVBoxLayout(Group);
    auto* Exclusive = new QButtonGroup(Group);
    for (std::size_t K = 0; K < N; ++K) {
        Buttons[K] = new QRadioButton(QString::fromUtf8(Items[K]), Group);
        Exclusive->addButton(Buttons[K], int(K));
        Layout->addWidget(Buttons[K]);
    }
    Buttons[0]->setChecked(true);
    return Group;
}

// The index of the checked button is the job's value for the group; 0 stands in if none is
// checked.
template <std::size_t N>
int Checked(QRadioButton* const (&Buttons)[N])
{
    for (std::size_t K = 0; K < N; ++K)
        if (Buttons[K]->isChecked())
            return int(K);
    return 0;
}

// A value outside the group takes the nearest button: in a group of four, -1 checks the first and
// 7 the last. Without the clamp a job with a strange value would index past the array.
template <std::size_t N>
void Check(QRadioButton* const (&Buttons)[N], int Item)
{
    Buttons[std::clamp(Item, 0, int(N) - 1)]->setChecked(true);
}

QLabel* Label(QWidget* Parent, const char* Name, const char* Caption)
{
    auto* L = new QLabel(QString::fromUtf8(Caption), Parent);
    L->setObjectName(QString::fromLatin1(Name));
    return L;
}

// The filter runs on textEdited, which only the user's typing raises. The setText inside the
// handler therefore does not call it again, and texts set by the program pass unfiltered. The
// caret is put back because setText moves it to the end.
QLineEdit* DigitEdit(QWidget* Parent, const char* Name)
{
    auto* Edit = new QLineEdit(Parent);
    Edit->setObjectName(QString::fromLatin1(Name));
    QObject::connect(Edit, &QLineEdit::textEdited, Edit, [Edit](const QString& Typed) {
        QString Text = Typed;
        int Caret = Edit->cursorPosition();
        if (FilterDigits(Text, Caret)) {
            Edit->setText(Text);
            Edit->setCursorPosition(Caret);
        }
    });
    return Edit;
}

QSpinBox* Spin(QWidget* Parent, const char* Name, int Minimum, int Maximum, int Value)
{
    auto* S = new QSpinBox(Parent);
    S->setObjectName(QString::fromLatin1(Name));
    S->setRange(Minimum, Maximum);
    S->setValue(Value);
    return S;
}

QPushButton* Button(QWidget* Parent, const char* Name, const char* Caption)
{
    auto* B = new QPushButton(QString::fromUtf8(Caption), Parent);
    B->setObjectName(QString::fromLatin1(Name));
    return B;
}

// The printer's settings dialog: the page set-up of Qt, for the sheet and
// its orientation.
bool EditWithPageSetup(QWidget* Owner, const QString& Printer, foundation::PrinterDevMode& Settings)
{
    using namespace foundation;
    // The page set-up works on a QPrinter of its own, so Settings stays untouched until the user
    // accepts.
    QPrinter Device(QPrinterInfo::printerInfo(Printer), QPrinter::HighResolution);
    Device.setPageOrientation(Settings.dmOrientation == DMORIENT_LANDSCAPE ? QPageLayout::Landscape
                                                                           : QPageLayout::Portrait);
    // The paper size counts only when its field bit is set; otherwise the printer's default sheet
    // stays. dmPaperSize holds a Qt page size id here, and the code after the dialog writes it
    // back in the same form, so the two casts must change together.
    if (Settings.dmFields & DM_PAPERSIZE)
        Device.setPageSize(QPageSize(static_cast<QPageSize::PageSizeId>(Settings.dmPaperSize)));
    QPageSetupDialog Dialog(&Device, Owner);
    if (Dialog.exec() != QDialog::Accepted)
        return false;
    const QPageLayout Layout = Device.pageLayout();
    Settings.dmFields |= DM_ORIENTATION | DM_PAPERSIZE;
    Settings.dmOrientation = Layout.orientation() == QPageLayout::Landscape ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
    Settings.dmPaperSize = static_cast<std::int16_t>(Layout.pageSize().id());
    return true;
}

} // namespace

// Only the device name is filled in. The order is that of the printer's own list and must stay so,
// because the combo box's index is later passed to SetPrinterIndex as it is.
bool GetWidePrinters(std::vector<TWidePrinterDevice>& List)
{
    List.clear();
    for (const QString& Name : foundation::Printer().Printers())
        List.push_back({QString(), Name, QString()});
    return !List.empty();
}

std::int32_t CopiesFromText(const QString& Text)
{
    bool Number = false;
    // Parsing in 64 bits lets a number too large for 32 bits be capped rather than rejected:
    // "5000000000" gives MaxPrintCopies. An empty text, "0", or a number that overflows even 64
    // bits gives 1.
    const qlonglong Copies = Text.trimmed().toLongLong(&Number);
    if (!Number || Copies < 1)
        return 1;
    return std::int32_t(std::min<qlonglong>(Copies, MaxPrintCopies));
}

// A text that is no number falls back on the page already in the job, so both texts are read
// before the job is written. In a document of pages 1 to 10, "8" and "3" become 3 to 8, and "12"
// and "15" become 10 to 10.
void RangeFromTexts(const QString& From, const QString& To, TPrintDocInfo& Job)
{
    bool Number = false;
    std::int32_t First = From.trimmed().toInt(&Number);
    if (!Number)
        First = Job.FirstPage;
    std::int32_t Last = To.trimmed().toInt(&Number);
    if (!Number)
        Last = Job.LastPage;
    if (Last < First)
        std::swap(First, Last);
    // Both ends within the document: a range wholly beyond it is its last
    // page, not a range that runs backwards.
    const std::int32_t Lowest = Job.LowestPage;
    // std::clamp needs a lower bound that is not above the upper one, so a job whose highest page
    // lies below its lowest is treated as having one page.
    const std::int32_t Highest = std::max(Job.HighestPage, Lowest);
    Job.FirstPage = std::clamp(First, Lowest, Highest);
    Job.LastPage = std::clamp(Last, Lowest, Highest);
}

// ---- TfrmPrintDialog

TfrmPrintDialog::TfrmPrintDialog(QWidget* Parent, PrinterStatusSource Status, std::function<TScreenInfo()> Screens)
    : TFittedDialog(Parent, std::move(Screens)), EditSettings(EditWithPageSetup), StatusSource_(std::move(Status))
{
    setObjectName(QStringLiteral("frmPrintDialog"));
    setWindowTitle(QStringLiteral("Print"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    QFont Tahoma = font();
    Tahoma.setFamily(QStringLiteral("Tahoma"));
    setFont(Tahoma);
    // The options dialog is run through a replaceable function, as the settings dialog is through
    // EditSettings, so a caller can answer for the user without a modal loop.
    ExecOptions = [](QDialog& Options) { return Options.exec(); };

    // The printer, its status and the two buttons.
    auto* Standard = new QWidget(this);
    Standard->setObjectName(QStringLiteral("pnlStandard"));
    auto* PrinterGrid = new QGridLayout();
    PrinterGrid->addWidget(Label(Standard, "lblPrinters", "Name"), 0, 0);
    cboxPrinters = new QComboBox(Standard);
    cboxPrinters->setObjectName(QStringLiteral("cboxPrinters"));
    cboxPrinters->setMinimumWidth(337);
    PrinterGrid->addWidget(cboxPrinters, 0, 1);
    btnPrintProperties = Button(Standard, "btnPrintProperties", "Properties...");
    PrinterGrid->addWidget(btnPrintProperties, 0, 2);
    PrinterGrid->addWidget(Label(Standard, "lblStatus", "Status"), 1, 0);
    lblStatusValue = Label(Standard, "lblStatusValue", "");
    PrinterGrid->addWidget(lblStatusValue, 1, 1);
    // These three rows are built but kept hidden. Their value labels must still exist, because
    // UpdatePrinterStatus writes to them.
    QLabel* Hidden[3];
    const char* const HiddenNames[3][2] = {{"lblType", "Type"}, {"lblWhere", "Where"}, {"lblComments", "Comments"}};
    QLabel** Values[3] = {&lblTypeValue, &lblWhereValue, &lblCommentsValue};
    const char* const ValueNames[3] = {"lblTypeValue", "lblWhereValue", "lblCommentsValue"};
    for (int K = 0; K < 3; ++K) {
        Hidden[K] = Label(Standard, HiddenNames[K][0], HiddenNames[K][1]);
        *Values[K] = Label(Standard, ValueNames[K], "");
        PrinterGrid->addWidget(Hidden[K], 2 + K, 0);
        PrinterGrid->addWidget(*Values[K], 2 + K, 1);
        Hidden[K]->hide();
        (*Values[K])->hide();
    }
    btnAdvanced = Button(Standard, "btnAdvanced", "Advanced...");
    PrinterGrid->addWidget(btnAdvanced, 1, 2);

    auto* Range = new QGroupBox(QStringLiteral("Print Range"), Standard);
    Range->setObjectName(QStringLiteral("gbRange"));
    // The order of the captions is the meaning of RangeKind: its value is the button's index, and
    // RangePages is used directly to index RangeButtons. The page scaling captions are tied to
    // ScalingCustom in the same way.
    static const char* const RangeItems[3] = {"All", "Pages", "Current Page"};
    rgRange = RadioGroup(Range, "rgRange", "", RangeItems, RangeButtons);
    rgRange->setFlat(true);
    pnlPageRange = new QWidget(Range);
    pnlPageRange->setObjectName(QStringLiteral("pnlPageRange"));
    auto* RangeLayout = new QHBoxLayout(pnlPageRange);
    QLabel* From = Label(pnlPageRange, "lblRangeFrom", "from:");
    edtRangeFrom = DigitEdit(pnlPageRange, "edtRangeFrom");
    QLabel* To = Label(pnlPageRange, "lblRangeTo", "to:");
    edtRangeTo = DigitEdit(pnlPageRange, "edtRangeTo");
    for (QWidget* W : std::initializer_list<QWidget*>{From, edtRangeFrom, To, edtRangeTo})
        RangeLayout->addWidget(W);
    auto* RangeBox = new QHBoxLayout(Range);
    RangeBox->addWidget(rgRange);
    RangeBox->addWidget(pnlPageRange);

    auto* Copies = new QGroupBox(QStringLiteral("Copies"), Standard);
    Copies->setObjectName(QStringLiteral("gboxCopies"));
    auto* CopiesLayout = new QGridLayout(Copies);
    QLabel* CopiesLabel = Label(Copies, "lblCopies", "Number of Copies");
    CopiesLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    edtCopies = DigitEdit(Copies, "edtCopies");
    chkboxCollate = new QCheckBox(QStringLiteral("Collate"), Copies);
    chkboxCollate->setObjectName(QStringLiteral("chkboxCollate"));
    CopiesLayout->addWidget(CopiesLabel, 0, 0);
    CopiesLayout->addWidget(edtCopies, 0, 1);
    CopiesLayout->addWidget(chkboxCollate, 1, 0, 1, 2);

    auto* StandardLayout = new QVBoxLayout(Standard);
    StandardLayout->addLayout(PrinterGrid);
    auto* RangeRow = new QHBoxLayout();
    RangeRow->addWidget(Range);
    RangeRow->addWidget(Copies);
    StandardLayout->addLayout(RangeRow);

    // The mode, the scaling and multiple-up printing.
    auto* Advanced = new QWidget(this);
    Advanced->setObjectName(QStringLiteral("pnlAdvanced"));
    static const char* const ModeItems[2] = {"Raster Printing", "Optimized Printing"};
    rgPrintMode = RadioGroup(Advanced, "rgPrintMode", "Print Mode", ModeItems, PrintModeButtons);
    static const char* const ScalingItems[4] = {"No Scaling", "Fit To Page", "Shrink Large Pages", "Custom"};
    rgPageScaling = RadioGroup(Advanced, "rgPageScaling", "Page Scaling", ScalingItems, PageScalingButtons);
    auto* Custom = new QGroupBox(QStringLiteral("Custom Page Scaling"), Advanced);
    Custom->setObjectName(QStringLiteral("gbCustomScaling"));
    auto* CustomLayout = new QHBoxLayout(Custom);
    QLabel* Scale = Label(Custom, "lblScale", "Scale %:");
    Scale->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The spin boxes clamp what LoadJob gives them, and OK reads the clamped value back: a job
    // with a scale of 5 shows 10 and leaves the dialog with 10.
    spinCustomScale = Spin(Custom, "spinCustomScale", 10, 1000, 100);
    CustomLayout->addWidget(Scale);
    CustomLayout->addWidget(spinCustomScale);
    auto* MultipleUp = new QGroupBox(QStringLiteral("Multiple Up Printing"), Advanced);
    MultipleUp->setObjectName(QStringLiteral("gbMultipleUp"));
    auto* UpLayout = new QGridLayout(MultipleUp);
    QLabel* Across = Label(MultipleUp, "lblAcross", "Across:");
    spinAcross = Spin(MultipleUp, "spinAcross", 1, 50, 1);
    QLabel* Down = Label(MultipleUp, "lblDown", "Down:");
    spinDown = Spin(MultipleUp, "spinDown", 1, 50, 1);
    UpLayout->addWidget(Across, 0, 0);
    UpLayout->addWidget(spinAcross, 0, 1);
    UpLayout->addWidget(Down, 1, 0);
    UpLayout->addWidget(spinDown, 1, 1);
    auto* AdvancedLayout = new QGridLayout(Advanced);
    AdvancedLayout->addWidget(rgPrintMode, 0, 0);
    AdvancedLayout->addWidget(MultipleUp, 1, 0);
    AdvancedLayout->addWidget(rgPageScaling, 0, 1);
    AdvancedLayout->addWidget(Custom, 1, 1);

    auto* Buttons = new QWidget(this);
    Buttons->setObjectName(QStringLiteral("pnlButtons"));
    auto* ButtonLayout = new QHBoxLayout(Buttons);
    ButtonLayout->addStretch();
    btnOk = Button(Buttons, "btnOk", "OK");
    btnOk->setDefault(true);
    btnCancel = Button(Buttons, "btnCancel", "Cancel");
    ButtonLayout->addWidget(btnOk);
    ButtonLayout->addWidget(btnCancel);

    auto* Layout = new QVBoxLayout(this);
    Layout->addWidget(Standard);
    Layout->addWidget(Advanced);
    Layout->addWidget(Buttons);

    // The process's printer starts from its defaults; what the dialog found
    // is kept for Cancel.
    foundation::TPrinter& Printer = foundation::Printer();
    foundation::ResetPrinterDevMode();
    // If the printer has no settings, SavedSettings_ stays empty and RestorePrinter passes null in
    // their place.
    if (const foundation::PrinterDevMode* Settings = Printer.DevMode())
        SavedSettings_ = *Settings;
    GetWidePrinters(Printers_);
    for (const TWidePrinterDevice& Device : Printers_)
        cboxPrinters->addItem(Device.Device);
    SavedIndex_ = Printer.PrinterIndex();
    SavedCopies_ = Printer.Copies();
    cboxPrinters->setCurrentIndex(SavedIndex_);

    // Connected only after the list is filled and the current printer chosen. The first addItem on
    // an empty combo box already moves its index to 0, and with the signal connected that would
    // switch the process's printer before the user did anything.
    connect(cboxPrinters, &QComboBox::currentIndexChanged, this, &TfrmPrintDialog::cboxPrintersChange);
    connect(btnPrintProperties, &QPushButton::clicked, this, &TfrmPrintDialog::btnPrintPropertiesClick);
    connect(btnAdvanced, &QPushButton::clicked, this, &TfrmPrintDialog::btnAdvancedClick);
    // The range uses clicked, which a setChecked call does not raise, so LoadJob can check a
    // button without rgRangeClick overwriting the page edits and taking the focus. The scaling
    // buttons use toggled, which follows changes by the program too.
    for (int K = 0; K < 3; ++K)
        connect(RangeButtons[K], &QRadioButton::clicked, this, [this, K] { rgRangeClick(K); });
    for (QRadioButton* Item : PageScalingButtons)
        connect(Item, &QRadioButton::toggled, this, &TfrmPrintDialog::rgPageScalingClick);
    for (QWidget* W : std::initializer_list<QWidget*>{pnlPageRange, From, To})
        W->installEventFilter(this);
    connect(btnOk, &QPushButton::clicked, this, &TfrmPrintDialog::btnOkClick);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmPrintDialog::reject);

    // Shows the default job until the caller loads one. This must come after SavedCopies_ is read,
    // since LoadJob puts that number into the job and the edit.
    LoadJob(&Job_);
    if (foundation::LanguageIsRightToLeft) {
        // A dialog is a window of its own and does not take the control's
        // direction; its layouts mirror it once it reads from the right.
        setLayoutDirection(Qt::RightToLeft);
        foundation::MirrorControls(1, pnlPageRange->width(), {From, edtRangeFrom, To, edtRangeTo});
        foundation::MirrorControls(1, MultipleUp->width(), {Across, spinAcross, Down, spinDown});
        foundation::MirrorControls(1, Copies->width(), {CopiesLabel, edtCopies, chkboxCollate});
        foundation::MirrorControls(1, Custom->width(), {Scale, spinCustomScale});
        foundation::MirrorControls(1, Buttons->width(), {btnOk, btnCancel});
    }
}

TfrmPrintDialog::~TfrmPrintDialog() = default;

// The translator is kept as well as applied, because showEvent and the options dialog use it
// later. A null one changes nothing, so an earlier translator stays in use.
void TfrmPrintDialog::SetTranslator(foundation::TTranslateObjElPack* Translator)
{
    if (!Translator)
        return;
    Translator_ = Translator;
    Translator_->TranslateForm(this);
}

// Takes a copy of the job, so the caller's own is not changed by the dialog. A null job leaves the
// dialog as it was.
void TfrmPrintDialog::LoadJob(const TPrintDocInfo* Job)
{
    if (Job == nullptr)
        return;
    Job_.Assign(*Job);
    Check(PrintModeButtons, Job_.PrintMode);
    Check(PageScalingButtons, Job_.PageScaling);
    spinAcross->setValue(Job_.PagesAcross);
    spinDown->setValue(Job_.PagesDown);
    spinCustomScale->setValue(Job_.CustomScale);
    Check(RangeButtons, Job_.RangeKind);
    // The copies are the printer's, not the job's.
    Job_.Copies = SavedCopies_;
    edtCopies->setText(QString::number(Job_.Copies));
    chkboxCollate->setChecked(Job_.Collate);
    // A page of 0 means not set, and each end of the document and of the range fills in for the
    // other. With LowestPage 0 and FirstPage 3 the lowest page becomes 3; with LowestPage 1 and
    // FirstPage 0 the range starts at 1. RangeFromTexts relies on these limits later.
    if (Job_.LowestPage == 0)
        Job_.LowestPage = Job_.FirstPage;
    else if (Job_.FirstPage == 0)
        Job_.FirstPage = Job_.LowestPage;
    if (Job_.HighestPage == 0)
        Job_.HighestPage = Job_.LastPage;
    else if (Job_.LastPage == 0)
        Job_.LastPage = Job_.HighestPage;
    // Set here as well as in rgPageScalingClick, because toggled is not raised when the job's
    // scaling is the button that is already checked.
    spinCustomScale->setEnabled(Job_.PageScaling == ScalingCustom);
    const bool Pages = Job_.RangeKind == RangePages;
    edtRangeFrom->setEnabled(Pages);
    edtRangeTo->setEnabled(Pages);
    edtRangeFrom->setText(Pages ? QString::number(Job_.FirstPage) : QString());
    edtRangeTo->setText(Pages ? QString::number(Job_.LastPage) : QString());
}

// Asks the status source about the process's current printer and keeps the answer in Info_. An
// answer with neither a printer name nor a share name counts as none.
bool TfrmPrintDialog::ReadPrinterInfo()
{
    Info_.reset();
    foundation::TPrinter& Printer = foundation::Printer();
    if (Printer.DevMode() == nullptr || !StatusSource_)
        return false;
    Info_ = StatusSource_(Printer.PrinterName());
    if (Info_ && Info_->PrinterName.isEmpty() && Info_->ShareName.isEmpty())
        Info_.reset();
    return Info_.has_value();
}

void TfrmPrintDialog::UpdatePrinterStatus()
{
    // Without an answer the labels keep their former texts.
    if (!ReadPrinterInfo())
        return;
    // The share name is shown only when the printer is marked as shared and really has one;
    // otherwise its own name is shown.
    const bool Shared = (Info_->Attributes & PRINTER_ATTRIBUTE_SHARED) && !Info_->ShareName.isEmpty();
    lblTypeValue->setText(Shared ? Info_->ShareName : Info_->PrinterName);
    lblWhereValue->setText(Info_->PortName);
    lblCommentsValue->setText(Info_->Comment);
    lblStatusValue->setText(PrinterStatusText(Info_->Status));
}

bool TfrmPrintDialog::EditPrinterProperties()
{
    foundation::TPrinter& Printer = foundation::Printer();
    const foundation::PrinterDevMode* Current = Printer.DevMode();
    if (Current == nullptr || !EditSettings)
        return false;
    // The settings are edited in a copy and given to the printer only on acceptance, so cancelling
    // the set-up changes nothing. The name is also taken before the dialog runs, so the edited
    // settings go to the printer they were read from.
    foundation::PrinterDevMode Edited = *Current;
    const QString Name = Printer.PrinterName();
    if (!EditSettings(this, Name, Edited))
        return false;
    return Printer.SetPrinter(Name, &Edited);
}

void TfrmPrintDialog::cboxPrintersChange(int Index)
{
    // A combo box reports -1 when it has no current item, and that is no printer to select.
    if (Index < 0)
        return;
    // The printer is switched first, so that the status read below is that of the new one. This
    // takes effect before OK, which is why Cancel has to restore the old printer.
    foundation::Printer().SetPrinterIndex(Index);
    foundation::ResetPrinterDevMode();
    UpdatePrinterStatus();
}

void TfrmPrintDialog::btnPrintPropertiesClick()
{
    // Pending events are handled while the button is disabled, so a second click already waiting
    // in the queue is dropped instead of opening the set-up again.
    btnPrintProperties->setEnabled(false);
    QApplication::processEvents();
    if (EditPrinterProperties())
        UpdatePrinterStatus();
    btnPrintProperties->setEnabled(true);
}

// The options dialog starts from Job_, and only its OK brings the result back. This dialog's own
// controls are not reloaded afterwards, so entries that have not yet reached Job_ stay on the
// screen until btnOkClick reads them.
void TfrmPrintDialog::btnAdvancedClick()
{
    TfrmPrintOptions Options(this);
    Options.SetTranslator(Translator_);
    Options.LoadJob(&Job_);
    if (ExecOptions(Options) == QDialog::Accepted)
        Job_.Assign(Options.GetJob());
}

void TfrmPrintDialog::rgRangeClick(int Item)
{
    const bool Pages = Item == RangePages;
    edtRangeFrom->setEnabled(Pages);
    edtRangeTo->setEnabled(Pages);
    if (!Pages) {
        edtRangeFrom->clear();
        edtRangeTo->clear();
        return;
    }
    // The pages come from the job, since a typed range is cleared as soon as another kind is
    // chosen.
    edtRangeFrom->setText(QString::number(Job_.FirstPage));
    edtRangeTo->setText(QString::number(Job_.LastPage));
    edtRangeFrom->setFocus();
    edtRangeFrom->selectAll();
}

bool TfrmPrintDialog::eventFilter(QObject* Watched, QEvent* Event)
{
    // A click on the range's panel or its labels chooses "Pages".
    if (Event->type() == QEvent::MouseButtonPress && !RangeButtons[RangePages]->isChecked()) {
        // setChecked does not raise clicked, so rgRangeClick has to be called by hand to enable
        // and fill the edits. The test above keeps a further click from overwriting pages already
        // typed.
        RangeButtons[RangePages]->setChecked(true);
        rgRangeClick(RangePages);
    }
    return QDialog::eventFilter(Watched, Event);
}

void TfrmPrintDialog::rgPageScalingClick()
{
    spinCustomScale->setEnabled(PageScalingButtons[ScalingCustom]->isChecked());
}

// Collects the controls into Job_ and accepts. The two page texts are read only for a page range;
// for the other kinds FirstPage and LastPage keep the values they were loaded with.
void TfrmPrintDialog::btnOkClick()
{
    const std::int32_t Copies = CopiesFromText(edtCopies->text());
    Job_.PrintMode = Checked(PrintModeButtons);
    Job_.PageScaling = Checked(PageScalingButtons);
    Job_.PagesAcross = spinAcross->value();
    Job_.PagesDown = spinDown->value();
    Job_.CustomScale = spinCustomScale->value();
    Job_.RangeKind = Checked(RangeButtons);
    if (Job_.RangeKind == RangePages)
        RangeFromTexts(edtRangeFrom->text(), edtRangeTo->text(), Job_);
    Job_.Collate = chkboxCollate->isChecked();
    Job_.Copies = Copies;
    // The printer takes the copies only where it can make them: the print
    // thread reads the copies field as the printer's offer.
    foundation::TPrinter& Printer = foundation::Printer();
    if (const foundation::PrinterDevMode* Settings = Printer.DevMode();
        Settings != nullptr && (Settings->dmFields & foundation::DM_COPIES))
        Printer.SetCopies(Copies);
    Restored_ = true; // OK keeps the chosen printer
    accept();
}

// Puts back the printer, its settings and its copies as the constructor found them, at most once.
// Restored_ is set before the checks, so a restore that is not possible is not tried again.
void TfrmPrintDialog::RestorePrinter()
{
    if (Restored_)
        return;
    Restored_ = true;
    foundation::TPrinter& Printer = foundation::Printer();
    // The printer list is asked again here and may have become shorter while the dialog was open,
    // so the saved index is checked before it is used.
    if (SavedIndex_ < 0 || SavedIndex_ >= Printer.Printers().size())
        return;
    Printer.SetPrinter(Printer.Printers()[SavedIndex_], SavedSettings_ ? &*SavedSettings_ : nullptr);
    if (const foundation::PrinterDevMode* Settings = Printer.DevMode();
        Settings != nullptr && (Settings->dmFields & foundation::DM_COPIES))
        Printer.SetCopies(SavedCopies_);
}

// Escape and the window's close button also reach this method through QDialog, so each of these
// ways out restores the printer just as the Cancel button does.
void TfrmPrintDialog::reject()
{
    RestorePrinter();
    QDialog::reject();
}

void TfrmPrintDialog::showEvent(QShowEvent* Event)
{
    TFittedDialog::showEvent(Event);
    ShowTranslated(*this, Translator_, "TfrmPrintDialog.Caption", "Print the current PDF document.");
    // The first status is read here because the constructor chooses the printer before its change
    // signal is connected.
    UpdatePrinterStatus();
}

// ---- TfrmPrintOptions

TfrmPrintOptions::TfrmPrintOptions(QWidget* Parent, std::function<TScreenInfo()> Screens)
    : TFittedDialog(Parent, std::move(Screens))
{
    setObjectName(QStringLiteral("frmPrintOptions"));
    setWindowTitle(QStringLiteral("Advanced Printing Options"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    QFont Tahoma = font();
    Tahoma.setFamily(QStringLiteral("Tahoma"));
    setFont(Tahoma);

    auto* Main = new QWidget(this);
    Main->setObjectName(QStringLiteral("pnlMain"));
    cgAdvOptions = new QGroupBox(QStringLiteral(" Advanced Options "), Main);
    cgAdvOptions->setObjectName(QStringLiteral("cgAdvOptions"));
    auto* OptionsLayout = new QVBoxLayout(cgAdvOptions);
    // These texts, the item constants that index Items, and the Fields array in LoadJob share one
    // order. A new option has to take the same place in all three, or a box would show another
    // option's value.
    static const char* const ItemTexts[ItemCount] = {
        "Rotate Pages to Fit", "Use Perfect Margins", "Center on Page",         "Collate Override",
        "Copy Override",       "Print Media Box",     "Use Single Bitmap",      "Use DDB",
        "Use DC Saves",        "Use GDI Flush",       "Force Color at Printer", "Force Mono at Printer"};
    for (int K = 0; K < ItemCount; ++K) {
        Items[K] = new QCheckBox(QString::fromUtf8(ItemTexts[K]), cgAdvOptions);
        Items[K]->setTristate(K == UseDDB || K == UseDCSaves || K == UseGDIFlush);
        OptionsLayout->addWidget(Items[K]);
        // clicked is raised by the user only, so cgAdvOptionsClick can change other boxes without
        // calling itself again.
        connect(Items[K], &QCheckBox::clicked, this, [this, K] { cgAdvOptionsClick(K); });
    }
    static const char* const ColorItems[4] = {"Auto", "Color", "Grayscale", "Black & White"};
    rgColorMode = RadioGroup(Main, "rgColorMode", " Color Mode ", ColorItems, ColorModeButtons);
    auto* Advanced = new QGroupBox(QStringLiteral(" Advanced Printing Control "), Main);
    Advanced->setObjectName(QStringLiteral("gbAdvanced"));
    auto* AdvancedLayout = new QHBoxLayout(Advanced);
    QLabel* Sleep = Label(Advanced, "lblSleep", "Pause:");
    spinSleep = Spin(Advanced, "spinSleep", 0, 10000, 0);
    spinSleep->setSingleStep(100);
    AdvancedLayout->addWidget(Sleep);
    AdvancedLayout->addWidget(spinSleep);
    btnOK = Button(Main, "btnOK", "&OK");
    btnOK->setDefault(true);
    btnCancel = Button(Main, "btnCancel", "&Cancel");
    auto* Right = new QVBoxLayout();
    Right->addWidget(rgColorMode);
    Right->addWidget(Advanced);
    Right->addStretch();
    auto* ButtonRow = new QHBoxLayout();
    ButtonRow->addStretch();
    ButtonRow->addWidget(btnOK);
    ButtonRow->addWidget(btnCancel);
    Right->addLayout(ButtonRow);
    auto* MainLayout = new QHBoxLayout(Main);
    MainLayout->addWidget(cgAdvOptions);
    MainLayout->addLayout(Right);
    (new QVBoxLayout(this))->addWidget(Main);

    connect(btnOK, &QPushButton::clicked, this, &TfrmPrintOptions::btnOKClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    if (foundation::LanguageIsRightToLeft) {
        setLayoutDirection(Qt::RightToLeft);
        foundation::MirrorControls(1, Advanced->width(), {Sleep, spinSleep});
        foundation::MirrorControls(1, Main->width(), {btnOK, btnCancel});
    }
    LoadJob(&Job_);
}

void TfrmPrintOptions::SetTranslator(foundation::TTranslateObjElPack* Translator)
{
    if (!Translator)
        return;
    Translator_ = Translator;
    Translator_->TranslateForm(this);
}

void TfrmPrintOptions::LoadJob(const TPrintDocInfo* Job)
{
    if (Job == nullptr)
        return;
    Job_.Assign(*Job);
    spinSleep->setValue(Job_.Pause);
    const bool Fields[ItemCount] = {
        Job_.RotatePagesToFit, Job_.UsePerfectMargins, Job_.CenterOnPage,        Job_.CollateOverride,
        Job_.CopyOverride,     Job_.PrintMediaBox,     Job_.UseSingleBitmap,     Job_.UseDDB,
        Job_.UseDCSaves,       Job_.UseGDIFlush,       Job_.ForceColorAtPrinter, Job_.ForceMonoAtPrinter};
    for (int K = 0; K < ItemCount; ++K)
        Items[K]->setCheckState(Fields[K] ? Qt::Checked : Qt::Unchecked);
    const Qt::CheckState Dependent = Items[UseSingleBitmap]->isChecked() ? Qt::PartiallyChecked : Qt::Unchecked;
    for (int K : {UseDDB, UseDCSaves, UseGDIFlush})
        Items[K]->setCheckState(Dependent);
    Check(ColorModeButtons, Job_.ColorMode);
}

void TfrmPrintOptions::cgAdvOptionsClick(int)
{
    const Qt::CheckState Dependent = Items[UseSingleBitmap]->isChecked() ? Qt::PartiallyChecked : Qt::Unchecked;
    for (int K : {UseDDB, UseDCSaves, UseGDIFlush})
        Items[K]->setCheckState(Dependent);
    // If a click leaves both boxes checked, mono is dropped. To choose mono, the user has to
    // uncheck color first.
    if (Items[ForceColorAtPrinter]->isChecked() && Items[ForceMonoAtPrinter]->isChecked())
        Items[ForceMonoAtPrinter]->setCheckState(Qt::Unchecked);
}

void TfrmPrintOptions::btnOKClick()
{
    // A box in the middle state counts as off. With "Use Single Bitmap" checked, the three boxes
    // that depend on it show that state and are stored as false.
    auto On = [this](int K) { return Items[K]->checkState() == Qt::Checked; };
    // Job_ is written only here, so after Cancel GetJob still gives the job as it was loaded.
    Job_.Pause = spinSleep->value();
    Job_.RotatePagesToFit = On(RotatePagesToFit);
    Job_.UsePerfectMargins = On(UsePerfectMargins);
    Job_.CenterOnPage = On(CenterOnPage);
    Job_.CollateOverride = On(CollateOverride);
    Job_.CopyOverride = On(CopyOverride);
    Job_.PrintMediaBox = On(PrintMediaBox);
    Job_.UseSingleBitmap = On(UseSingleBitmap);
    Job_.UseDDB = On(UseDDB);
    Job_.UseDCSaves = On(UseDCSaves);
    Job_.UseGDIFlush = On(UseGDIFlush);
    Job_.ForceColorAtPrinter = On(ForceColorAtPrinter);
    Job_.ForceMonoAtPrinter = On(ForceMonoAtPrinter);
    Job_.ColorMode = Checked(ColorModeButtons);
    accept();
}

void TfrmPrintOptions::showEvent(QShowEvent* Event)
{
    TFittedDialog::showEvent(Event);
    ShowTranslated(*this, Translator_, "TfrmPrintOptions.Caption", "Advanced Printing Options");
}

} // namespace kstv
