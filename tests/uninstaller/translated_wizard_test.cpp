// The wizard in every language: each caption and each page's text fits its
// control, measured with the control's font, and the right-to-left languages
// have their buttons mirrored.

#include "uninstaller_fixture.h"

#include "foundation/language_choice.h"
#include "foundation/shared_base.h"
#include "foundation/translate_str.h"
#include "support/caption_fit.h"
#include "uninstaller/main_form.h"
#include "uninstaller/wizard_state.h"

#include <QLabel>

namespace {

using namespace uninstaller;
using kestrova::test::UninstallerTest;

class TranslatedWizardTest : public UninstallerTest {
protected:
    void TearDown() override
    {
        foundation::LanguageNumber = SavedLanguage;
        foundation::LanguageIsRightToLeft = SavedRightToLeft;
        UninstallerTest::TearDown();
    }
    const int SavedLanguage = foundation::LanguageNumber;
    const bool SavedRightToLeft = foundation::LanguageIsRightToLeft;
};

TEST_F(TranslatedWizardTest, EveryCaptionAndPageTextFitsInEveryLanguage)
{
    for (int Language = 1; Language <= 38; ++Language) {
        foundation::LanguageNumber = Language;
        foundation::LanguageIsRightToLeft = Language == 36 || Language == 37;
        TUninstallRun Run({});
        TfrmMain Form(Run, FactsFrom(Root.Base().string() + "/"));
        ASSERT_FALSE(Run.FNoRun);
        const std::string Code = foundation::GetLanguageCode(Language);
        // The program's own table, as the form reads it.
        foundation::TTranslateStr Translator;
        ASSERT_TRUE(Translator.LoadTranslations());
        Translator.SetLanguage(Language);
        for (const char* Name : {"btnRemove", "btnContinue", "btnCancel", "btnClose", "lblSetup", "lblThanks"}) {
            auto* Control = Form.findChild<QWidget*>(QString::fromLatin1(Name));
            ASSERT_NE(Control, nullptr) << Name;
            EXPECT_EQ(kestrova::test::CutCaption(Control).toStdString(), "") << Code;
        }
        // Hebrew and Arabic read the buttons from the right: Remove, then Close.
        auto* Remove = Form.findChild<QWidget*>(QStringLiteral("btnRemove"));
        auto* Close = Form.findChild<QWidget*>(QStringLiteral("btnClose"));
        EXPECT_EQ(Remove->x() > Close->x(), foundation::LanguageIsRightToLeft) << Code;
        // The texts the pages put into the message and progress labels.
        auto* Message = Form.findChild<QLabel*>(QStringLiteral("lblMessage"));
        auto* Progress = Form.findChild<QLabel*>(QStringLiteral("lblProgress"));
        for (TWizardState State :
             {wsWelcome, wsCheck, wsWork, wsRemoved, wsRetryAfterRestart, wsFinishAfterRestart, wsUnknownResult}) {
            const TWizardPage& Page = WizardPage(State);
            for (auto [Label, Key] : {std::pair{Message, Page.MessageKey}, std::pair{Progress, Page.ProgressKey}}) {
                if (!Key)
                    continue;
                Label->setText(Translator.TranslateKey(QString::fromLatin1(Key)));
                EXPECT_FALSE(Label->text().isEmpty()) << Code << " " << Key;
                EXPECT_EQ(kestrova::test::CutCaption(Label).toStdString(), "") << Code << " " << Key;
            }
        }
    }
}

} // namespace
