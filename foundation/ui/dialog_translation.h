#pragma once
// The dialogs need exactly one thing from the translator: the text of a key,
// looked up with the caller's section aliases. Keeping that to one call keeps
// the dialogs independent of how the translation table is stored.
#include <QString>

namespace foundation {

class TTranslateStr;

// Text of Key through Translator->TranslateKey; empty when there is no
// translator or the key is unknown.
QString TranslateDialogKey(TTranslateStr* Translator, const char* Key);

} // namespace foundation
