#pragma once
// Registered window messages and their broadcast between the programs of one user.
//
// A message name gets one number in 0xC000-0xFFFF that every process of the user's
// session agrees on: the numbers live in a table file in the runtime directory,
// extended under an exclusive lock. A program that wants to hear broadcasts holds a
// WindowMessageListener, a Unix-domain datagram socket in the runtime directory; a
// broadcast goes to every such socket. The kernel stamps each datagram with the
// sender's credentials, so a listener drops anything that does not come from its user.

#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

inline constexpr std::uint32_t FirstRegisteredMessage = 0xC000;
inline constexpr std::uint32_t LastRegisteredMessage = 0xFFFF;

// The number of the message Name (names compare without regard to ASCII case);
// 0 when the runtime directory or the table cannot be used, the table is full, or
// the name is empty or holds a control character.
std::uint32_t RegisterWindowMessage(std::string_view Name);

// While set, a registration for which the hook answers true fails with 0 before the
// table is touched (lets tests walk the paths a refused registration takes).
void SetRegisterWindowMessageFailureHook(std::function<bool(std::string_view Name)> Hook);

struct ReceivedWindowMessage {
    std::uint32_t Message = 0;
    std::uintptr_t WParam = 0;
    std::intptr_t LParam = 0;
    bool AwaitsReply = false; // sent rather than posted: the sender waits for Reply
    uid_t SenderUid = 0;
    pid_t SenderPid = 0;

private:
    friend class WindowMessageListener;
    std::uint64_t Sequence_ = 0;
    std::string ReplyAddress_; // the sender's socket address, as received
};

class WindowMessageListener {
public:
    // Binds a fresh socket in the runtime directory. Messages are accepted only from
    // processes running as AcceptedUid (normally the effective user itself).
    explicit WindowMessageListener(uid_t AcceptedUid = ::geteuid());
    ~WindowMessageListener();
    WindowMessageListener(const WindowMessageListener&) = delete;
    WindowMessageListener& operator=(const WindowMessageListener&) = delete;

    bool Listening() const { return Socket_ >= 0; }
    // Readable when a datagram waits; for an event loop's socket notifier.
    int Descriptor() const { return Socket_; }
    const std::filesystem::path& SocketPath() const { return Path_; }

    // The next message from an accepted sender, waiting at most Timeout; datagrams from
    // other users and malformed ones are dropped. Empty on time-out.
    std::optional<ReceivedWindowMessage> Receive(std::chrono::milliseconds Timeout);
    // Answers a sent message; ignored for posted ones.
    void Reply(const ReceivedWindowMessage& Message, std::intptr_t Result);

    // Datagrams dropped because their sender was another user.
    std::size_t RefusedCount() const { return Refused_; }

private:
    int Socket_ = -1;
    uid_t AcceptedUid_;
    std::filesystem::path Path_;
    std::size_t Refused_ = 0;
};

// Queues the message at every listener of the user without waiting for it to be
// handled. False when the runtime directory is unusable or a live listener could
// not take the message.
bool PostWindowMessageBroadcast(std::uint32_t Message, std::uintptr_t WParam, std::intptr_t LParam);

// Hands the message to every listener in turn and waits for each one's answer, at
// most TimeoutPerReceiver each. Returns the last answer received; 0 when none came.
std::intptr_t
SendWindowMessageBroadcast(std::uint32_t Message, std::uintptr_t WParam, std::intptr_t LParam,
                           std::chrono::milliseconds TimeoutPerReceiver = std::chrono::milliseconds(5000));

} // namespace platform
