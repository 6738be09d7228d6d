#include "uninstaller/utility_process.h"

#include "platform/process_start.h"

#include <QEventLoop>
#include <QSocketNotifier>

#include <sys/syscall.h>
#include <unistd.h>

namespace uninstaller {

bool RunAndWait(int Folder, const std::string& Program, const std::vector<std::string>& Arguments, int& ExitCode)
{
    ExitCode = 0;
    std::uint32_t Code = 0;
    pid_t Child = 0;
    // The utility shows nothing; what it writes goes where the uninstaller's own output goes.
    if (!platform::StartProgramAt(Folder, Program, Arguments, false, Code, &Child, true))
        return false;
    // The child's end is seen through a descriptor that becomes readable then.
    const int Ended = static_cast<int>(::syscall(SYS_pidfd_open, Child, 0));
    if (Ended >= 0) {
        QEventLoop Loop;
        QSocketNotifier Notifier(static_cast<qintptr>(Ended), QSocketNotifier::Read);
        QObject::connect(&Notifier, &QSocketNotifier::activated, &Loop, &QEventLoop::quit);
        Loop.exec(QEventLoop::ExcludeUserInputEvents);
        ::close(Ended);
    }
    if (!platform::WaitForProgram(Child, Code))
        return false;
    ExitCode = static_cast<int>(Code);
    return true;
}

} // namespace uninstaller
