#include "platform/registry_names.h"

#include "platform/unicode_text.h"

#include <clocale>
#include <cwctype>
#include <locale.h>
#include <wctype.h>

namespace platform {

std::vector<std::string> SplitKeyPath(std::string_view Path)
{
    std::vector<std::string> Names;
    std::size_t Start = 0;
    while (Start <= Path.size()) {
        std::size_t End = Path.find('\\', Start);
        if (End == std::string_view::npos)
            End = Path.size();
        if (End > Start)
            Names.emplace_back(Path.substr(Start, End - Start));
        Start = End + 1;
    }
    return Names;
}

namespace {

// The process may run in the "C" locale; upper-casing beyond ASCII needs a
// UTF-8 character classification of its own. It is made on first use and
// freed when the program ends or the library holding this code is unloaded:
// a server library that is loaded and unloaded again and again would
// otherwise lose one each time.
class Utf8Classification {
public:
    Utf8Classification() : Locale(newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr))) {}
    ~Utf8Classification()
    {
        if (Locale)
            freelocale(Locale);
    }
    Utf8Classification(const Utf8Classification&) = delete;
    Utf8Classification& operator=(const Utf8Classification&) = delete;

    locale_t Get() const { return Locale; }

private:
    locale_t Locale;
};

locale_t Utf8Locale()
{
    static const Utf8Classification Classification;
    return Classification.Get();
}

} // namespace

std::string FoldName(std::string_view Name)
{
    std::string Folded;
    Folded.reserve(Name.size());
    locale_t Locale = Utf8Locale();
    std::size_t At = 0;
    while (At < Name.size()) {
        char32_t Code;
        std::size_t Length = DecodeUtf8(Name, At, Code);
        if (Length == 0) {
            Folded += Name[At++];
            continue;
        }
        if (Code < 0x80) {
            Folded += static_cast<char>(Code >= 'a' && Code <= 'z' ? Code - 'a' + 'A' : Code);
        } else {
            char32_t Upper = Locale ? static_cast<char32_t>(towupper_l(static_cast<wint_t>(Code), Locale)) : Code;
            AppendUtf8(Folded, Upper);
        }
        At += Length;
    }
    return Folded;
}

} // namespace platform
