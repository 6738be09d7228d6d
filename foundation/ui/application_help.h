#pragma once
// The application's help, as the dialogs' Help buttons reach it. The program
// that has a help viewer installs a handler; without one, Help does nothing.
#include <QString>

#include <functional>

namespace foundation {

using ApplicationHelpHandler = std::function<void(int HelpContext, const QString& HelpFile)>;

void SetApplicationHelpHandler(ApplicationHelpHandler Handler);

// Shows the help for HelpContext (from HelpFile, or the application's own
// when it is empty).
void ShowApplicationHelp(int HelpContext, const QString& HelpFile);

} // namespace foundation
