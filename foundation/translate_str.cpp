#include "foundation/translate_str.h"

#include <cmath>
#include <limits>
#include <string>

namespace foundation {

namespace {

constexpr std::uint16_t kNoKeyIndex = 0xFFFF;
constexpr int kMaxLanguage = 40;

// Keys are ASCII; a key with any other character matches nothing.
std::optional<std::string> AsciiUpperKey(const QString& key)
{
    std::string out;
    out.reserve(static_cast<std::size_t>(key.size()));
    for (QChar c : key) {
        const char16_t u = c.unicode();
        if (u == 0 || u > 0x7F)
            return std::nullopt;
        char a = static_cast<char>(u);
        if (a >= 'a' && a <= 'z')
            a = static_cast<char>(a - 'a' + 'A');
        out.push_back(a);
    }
    return out;
}

QString AsciiUpper(const QString& text)
{
    QString out = text;
    for (QChar& c : out) {
        if (c.unicode() >= 'a' && c.unicode() <= 'z')
            c = QChar(c.unicode() - 'a' + 'A');
    }
    return out;
}

bool SameIgnoringCase(const QString& a, const QString& b) { return AsciiUpper(a) == AsciiUpper(b); }

// The quoted string at the start of a stored text; a comma after its closing
// quote marks a string list, which is returned whole.
QString ExtractStoredText(const std::u16string& raw)
{
    if (raw.empty() || raw[0] != u'"')
        return {};
    std::u16string text;
    std::size_t i = 1;
    while (i < raw.size()) {
        if (raw[i] == u'"') {
            if (i + 1 < raw.size() && raw[i + 1] == u'"') {
                text.push_back(u'"');
                i += 2;
                continue;
            }
            if (i + 1 < raw.size() && raw[i + 1] == u',')
                return QString::fromStdU16String(raw);
            break;
        }
        text.push_back(raw[i]);
        ++i;
    }
    return QString::fromStdU16String(text);
}

} // namespace

ResourceNotFound::ResourceNotFound(const char* name)
    : std::runtime_error(std::string("Resource ") + name + " not found")
{}

std::optional<int> LayoutResult(int current, std::optional<std::int32_t> value, double factor, bool absolute)
{
    if (!value || *value == 0)
        return std::nullopt;
    double result = absolute ? double(*value) : double(current) + double(*value);
    if (factor != 1.0)
        result = std::trunc(result * factor);
    if (result < 0 || result > double(std::numeric_limits<int>::max()))
        return std::nullopt;
    return static_cast<int>(result);
}

TTranslateStr::TTranslateStr() = default;
TTranslateStr::~TTranslateStr() = default;

void TTranslateStr::Reset()
{
    table_ = TranslationTable();
    owned_.clear();
    header_ = {};
    language_ = 1;
    ClearLayout();
}

bool TTranslateStr::LoadTranslations()
{
    Reset();
    const std::span<const std::byte> embedded = EmbeddedTranslationTable();
    if (embedded.empty())
        throw ResourceNotFound("LOCALIZE");
    table_ = TranslationTable(embedded);
    header_ = table_.Header();
    return true;
}

bool TTranslateStr::LoadTranslations(std::span<const std::byte> table)
{
    Reset();
    owned_.assign(table.begin(), table.end());
    table_ = TranslationTable(owned_);
    header_ = table_.Header();
    return true;
}

void TTranslateStr::SetLanguage(int number)
{
    if (number >= 1 && static_cast<std::uint32_t>(number) <= header_[kHeaderLanguageCount] && number <= kMaxLanguage) {
        language_ = number;
    }
}

void TTranslateStr::AddSectionAlias(const QString& alias, const QString& className)
{
    if (SameIgnoringCase(alias, className))
        return;
    aliasSections_.append(alias);
    aliasClasses_.append(className);
}

void TTranslateStr::GetSectionAliases(const QString& className, QStringList& list) const
{
    list.clear();
    list.append(AsciiUpper(className));
    for (qsizetype i = 0; i < aliasClasses_.size(); ++i) {
        if (SameIgnoringCase(aliasClasses_[i], className))
            list.append(aliasSections_[i]);
    }
}

QString TTranslateStr::FindTranslation(const QString& key)
{
    ClearLayout();
    if (!table_.IsLoaded() || key.isEmpty())
        return {};
    const auto upper = AsciiUpperKey(key);
    if (!upper)
        return {};
    const auto index = table_.FindKeyIndex(*upper);
    if (!index || *index == 0 || *index == kNoKeyIndex)
        return {};

    auto entry = table_.ReadEntry(*index, static_cast<std::uint32_t>(language_));
    if (!entry && language_ != 1)
        entry = table_.ReadEntry(*index, 1);
    if (!entry || entry->raw.empty() || entry->raw[0] != u'"')
        return {};

    QString result = ExtractStoredText(entry->raw);
    if (entry->layout) {
        for (std::size_t i = 0; i < layout_.size(); ++i)
            layout_[i] = (*entry->layout)[i];
    }
    return result;
}

QString TTranslateStr::TranslateKey(const QString& key)
{
    QString upper = AsciiUpper(key);
    const qsizetype point = upper.indexOf(u'.');
    if (point >= 0) {
        QString section = upper.left(point);
        for (qsizetype i = 0; i < aliasClasses_.size(); ++i) {
            if (SameIgnoringCase(aliasClasses_[i], section)) {
                section = aliasSections_[i];
                break;
            }
        }
        upper = section + u'.' + upper.mid(point + 1);
    }
    return FindTranslation(upper);
}

void TTranslateStr::ListSectionKeys(const QString& section, QStringList& remainders, QStringList& components) const
{
    remainders.clear();
    components.clear();
    const QString upperSection = AsciiUpper(section);
    const std::string prefix = (upperSection + u'.').toStdString();
    table_.ForEachKey([&](std::string_view key) {
        if (key.size() > prefix.size() && key.substr(0, prefix.size()) == prefix) {
            const std::string_view rest = key.substr(prefix.size());
            remainders.append(QString::fromLatin1(rest.data(), static_cast<qsizetype>(rest.size())));
        }
    });
    if (remainders.isEmpty())
        return;
    components.append(upperSection);
    for (const QString& remainder : remainders) {
        const qsizetype point = remainder.indexOf(u'.');
        if (point < 0)
            continue;
        const QString component = remainder.left(point);
        if (!components.contains(component))
            components.append(component);
    }
}

void TTranslateStr::ListSubKeys(const QStringList& remainders, const QString& component, QStringList& properties) const
{
    properties.clear();
    const QString prefix = AsciiUpper(component) + u'.';
    for (const QString& remainder : remainders) {
        if (remainder.size() <= prefix.size() || !remainder.startsWith(prefix))
            continue;
        const QString property = remainder.mid(prefix.size());
        if (!properties.contains(property))
            properties.append(property);
    }
}

bool TTranslateStr::HasLayout() const
{
    for (const auto& value : layout_) {
        if (value)
            return true;
    }
    return false;
}

void TTranslateStr::ClearLayout() { layout_.fill(std::nullopt); }

} // namespace foundation
