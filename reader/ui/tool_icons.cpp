#include "reader/ui/tool_icons.h"

#include <QAction>
#include <QStandardPaths>
#include <QToolBar>
#include <QToolButton>

namespace kstv {

void UseReaderIconTheme()
{
    // The base theme that every theme inherits holds no command icons: a
    // process without a theme of its own (no desktop, or one that names
    // none) takes the reader's, and one with a theme falls back to it.
    const auto Unset = [](const QString& Theme) { return Theme.isEmpty() || Theme == QLatin1String("hicolor"); };
    // Themes live in the "icons" folders of the data folders, which a
    // platform without a desktop's conventions does not search by itself.
    QStringList Paths = QIcon::themeSearchPaths();
    const qsizetype Known = Paths.size();
    for (const QString& Folder : QStandardPaths::locateAll(QStandardPaths::GenericDataLocation, QStringLiteral("icons"),
                                                           QStandardPaths::LocateDirectory))
        if (!Paths.contains(Folder))
            Paths << Folder;
    if (Paths.size() != Known)
        QIcon::setThemeSearchPaths(Paths);
    if (Unset(QIcon::themeName()))
        QIcon::setThemeName(QString::fromLatin1(ReaderIconTheme));
    else if (Unset(QIcon::fallbackThemeName()))
        QIcon::setFallbackThemeName(QString::fromLatin1(ReaderIconTheme));
}

QIcon ThemeIcon(const std::vector<const char*>& Names)
{
    for (const char* Name : Names) {
        const QString Named = QString::fromLatin1(Name);
        if (QIcon::hasThemeIcon(Named))
            return QIcon::fromTheme(Named);
    }
    return {};
}

QString TipOf(const QString& Caption)
{
    QString Tip;
    for (qsizetype I = 0; I < Caption.size(); ++I) {
        if (Caption[I] == u'&' && I + 1 < Caption.size())
            ++I;
        Tip += Caption[I];
    }
    return Tip;
}

void ShowIconOrText(QToolBar& Bar, QAction& Action, const QIcon& Icon)
{
    // The action's tip is its text until someone sets another, and follows
    // the text when the form is translated.
    Action.setIcon(Icon);
    if (auto* Button = qobject_cast<QToolButton*>(Bar.widgetForAction(&Action)))
        Button->setToolButtonStyle(Icon.isNull() ? Qt::ToolButtonTextOnly : Qt::ToolButtonIconOnly);
}

void ShowIconOrText(QToolButton& Button, const QIcon& Icon)
{
    Button.setIcon(Icon);
    Button.setToolButtonStyle(Icon.isNull() ? Qt::ToolButtonTextOnly : Qt::ToolButtonIconOnly);
    Button.setToolTip(TipOf(Button.text()));
}

} // namespace kstv
