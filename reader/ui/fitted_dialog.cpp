/*
 * The base class handles a show first and the forced fit follows, while a screen change is fitted
 * unforced first and then passed on to QDialog.
 */
#include "reader/ui/fitted_dialog.h"

#include <QEvent>

namespace kstv {

TFittedDialog::TFittedDialog(QWidget* Parent, std::function<TScreenInfo()> Screens)
    : QDialog(Parent), Adjustment_(std::move(Screens))
{}

void TFittedDialog::showEvent(QShowEvent* Event)
{
    QDialog::showEvent(Event);
    Adjustment_.FitDialog(*this, true);
}

bool TFittedDialog::event(QEvent* Event)
{
    if (Event->type() == QEvent::ScreenChangeInternal)
        Adjustment_.FitDialog(*this, false);
    return QDialog::event(Event);
}

} // namespace kstv
