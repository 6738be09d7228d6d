// The programs' own translation tables, built from their sources by the
// generator and linked into this executable.

#include <gtest/gtest.h>

#include <cstddef>
#include <span>
#include <utility>

#include "foundation/translate_str.h"

extern "C" {
// C linkage keeps the name plain, as the linked definition needs. The array has no bound here, so
// sizeof cannot give its length; the size constant beside it does, and the two must be passed on
// together.
extern const unsigned char uninstall_localize_table[];
extern const std::size_t uninstall_localize_table_size;
extern const unsigned char reader_localize_table[];
extern const std::size_t reader_localize_table_size;
}

namespace {

// Views the linked array without copying it. The arrays live as long as the program, so the span
// can outlast this call.
std::span<const std::byte> Bytes(const unsigned char* data, std::size_t size)
{
    return {reinterpret_cast<const std::byte*>(data), size};
}

// This executable carries the utility's table as its own.
TEST(ProgramTablesTest, UtilityVerbCaptionInEveryLanguage)
{
    // Ordered by language number, which starts at 1 while the array starts at 0: language 8 is
    // checked against expected[7], "開く". A new language goes at the end, or the entries after it
    // shift onto the wrong numbers.
    const char16_t* expected[38] = {
        u"Open with",
        u"Öffnen mit",
        u"Ouvrir avec",
        u"Abrir con",
        u"Apri con",
        u"打开方式",
        u"開啟方式",
        u"開く",
        u"다음으로 열기",
        u"Openen met",
        u"Открыть с помощью",
        u"Abrir com",
        u"Öppna med",
        u"Abrir com",
        u"Otevřít pomocí",
        u"Åbn med",
        u"Avaa ohjelmalla",
        u"Άνοιγμα με",
        u"Megnyitás",
        u"Åpne med",
        u"Otwórz za pomocą",
        u"Birlikte aç",
        u"Za odpiranje uporabi",
        u"Otvoriť pomocou",
        u"Otvori s",
        u"Deschidere cu",
        u"Отвори с",
        u"Otvori sa",
        u"Atidaryti su",
        u"Atvērt ar",
        u"Ava rakendusega",
        u"Відкрити за допомогою",
        u"បើកជាមួយ",
        u"Buka dengan",
        u"Otvori s",
        u"פתח באמצעות",
        u"فتح بواسطة",
        u"เปิดด้วย",
    };
    foundation::TTranslateStr translator;
    // Without an argument the translator loads the table linked in as the executable's own. The
    // assertion is fatal because the header and lookups below need a loaded table.
    ASSERT_TRUE(translator.LoadTranslations());
    EXPECT_EQ(translator.Header()[foundation::kHeaderVersion], 2u);
    EXPECT_EQ(translator.Header()[foundation::kHeaderKeyCount], 1u);
    EXPECT_EQ(translator.Header()[foundation::kHeaderLanguageCount], 38u);
    for (int language = 1; language <= 38; ++language) {
        translator.SetLanguage(language);
        EXPECT_EQ(translator.TranslateKey("UTIL.FA_VERB_READ"), QString::fromStdU16String(expected[language - 1]))
            << "language " << language;
    }
}

TEST(ProgramTablesTest, UninstallerTextsInTheirLanguages)
{
    foundation::TTranslateStr translator;
    translator.LoadTranslations(Bytes(uninstall_localize_table, uninstall_localize_table_size));
    struct Case {
        int language;
        const char* key;
        const char* text;
    };
    // The sample mixes scripts, an accelerator "&" that must come through unchanged, and keys both
    // with a section and without one. The expected texts are UTF-8, as toStdString returns them.
    const Case cases[] = {
        {1, "TfrmMain.IDS_0", "An Administrator must uninstall this application."},
        {1, "TFRMMAIN.TFRMMAIN.CAPTION", "Uninstall Kestrova"},
        {1, "IDS_OK", "OK"},
        {2, "TfrmMain.IDS_11", "Kestrova wurde erfolgreich entfernt."},
        {2, "IDS_No_To_All", "N&ein für alle"},
        {8, "TFRMMAIN.BTNREMOVE.CAPTION", "削除"},
        {11, "TFRMMAIN.TFRMMAIN.CAPTION", "Удаление Kestrova"},
        {36, "IDS_Error", "שגיאה"},
        {37, "TFRMMAIN.BTNCANCEL.CAPTION", "إلغاء الأمر"},
    };
    for (const auto& c : cases) {
        translator.SetLanguage(c.language);
        EXPECT_EQ(translator.TranslateKey(c.key).toStdString(), c.text) << c.key << " in " << c.language;
    }
    // The thanks caption carries a smaller font where its word is long; English
    // keeps the design's.
    for (const auto& [language, fontStep] : {std::pair{1, 0}, std::pair{2, 0}, std::pair{8, -4}, std::pair{19, -4}}) {
        translator.SetLanguage(language);
        // The lookup has to come before HasLayout, which answers for the text found last. Checking
        // that the text is not empty keeps a missing row from passing as one that merely has no
        // layout.
        EXPECT_FALSE(translator.TranslateKey("TFRMMAIN.LBLTHANKS.CAPTION").isEmpty());
        EXPECT_EQ(translator.HasLayout(), fontStep != 0) << language;
        // A step of 0 in the list stands for a text without layout values, so there is no value to
        // read for it.
        if (fontStep != 0) {
            EXPECT_EQ(translator.LayoutValue(foundation::kLayoutFontSize), fontStep) << language;
        }
    }
}

TEST(ProgramTablesTest, ReaderTableReadsTheFirstOfTwoPrintingRows)
{
    foundation::TTranslateStr translator;
    translator.LoadTranslations(Bytes(reader_localize_table, reader_localize_table_size));
    // The lookups below use both names of this alias, one under "TKSTVReader" and one under
    // "TfrmMain", and both must find their text.
    translator.AddSectionAlias("TfrmMain", "TKSTVReader");
    EXPECT_EQ(translator.TranslateKey("TViewedDocument.IDS_PRINTING_NOT_ALLOWED"),
              QString("Security permissions do not allow this document to be printed."));
    EXPECT_EQ(translator.TranslateKey("TKSTVReader.SaveDialog.Title"), QString("Save PDF document as..."));
    EXPECT_EQ(translator.TranslateKey("TfrmMain.IDS_Replace_File"),
              QString("FILENAME already exists.  Overwrite this file?"));
    // A list of several items comes back in its stored form, with quotes and commas, so the caller
    // has to split it. A single text, as in the lookups above, comes back without its quotes.
    EXPECT_EQ(translator.TranslateKey("TFRMROTATE.CBOXDIRECTION.ITEMS"),
              QString("\"Clockwise\",\"Counterclockwise\",\"Invert\""));
}

} // namespace
