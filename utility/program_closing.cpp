/*
 * Closes running programs by broadcasting a close request and testing again until the program is
 * gone or the requests are used up. The stops that broadcast all end in CloseLoop and differ in
 * the running test, the message id and the code they hand it; StopSaver instead starts the
 * program's own executable with a quit argument. The combined stops ask every program first and
 * look at the answers afterwards, so one that refuses does not keep the others from being asked.
 * TAppControlStops carries the install folder and message id shared by its stops.
 */
#include "utility/program_closing.h"

#include "foundation/product_settings.h"
#include "platform/window_message.h"
#include "utility/process_services.h"
#include "utility/product_file_names.h"
#include "utility/sleeper.h"

#include <sys/stat.h>

#include <array>
#include <chrono>

namespace utility {

namespace {

constexpr std::chrono::milliseconds Pause(500);
// Ten requests with 500 ms after each make up to 5 seconds of pauses for one program.
// StopRunningPrograms goes through eight such loops in turn, so its pauses can add up to 40
// seconds.
constexpr int MaximumRequests = 10;

bool Exists(const std::string& Path)
{
    struct stat Info {};
    return ::stat(Path.c_str(), &Info) == 0;
}

bool AnyMutex(const std::vector<const char*>& Mutexes)
{
    // Either spelling of a mutex is enough. An empty list counts as not running, and the loop then
    // answers 0 without a request.
    for (const char* Name : Mutexes)
        if (MutexExists(Name))
            return true;
    return false;
}

// The close loop over any test of "still running". A program that still runs when
// no further request may be made answers 1, whatever a sent request's broadcast
// returned: nobody answering a sent request does not mean that the program closed.
template <typename RunningTest>
std::intptr_t CloseLoop(RunningTest Running, bool Send, std::uint32_t Message, std::intptr_t Code, bool CheckMessage)
{
    // The test comes before each request, so a program that is not running gets no message. After
    // the tenth pause Tries is 10 and Running() is asked an eleventh time, so a program that
    // closes during the last pause still answers 0.
    for (int Tries = 0;; ++Tries) {
        if (!Running())
            return 0;
        // Checked after Running(): with a message id of 0 a stopped program still answers 0, and
        // only a running one answers 1.
        if ((CheckMessage && Message == 0) || Tries >= MaximumRequests)
            return 1;
        if (Send) {
            platform::SendWindowMessageBroadcast(Message, CloseRequestCode, Code);
        } else if (!platform::PostWindowMessageBroadcast(Message, CloseRequestCode, Code)) {
            // A post that fails ends the loop at once, without a pause or another try.
            return 1;
        }
        SleeperInUse().Sleep(Pause);
    }
}

} // namespace

const ProductProgram& ProductProgramEntry(int Number)
{
    static const std::array<ProductProgram, 7> Programs = {{
        {{"DDD2D632E3B54CDFAD0031BC00C4F8E4", "{DDD2D632-E3B5-4CDF-AD00-31BC00C4F8E4}"}, false, 0x4F01E6A},
        {{"{37C8F73B-F1E4-43A9-83C7-156FC43F302F}"}, true, 0x5220947},
        {{"{F54E319F-D07F-4FDB-8945-3A5E6756B388}"}, true, 0x7329912},
        {{"{EC8A8399-D7EB-4B80-889C-CBB50E2C8325}"}, true, 0x84745AF},
        {{"56BCF718AD1D4e37B2CC89CDCE6F4F0C", "{56BCF718-AD1D-4e37-B2CC-89CDCE6F4F0C}"}, false, 0x80A300F},
        {{"7D4B34CA3EFA482BB7883D312143CC4A"}, true, 0x5210912},
        {{"A421958265E34A35AD641171B4B6F400"}, true, 0x2039848},
    }};
    // Numbers start at 1 and the array at 0, so 5 reads index 4. A number outside 1 to 7 makes
    // at() throw std::out_of_range; 0 does so too, because -1 converts to a huge index.
    return Programs.at(static_cast<std::size_t>(Number - 1));
}

const ProductProgram& VorrelProgram()
{
    static const ProductProgram Vorrel{
        {"88BE9C3EE8CD409c8F79E9EFB9281DF7", "{88BE9C3E-E8CD-409c-8F79-E9EFB9281DF7}"}, false, 0x3012883};
    return Vorrel;
}

std::intptr_t CloseProgram(const std::vector<const char*>& Mutexes, bool Send, std::uint32_t Message,
                           std::intptr_t Code, bool CheckMessage)
{
    return CloseLoop([&] { return AnyMutex(Mutexes); }, Send, Message, Code, CheckMessage);
}

const std::string& TAppControlStops::Folder()
{
    // Looked up once and then kept in the public member. While the lookup finds nothing the member
    // stays empty, and the next call asks again.
    if (InstallFolder.empty())
        InstallFolder = foundation::GetInstallationPath();
    return InstallFolder;
}

std::intptr_t TAppControlStops::StopViewer()
{
    const std::string Viewer = Folder();
    if (Viewer.empty())
        return 1;
    // Folder and file name are joined as they stand, so the folder must end with "/". No
    // executable there means no viewer to close, hence 0.
    if (!Exists(Viewer + ViewerProgram))
        return 0;
    // The viewer has no mutex to test, so each round asks again whether its executable is in use.
    // UserPath is only there to receive an answer and is dropped.
    const auto Running = [&] {
        std::string UserPath;
        return FileInUse(Viewer, ViewerProgram, UserPath, false);
    };
    return CloseLoop(Running, false, WindowMessage, ViewerCode, true);
}

std::intptr_t TAppControlStops::StopProductProgram(int Number)
{
    const ProductProgram& Program = ProductProgramEntry(Number);
    return CloseProgram(Program.Mutexes, Program.Send, WindowMessage, Program.Code, true);
}

std::intptr_t TAppControlStops::StopVorrel()
{
    return CloseProgram(VorrelProgram().Mutexes, false, WindowMessage, VorrelProgram().Code, true);
}

std::intptr_t TAppControlStops::StopRunningPrograms()
{
    // Without an install folder the answer is 1 before any program is asked, even those known by a
    // mutex alone.
    if (Folder().empty())
        return 1;
    // The braces make the calls run from left to right, each finishing its loop before the next
    // starts. Program 5 is not among them; StopRunningProgramsEx adds it.
    const std::intptr_t Answers[] = {StopViewer(),          StopProductProgram(2), StopProductProgram(4),
                                     StopProductProgram(3), StopProductProgram(6), StopProductProgram(7),
                                     StopProductProgram(1), StopVorrel(),          StopService()};
    for (std::intptr_t Answer : Answers)
        if (Answer == 1)
            return 1;
    return 0;
}

std::intptr_t TAppControlStops::StopRunningProgramsEx()
{
    if (Folder().empty())
        return 1;
    // Both results are stored before they are compared. Joining the calls with || would skip the
    // other programs whenever program 5 refuses.
    const std::intptr_t First = StopProductProgram(5);
    const std::intptr_t Rest = StopRunningPrograms();
    return First == 1 || Rest == 1 ? 1 : 0;
}

std::intptr_t StopVorrelAndService(TAppControlStops& Control)
{
    const std::intptr_t Vorrel = Control.StopVorrel();
    const std::intptr_t Service = Control.StopService();
    return Vorrel == 1 || Service == 1 ? 1 : 0;
}

std::intptr_t CloseProductPrograms(TAppControlStops& Control, const std::string& WorkFolder)
{
    // Replaces the control's folder for good, not just for this call. An empty WorkFolder makes
    // Folder() look up the installation path instead.
    Control.InstallFolder = WorkFolder;
    return Control.StopRunningPrograms();
}

std::intptr_t CloseProductProgramsEx(TAppControlStops& Control, const std::string& WorkFolder)
{
    Control.InstallFolder = WorkFolder;
    return Control.StopRunningProgramsEx();
}

std::intptr_t StopProductProgramBraced(std::uint32_t AppMessage)
{
    // Tests the braced mutex name alone, although the entry for program 5 lists two spellings, and
    // takes the code from that entry. With CheckMessage false the id is broadcast as given.
    return CloseProgram({"{56BCF718-AD1D-4e37-B2CC-89CDCE6F4F0C}"}, false, AppMessage, ProductProgramEntry(5).Code,
                        false);
}

std::intptr_t StopVorrelBraced(std::uint32_t AppMessage)
{
    return CloseProgram({"{88BE9C3E-E8CD-409c-8F79-E9EFB9281DF7}"}, false, AppMessage, VorrelProgram().Code, false);
}

std::intptr_t StopSaver(const std::string& InstallFolder, const std::string& WorkFolder)
{
    // WorkFolder is used only when InstallFolder is empty, not when the program is missing from
    // it.
    const std::string Folder = InstallFolder.empty() ? WorkFolder : InstallFolder;
    std::string UserPath;
    if (!Exists(Folder + SaverProgram) || !FileInUse(Folder, SaverProgram, UserPath, false))
        return 0;
    std::uint32_t ExitCode = 0;
    if (!RunProcess(Folder + SaverProgram, "/q", 8, ExitCode, true))
        return 1;
    SleeperInUse().Sleep(Pause);
    // One quit request and one pause: a program still in use after 500 ms answers 1, with no
    // repeat.
    return FileInUse(Folder, SaverProgram, UserPath, false) ? 1 : 0;
}

std::intptr_t StopLegacyPrograms(std::uint32_t AppMessage, const std::string& InstallFolder,
                                 const std::string& WorkFolder)
{
    const std::intptr_t Answers[] = {StopProductProgramBraced(AppMessage), StopVorrelBraced(AppMessage),
                                     StopSaver(InstallFolder, WorkFolder)};
    for (std::intptr_t Answer : Answers)
        if (Answer == 1)
            return 1;
    return 0;
}

} // namespace utility
