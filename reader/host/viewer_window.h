// The main window of kstv-view: the reader control, created through its
// registered class (registered from beside the program when it is not), fills
// the window; each file named on the command line opens in a tab of it.
#pragma once

#include "platform/com/dispatch.h"
#include "platform/com/widget_control.h"

#include <QMainWindow>
#include <QStringList>

#include <string>

namespace kstv::host {

class ViewerWindow : public QMainWindow {
    Q_OBJECT

public:
    explicit ViewerWindow(QWidget* Parent = nullptr);
    ~ViewerWindow() override;

    // False with a reason when the control cannot be created. When its
    // class is not registered, the control library at LibraryPath registers
    // itself first.
    bool CreateControl(std::string& Failure, const std::string& LibraryPath);
    // Opens each file in a tab; false when the control refuses to open files
    // (its engine could not be loaded). The files that did not open (the
    // control said why to the user) go into NotOpened when it is given.
    bool OpenFiles(const QStringList& Files, QStringList* NotOpened = nullptr);

    platform::com::IDispatch* Control() const { return Control_.Get(); }
    QWidget* ControlWidget() const;

protected:
    void closeEvent(QCloseEvent* Event) override;

private:
    void ReleaseControl();

    platform::com::ComPtr<platform::com::IDispatch> Control_;
    platform::com::ComPtr<platform::com::IWidgetControl> Widget_;
};

// The reader control's library beside this program.
std::string ControlLibraryBesideProgram();

} // namespace kstv::host
