#pragma once
// The translator: looks texts up by key in the program's "LOCALIZE" table in
// the current language, with section aliases and the layout values of the
// last text found. It needs no widgets; putting texts and layout values into
// a form is foundation/ui/translate_obj.h.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <vector>

#include <QString>
#include <QStringList>

#include "foundation/translation_table.h"

namespace foundation {

// Raised by LoadTranslations when the program carries no table.
class ResourceNotFound : public std::runtime_error {
public:
    explicit ResourceNotFound(const char* name);
};

// The program's embedded table, empty when the program links none.
std::span<const std::byte> EmbeddedTranslationTable();

class TTranslateStr {
public:
    TTranslateStr();
    virtual ~TTranslateStr();
    TTranslateStr(const TTranslateStr&) = delete;
    TTranslateStr& operator=(const TTranslateStr&) = delete;

    // Loads the program's embedded table; raises ResourceNotFound without one.
    bool LoadTranslations();
    // Loads a copy of the given table.
    bool LoadTranslations(std::span<const std::byte> table);

    void SetLanguage(int number);
    int Language() const { return language_; }

    int ScreenDpi() const { return screenDpi_; }
    void SetScreenDpi(int dpi) { screenDpi_ = dpi; }

    const std::array<std::uint32_t, 8>& Header() const { return header_; }

    void AddSectionAlias(const QString& alias, const QString& className);
    void GetSectionAliases(const QString& className, QStringList& list) const;

    // The text of an exact key (case-blind); remembers its layout values.
    QString FindTranslation(const QString& key);
    // FindTranslation after mapping the key's section through the aliases.
    QString TranslateKey(const QString& key);

    void ListSectionKeys(const QString& section, QStringList& remainders, QStringList& components) const;
    void ListSubKeys(const QStringList& remainders, const QString& component, QStringList& properties) const;

    // Layout values of the last text found; unset slots are nullopt.
    bool HasLayout() const;
    void ClearLayout();
    std::optional<std::int32_t> LayoutValue(TranslationLayoutSlot slot) const
    {
        return layout_[static_cast<std::size_t>(slot)];
    }

private:
    void Reset();

    std::vector<std::byte> owned_; // a table loaded from a span
    TranslationTable table_;
    std::array<std::uint32_t, 8> header_{};
    int language_ = 1;
    QStringList aliasSections_;
    QStringList aliasClasses_;
    std::array<std::optional<std::int32_t>, 6> layout_{};
    int screenDpi_ = 96;
};

// The new value of an integer property after a layout value; nullopt when
// the property stays as it is.
std::optional<int> LayoutResult(int current, std::optional<std::int32_t> value, double factor, bool absolute);

} // namespace foundation
