/*
 * Copies text to the clipboard after checking for a QGuiApplication, since a plain
 * QCoreApplication has none; empty text leaves the old contents.
 */
#include "reader/ui/selection_clipboard.h"

#include <QClipboard>
#include <QGuiApplication>

namespace kstv {

bool CopyTextToClipboard(const std::u16string& Text)
{
    if (Text.empty() || !qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return false;
    QGuiApplication::clipboard()->setText(QString::fromStdU16String(Text));
    return true;
}

} // namespace kstv
