#include "uninstaller/utility_process.h"

#include "platform/process_start.h"

#include <QEventLoop>
#include <QProcess>
#include <QStringList>

#include <filesystem>

namespace uninstaller {

bool RunAndWait(const std::string& Program, const std::vector<std::string>& Arguments, int& ExitCode)
{
    ExitCode = 0;
    if (!std::filesystem::path(Program).is_absolute())
        return false;
    QStringList List;
    for (const std::string& Argument : Arguments)
        List << QString::fromStdString(Argument);
    QProcess Process;
    Process.setProgram(QString::fromStdString(Program));
    Process.setArguments(List);
    // The utility shows nothing; what it writes goes where the uninstaller's own output goes.
    Process.setProcessChannelMode(QProcess::ForwardedChannels);
    Process.setStandardInputFile(QProcess::nullDevice());
    QEventLoop Loop;
    bool Ended = false;
    QObject::connect(&Process, &QProcess::finished, &Loop, [&] {
        Ended = true;
        Loop.quit();
    });
    Process.start();
    if (!Process.waitForStarted(-1))
        return false;
    if (!Ended)
        Loop.exec(QEventLoop::ExcludeUserInputEvents);
    ExitCode = Process.exitStatus() == QProcess::NormalExit
                   ? Process.exitCode()
                   : static_cast<int>(platform::SignalExitCodeBase) + Process.exitCode();
    return true;
}

} // namespace uninstaller
