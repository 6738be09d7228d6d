// The buttons of a running file dialog, found by their role in its button box.
#pragma once

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QPushButton>

namespace kestrova::test {

// The dialog's button of `role`; null when it has none.
inline QPushButton* RoleButton(QFileDialog* d, QDialogButtonBox::ButtonRole role)
{
    auto* box = d->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    for (QAbstractButton* b : box->buttons())
        if (box->buttonRole(b) == role)
            return qobject_cast<QPushButton*>(b);
    return nullptr;
}

} // namespace kestrova::test
