/*
 * Registers the shared window message when the one app control is first asked for, and fills in
 * two fixed name patterns: a help file's path and a text with a file name in it.
 */
#include "foundation/app_control.h"

#include "foundation/language_choice.h"
#include "platform/window_message.h"

#include <filesystem>

namespace foundation {

TKSTVAppControl::TKSTVAppControl() : WindowMessage(platform::RegisterWindowMessage(KSTVWindowMessageName)) {}

TKSTVAppControl::~TKSTVAppControl() = default;

TKSTVAppControl& AppControl()
{
    static TKSTVAppControl Instance;
    return Instance;
}

std::string GetHelpFileName(const std::string& Folder, int Language)
{
    const auto HelpFile = [&](int Number) { return Folder + "help/kstv40" + GetLanguageCode(Number) + ".chm"; };
    const std::string Candidate = HelpFile(Language);
    std::error_code Error;
    // A failed check does not throw through this overload and counts as a missing file.
    return std::filesystem::exists(Candidate, Error) ? Candidate : HelpFile(1);
}

QString ReplaceFileNamePlaceholder(const QString& FileName, const QString& Template)
{
    static const QString Placeholder = QStringLiteral("FILENAME");
    const qsizetype At = Template.indexOf(Placeholder, 0, Qt::CaseSensitive);
    // The search runs once, so a "FILENAME" inside FileName itself stays.
    if (At < 0)
        return Template;
    QString Result = Template;
    return Result.replace(At, Placeholder.size(), FileName);
}

} // namespace foundation
