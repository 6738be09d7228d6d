#pragma once
// The product's logger: where log files go, the log folder it prepares, and the
// texts of the numbered log messages. No program of the system writes log lines; the
// uninstaller makes the one logger at start-up (which prepares the log folder) and
// carries the catalogue. Folders end with "/".

#include <cstdint>
#include <mutex>
#include <string>

namespace uninstaller {

// The log folder "KSTV/Log/" below the common application-data folder; empty when
// there is no common folder or the log folder is missing. With Create the folder is
// made when only its last level is missing ("KSTV/" must exist already). With Probe
// it counts only when a file can be written there. No probe file stays behind.
std::string GetLogFolderPath(bool Create, bool Probe);

// The log file name of an executable: its file name cut before ".EXE", else before
// ".TMP" (any letter case), followed by ".log". The programs' names here carry no
// suffix: the uninstaller's and the utility's own names take ".log" whole. Any other
// name has no log file name (empty).
std::string LogFileNameOf(const std::string& ExecutablePath);

class TLogVerboseBase {
public:
    // The logger of the running program.
    TLogVerboseBase();
    // The logger of the program at ExecutablePath (an absolute path).
    explicit TLogVerboseBase(const std::string& ExecutablePath);
    virtual ~TLogVerboseBase();
    TLogVerboseBase(const TLogVerboseBase&) = delete;
    TLogVerboseBase& operator=(const TLogVerboseBase&) = delete;

    // Chooses the log folder: the common one (made with Create when missing), else the
    // executable's folder.
    void SetLogFolder(bool Create);

    // The text of a message number.
    virtual void GetMessageText(std::int32_t Number, std::string& Text) const = 0;

    const std::string& LogFolder() const { return FLogFolder; }
    const std::string& ExeFolder() const { return FExeFolder; }
    const std::string& LogFileName() const { return FLogFileName; }
    std::uint32_t ProcessId() const { return FProcessId; }
    bool InCommonAppData() const { return FInCommonAppData; }

private:
    // No log file is ever opened and nothing enters the lock: no program of the system
    // writes log lines. The fields keep their place for the programs that will.
    int FLogFile = -1;
    std::string FLogFolder;
    std::string FExeFolder;
    std::string FLogFileName;
    std::string FText;
    std::u16string FWideText;
    std::uint32_t FProcessId = 0;
    std::recursive_mutex FLock;
    bool FInCommonAppData = false;
    bool FLogToFile = true;
    bool FLogToDebugger = false;
    bool FLogVerbose = false;
    bool FLogTimeStamp = true;
};

class TLogVerbose : public TLogVerboseBase {
public:
    using TLogVerboseBase::TLogVerboseBase;
    // The catalogue's text of Number (log_catalogue.h).
    void GetMessageText(std::int32_t Number, std::string& Text) const override;
};

// The program's one logger, made on first use; the uninstaller makes it at start-up.
TLogVerbose& Logger();

} // namespace uninstaller
