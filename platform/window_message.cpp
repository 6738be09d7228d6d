/*
 * Gives message names numbers that processes share through a locked table file, and carries
 * messages between processes over Unix datagram sockets. Registration and delivery are
 * independent: a broadcast takes any number and does not consult the table. A listener binds a
 * socket file in a common folder, and a broadcast lists that folder and sends one fixed-size
 * datagram to each socket found. A sent message also carries a sequence number and comes from a
 * bound socket, which Receive records so that Reply can address the answer and the sender can
 * match it. The failure hook, guarded by a mutex, and the atomic listener counter are shared by
 * the whole process.
 */
#include "platform/window_message.h"

#include "platform/runtime_dir.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

namespace platform {

namespace {

constexpr const char* TableFileName = "kestrova-window-messages";
constexpr const char* ListenerFolderName = "kestrova-listeners";

std::mutex HookLock;
std::function<bool(std::string_view)> FailureHook;

// Folds A to Z only; bytes outside ASCII must be identical.
bool SameNameIgnoringCase(std::string_view A, std::string_view B)
{
    if (A.size() != B.size())
        return false;
    for (std::size_t i = 0; i < A.size(); ++i) {
        const auto Lower = [](char C) { return (C >= 'A' && C <= 'Z') ? char(C - 'A' + 'a') : C; };
        if (Lower(A[i]) != Lower(B[i]))
            return false;
    }
    return true;
}

// Owns one descriptor and closes it on every way out of a function. Copying is disabled because
// two owners would close the same number twice; a negative value means there is nothing to close.
class FileDescriptor {
public:
    explicit FileDescriptor(int Fd = -1) : Fd_(Fd) {}
    ~FileDescriptor()
    {
        if (Fd_ >= 0)
            ::close(Fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return Fd_; }

private:
    int Fd_;
};

// Appends from the current file position up to the end. After a failure, Text keeps whatever was
// read before it.
bool ReadAll(int Fd, std::string& Text)
{
    char Chunk[4096];
    for (;;) {
        const ssize_t Got = ::read(Fd, Chunk, sizeof Chunk);
        if (Got < 0 && errno == EINTR)
            continue;
        if (Got < 0)
            return false;
        if (Got == 0)
            return true;
        Text.append(Chunk, std::size_t(Got));
    }
}

// A write may take only part of the data, so the rest is offered again until nothing is left.
bool WriteAll(int Fd, std::string_view Text)
{
    while (!Text.empty()) {
        const ssize_t Put = ::write(Fd, Text.data(), Text.size());
        if (Put < 0 && errno == EINTR)
            continue;
        if (Put <= 0)
            return false;
        Text.remove_prefix(std::size_t(Put));
    }
    return true;
}

// The datagrams on the wire. Both ends are the same build on the same machine.
constexpr std::uint32_t DatagramMagic = 0x4B535657; // "KSVW"
enum class DatagramKind : std::uint32_t { Posted = 1, Sent = 2, Answer = 3 };

// Sent as raw memory, 40 bytes long. Reserved fills the gap that would otherwise be padding before
// the 8-byte WParam.
struct MessageDatagram {
    std::uint32_t Magic;
    DatagramKind Kind;
    // Pairs an answer with its request; posted messages leave it at 0.
    std::uint64_t Sequence;
    std::uint32_t Message;
    std::uint32_t Reserved;
    std::uint64_t WParam;
    // Carries LParam on the way to a listener and the result on the way back.
    std::int64_t LParamOrResult;
};

bool MakeSocketAddress(const std::string& Path, sockaddr_un& Address, socklen_t& Length)
{
    std::memset(&Address, 0, sizeof Address);
    Address.sun_family = AF_UNIX;
    // Equality is refused as well, to leave room for the terminating zero that the length below
    // includes.
    if (Path.size() >= sizeof Address.sun_path)
        return false;
    std::memcpy(Address.sun_path, Path.data(), Path.size());
    Length = socklen_t(offsetof(sockaddr_un, sun_path) + Path.size() + 1);
    return true;
}

// Reads one datagram with the sender's kernel-stamped credentials, waiting until Deadline.
// Returns false on time-out or socket failure.
bool ReceiveDatagram(int Socket, std::chrono::steady_clock::time_point Deadline, MessageDatagram& Datagram,
                     bool& Wellformed, ucred& Credentials, std::string& FromAddress)
{
    for (;;) {
        // Worked out afresh on each pass, so interruptions do not stretch the total wait.
        const auto Left =
            std::chrono::duration_cast<std::chrono::milliseconds>(Deadline - std::chrono::steady_clock::now());
        pollfd Poll{Socket, POLLIN, 0};
        // A negative time-out would make poll wait without limit. With 0, a datagram that is
        // already queued is still picked up after the deadline.
        const int Ready = ::poll(&Poll, 1, int(std::max<std::int64_t>(0, Left.count())));
        if (Ready < 0 && errno == EINTR)
            continue;
        if (Ready <= 0)
            return false;

        sockaddr_un From{};
        iovec Vector{&Datagram, sizeof Datagram};
        alignas(cmsghdr) char Control[CMSG_SPACE(sizeof(ucred))];
        msghdr Header{};
        Header.msg_name = &From;
        Header.msg_namelen = sizeof From;
        Header.msg_iov = &Vector;
        Header.msg_iovlen = 1;
        Header.msg_control = Control;
        Header.msg_controllen = sizeof Control;
        // If the datagram is gone by now despite poll, this returns EAGAIN instead of blocking
        // past the deadline, and the loop goes back to polling.
        const ssize_t Got = ::recvmsg(Socket, &Header, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
        if (Got < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (Got < 0)
            return false;

        bool HaveCredentials = false;
        // The credentials arrive as a control message, which the kernel attaches because the
        // socket has SO_PASSCRED set.
        for (cmsghdr* Part = CMSG_FIRSTHDR(&Header); Part != nullptr; Part = CMSG_NXTHDR(&Header, Part)) {
            if (Part->cmsg_level == SOL_SOCKET && Part->cmsg_type == SCM_CREDENTIALS &&
                Part->cmsg_len == CMSG_LEN(sizeof(ucred))) {
                std::memcpy(&Credentials, CMSG_DATA(Part), sizeof Credentials);
                HaveCredentials = true;
            }
        }
        // A datagram that is too long shows up in the flags, one that is too short in the size.
        // Both still make the function return true, so that the caller can drop them and go on
        // waiting for the remaining time.
        Wellformed = HaveCredentials && (Header.msg_flags & (MSG_TRUNC | MSG_CTRUNC)) == 0 &&
                     std::size_t(Got) == sizeof Datagram && Datagram.Magic == DatagramMagic;
        const std::size_t NameLength = Header.msg_namelen > offsetof(sockaddr_un, sun_path)
                                           ? Header.msg_namelen - offsetof(sockaddr_un, sun_path)
                                           : 0;
        // Copied by length because an abstract address begins with a zero byte and would look
        // empty as a C string. A sender that never bound its socket gives an empty address.
        FromAddress.assign(From.sun_path, std::min(NameLength, sizeof From.sun_path));
        return true;
    }
}

bool EnablePassCredentials(int Socket)
{
    const int On = 1;
    return ::setsockopt(Socket, SOL_SOCKET, SO_PASSCRED, &On, sizeof On) == 0;
}

std::vector<std::string> ListenerSockets(const std::filesystem::path& Folder)
{
    std::vector<std::string> Paths;
    std::error_code Error;
    // A folder that cannot be opened yields an empty list, not an exception.
    for (const auto& Entry : std::filesystem::directory_iterator(Folder, Error)) {
        std::error_code StatusError;
        if (Entry.is_socket(StatusError))
            Paths.push_back(Entry.path().string());
    }
    // Gives broadcasts a repeatable order. It compares text, so "10-0" comes before "9-0".
    std::sort(Paths.begin(), Paths.end());
    return Paths;
}

// Gone is kept apart from Failed because a listener that has ended does not count as a failed
// broadcast.
enum class Delivery { Delivered, Gone, Failed };

Delivery Deliver(int Socket, const std::string& Path, const MessageDatagram& Datagram, int Flags)
{
    sockaddr_un Address;
    socklen_t Length;
    if (!MakeSocketAddress(Path, Address, Length))
        return Delivery::Failed;
    for (;;) {
        if (::sendto(Socket, &Datagram, sizeof Datagram, Flags | MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&Address),
                     Length) == ssize_t(sizeof Datagram))
            return Delivery::Delivered;
        if (errno == EINTR)
            continue;
        if (errno == ECONNREFUSED) {
            // Nobody is bound any more: the listener's program ended without cleaning up.
            ::unlink(Path.c_str());
            return Delivery::Gone;
        }
        // The socket file was removed between listing the folder and sending.
        if (errno == ENOENT)
            return Delivery::Gone;
        // Includes a full receive queue, reported at once with MSG_DONTWAIT or after the socket's
        // send time-out without it.
        return Delivery::Failed;
    }
}

// Keeps the socket names of several listeners in one process apart: process 1234 binds "1234-0",
// then "1234-1".
std::atomic<std::uint64_t> ListenerCounter{0};

} // namespace

void SetRegisterWindowMessageFailureHook(std::function<bool(std::string_view)> Hook)
{
    std::lock_guard Guard(HookLock);
    FailureHook = std::move(Hook);
}

std::uint32_t RegisterWindowMessage(std::string_view Name)
{
    {
        // The hook runs with the lock held, so it must not register a message or replace the hook
        // itself.
        std::lock_guard Guard(HookLock);
        if (FailureHook && FailureHook(Name))
            return 0;
    }
    if (Name.empty())
        return 0;
    // One name per line in the table; a control character would corrupt it.
    if (std::any_of(Name.begin(), Name.end(), [](char C) { return static_cast<unsigned char>(C) < 0x20 || C == 0x7F; }))
        return 0;

    const std::filesystem::path Folder = RuntimeDirectory();
    if (Folder.empty())
        return 0;
    const std::filesystem::path Table = Folder / TableFileName;
    // O_NOFOLLOW makes the call fail if the table's name is a symbolic link. The mode applies only
    // when the file is created here.
    FileDescriptor File(::open(Table.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (File.get() < 0)
        return 0;
    // The lock covers reading, searching and appending as one step; otherwise two processes could
    // give the same number to different names. Threads of one process exclude each other too,
    // since each call opens the file anew.
    while (::flock(File.get(), LOCK_EX) != 0) {
        if (errno != EINTR)
            return 0;
    }
    // The lock goes with the descriptor when it is closed.

    std::string Text;
    if (!ReadAll(File.get(), Text))
        return 0;

    // Lines are "<hex number> <name>". A line cut short by a crash is ignored.
    std::uint32_t Highest = FirstRegisteredMessage - 1;
    std::istringstream Lines(Text);
    std::string Line;
    while (std::getline(Lines, Line)) {
        const std::size_t Space = Line.find(' ');
        // The stream is at its end here only if the line had no line break, which marks it as
        // incomplete.
        if (Space == std::string::npos || Lines.eof())
            continue;
        std::uint32_t Number = 0;
        try {
            std::size_t Used = 0;
            // The whole text before the space must be hexadecimal: for "C0G0" only 2 of 4
            // characters are used, so the line is skipped. Text that is no number at all, or is
            // too large, throws and is skipped below.
            const unsigned long Parsed = std::stoul(Line.substr(0, Space), &Used, 16);
            if (Used != Space || Parsed < FirstRegisteredMessage || Parsed > LastRegisteredMessage)
                continue;
            Number = std::uint32_t(Parsed);
        } catch (const std::exception&) {
            continue;
        }
        // The name is everything after the first space, so it may contain spaces itself.
        if (SameNameIgnoringCase(std::string_view(Line).substr(Space + 1), Name))
            return Number;
        Highest = std::max(Highest, Number);
    }

    if (Highest >= LastRegisteredMessage)
        return 0;
    // Continues after the highest number in use and does not fill gaps. An empty table starts from
    // 0xBFFF, so the first name gets 0xC000.
    const std::uint32_t Number = Highest + 1;
    char Hex[16];
    std::snprintf(Hex, sizeof Hex, "%04X ", unsigned(Number));
    std::string Entry = Hex;
    Entry.append(Name);
    Entry += '\n';
    // A table whose last line was cut short gets its own line break first.
    if (!Text.empty() && Text.back() != '\n')
        Entry.insert(Entry.begin(), '\n');
    // If the write stops halfway, the piece left behind has no line break, so later calls ignore
    // it and begin their own entry on a new line.
    if (::lseek(File.get(), 0, SEEK_END) < 0 || !WriteAll(File.get(), Entry))
        return 0;
    return Number;
}

// Any step that fails returns early and leaves Socket_ at -1; callers learn of it through
// Listening().
WindowMessageListener::WindowMessageListener(uid_t AcceptedUid) : AcceptedUid_(AcceptedUid)
{
    const std::filesystem::path Folder = RuntimeSubdirectory(ListenerFolderName);
    if (Folder.empty())
        return;
    const std::filesystem::path Path =
        Folder / (std::to_string(::getpid()) + "-" + std::to_string(ListenerCounter.fetch_add(1)));
    sockaddr_un Address;
    socklen_t Length;
    if (!MakeSocketAddress(Path.string(), Address, Length))
        return;

    const int Socket = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (Socket < 0)
        return;
    // Done before binding, so that even the first datagram to arrive carries credentials.
    if (!EnablePassCredentials(Socket)) {
        ::close(Socket);
        return;
    }
    const auto Bind = [&] { return ::bind(Socket, reinterpret_cast<sockaddr*>(&Address), Length) == 0; };
    bool Bound = Bind();
    if (!Bound && errno == EADDRINUSE) {
        // Left by an ended process that had our process id; nobody can be using it.
        ::unlink(Path.c_str());
        Bound = Bind();
    }
    if (!Bound) {
        ::close(Socket);
        return;
    }
    // Set only after a successful bind, so the destructor never removes a socket file that this
    // object did not create.
    Socket_ = Socket;
    Path_ = Path;
}

WindowMessageListener::~WindowMessageListener()
{
    if (Socket_ < 0)
        return;
    ::unlink(Path_.c_str());
    ::close(Socket_);
}

std::optional<ReceivedWindowMessage> WindowMessageListener::Receive(std::chrono::milliseconds Timeout)
{
    if (Socket_ < 0)
        return std::nullopt;
    // One deadline covers the whole call, so a stream of dropped datagrams cannot prolong it.
    const auto Deadline = std::chrono::steady_clock::now() + Timeout;
    for (;;) {
        MessageDatagram Datagram{};
        bool Wellformed = false;
        ucred Credentials{};
        std::string From;
        if (!ReceiveDatagram(Socket_, Deadline, Datagram, Wellformed, Credentials, From))
            return std::nullopt;
        // Must come before the check of the user: Credentials are filled in only for a well-formed
        // datagram. Stray answers are dropped here too, and none of these count as refused.
        if (!Wellformed || (Datagram.Kind != DatagramKind::Posted && Datagram.Kind != DatagramKind::Sent))
            continue;
        if (Credentials.uid != AcceptedUid_) {
            ++Refused_;
            continue;
        }
        ReceivedWindowMessage Received;
        Received.Message = Datagram.Message;
        Received.WParam = std::uintptr_t(Datagram.WParam);
        Received.LParam = std::intptr_t(Datagram.LParamOrResult);
        // A sent message without a return address cannot be answered, so it is treated like a
        // posted one.
        Received.AwaitsReply = Datagram.Kind == DatagramKind::Sent && !From.empty();
        Received.SenderUid = Credentials.uid;
        Received.SenderPid = Credentials.pid;
        Received.Sequence_ = Datagram.Sequence;
        Received.ReplyAddress_ = std::move(From);
        return Received;
    }
}

void WindowMessageListener::Reply(const ReceivedWindowMessage& Message, std::intptr_t Result)
{
    if (Socket_ < 0 || !Message.AwaitsReply)
        return;
    sockaddr_un Address{};
    Address.sun_family = AF_UNIX;
    // The address goes back with exactly the length it was received with. For an abstract address
    // the length is part of the name, so no terminating zero may be added as in MakeSocketAddress.
    const std::size_t Size = std::min(Message.ReplyAddress_.size(), sizeof Address.sun_path);
    std::memcpy(Address.sun_path, Message.ReplyAddress_.data(), Size);
    // Returns the request's sequence number, by which the sender recognises the answer.
    const MessageDatagram Answer{DatagramMagic,       DatagramKind::Answer, Message.Sequence_, Message.Message, 0, 0,
                                 std::int64_t(Result)};
    // The sender stops waiting at its time-out; an answer that finds no one is dropped.
    ::sendto(Socket_, &Answer, sizeof Answer, MSG_DONTWAIT | MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&Address),
             socklen_t(offsetof(sockaddr_un, sun_path) + Size));
}

bool PostWindowMessageBroadcast(std::uint32_t Message, std::uintptr_t WParam, std::intptr_t LParam)
{
    const std::filesystem::path Folder = RuntimeSubdirectory(ListenerFolderName);
    if (Folder.empty())
        return false;
    FileDescriptor Socket(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (Socket.get() < 0)
        return false;
    const MessageDatagram Datagram{DatagramMagic,         DatagramKind::Posted, 0, Message, 0,
                                   std::uint64_t(WParam), std::int64_t(LParam)};
    // A failure does not stop the loop, so the remaining listeners still get the message. With no
    // listeners at all the result is true.
    bool AllReached = true;
    for (const std::string& Path : ListenerSockets(Folder)) {
        // Does not wait for a listener whose queue is full; that counts as a failure.
        if (Deliver(Socket.get(), Path, Datagram, MSG_DONTWAIT) == Delivery::Failed)
            AllReached = false;
    }
    return AllReached;
}

// Serves the listeners one after another, so the waits add up: three silent ones at 5000 ms take
// about 15 seconds.
std::intptr_t SendWindowMessageBroadcast(std::uint32_t Message, std::uintptr_t WParam, std::intptr_t LParam,
                                         std::chrono::milliseconds TimeoutPerReceiver)
{
    const std::filesystem::path Folder = RuntimeSubdirectory(ListenerFolderName);
    if (Folder.empty())
        return 0;
    FileDescriptor Socket(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    // Without credentials on this socket, ReceiveDatagram would mark the answers as malformed.
    if (Socket.get() < 0 || !EnablePassCredentials(Socket.get()))
        return 0;
    // Bind to a kernel-chosen abstract address so that listeners can answer.
    const sa_family_t Family = AF_UNIX;
    if (::bind(Socket.get(), reinterpret_cast<const sockaddr*>(&Family), sizeof Family) != 0)
        return 0;
    // Limits how long sendto may block on a full queue. 2500 ms becomes 2 seconds and 500000
    // microseconds.
    timeval SendTimeout{};
    SendTimeout.tv_sec = TimeoutPerReceiver.count() / 1000;
    SendTimeout.tv_usec = (TimeoutPerReceiver.count() % 1000) * 1000;
    ::setsockopt(Socket.get(), SOL_SOCKET, SO_SNDTIMEO, &SendTimeout, sizeof SendTimeout);

    std::intptr_t LastAnswer = 0;
    std::uint64_t Sequence = 0;
    for (const std::string& Path : ListenerSockets(Folder)) {
        // Taken before sending, so time spent blocked in Deliver comes out of the same allowance
        // as the wait for the answer.
        const auto Deadline = std::chrono::steady_clock::now() + TimeoutPerReceiver;
        const MessageDatagram Datagram{DatagramMagic,         DatagramKind::Sent,  ++Sequence, Message, 0,
                                       std::uint64_t(WParam), std::int64_t(LParam)};
        if (Deliver(Socket.get(), Path, Datagram, 0) != Delivery::Delivered)
            continue;
        // Answers to earlier receivers that came too late carry older sequence numbers.
        for (;;) {
            MessageDatagram Answer{};
            bool Wellformed = false;
            ucred Credentials{};
            std::string From;
            if (!ReceiveDatagram(Socket.get(), Deadline, Answer, Wellformed, Credentials, From))
                break;
            // Anything else that arrives is discarded, and the wait goes on until the same
            // deadline. The answer must also come from a process of this user.
            if (Wellformed && Answer.Kind == DatagramKind::Answer && Answer.Sequence == Sequence &&
                Credentials.uid == ::geteuid()) {
                LastAnswer = std::intptr_t(Answer.LParamOrResult);
                break;
            }
        }
    }
    // An answer of 0 looks the same to the caller as no answer.
    return LastAnswer;
}

} // namespace platform
