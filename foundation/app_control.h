#pragma once
// The app control: the process's hold on the message through which the product's
// programs ask each other to close, and small services around it. Bringing a
// window to the front is foundation/ui/foreground_window.h.

#include <QString>

#include <cstdint>
#include <string>
#include <vector>

namespace foundation {

inline constexpr const char* KSTVWindowMessageName = "{5E2D403C-8CC6-41a8-ACA3-3B27AECE1D27}";

class TKSTVAppControl {
public:
    // Registers the message; WindowMessage stays 0 when that is refused.
    TKSTVAppControl();
    virtual ~TKSTVAppControl();
    TKSTVAppControl(const TKSTVAppControl&) = delete;
    TKSTVAppControl& operator=(const TKSTVAppControl&) = delete;

    std::string InstallFolder; // filled by the utility when it needs it
    std::uint32_t WindowMessage = 0;
    std::vector<std::string> FilesInUse;
};

// The process's one app control, made on first use.
TKSTVAppControl& AppControl();

// Folder + "help/kstv40" + the language's code + ".chm" when that file exists,
// else the same with the English code, whether that file exists or not.
std::string GetHelpFileName(const std::string& Folder, int Language);

// Template with its first upper-case "FILENAME" replaced by FileName.
QString ReplaceFileNamePlaceholder(const QString& FileName, const QString& Template);

} // namespace foundation
