#include "foundation/send_mail.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace foundation {

namespace {

constexpr const char* MailProgram = "xdg-email";

// xdg-email's documented exit statuses.
int MapiResultOfExitStatus(int Status)
{
    switch (Status) {
    case 0: return MapiSuccess;
    case 2: return MapiAttachmentNotFound;    // the file does not exist
    case 5: return MapiAttachmentOpenFailure; // no permission to read the file
    default: return MapiFailure;              // syntax, no mail program found, or the action failed
    }
}

} // namespace

QStringList MailProgramArguments(const QString& Subject, const QString& Body, const QString& AttachmentPath,
                                 const QString& RecipientAddress)
{
    // Every value follows its option: xdg-email then takes it verbatim, so a value
    // that starts with "-" or "mailto:" cannot become an option or a whole new URI.
    QStringList Arguments{QStringLiteral("--utf8")};
    if (!Subject.isEmpty())
        Arguments << QStringLiteral("--subject") << Subject;
    if (!Body.isEmpty())
        Arguments << QStringLiteral("--body") << Body;
    if (!AttachmentPath.isEmpty()) {
        const std::filesystem::path Absolute = std::filesystem::absolute(AttachmentPath.toStdString());
        Arguments << QStringLiteral("--attach") << QString::fromStdString(Absolute.string());
    }
    if (!RecipientAddress.isEmpty())
        Arguments << QStringLiteral("--to") << RecipientAddress;
    return Arguments;
}

int SendMailMapi(QWidget* /*ParentWindow*/, const QString& Subject, const QString& Body, const QString& AttachmentPath,
                 const QString& /*SenderName*/, const QString& /*SenderAddress*/, const QString& /*RecipientName*/,
                 const QString& RecipientAddress)
{
    std::vector<std::string> Values{MailProgram};
    for (const QString& Argument : MailProgramArguments(Subject, Body, AttachmentPath, RecipientAddress))
        Values.push_back(Argument.toStdString());
    std::vector<char*> Argv;
    for (std::string& Value : Values)
        Argv.push_back(Value.data());
    Argv.push_back(nullptr);

    // glibc reports a program that cannot be found or run as the spawn's own error.
    pid_t Child = 0;
    if (::posix_spawnp(&Child, MailProgram, nullptr, nullptr, Argv.data(), environ) != 0)
        return MapiLibraryNotLoaded;
    int Status = 0;
    while (::waitpid(Child, &Status, 0) < 0) {
        if (errno != EINTR)
            return MapiFailure;
    }
    if (!WIFEXITED(Status))
        return MapiFailure;
    return MapiResultOfExitStatus(WEXITSTATUS(Status));
}

} // namespace foundation
