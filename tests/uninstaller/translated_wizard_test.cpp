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

#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <set>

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

// Whether the label's text, at the label's font without any smaller size a translation
// asks for, fits the label: wrapped between words, as wide and as high as the label.
bool FitsAtFullSize(const QLabel& Label, int FullPixelSize)
{
    QFont Font = Label.font();
    Font.setPixelSize(FullPixelSize);
    const QRect Needed = QFontMetrics(Font).boundingRect(QRect(0, 0, Label.width(), 100000),
                                                         Qt::TextWordWrap | Qt::AlignHCenter, Label.text());
    return Needed.width() <= Label.width() && Needed.height() <= Label.height();
}

TEST_F(TranslatedWizardTest, TheThankYouIsDrawnInAFaceWithItsLettersAndSmallerOnlyWhereItDoesNotFit)
{
    // The languages whose texts the design always shows smaller; in the others, the
    // translations' smaller sizes are taken where the text does not fit.
    const std::set<int> AlwaysSmaller = {8, 19, 22, 24, 26, 27, 29};
    int FullSize = 0;
    for (int Language = 1; Language <= 38; ++Language) {
        foundation::LanguageNumber = Language;
        foundation::LanguageIsRightToLeft = Language == 36 || Language == 37;
        TUninstallRun Run({});
        TfrmMain Form(Run, FactsFrom(Root.Base().string() + "/"));
        ASSERT_FALSE(Run.FNoRun);
        const std::string Code = foundation::GetLanguageCode(Language);
        auto* Thanks = Form.findChild<QLabel*>(QStringLiteral("lblThanks"));
        ASSERT_NE(Thanks, nullptr);
        if (Language == 1)
            FullSize = Thanks->font().pixelSize();
        // Every letter in the face itself, never an empty box, wherever the machine has a
        // face for the script at all (the plain face of the label's family finds any).
        QFont Plain = Thanks->font();
        Plain.setBold(false);
        Plain.setItalic(false);
        const QFontMetrics Metrics(Thanks->font()), PlainMetrics(Plain);
        for (const char32_t Letter : Thanks->text().toUcs4()) {
            if (!QChar::isSpace(Letter) && QChar::category(Letter) != QChar::Other_Format &&
                PlainMetrics.inFontUcs4(Letter)) {
                EXPECT_TRUE(Metrics.inFontUcs4(Letter)) << Code << " U+" << std::hex << unsigned(Letter);
            }
        }
        const bool Smaller = Thanks->font().pixelSize() < FullSize;
        EXPECT_EQ(Smaller, AlwaysSmaller.contains(Language) || !FitsAtFullSize(*Thanks, FullSize)) << Code;
    }
}

TEST_F(TranslatedWizardTest, AHebrewSentenceThatBeginsWithTheLatinNameReadsFromTheRight)
{
    foundation::LanguageNumber = 36;
    foundation::LanguageIsRightToLeft = true;
    TUninstallRun Run({});
    TfrmMain Form(Run, FactsFrom(Root.Base().string() + "/"));
    ASSERT_FALSE(Run.FNoRun);
    foundation::TTranslateStr Translator;
    ASSERT_TRUE(Translator.LoadTranslations());
    Translator.SetLanguage(36);
    auto* Message = Form.findChild<QLabel*>(QStringLiteral("lblMessage"));
    ASSERT_NE(Message, nullptr);
    Message->setText(Translator.TranslateKey(QStringLiteral("TfrmMain.IDS_11")));
    ASSERT_TRUE(Message->text().startsWith(QStringLiteral("Kestrova")));
    Message->show();
    const QImage Shown = Message->grab().toImage().convertToFormat(QImage::Format_RGB32);

    // The same text drawn by hand as one paragraph of each direction.
    const auto Drawn = [&](Qt::TextFlag Direction) {
        QImage Picture(Shown.size(), QImage::Format_RGB32);
        Picture.fill(Message->palette().color(Message->backgroundRole()));
        QPainter Painter(&Picture);
        Painter.setFont(Message->font());
        Painter.setPen(Message->palette().color(QPalette::WindowText));
        Painter.drawText(Picture.rect(), Qt::AlignRight | Qt::AlignTop | Qt::TextWordWrap | Direction, Message->text());
        return Picture;
    };
    const QImage RightToLeft = Drawn(Qt::TextForceRightToLeft), LeftToRight = Drawn(Qt::TextForceLeftToRight);
    ASSERT_NE(RightToLeft, LeftToRight);
    EXPECT_EQ(Shown, RightToLeft);
}

} // namespace
