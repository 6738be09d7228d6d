// A viewed document on the real engine: an encrypted file opened through the
// password prompt, shown, and its first page drawn in the view.
#include "reader/ui/viewed_document.h"

#include "../ui/qt_application.h"
#include "linked_engine.h"

#include "support/corpus.h"
#include "support/temp_folder.h"
#include "support/test_root.h"

#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

using namespace kstv;
using namespace kestrova::test;

TEST(ViewedDocumentEngineTest, AnEncryptedFileOpensThroughThePromptAndItsFirstPageIsDrawn)
{
    const std::string File = corpusFile("qpdf", "qpdf__qtest__qpdf__enc-R3,V2,U=view,O=master.pdf");
    if (!std::filesystem::exists(File))
        GTEST_SKIP() << "no corpus at " << corpusFolder();
    Application();
    TestRoot Root;
    std::filesystem::create_directories(Root.Temp());
    ASSERT_EQ(PdfInit(), 1);
    BindLinkedEngine();
    {
        QWidget Form;
        Form.resize(800, 600);
        QWidget* Sheet = new QWidget(&Form);
        (new QVBoxLayout(&Form))->addWidget(Sheet);
        QWidget Left, Bookmarks, Pages, Search;
        TViewedDocument Doc(&Form, Sheet, &Left, &Bookmarks, &Pages, &Search, 0, nullptr);
        Doc.TempFolder = Doc.DataFolder = Root.Temp();
        int Prompts = 0;
        Doc.OnPasswordRequest = [&](TViewedDocument&, const std::u16string&, std::u16string& Password, std::int32_t,
                                    bool&) {
            ++Prompts;
            Password = u"view";
        };
        ASSERT_TRUE(Doc.Open(u16Path(File)));
        EXPECT_EQ(Prompts, 1);
        EXPECT_EQ(Doc.Password(), u"view");
        Form.show();
        Doc.Show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&Form));
        TDocMView& View = *Doc.DocView();
        QImage Buffer(View.ClientWidth(), View.ClientHeight(), QImage::Format_ARGB32_Premultiplied);
        View.PaintPages(Buffer, QRect());
        const TDocPageInfo& First = View.Pages().front();
        int White = 0, Ink = 0;
        for (std::int64_t Y = First.PageTop;
             Y < std::min<std::int64_t>(First.PageTop + First.PageHeight, Buffer.height()); Y += 3)
            for (std::int64_t X = First.PageLeft; X < First.PageLeft + First.PageWidth; X += 3) {
                const int Gray = qGray(Buffer.pixel(int(X - View.ScrollX()), int(Y - View.ScrollY())));
                White += Gray > 240;
                Ink += Gray < 128;
            }
        EXPECT_GT(White, 100); // the page, not the error page's text or the background
        EXPECT_GT(Ink, 0);
    }
    ClearEnginePointers();
    PdfTerminate();
}

} // namespace
