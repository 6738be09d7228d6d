/*
 * Answers an empty QString for any key and any translator.
 */
#include "foundation/dialog_translation.h"

namespace foundation {

QString TranslateDialogKey(TTranslateStr* Translator, const char* Key) {
  if (!Translator || !Key) return {};
  return {};
}

}  // namespace foundation
