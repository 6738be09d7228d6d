// Icons of the reader form's tool bar and side bar from the freedesktop icon
// theme: the desktop's own theme first, then the theme the reader is set up
// with ("breeze"), which becomes the theme of a process that has none and
// the fallback theme of one that has chosen no other. A command shows its icon alone, its text as its tip; where no
// theme holds an icon for it, it shows its text.
#pragma once

#include <QIcon>
#include <QString>

#include <vector>

class QAction;
class QToolBar;
class QToolButton;

namespace kstv {

inline constexpr const char* ReaderIconTheme = "breeze";

// Makes ReaderIconTheme the theme of a process that has none, or else its
// fallback theme unless the process chose another.
void UseReaderIconTheme();
// The icon of the first name a theme holds; a null icon when none does.
QIcon ThemeIcon(const std::vector<const char*>& Names);
// A caption as a tip: accelerator markers dropped, "&&" shown as "&".
QString TipOf(const QString& Caption);
// The button of Action on Bar, or Button, shows Icon alone with its text as
// its tip, or its text when Icon is null.
void ShowIconOrText(QToolBar& Bar, QAction& Action, const QIcon& Icon);
void ShowIconOrText(QToolButton& Button, const QIcon& Icon);

} // namespace kstv
