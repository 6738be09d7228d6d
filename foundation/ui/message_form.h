#pragma once
// The programs' own message box: laid out from the font's average character
// like the class library's message dialog, with captions from the translator.
#include <QDialog>
#include <QString>

#include <cstdint>
#include <initializer_list>

class QLabel;
class QPushButton;

namespace foundation {

class TTranslateStr;

// Message types, in table order.
enum class TMsgDlgType : int { Warning = 0, Error = 1, Information = 2, Confirmation = 3, Custom = 4 };

// Buttons, in table order (which is also their left-to-right order).
enum class TMsgDlgBtn : int {
    Yes = 0,
    No = 1,
    OK = 2,
    Cancel = 3,
    Abort = 4,
    Retry = 5,
    Ignore = 6,
    All = 7,
    NoToAll = 8,
    YesToAll = 9,
    Help = 10
};
inline constexpr int MsgDlgBtnCount = 11;

// A set of buttons.
class TMsgDlgButtons {
public:
    constexpr TMsgDlgButtons() = default;
    constexpr TMsgDlgButtons(std::initializer_list<TMsgDlgBtn> Buttons)
    {
        for (TMsgDlgBtn b : Buttons)
            Include(b);
    }
    constexpr void Include(TMsgDlgBtn b) { bits_ |= Bit(b); }
    constexpr bool Contains(TMsgDlgBtn b) const { return (bits_ & Bit(b)) != 0; }
    constexpr bool Empty() const { return bits_ == 0; }
    constexpr bool operator==(const TMsgDlgButtons&) const = default;

private:
    static constexpr std::uint32_t Bit(TMsgDlgBtn b)
    {
        const int i = static_cast<int>(b);
        return i >= 0 && i < MsgDlgBtnCount ? (std::uint32_t{1} << i) : 0;
    }
    std::uint32_t bits_ = 0;
};

// The class library's button sets, as callers pass them; the buttons of one
// set are shown together and each keeps an accelerator letter of its own.
inline constexpr TMsgDlgButtons mbYesNoCancel{TMsgDlgBtn::Yes, TMsgDlgBtn::No, TMsgDlgBtn::Cancel};
inline constexpr TMsgDlgButtons mbYesAllNoAllCancel{TMsgDlgBtn::Yes, TMsgDlgBtn::YesToAll, TMsgDlgBtn::No,
                                                    TMsgDlgBtn::NoToAll, TMsgDlgBtn::Cancel};
inline constexpr TMsgDlgButtons mbOKCancel{TMsgDlgBtn::OK, TMsgDlgBtn::Cancel};
inline constexpr TMsgDlgButtons mbAbortRetryIgnore{TMsgDlgBtn::Abort, TMsgDlgBtn::Retry, TMsgDlgBtn::Ignore};
inline constexpr TMsgDlgButtons mbAbortIgnore{TMsgDlgBtn::Abort, TMsgDlgBtn::Ignore};
inline constexpr TMsgDlgButtons MessageButtonSets[] = {mbYesNoCancel, mbYesAllNoAllCancel, mbOKCancel,
                                                       mbAbortRetryIgnore, mbAbortIgnore};

// Modal results of the buttons; 0 keeps a modal form open.
inline constexpr int mrNone = 0;
inline constexpr int mrOk = 1;
inline constexpr int mrCancel = 2;
inline constexpr int mrAbort = 3;
inline constexpr int mrRetry = 4;
inline constexpr int mrIgnore = 5;
inline constexpr int mrYes = 6;
inline constexpr int mrNo = 7;
inline constexpr int mrAll = 8;
inline constexpr int mrNoToAll = 9;
inline constexpr int mrYesToAll = 10;

// One row of the button table.
struct MsgDlgButtonInfo {
    const char* Name;       // objectName of the button
    const char* CaptionKey; // translation key
    const char* Caption;    // text without a translator
    int ModalResult;
};
const MsgDlgButtonInfo& MessageButtonInfo(TMsgDlgBtn Button); // throws like GetButtonCaption

// Caption of a message type: the translated text of its key, or the built-in
// text without a translator; the application's title for Custom. Any other
// value throws std::logic_error("Unexpected MsgType in GetMessageCaption.").
QString GetMessageCaption(TMsgDlgType DlgType, TTranslateStr* Translator);

// Caption of a button, the same way. Any other value throws
// std::logic_error("Unexpected MsgDlgBtn in GetButtonCaption.").
QString GetButtonCaption(TMsgDlgBtn Button, TTranslateStr* Translator);

class TTntMessageForm : public QDialog {
    Q_OBJECT
public:
    // Builds the whole form, centred on the screen; nothing is shown yet.
    TTntMessageForm(const QString& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons, TTranslateStr* Translator,
                    QWidget* Parent = nullptr);

    int HelpContext() const { return helpContext_; }
    void SetHelpContext(int Value) { helpContext_ = Value; }
    QString HelpFile() const { return helpFile_; }
    void SetHelpFile(const QString& Value) { helpFile_ = Value; }

    QPushButton* DefaultButton() const { return defaultButton_; }
    QPushButton* CancelButton() const { return cancelButton_; }

    // The text Ctrl+C puts onto the clipboard.
    QString GetFormText() const;

protected:
    void keyPressEvent(QKeyEvent* Event) override;
    // Closing the window answers mrCancel, as a modal form does.
    void reject() override;

private:
    void HelpButtonClick();

    QLabel* message_ = nullptr;
    QPushButton* defaultButton_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
    int helpContext_ = 0;
    QString helpFile_;
};

// Shows the message box modally and returns the modal result of the button
// pressed. X >= 0 sets the left edge and Y >= 0 the top; otherwise the box
// stays centred on the screen.
int WideMessageDlgPosEx(const QString& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons, int HelpCtx, int X, int Y,
                        const QString& HelpFileName, TTranslateStr* Translator);

int WideMessageDlgEx(const QString& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons, int HelpCtx,
                     TTranslateStr* Translator);

} // namespace foundation
