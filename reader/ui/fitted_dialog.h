// A dialog fitted to the screen (TFittedDialog): when it is shown, and after
// each change of the screens, its coordinates are scaled to the screen's
// resolution and it is kept inside the primary monitor's work area
// (TFormAdjustment). A dialog that does more when it is shown calls
// TFittedDialog::showEvent first.
#pragma once

#include "reader/ui/form_adjustment.h"

#include <QDialog>

#include <functional>

namespace kstv {

class TFittedDialog : public QDialog {
    Q_OBJECT

public:
    // Screens gives what the fitting reads of the screens (the real ones by default).
    explicit TFittedDialog(QWidget* Parent, std::function<TScreenInfo()> Screens = CurrentScreenInfo);

protected:
    void showEvent(QShowEvent* Event) override;
    bool event(QEvent* Event) override;

private:
    TFormAdjustment Adjustment_;
};

} // namespace kstv
