/*
 * Checks how running product programs are asked to close and what counts as still running. A stop
 * step looks for the program, sends a close request, pauses and looks again, up to ten times; it
 * returns 0 when the program is gone and 1 when it still runs. Most programs are known by a named
 * mutex, the viewer and the saver by the file they run from. The fixture's Sleeper takes the place
 * of the pauses, so a test can count them and end a program at an exact moment.
 */
#include "foundation/app_control.h"
#include "platform/named_mutex.h"
#include "platform/window_message.h"
#include "utility/program_closing.h"
#include "utility/product_file_names.h"
#include "utility_fixture.h"
#include "test_paths.h"

#include <sys/wait.h>

#include <memory>

namespace {

namespace fs = std::filesystem;
using kestrova::test::HelperProcess;
using kestrova::test::UtilityTest;

// A program counts as running while its mutex is held, so these names must match entries 1 and 2
// of the product program table.
constexpr const char* FirstProgramMutex = "{DDD2D632-E3B5-4CDF-AD00-31BC00C4F8E4}";
constexpr const char* SecondProgramMutex = "{37C8F73B-F1E4-43A9-83C7-156FC43F302F}";

class ProgramClosingTest : public UtilityTest {
protected:
    // Starts without an install folder, which the viewer test relies on.
    ProgramClosingTest() : Control("", platform::RegisterWindowMessage(foundation::KSTVWindowMessageName)) {}
    // The helper takes the code it should listen for as text on its command line.
    static std::string Code(std::intptr_t Value) { return std::to_string(Value); }
    utility::TAppControlStops Control;
};

TEST_F(ProgramClosingTest, AListeningProgramClosesOnThePostedRequest)
{
    ASSERT_NE(Control.WindowMessage, 0u);
    HelperProcess Program({"--mutex", FirstProgramMutex, "--listen", Code(utility::ProductProgramEntry(1).Code)});
    // The helper has to be up before the stop is asked for; otherwise the program would count as
    // not running and the test would pass without any request.
    ASSERT_TRUE(Program.Ready());
    // In place of the pause: the program's own end.
    Sleeper.OnSleep = [&](int) { Program.Wait(); };
    EXPECT_EQ(Control.StopProductProgram(1), 0);
    // One pause means that the first request was enough.
    EXPECT_EQ(Sleeper.Count, 1);
    EXPECT_TRUE(WIFEXITED(Program.Wait()) && WEXITSTATUS(Program.Wait()) == 0);
}

TEST_F(ProgramClosingTest, AListeningProgramClosesOnTheSentRequest)
{
    HelperProcess Program({"--mutex", SecondProgramMutex, "--listen", Code(utility::ProductProgramEntry(2).Code)});
    ASSERT_TRUE(Program.Ready());
    Sleeper.OnSleep = [&](int) { Program.Wait(); };
    EXPECT_EQ(Control.StopProductProgram(2), 0);
    EXPECT_EQ(Sleeper.Count, 1);
}

TEST_F(ProgramClosingTest, AProgramThatIgnoresTheRequestStillRunsAfterTenRequests)
{
    // It listens, but for another program's code.
    HelperProcess Program({"--mutex", FirstProgramMutex, "--listen", "1"});
    ASSERT_TRUE(Program.Ready());
    EXPECT_EQ(Control.StopProductProgram(1), 1);
    // Ten requests with a pause after each: 5000 ms in all makes 500 ms a pause.
    EXPECT_EQ(Sleeper.Count, 10);
    EXPECT_EQ(Sleeper.Total, std::chrono::milliseconds(5000));
    EXPECT_TRUE(Program.Running());
}

TEST_F(ProgramClosingTest, ASentRequestThatNeverClosesCountsAsRunning)
{
    // One program answers every request with 0 and keeps running; the other holds its
    // mutex and listens to nothing, so no request is ever answered.
    struct Case {
        const char* What;
        std::vector<std::string> Options;
    } Cases[] = {
        {"answering", {"--mutex", SecondProgramMutex, "--listen", "1"}},
        {"silent", {"--mutex", SecondProgramMutex}},
    };
    for (const Case& Each : Cases) {
        // The counter runs on across rounds, so without this the second one would end at 20.
        Sleeper.Count = 0;
        // Lives for one round only, so the mutex name is free again for the next helper.
        HelperProcess Program(Each.Options);
        ASSERT_TRUE(Program.Ready()) << Each.What;
        EXPECT_EQ(Control.StopProductProgram(2), 1) << Each.What;
        EXPECT_EQ(Sleeper.Count, 10) << Each.What;
        EXPECT_TRUE(Program.Running()) << Each.What;
    }
}

TEST_F(ProgramClosingTest, AProgramThatStopsAfterTheThirdRequest)
{
    // The test holds the mutex itself in place of a program. This name has neither braces nor
    // dashes; the braced step further down looks for the other spelling.
    auto Held = std::make_unique<platform::NamedMutex>("88BE9C3EE8CD409c8F79E9EFB9281DF7");
    ASSERT_TRUE(Held->Held());
    // Has to exist before the stop begins, so that it receives the requests from the first one on.
    platform::WindowMessageListener Listener;
    // Lets go during the third pause: three requests are out by then, and the next look finds the
    // mutex gone, so no fourth follows.
    Sleeper.OnSleep = [&](int Count) {
        if (Count == 3)
            Held.reset();
    };
    EXPECT_EQ(Control.StopVorrel(), 0);
    EXPECT_EQ(Sleeper.Count, 3);
    int Requests = 0;
    // A wait of zero only drains what has already arrived and ends the loop at the first empty
    // answer.
    while (auto Message = Listener.Receive(std::chrono::milliseconds(0))) {
        EXPECT_EQ(Message->Message, Control.WindowMessage);
        EXPECT_EQ(Message->WParam, utility::CloseRequestCode);
        EXPECT_EQ(Message->LParam, utility::VorrelProgram().Code);
        ++Requests;
    }
    EXPECT_EQ(Requests, 3);
}

TEST_F(ProgramClosingTest, WithoutTheMessageARunningProgramCountsAsRunning)
{
    platform::NamedMutex Held(SecondProgramMutex);
    // Message number 0 is what a refused registration leaves. A running program then counts as
    // running at once, without a request or a pause.
    utility::TAppControlStops Refused("", 0);
    EXPECT_EQ(Refused.StopProductProgram(2), 1);
    EXPECT_EQ(Refused.StopProductProgram(3), 0); // not running
    EXPECT_EQ(Sleeper.Count, 0);
    // The braced steps do not look at the message.
    platform::NamedMutex Vorrel("{88BE9C3E-E8CD-409c-8F79-E9EFB9281DF7}");
    EXPECT_EQ(utility::StopVorrelBraced(Control.WindowMessage), 1);
    // The count was still 0 above, so all ten pauses belong to this step.
    EXPECT_EQ(Sleeper.Count, 10);
}

TEST_F(ProgramClosingTest, TheViewerIsKnownByItsRunningProgram)
{
    // Without a folder the viewer's file cannot be named, and the step answers 1 rather than claim
    // that it is closed. StopRunningPrograms passes that answer on.
    EXPECT_EQ(Control.StopViewer(), 1); // no install folder known
    EXPECT_EQ(Control.StopRunningPrograms(), 1);
    const std::string Install = Slashed(Root.Root() / "programfiles" / "Kestrova");
    fs::create_directories(Install);
    SetInstallFolder(Install);
    EXPECT_EQ(Control.StopViewer(), 0); // filled from the product key; no viewer there
    // The step keeps the folder it looked up in Control, where the later calls find it.
    EXPECT_EQ(Control.InstallFolder, Install);
    fs::copy_file(TEST_HELPER_PATH, Install + utility::ViewerProgram);
    EXPECT_EQ(Control.StopViewer(), 0); // there, but not running
    EXPECT_EQ(Control.StopRunningPrograms(), 0);
    EXPECT_EQ(Control.StopRunningProgramsEx(), 0);
    EXPECT_EQ(Sleeper.Count, 0);

    // Started from the viewer's own path, because here the running file is what identifies the
    // program, not a mutex.
    HelperProcess Viewer({"--listen", Code(utility::ViewerCode)}, Install + utility::ViewerProgram);
    ASSERT_TRUE(Viewer.Ready());
    Sleeper.OnSleep = [&](int) { Viewer.Wait(); };
    EXPECT_EQ(Control.StopViewer(), 0);
    EXPECT_EQ(Sleeper.Count, 1);
}

TEST_F(ProgramClosingTest, TheSaverIsStartedFromTheInstallFolderToQuit)
{
    const std::string Install = Slashed(Root.Root() / "programfiles" / "Kestrova");
    fs::create_directories(Install);
    // Without a saver file in the folder there is nothing to stop.
    EXPECT_EQ(utility::StopSaver(Install, ""), 0);
    fs::copy_file(TEST_HELPER_PATH, Install + utility::SaverProgram);
    EXPECT_EQ(utility::StopSaver(Install, ""), 0); // not running: nothing is started
    EXPECT_EQ(Sleeper.Count, 0);

    // A running saver: the program it starts with "/q" is the install folder's copy.
    auto Saver = std::make_unique<HelperProcess>(std::vector<std::string>{}, Install + utility::SaverProgram);
    ASSERT_TRUE(Saver->Ready());
    EXPECT_EQ(utility::StopSaver(Install, ""), 1); // it did not quit
    EXPECT_EQ(Sleeper.Count, 1);
    // Ends the saver during the pause, so the look that follows finds it gone.
    Sleeper.OnSleep = [&](int) { Saver.reset(); };
    EXPECT_EQ(utility::StopSaver("", Install), 0); // the work folder when no install folder is known
}

} // namespace
