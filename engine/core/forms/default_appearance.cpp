/*
 * Scans default appearance strings for font selections and the fill colour without running them.
 * Each scan keeps a local offset that readToken moves forward, gathers operands as they come and
 * lets the next operator use or drop them. parseChoiceDA works on the complete list of selections
 * but looks at its first entry, while the colour scan lets later matches replace earlier ones.
 */
#include "core/forms/default_appearance.h"

#include "toolkit/content_syntax.h"

#include <cstddef>

namespace qv::core {

using qv::toolkit::content::Token;

std::vector<DAFontSelection> readDAFontSelections(std::string_view da)
{
    std::vector<DAFontSelection> selections;
    // The operands since the last operator; only the last two matter to "Tf".
    Token before, last;
    std::size_t at = 0;
    for (Token token = qv::toolkit::content::readToken(da, at); token.kind != Token::Kind::End;
         token = qv::toolkit::content::readToken(da, at)) {
        if (token.kind != Token::Kind::Operator) {
            // Shifts the pair along: for "/Helv 12 Tf", `before` holds the name and `last` the 12
            // when the operator arrives.
            before = std::move(last);
            last = std::move(token);
            continue;
        }
        if (token.text == "Tf") {
            // A "Tf" with wrong operands is still stored, with `selects` false, so parseChoiceDA
            // fails on a bad first "Tf" instead of taking a later one.
            DAFontSelection selection;
            if (before.kind == Token::Kind::Name && !before.text.empty() && last.kind == Token::Kind::Number) {
                selection.selects = true;
                selection.name = before.text;
                selection.size = last.number;
            }
            selections.push_back(std::move(selection));
        }
        before = Token();
        last = Token();
    }
    return selections;
}

bool parseChoiceDA(const std::string& da, std::string* fontName, double* fontSize)
{
    const std::vector<DAFontSelection> selections = readDAFontSelections(da);
    if (selections.empty() || !selections.front().selects)
        return false;
    *fontName = selections.front().name;
    *fontSize = selections.front().size;
    return true;
}

std::vector<double> readDAFillColour(std::string_view da)
{
    std::vector<double> colour;
    std::vector<double> operands;
    std::size_t at = 0;
    for (Token token = qv::toolkit::content::readToken(da, at); token.kind != Token::Kind::End;
         token = qv::toolkit::content::readToken(da, at)) {
        if (token.kind == Token::Kind::Number) {
            operands.push_back(token.number);
            continue;
        }
        if (token.kind == Token::Kind::Operator) {
            // "1 0 0 rg" wants 3 and stores {1, 0, 0}; with more operands the last three count,
            // with fewer the earlier colour stays.
            const std::size_t wanted = token.text == "g" ? 1 : token.text == "rg" ? 3 : token.text == "k" ? 4 : 0;
            if (wanted > 0 && operands.size() >= wanted)
                colour.assign(operands.end() - static_cast<std::ptrdiff_t>(wanted), operands.end());
        }
        // A name or string clears the numbers too, so a colour's operands must stand directly
        // before its operator.
        operands.clear();
    }
    return colour;
}

} // namespace qv::core
