// The one reader of default appearance ("DA") strings: the fonts a string
// selects with "Tf", read token by token with the content syntax
// (toolkit/content_syntax.h). The font, size and text matrix a string gives
// once its fonts are loaded come from running it through the content
// interpreter (default_appearance_font.h, text_field_appearance.cpp).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qv::core {

// One "Tf" of a default appearance string. It selects a font when its two
// operands are a name and a number: `name` (without its slash) and `size`.
struct DAFontSelection {
    bool selects = false;
    std::string name;
    double size = 0;
};

// Every "Tf" of `da`, in order.
std::vector<DAFontSelection> readDAFontSelections(std::string_view da);

// The font name and size of a choice field's default appearance: those of
// its first "Tf". False (nothing stored) when that selects no font or there
// is none.
bool parseChoiceDA(const std::string& da, std::string* fontName, double* fontSize);

// The fill colour `da` sets last: the operands of its last "g" (one number),
// "rg" (three) or "k" (four); empty when it sets none.
std::vector<double> readDAFillColour(std::string_view da);

} // namespace qv::core
