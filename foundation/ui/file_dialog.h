#pragma once
// The programs' own open and save dialogs: the file dialog with translated
// control captions, panels at its edges and questions before its own commands.
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <initializer_list>

#include "foundation/ui/file_dialog_panels.h"

class QEvent;
class QFileDialog;
class QFileInfo;
class QLineEdit;

namespace foundation {

class TTranslateStr;

// Options of the class library's dialog that mean something here.
enum class TOpenOption : unsigned {
    ReadOnly = 1u << 0,           // kept as given: there is no read-only box
    OverwritePrompt = 1u << 1,    // the save dialog asks before replacing a file
    HideReadOnly = 1u << 2,       // there is never a read-only box; accepted for callers
    ShowHelp = 1u << 3,           // a Help button
    AllowMultiSelect = 1u << 4,   // several existing files (open dialog)
    ExtensionDifferent = 1u << 5, // set by Execute: the chosen extension is not DefaultExt
    FileMustExist = 1u << 6,      // the open dialog accepts only existing files
    EnableSizing = 1u << 7,       // the dialog can be resized
};

class TOpenOptions {
public:
    constexpr TOpenOptions() = default;
    constexpr TOpenOptions(std::initializer_list<TOpenOption> Options)
    {
        for (TOpenOption o : Options)
            Include(o);
    }
    constexpr void Include(TOpenOption o) { bits_ |= static_cast<unsigned>(o); }
    constexpr void Exclude(TOpenOption o) { bits_ &= ~static_cast<unsigned>(o); }
    constexpr bool Contains(TOpenOption o) const { return (bits_ & static_cast<unsigned>(o)) != 0; }
    constexpr bool operator==(const TOpenOptions&) const = default;

private:
    unsigned bits_ = 0;
};

// The nine control captions, in the order of their translation keys.
enum class TDialogCaption : int {
    SaveAsType = 0,
    FileName = 1,
    Drives = 2,
    ReadOnly = 3,
    Help = 4,
    OK = 5,
    Save = 6,
    SaveIn = 7,
    Cancel = 8
};
inline constexpr int DialogCaptionCount = 9;
// The translation key of a caption ("IDS_Save_in"); nullptr for a value out of range.
const char* DialogCaptionKey(TDialogCaption Which);

class TTntOpenDialogEx : public QObject {
    Q_OBJECT
public:
    using TNotifyEvent = std::function<void(QObject* Sender)>;
    using TAllowProceedEvent = std::function<void(QObject* Sender, bool& AllowProceed)>;
    using TCloseQueryEvent = std::function<void(QObject* Sender, bool& CanClose)>;
    using TIncludeItemEvent = std::function<void(const QFileInfo& Item, bool& Include)>;
    using TEventHookingEvent = std::function<void(QObject* Sender, QEvent* m, bool& AllowDispatch)>;
    using TEventHookEvent = std::function<void(QEvent* m)>;

    explicit TTntOpenDialogEx(QObject* Owner = nullptr);
    ~TTntOpenDialogEx() override;

    // Shows the dialog modally; true when the user confirmed. A cancelled
    // dialog leaves FileName and Files as they were.
    bool Execute();

    QString DefaultExt() const { return defaultExt_; }
    void SetDefaultExt(const QString& Value) { defaultExt_ = Value; }
    QString Filter() const { return filter_; }
    void SetFilter(const QString& Value) { filter_ = Value; }
    int FilterIndex() const { return filterIndex_; } // 1-based
    void SetFilterIndex(int Value) { filterIndex_ = Value; }
    QString InitialDir() const { return initialDir_; }
    void SetInitialDir(const QString& Value);
    QString Title() const { return title_; }
    void SetTitle(const QString& Value) { title_ = Value; }
    QString FileName() const { return fileName_; }
    void SetFileName(const QString& Value) { fileName_ = Value; }
    // Every chosen file; the first is FileName.
    const QStringList& Files() const { return files_; }
    TOpenOptions Options() const { return options_; }
    void SetOptions(TOpenOptions Value) { options_ = Value; }

    TApCustDlgParams& CustDlgParams() { return custDlgParams_; }
    // The file-name box of the running dialog; null when it is not shown.
    QLineEdit* EditHandle() const;
    // The file dialog while it runs (null otherwise).
    QFileDialog* RunningDialog() const;

    // Reads the nine control captions from the translator; a null translator
    // changes nothing.
    void SetTranslate(TTranslateStr* Translator);
    QString Caption(TDialogCaption Which) const { return captions_[static_cast<int>(Which)]; }

    TCloseQueryEvent OnCanClose;
    TIncludeItemEvent OnIncludeItem;
    TAllowProceedEvent OnFolderCreating, OnDesktopNavigating, OnUpLevelNavigating, OnLastFolderNavigating,
        OnFilenameEntering;
    TNotifyEvent OnDesktopNavigate, OnUpLevelNavigate, OnLastFolderNavigate, OnFilenameChange;
    TEventHookingEvent OnEventHooking;
    TEventHookEvent OnEventHook;

protected:
    virtual bool IsSaveDialog() const { return false; }

private:
    friend class FileDialogWidget;
    friend class FileDialogFrame;
    // The file dialog's accept: reads the chosen names, then asks OnCanClose.
    bool FileOk(const QStringList& Chosen);

    QString defaultExt_, filter_, initialDir_, title_, fileName_;
    int filterIndex_ = 1;
    QStringList files_;
    TOpenOptions options_;
    TApCustDlgParams custDlgParams_;
    QString captions_[DialogCaptionCount];
    QPointer<QFileDialog> running_;
};

class TTntSaveDialogEx : public TTntOpenDialogEx {
    Q_OBJECT
public:
    explicit TTntSaveDialogEx(QObject* Owner = nullptr);

protected:
    bool IsSaveDialog() const override { return true; }
};

} // namespace foundation
