#pragma once
// Sending a file by e-mail through the desktop's mail program (xdg-email).

#include <QString>
#include <QStringList>

class QWidget;

namespace foundation {

// The Simple MAPI results that callers may see.
inline constexpr int MapiLibraryNotLoaded = -1; // the mail program is missing
inline constexpr int MapiSuccess = 0;
inline constexpr int MapiFailure = 2;
inline constexpr int MapiAttachmentNotFound = 11;
inline constexpr int MapiAttachmentOpenFailure = 12;

// The mail program's arguments, each value its own entry after its option. The
// sender cannot be handed over (the mail program sends from its own account) and
// recipients go by address alone; the attachment path is made absolute.
QStringList MailProgramArguments(const QString& Subject, const QString& Body, const QString& AttachmentPath,
                                 const QString& RecipientAddress);

// Opens a new message in the user's mail program; waits until xdg-email returns.
// 0 on success, MapiLibraryNotLoaded when xdg-email cannot be started, otherwise
// the Simple MAPI code that matches xdg-email's exit status.
int SendMailMapi(QWidget* ParentWindow, const QString& Subject, const QString& Body, const QString& AttachmentPath,
                 const QString& SenderName, const QString& SenderAddress, const QString& RecipientName,
                 const QString& RecipientAddress);

} // namespace foundation
