#include "foundation/ui/file_dialog_panels.h"

#include <QApplication>
#include <QGridLayout>

namespace foundation {

TApCustDlgParams::~TApCustDlgParams() { RemovePanels(); }

QWidget* TApCustDlgParams::FindPanelForm(const QString& PanelName)
{
    if (PanelName.isEmpty())
        return nullptr;
    const QString wanted = QStringLiteral("T") + PanelName.toUpper();
    for (QWidget* form : QApplication::topLevelWidgets()) {
        // The class name as the program spells it, without its namespace.
        QString name = QString::fromLatin1(form->metaObject()->className());
        name = name.mid(name.lastIndexOf(QLatin1Char(':')) + 1);
        if (name.toUpper() == wanted)
            return form;
    }
    return nullptr;
}

QSize TApCustDlgParams::InsertPanels(QWidget* Frame, QGridLayout* Layout)
{
    RemovePanels();
    for (int s = 0; s < SlotCount; ++s) {
        QWidget* form = FindPanelForm(names_[s]);
        if (!form)
            continue;
        panels_[s] = {form, form->windowFlags(), form->minimumSize(), form->maximumSize()};
    }
    const auto width = [this](Slot s) { return panels_[s].form ? panels_[s].form->width() : 0; };
    const auto height = [this](Slot s) { return panels_[s].form ? panels_[s].form->height() : 0; };
    // Side panels keep their width and follow the dialog's height; top and
    // bottom panels keep their height and follow its width.
    const QSize added(width(Left) + width(Right), height(Top) + height(Bottom));
    for (int s = 0; s < SlotCount; ++s) {
        QWidget* form = panels_[s].form;
        if (!form)
            continue;
        const bool side = s == Left || s == Right;
        if (side)
            form->setFixedWidth(form->width());
        else
            form->setFixedHeight(form->height());
        form->setParent(Frame); // a child has no border of its own
        switch (s) {
        case Left: Layout->addWidget(form, 0, 0, 2, 1); break;
        case Top: Layout->addWidget(form, 0, 1); break;
        case Right: Layout->addWidget(form, 0, 2, 2, 1); break;
        case Bottom: Layout->addWidget(form, 2, 0, 1, 3); break;
        }
        form->show();
    }
    added_ = added;
    return added;
}

void TApCustDlgParams::RemovePanels()
{
    for (Lent& panel : panels_) {
        if (QWidget* form = panel.form) {
            form->hide();
            if (QWidget* parent = form->parentWidget(); parent && parent->layout())
                parent->layout()->removeWidget(form);
            form->setParent(nullptr, panel.flags);
            form->setMinimumSize(panel.minimum);
            form->setMaximumSize(panel.maximum);
        }
        panel = {};
    }
    added_ = {};
}

} // namespace foundation
