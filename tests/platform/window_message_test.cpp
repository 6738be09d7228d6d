/*
 * Checks two things that programs of one session share: the numbers given to message names, and
 * the broadcasts sent between their listeners. Both live in the runtime directory, the numbers in
 * a table file and the listeners as socket files, so the fixture's fresh directory starts each
 * test with neither. Tests with several processes fork children that report through a pipe or
 * their exit status. A listener has to be bound before a broadcast is sent, since delivery goes to
 * the sockets present at that time.
 */
#include "platform/window_message.h"

#include "support/environment.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Every test gets a session of its own: a fresh runtime directory.
class WindowMessageTest : public ::testing::Test {
protected:
    // The hook is set through a free function and is not part of the fixture, so without this it
    // would go on refusing names in later tests.
    void TearDown() override { platform::SetRegisterWindowMessageFailureHook(nullptr); }

    // Has to stay ahead of Runtime_, which is initialised from it; members are built in the order
    // of their declaration.
    kestrova::test::ScopedRuntimeFolder Session_;
    const fs::path Runtime_ = Session_.Path();
};

// A child process that registers Names once Go is closed and writes the numbers
// it got to its pipe. Children are forked from the test's only thread: a child of
// a process with other threads can inherit a lock that nobody will release.
struct RegisteringChild {
    // The defaults mark a child that could not be started; the caller checks Pid before it uses
    // the pipe.
    pid_t Pid = -1;
    int Results = -1;
};

// Forks a child that waits for Go and then writes one 32-bit number for each name, in the order of
// Names. The caller gets the read end of the pipe and the duty to reap the child, both of which
// CollectNumbers takes over.
RegisteringChild StartRegisteringChild(const std::vector<std::string>& Names, const int Go[2])
{
    int Pipe[2];
    if (::pipe(Pipe) != 0)
        return {};
    const pid_t Pid = ::fork();
    // The child leaves through _exit on each path, so it never runs the rest of the test or the
    // exit handlers it inherited from the parent.
    if (Pid == 0) {
        ::close(Pipe[0]);
        ::close(Go[1]);
        char Byte;
        // Nobody writes to Go. The read returns 0 once the last write end is closed, which is why
        // the child first closes its own copy; with that open it would wait for itself.
        while (::read(Go[0], &Byte, 1) > 0) {
        }
        for (const std::string& Name : Names) {
            const std::uint32_t Number = platform::RegisterWindowMessage(Name);
            if (::write(Pipe[1], &Number, sizeof Number) != sizeof Number)
                ::_exit(2);
        }
        ::_exit(0);
    }
    ::close(Pipe[1]);
    // The parent's copy of the write end is closed by now, so reading Results meets the end of
    // file if the child dies early instead of blocking.
    return {Pid, Pipe[0]};
}

// Reads Count numbers, closes the pipe and reaps the child. An empty result means that the child
// ended before it had written them all, which the size checks in the test then report.
std::vector<std::uint32_t> CollectNumbers(const RegisteringChild& Child, std::size_t Count)
{
    std::vector<std::uint32_t> Numbers(Count, 0);
    std::size_t Read = 0;
    while (Read < Count * sizeof(std::uint32_t)) {
        // A pipe may hand over fewer bytes than asked for, so reading goes on at the byte offset
        // reached so far, even in the middle of a number.
        const ssize_t Got =
            ::read(Child.Results, reinterpret_cast<char*>(Numbers.data()) + Read, Count * sizeof(std::uint32_t) - Read);
        if (Got <= 0)
            break;
        Read += std::size_t(Got);
    }
    ::close(Child.Results);
    int Status = 0;
    ::waitpid(Child.Pid, &Status, 0);
    if (Read != Count * sizeof(std::uint32_t))
        Numbers.clear();
    return Numbers;
}

TEST_F(WindowMessageTest, NumbersAgreeAcrossProcesses)
{
    const std::string Product = "{5E2D403C-8CC6-41a8-ACA3-3B27AECE1D27}";
    const std::uint32_t Here = platform::RegisterWindowMessage(Product);
    EXPECT_GE(Here, platform::FirstRegisteredMessage);
    EXPECT_LE(Here, platform::LastRegisteredMessage);

    // Two processes race to register new names in opposite orders.
    std::vector<std::string> Names;
    for (int i = 0; i < 40; ++i)
        Names.push_back("name-" + std::to_string(i));
    std::vector<std::string> Reversed(Names.rbegin(), Names.rend());
    // Added after the reversal so that Product is last in both lists and can be compared through
    // back().
    Names.push_back(Product);
    Reversed.push_back(Product);

    int Go[2];
    ASSERT_EQ(::pipe(Go), 0);
    const RegisteringChild A = StartRegisteringChild(Names, Go);
    const RegisteringChild B = StartRegisteringChild(Reversed, Go);
    ::close(Go[0]);
    ::close(Go[1]); // both start at once
    ASSERT_GT(A.Pid, 0);
    ASSERT_GT(B.Pid, 0);
    const std::vector<std::uint32_t> First = CollectNumbers(A, Names.size());
    const std::vector<std::uint32_t> Second = CollectNumbers(B, Reversed.size());
    ASSERT_EQ(First.size(), Names.size());
    ASSERT_EQ(Second.size(), Names.size());
    EXPECT_EQ(First.back(), Here);
    EXPECT_EQ(Second.back(), Here);
    std::vector<std::uint32_t> Seen;
    for (std::size_t i = 0; i + 1 < Names.size(); ++i) {
        EXPECT_NE(First[i], 0u);
        // The lists hold 41 names with Product at index 40. The reversed one has name-0 at 41 - 2
        // - 0 = 39, and so on down to name-39 at 0.
        EXPECT_EQ(First[i], Second[Names.size() - 2 - i]) << Names[i];
        // The parent asks only after the children are done, so it has to find the numbers they
        // settled on.
        EXPECT_EQ(First[i], platform::RegisterWindowMessage(Names[i])) << Names[i];
        Seen.push_back(First[i]);
    }
    // Sorting brings equal numbers together, so one look at neighbours finds any duplicate.
    std::sort(Seen.begin(), Seen.end());
    EXPECT_EQ(std::adjacent_find(Seen.begin(), Seen.end()), Seen.end()) << "two names share a number";
}

TEST_F(WindowMessageTest, NamesCompareWithoutCaseAndBadNamesFail)
{
    const std::uint32_t Number = platform::RegisterWindowMessage("Kestrova.Close");
    ASSERT_NE(Number, 0u);
    EXPECT_EQ(platform::RegisterWindowMessage("KESTROVA.CLOSE"), Number);
    // A longer name with the same beginning is a different name.
    EXPECT_NE(platform::RegisterWindowMessage("Kestrova.Close2"), Number);

    EXPECT_EQ(platform::RegisterWindowMessage(""), 0u);
    // The table keeps one name to a line, so a name with a line break could not be stored in it.
    EXPECT_EQ(platform::RegisterWindowMessage("two\nlines"), 0u);
}

TEST_F(WindowMessageTest, RegistrationFailsWithoutAUsableRuntimeDirectory)
{
    // A plain file in place of the directory: nothing can be created below it, whatever rights the
    // user has.
    const fs::path File = Runtime_ / "not-a-folder";
    std::ofstream(File) << "x";
    ::setenv("XDG_RUNTIME_DIR", File.c_str(), 1);
    EXPECT_EQ(platform::RegisterWindowMessage("anything"), 0u);
    ::setenv("XDG_RUNTIME_DIR", Runtime_.c_str(), 1);

    // A hook that returns true makes the registration fail. The directory is usable again by now,
    // so the refusal comes from the hook alone.
    platform::SetRegisterWindowMessageFailureHook([](std::string_view Name) { return Name == "refused"; });
    EXPECT_EQ(platform::RegisterWindowMessage("refused"), 0u);
    EXPECT_NE(platform::RegisterWindowMessage("accepted"), 0u);
}

TEST_F(WindowMessageTest, TableSurvivesACutLineAndRunsOutCleanly)
{
    ASSERT_NE(platform::RegisterWindowMessage("first"), 0u);
    {
        // A writer that died in mid-line.
        std::ofstream Table(Runtime_ / "kestrova-window-messages", std::ios::app);
        // No line break follows, so the next entry must not be glued onto this fragment.
        Table << "C0";
    }
    const std::uint32_t Second = platform::RegisterWindowMessage("second");
    // The fragment uses up no number: "first" has the first one and "second" gets the next.
    EXPECT_EQ(Second, platform::FirstRegisteredMessage + 1);
    EXPECT_EQ(platform::RegisterWindowMessage("second"), Second);

    {
        std::ofstream Table(Runtime_ / "kestrova-window-messages", std::ios::app);
        Table << "FFFF last\n";
    }
    EXPECT_EQ(platform::RegisterWindowMessage("last"), 0xFFFFu);
    // FFFF is taken, and numbers are not filled in from the gap below it, so a new name gets 0
    // while known names are still found.
    EXPECT_EQ(platform::RegisterWindowMessage("one too many"), 0u);
    EXPECT_EQ(platform::RegisterWindowMessage("first"), platform::FirstRegisteredMessage);
}

TEST_F(WindowMessageTest, PostedBroadcastReachesEveryListener)
{
    platform::WindowMessageListener One, Two;
    ASSERT_TRUE(One.Listening());
    ASSERT_TRUE(Two.Listening());
    const std::uint32_t Message = platform::RegisterWindowMessage("close request");

    ASSERT_TRUE(platform::PostWindowMessageBroadcast(Message, 0x3FA0, 0x3012883));
    for (platform::WindowMessageListener* Listener : {&One, &Two}) {
        const auto Got = Listener->Receive(2000ms);
        ASSERT_TRUE(Got.has_value());
        EXPECT_EQ(Got->Message, Message);
        EXPECT_EQ(Got->WParam, 0x3FA0u);
        EXPECT_EQ(Got->LParam, 0x3012883);
        EXPECT_FALSE(Got->AwaitsReply);
        EXPECT_EQ(Got->SenderUid, ::geteuid());
        EXPECT_EQ(Got->SenderPid, ::getpid());
        // A zero time-out only looks at what is already queued.
        EXPECT_FALSE(Listener->Receive(0ms).has_value()) << "delivered twice";
    }
}

TEST_F(WindowMessageTest, PostedBroadcastFromAnotherProcessArrives)
{
    platform::WindowMessageListener Listener;
    ASSERT_TRUE(Listener.Listening());
    const pid_t Child = ::fork();
    if (Child == 0)
        ::_exit(platform::PostWindowMessageBroadcast(0xC123, 1, -1) ? 0 : 1);
    int Status = 0;
    ::waitpid(Child, &Status, 0);
    // The child has ended before the parent receives anything, so the message has to survive its
    // sender in the socket's queue.
    ASSERT_TRUE(WIFEXITED(Status));
    EXPECT_EQ(WEXITSTATUS(Status), 0);
    const auto Got = Listener.Receive(2000ms);
    ASSERT_TRUE(Got.has_value());
    EXPECT_EQ(Got->SenderPid, Child);
    // A negative value shows that the sign survives the transfer.
    EXPECT_EQ(Got->LParam, -1);
}

TEST_F(WindowMessageTest, SentBroadcastWaitsForEachAnswerWithItsOwnTimeOut)
{
    platform::WindowMessageListener Silent, Answering;
    ASSERT_TRUE(Silent.Listening());
    ASSERT_TRUE(Answering.Listening());

    // Written by the listener's thread and read only after the join, so it needs no lock.
    std::optional<platform::ReceivedWindowMessage> SilentGot;
    std::thread SilentThread([&] { SilentGot = Silent.Receive(5000ms); });
    std::thread AnsweringThread([&] {
        const auto Got = Answering.Receive(5000ms);
        // Adding one to the 41 that is sent makes the expected answer 42, which cannot be mistaken
        // for an echo or for the zero of no answer.
        if (Got)
            Answering.Reply(*Got, std::intptr_t(Got->LParam) + 1);
    });
    // Whatever order the listeners are asked in, the silent one costs at most its time-out
    // and the answering one is still asked.
    const std::intptr_t Answer = platform::SendWindowMessageBroadcast(0xC000, 0x3FA0, 41, 300ms);
    SilentThread.join();
    AnsweringThread.join();
    EXPECT_EQ(Answer, 42);
    ASSERT_TRUE(SilentGot.has_value());
    EXPECT_TRUE(SilentGot->AwaitsReply);
}

TEST_F(WindowMessageTest, SentBroadcastWithoutListenersAnswersZero)
{
    EXPECT_EQ(platform::SendWindowMessageBroadcast(0xC000, 1, 2, 100ms), 0);
    // Posting to nobody counts as success; only the sent form shows through its 0 that nobody
    // answered.
    EXPECT_TRUE(platform::PostWindowMessageBroadcast(0xC000, 1, 2));
}

TEST_F(WindowMessageTest, ListenerOfAnEndedProgramIsSkippedAndCleared)
{
    fs::path Stale;
    {
        platform::WindowMessageListener Gone;
        ASSERT_TRUE(Gone.Listening());
        Stale = Gone.SocketPath();
        // Simulates a crash: the socket file stays while nobody is bound to it.
        fs::create_hard_link(Stale, Runtime_ / "keep");
    }
    // The second link kept the socket's inode alive past the listener's destructor. Under its old
    // name it looks like a listener, but no process is bound to it any more.
    fs::rename(Runtime_ / "keep", Stale);
    ASSERT_TRUE(fs::exists(Stale));
    platform::WindowMessageListener Live;
    EXPECT_TRUE(platform::PostWindowMessageBroadcast(0xC000, 5, 6));
    // The broadcast itself removes the dead socket file, and must still go on to the live
    // listener.
    EXPECT_FALSE(fs::exists(Stale));
    EXPECT_TRUE(Live.Receive(2000ms).has_value());
}

TEST_F(WindowMessageTest, MessagesFromAnotherUserAreRefused)
{
    // A listener that belongs to another user than the sender.
    platform::WindowMessageListener Listener(::geteuid() + 1);
    ASSERT_TRUE(Listener.Listening());
    ASSERT_TRUE(platform::PostWindowMessageBroadcast(0xC000, 0x3FA0, 1));
    // A refused message is dropped inside Receive and looks like a time-out to the caller; the
    // counter is what tells the two apart.
    EXPECT_FALSE(Listener.Receive(300ms).has_value());
    EXPECT_EQ(Listener.RefusedCount(), 1u);
}

TEST_F(WindowMessageTest, DatagramFromAProcessOfAnotherUidIsRefused)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "running a sender under another uid needs root";
    platform::WindowMessageListener Listener;
    ASSERT_TRUE(Listener.Listening());
    const std::string Path = Listener.SocketPath().string();
    const pid_t Child = ::fork();
    if (Child == 0) {
        // Reach the socket while still allowed, then become somebody else and speak.
        const int Socket = ::socket(AF_UNIX, SOCK_DGRAM, 0);
        sockaddr_un Address{};
        Address.sun_family = AF_UNIX;
        std::strncpy(Address.sun_path, Path.c_str(), sizeof Address.sun_path - 1);
        if (::connect(Socket, reinterpret_cast<sockaddr*>(&Address), sizeof Address) != 0)
            ::_exit(2);
        // The group goes first: once the user id is no longer root, the process may not change its
        // group.
        if (::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0)
            ::_exit(3);
        // Same layout as a real posted message, so only the sender's identity is wrong.
        struct {
            // No field names the sender, so the receiver can learn the uid only from the socket
            // itself.
            std::uint32_t Magic, Kind;
            std::uint64_t Sequence;
            std::uint32_t Message, Reserved;
            std::uint64_t WParam;
            std::int64_t LParam;
        } Forged{0x4B535657, 1, 0, 0xC000, 0, 0x3FA0, 1};
        ::_exit(::send(Socket, &Forged, sizeof Forged, 0) == sizeof Forged ? 0 : 4);
    }
    int Status = 0;
    ::waitpid(Child, &Status, 0);
    ASSERT_TRUE(WIFEXITED(Status));
    // The child's codes tell which step failed: 2 connecting, 3 changing the ids, 4 sending.
    ASSERT_EQ(WEXITSTATUS(Status), 0);
    EXPECT_FALSE(Listener.Receive(300ms).has_value());
    EXPECT_EQ(Listener.RefusedCount(), 1u);

    // The same datagram from ourselves is taken, so only the uid made the difference.
    ASSERT_TRUE(platform::PostWindowMessageBroadcast(0xC000, 0x3FA0, 1));
    EXPECT_TRUE(Listener.Receive(2000ms).has_value());
}

} // namespace
