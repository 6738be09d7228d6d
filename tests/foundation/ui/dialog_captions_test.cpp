// The message box and the file dialogs take their captions from the
// translator; a German table shows that every caption comes from its key.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "../translation_test_tables.h"
#include "file_dialog_buttons.h"
#include "foundation/translate_str.h"
#include "foundation/ui/file_dialog.h"
#include "foundation/ui/message_form.h"
#include "qt_test_application.h"

namespace foundation {
namespace {

using kestrova::test::RoleButton;
using kestrova::test::TestRow;
using kestrova::test::TestText;

TestRow Row(const char* key, const char16_t* english, const char16_t* german)
{
    // Adds the quotes of the stored form, since the table builder writes a text as it gets it:
    // Warnung is stored as nine characters, "Warnung" with its quotes.
    const auto quoted = [](const char16_t* text) {
        std::u16string raw(1, u'"');
        raw.append(text).push_back(u'"');
        return TestText{raw, {}};
    };
    // Language 1 is English and 2 German, the numbers SetLanguage takes. The empty last member
    // lets the row's index follow its position.
    return TestRow{key, {{1, quoted(english)}, {2, quoted(german)}}, {}};
}

// A table with the German texts of the captions; "IDS_Error", "IDS_Drives",
// "IDS_Read-only" and "IDS_Help" are left out.
class GermanCaptions : public ::testing::Test {
protected:
    void SetUp() override
    {
        kestrova::test::EnsureQtApplication();
        // The bytes are kept in a member declared before the translator, so they are destroyed
        // after it.
        table_ = kestrova::test::BuildTestTable({
            Row("IDS_WARNING", u"Warning", u"Warnung"),
            Row("IDS_CONFIRM", u"Confirm", u"Bestätigen"),
            Row("IDS_YES", u"&Yes", u"&Ja"),
            Row("IDS_NO", u"&No", u"&Nein"),
            Row("IDS_OK", u"OK", u"OK"),
            Row("IDS_CANCEL", u"Cancel", u"Abbrechen"),
            Row("IDS_NO_TO_ALL", u"N&o to All", u"Alle ver&neinen"),
            Row("IDS_SAVE_AS_TYPE", u"Save as &type:", u"Datei&typ:"),
            Row("IDS_FILE_NAME", u"File &name:", u"Datei&name:"),
            Row("IDS_SAVE", u"&Save", u"&Speichern"),
            Row("IDS_SAVE_IN", u"Save &in:", u"Speichern &in:"),
        });
        // A fatal failure in SetUp makes gtest skip the test's body, so no test runs on a
        // translator without its table.
        ASSERT_TRUE(translator_.LoadTranslations(table_));
        translator_.SetLanguage(2);
    }

    std::vector<std::byte> table_;
    TTranslateStr translator_;
};

TEST_F(GermanCaptions, MessageBoxCaptionAndButtons)
{
    // The form receives the translator when it is built, and the title follows from the message
    // type: Confirmation gives the text of IDS_CONFIRM.
    TTntMessageForm form(QStringLiteral("Datei ersetzen?"), TMsgDlgType::Confirmation,
                         {TMsgDlgBtn::Yes, TMsgDlgBtn::No, TMsgDlgBtn::NoToAll}, &translator_);
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Bestätigen"));
    // Buttons are found by object name, which stays "Yes" in every language; only the caption is
    // translated.
    EXPECT_EQ(form.findChild<QPushButton*>(QStringLiteral("Yes"))->text(), QStringLiteral("&Ja"));
    EXPECT_EQ(form.findChild<QPushButton*>(QStringLiteral("No"))->text(), QStringLiteral("&Nein"));
    // Emptied first, so that a text left from before cannot pass for the form's copy.
    QGuiApplication::clipboard()->clear();
    QTest::keyClick(&form, Qt::Key_C, Qt::ControlModifier);
    // Ctrl+C copies the box as text, its parts set apart by lines of 27 dashes. Button captions
    // lose their "&" and are each followed by three blanks, the last one too: "Alle ver&neinen"
    // becomes "Alle verneinen   ".
    const QString dashes(27, QLatin1Char('-'));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), dashes + "\nBestätigen\n" + dashes + "\nDatei ersetzen?\n" +
                                                        dashes + "\nJa   Nein   Alle verneinen   \n" + dashes + "\n");
}

TEST_F(GermanCaptions, CaptionFunctionsAnswerTheTranslatorsText)
{
    EXPECT_EQ(GetMessageCaption(TMsgDlgType::Warning, &translator_), QStringLiteral("Warnung"));
    EXPECT_EQ(GetButtonCaption(TMsgDlgBtn::Cancel, &translator_), QStringLiteral("Abbrechen"));
    // A key the table lacks is shown as the translator answers it: empty.
    EXPECT_EQ(GetMessageCaption(TMsgDlgType::Error, &translator_), QString());
    EXPECT_EQ(GetButtonCaption(TMsgDlgBtn::Help, &translator_), QString());
    // English is the table's first language.
    translator_.SetLanguage(1);
    // The same call now gives the English text, so the caption is looked up in the translator's
    // current language at each call.
    EXPECT_EQ(GetMessageCaption(TMsgDlgType::Warning, &translator_), QStringLiteral("Warning"));
}

TEST_F(GermanCaptions, SaveDialogLabelsAndButtons)
{
    TTntSaveDialogEx dialog;
    dialog.SetTranslate(&translator_);
    // The table has no row for the drives, and the dialog shows the translator's empty answer
    // instead of falling back to its built-in caption.
    EXPECT_EQ(dialog.Caption(TDialogCaption::Drives), QString());
    bool shown = false;
    // Execute blocks until the dialog closes, so the checks are queued first and run from the
    // dialog's own event loop.
    QTimer::singleShot(0, [&] {
        QFileDialog* d = dialog.RunningDialog();
        ASSERT_NE(d, nullptr);
        shown = true;
        // These are the object names Qt gives the labels in its own file dialog, so the lookup
        // depends on Qt's widget dialog being used.
        const auto label = [d](const char* name) { return d->findChild<QLabel*>(QLatin1String(name))->text(); };
        EXPECT_EQ(label("fileNameLabel"), QStringLiteral("Datei&name:"));
        EXPECT_EQ(label("fileTypeLabel"), QStringLiteral("Datei&typ:"));
        EXPECT_EQ(label("lookInLabel"), QStringLiteral("Speichern &in:"));
        // Each marks its letter instead of showing the "&": it has the
        // control to go to.
        for (const auto& [name, control] :
             {std::pair{"fileNameLabel", "fileNameEdit"}, std::pair{"fileTypeLabel", "fileTypeCombo"},
              std::pair{"lookInLabel", "lookInCombo"}}) {
            const QWidget* buddy = d->findChild<QLabel*>(QLatin1String(name))->buddy();
            EXPECT_TRUE(buddy && buddy->objectName() == QLatin1String(control)) << name;
        }
        EXPECT_EQ(RoleButton(d, QDialogButtonBox::AcceptRole)->text(), QStringLiteral("&Speichern"));
        EXPECT_EQ(RoleButton(d, QDialogButtonBox::RejectRole)->text(), QStringLiteral("Abbrechen"));
        // Closes the dialog; without this click Execute would not return. Cancelling is also why
        // it answers false below.
        RoleButton(d, QDialogButtonBox::RejectRole)->click();
    });
    EXPECT_FALSE(dialog.Execute());
    // The checks sit in a queued call, so this shows that they ran at all.
    EXPECT_TRUE(shown);
}

TEST_F(GermanCaptions, MissingTranslatorLeavesTheCaptions)
{
    TTntOpenDialogEx dialog;
    dialog.SetTranslate(&translator_);
    // The captions were taken over when the translator was set. Passing null afterwards does not
    // bring back the built-in ones, so the German text remains.
    dialog.SetTranslate(nullptr);
    EXPECT_EQ(dialog.Caption(TDialogCaption::FileName), QStringLiteral("Datei&name:"));
    // A dialog that never had a translator keeps its built-in English captions, and setting null
    // changes nothing about that.
    TTntOpenDialogEx untranslated;
    untranslated.SetTranslate(nullptr);
    EXPECT_EQ(untranslated.Caption(TDialogCaption::FileName), QStringLiteral("File &name:"));
    EXPECT_EQ(untranslated.Caption(TDialogCaption::Save), QStringLiteral("&Save"));
}

} // namespace
} // namespace foundation
