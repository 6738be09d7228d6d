#pragma once
// The uninstaller's wizard: one fixed window of 502 x 410 pixels on a background
// picture, with a welcome page, a check page asking to close the programs that use
// the product's modules, a work page with a progress bar while the utility runs, and
// one page per outcome. The run itself (uninstall_run.h) holds the states and does the
// work; the form shows them.

#include "uninstaller/uninstall_run.h"

#include "foundation/ui/translate_obj.h"

#include <QWidget>

#include <memory>

class QLabel;
class QPushButton;

namespace uninstaller {

class TBiProgressBar;

// The application's settings before the wizard's window is made: the reading order of
// the language and the application's title.
void SetUpApplication();

class TfrmMain : public QWidget {
    Q_OBJECT
public:
    // FormCreate: the form is translated, then the run is prepared (Run.Prepare). When
    // the user lacks the rights, an interactive run shows the error box first. The form
    // may be shown only when Run.FNoRun is false afterwards.
    TfrmMain(TUninstallRun& Run, const TUninstallFacts& Facts, QWidget* Parent = nullptr);
    // FormDestroy: the utility's copy goes after a removal.
    ~TfrmMain() override;

    TUninstallRun& Run() { return run_; }
    int ScreenDpi() const { return FScreenDpi; }

protected:
    void showEvent(QShowEvent* Event) override;
    // The window closes only where the page offers a way out: never while the utility runs.
    void closeEvent(QCloseEvent* Event) override;

private:
    void CreateComponents();
    void ScaleForm(double Factor);
    void PlaceButtons();

    void FormShow();
    void btnContinueClick();
    void btnCloseClick();
    void btnCancelClick();

    // The next idle turn runs the pending work.
    void ScheduleIdleTurn();
    void AppIdle();
    // Moves the wizard on and shows the page of the state it ends in.
    void AdvanceWizard();
    void ShowWizardPage();
    void ShowProgress(TProgressStep Step);
    QString Text(const char* Key);

    TUninstallRun& run_;
    std::unique_ptr<foundation::TTranslateObjElPack> FTranslate;
    int FScreenDpi = 96;
    bool shown_ = false;

    QWidget* pnlGraphic = nullptr;
    QLabel* imageBackground = nullptr;
    QLabel* lblProgress = nullptr;
    QLabel* lblMessage = nullptr;
    QLabel* lblSetup = nullptr;
    QLabel* lblThanks = nullptr;
    QPushButton* btnRemove = nullptr;
    QPushButton* btnClose = nullptr;
    QPushButton* btnContinue = nullptr;
    QPushButton* btnCancel = nullptr;
    TBiProgressBar* barProgress = nullptr;
};

} // namespace uninstaller
