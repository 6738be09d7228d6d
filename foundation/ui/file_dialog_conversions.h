#pragma once
// How the open and save dialogs' properties, written the class library's way,
// become what the file dialog understands.
#include <QString>
#include <QStringList>

namespace foundation {

// "PDF document|*.pdf|Pictures|*.png;*.jpg" -> {"PDF document (*.pdf)",
// "Pictures (*.png *.jpg)"}: descriptions and patterns alternate, patterns are
// separated by ";". A description without its pattern part is dropped.
QStringList ConvertDialogFilter(const QString& Filter);

// The folder a dialog starts in: one trailing "/" is dropped unless the path
// is the root itself.
QString InitialDirWithoutTrailingSlash(const QString& Dir);

// The suffix the dialog appends to a name typed without one: DefaultExt
// without a leading "*" or "." ("*.pdf", ".pdf" and "pdf" all give "pdf").
QString DefaultSuffixOf(const QString& DefaultExt);

} // namespace foundation
