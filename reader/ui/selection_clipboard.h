// The clipboard side of copying a selection: the model returns the selected
// text, the user interface puts it on the clipboard.
#pragma once

#include <string>

namespace kstv {

// Puts Text on the clipboard (when the program has a GUI application); false
// when there was no text or no clipboard.
bool CopyTextToClipboard(const std::u16string& Text);

} // namespace kstv
