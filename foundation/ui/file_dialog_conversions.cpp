#include "foundation/ui/file_dialog_conversions.h"

namespace foundation {

QStringList ConvertDialogFilter(const QString& Filter)
{
    QStringList result;
    const QStringList parts = Filter.split(QLatin1Char('|'));
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns;
        for (const QString& pattern : parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            const QString trimmed = pattern.trimmed();
            if (!trimmed.isEmpty())
                patterns << trimmed;
        }
        if (patterns.isEmpty())
            continue;
        result << parts[i] + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
    }
    return result;
}

QString InitialDirWithoutTrailingSlash(const QString& Dir)
{
    if (Dir.size() > 1 && Dir.endsWith(QLatin1Char('/')))
        return Dir.chopped(1);
    return Dir;
}

QString DefaultSuffixOf(const QString& DefaultExt)
{
    QString suffix = DefaultExt.trimmed();
    if (suffix.startsWith(QLatin1Char('*')))
        suffix.remove(0, 1);
    if (suffix.startsWith(QLatin1Char('.')))
        suffix.remove(0, 1);
    return suffix;
}

} // namespace foundation
