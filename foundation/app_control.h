#pragma once
// The app control: the process's hold on the message through which the product's
// programs ask each other to close, and small services around windows and texts.

#include <QString>
#include <QStringList>

#include <cstdint>

class QWidget;

namespace foundation {

inline constexpr const char* KSTVWindowMessageName = "{5E2D403C-8CC6-41a8-ACA3-3B27AECE1D27}";

class TKSTVAppControl {
public:
    // Registers the message; WindowMessage stays 0 when that is refused.
    TKSTVAppControl();
    virtual ~TKSTVAppControl();
    TKSTVAppControl(const TKSTVAppControl&) = delete;
    TKSTVAppControl& operator=(const TKSTVAppControl&) = delete;

    QString InstallFolder;
    std::uint32_t WindowMessage = 0;
    QStringList FilesInUse;
};

// The process's one app control, made on first use.
TKSTVAppControl& AppControl();

// Restores a minimised window and brings it to the front; true when it is the
// active window afterwards (a window manager may refuse).
bool ForceForegroundWindow(QWidget* Window);

// Template with its first upper-case "FILENAME" replaced by FileName.
QString ReplaceFileNamePlaceholder(const QString& FileName, const QString& Template);

}  // namespace foundation
