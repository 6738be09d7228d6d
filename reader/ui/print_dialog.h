// The reader's print dialogs: TfrmPrintDialog (the printer with its status
// and settings, the range, copies and collation, the print mode, page
// scaling and multiple-up printing) and TfrmPrintOptions (the less common
// options behind "Advanced..."). Both edit a print job (TPrintDocInfo). The
// print dialog works on the process's printer (foundation's TPrinter): it
// selects the chosen printer there and, when cancelled, puts back the
// printer, settings and copies it found.
#pragma once

#include "reader/document/print_job.h"
#include "reader/ui/fitted_dialog.h"
#include "reader/ui/printer_status.h"

#include "foundation/printer_devmode.h"

#include <QDialog>

#include <functional>
#include <optional>
#include <vector>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;

namespace foundation {
class TTranslateObjElPack;
}

namespace kstv {

// One installed printer.
struct TWidePrinterDevice {
    QString Driver;
    QString Device; // the printer's name
    QString Port;
};

// The installed printers in the order of the process's printer, so that an
// entry's index is that printer's index. False when there are none.
bool GetWidePrinters(std::vector<TWidePrinterDevice>& List);

// The print dialog's OK rules, apart from the controls: copies from their
// text (1 when not a number or below 1, at most MaxPrintCopies); for range
// kind 1 the range from the two texts (the job's own ends where a text is not
// a number), turned round when it runs backwards and kept within the
// document's lowest and highest page.
std::int32_t CopiesFromText(const QString& Text);
void RangeFromTexts(const QString& From, const QString& To, TPrintDocInfo& Job);

class TfrmPrintDialog : public TFittedDialog {
    Q_OBJECT

public:
    // Asks the user for the printer's own settings (the driver's dialog of
    // the programs' design); true when they were changed.
    using SettingsEditor =
        std::function<bool(QWidget* Owner, const QString& Printer, foundation::PrinterDevMode& Settings)>;

    explicit TfrmPrintDialog(QWidget* Parent = nullptr, PrinterStatusSource Status = CupsPrinterStatusSource(),
                             std::function<TScreenInfo()> Screens = CurrentScreenInfo);
    ~TfrmPrintDialog() override;

    void SetTranslator(foundation::TTranslateObjElPack* Translator);
    void LoadJob(const TPrintDocInfo* Job);
    const TPrintDocInfo& GetJob() const { return Job_; }

    void UpdatePrinterStatus();
    // The printer's information, read afresh; false when it cannot be read.
    bool ReadPrinterInfo();
    bool EditPrinterProperties();

    // The printer settings dialog (a page set-up dialog by default).
    SettingsEditor EditSettings;
    // Shows the options dialog modally; replaced by tests.
    std::function<int(QDialog& Options)> ExecOptions;

    QComboBox* cboxPrinters = nullptr;
    QPushButton* btnPrintProperties = nullptr;
    QLabel* lblStatusValue = nullptr;
    QLabel* lblTypeValue = nullptr;
    QLabel* lblWhereValue = nullptr;
    QLabel* lblCommentsValue = nullptr;
    QPushButton* btnAdvanced = nullptr;
    QGroupBox* rgRange = nullptr;
    QRadioButton* RangeButtons[3] = {};
    QWidget* pnlPageRange = nullptr;
    QLineEdit* edtRangeFrom = nullptr;
    QLineEdit* edtRangeTo = nullptr;
    QLineEdit* edtCopies = nullptr;
    QCheckBox* chkboxCollate = nullptr;
    QGroupBox* rgPrintMode = nullptr;
    QRadioButton* PrintModeButtons[2] = {};
    QGroupBox* rgPageScaling = nullptr;
    QRadioButton* PageScalingButtons[4] = {};
    QSpinBox* spinCustomScale = nullptr;
    QSpinBox* spinAcross = nullptr;
    QSpinBox* spinDown = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;

protected:
    void showEvent(QShowEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

public:
    // Cancel: the process's printer goes back to what the dialog found.
    void reject() override;

private:
    void cboxPrintersChange(int Index);
    void btnPrintPropertiesClick();
    void btnAdvancedClick();
    void rgRangeClick(int Item);
    void rgPageScalingClick();
    void btnOkClick();
    void RestorePrinter();

    foundation::TTranslateObjElPack* Translator_ = nullptr;
    TPrintDocInfo Job_;
    PrinterStatusSource StatusSource_;
    std::vector<TWidePrinterDevice> Printers_;
    std::optional<TPrinterStatus> Info_;
    // The process's printer as the dialog found it.
    int SavedIndex_ = -1;
    int SavedCopies_ = 1;
    std::optional<foundation::PrinterDevMode> SavedSettings_;
    bool Restored_ = false;
};

class TfrmPrintOptions : public TFittedDialog {
    Q_OBJECT

public:
    explicit TfrmPrintOptions(QWidget* Parent = nullptr, std::function<TScreenInfo()> Screens = CurrentScreenInfo);

    void SetTranslator(foundation::TTranslateObjElPack* Translator);
    void LoadJob(const TPrintDocInfo* Job);
    const TPrintDocInfo& GetJob() const { return Job_; }

    enum Item {
        RotatePagesToFit,
        UsePerfectMargins,
        CenterOnPage,
        CollateOverride,
        CopyOverride,
        PrintMediaBox,
        UseSingleBitmap,
        UseDDB,
        UseDCSaves,
        UseGDIFlush,
        ForceColorAtPrinter,
        ForceMonoAtPrinter,
        ItemCount
    };

    QGroupBox* cgAdvOptions = nullptr;
    QCheckBox* Items[ItemCount] = {};
    QGroupBox* rgColorMode = nullptr;
    QRadioButton* ColorModeButtons[4] = {};
    QSpinBox* spinSleep = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;

protected:
    void showEvent(QShowEvent* Event) override;

private:
    void cgAdvOptionsClick(int Clicked);
    void btnOKClick();

    foundation::TTranslateObjElPack* Translator_ = nullptr;
    TPrintDocInfo Job_;
};

} // namespace kstv
