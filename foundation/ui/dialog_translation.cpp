#include "foundation/ui/dialog_translation.h"

#include "foundation/translate_str.h"

namespace foundation {

QString TranslateDialogKey(TTranslateStr* Translator, const char* Key)
{
    if (!Translator || !Key)
        return {};
    return Translator->TranslateKey(QString::fromLatin1(Key));
}

} // namespace foundation
