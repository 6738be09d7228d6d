/*
 * Takes a selection all the way from indexed page text to the system clipboard. A document is
 * opened and laid out, two lines are indexed, and the character rectangles loaded for the page
 * then give the range to select and copy. Lines must arrive joined by a line feed, with their
 * umlauts intact.
 */
#include "reader/document/document_file.h"
#include "reader/ui/selection_clipboard.h"

#include "../document/text_fixtures.h"
#include "qt_application.h"

#include "support/test_root.h"

#include <QClipboard>
#include <QGuiApplication>

#include <gtest/gtest.h>

namespace {

using namespace kstv;
using namespace kestrova::test;

TEST(SelectionClipboardTest, CopyingPutsTheSelectedLinesOnTheClipboard)
{
    Application();
    TestRoot Root;
    TDocumentFile Doc;
    OpenDocument(Doc, 1, Root.Temp());
    TDocPageInfo Layout;
    Layout.Zoom = 1.0;
    Doc.GetPageObject(1)->UpdateCoords(Layout, DocumentViewKind, false);
    IndexLines(Doc, 1, {u"Grüße aus", u"Köln"});
    TDrawPage Request = DrawRequest({0, 0, 612, 792}, 612, 792, 1.0);
    ASSERT_TRUE(Doc.SelectLoad(&Request));
    ASSERT_TRUE(Request.CharRects);
    Request.SelectionFirst = 0; // the whole page
    // The range is inclusive, hence the minus one. SelectLoad has to run before this, as the count
    // comes from CharRects.
    Request.SelectionLast = std::int32_t(Request.CharRects->size()) - 1;
    ASSERT_TRUE(Doc.SelectChars(&Request));
    // Emptied first, so that the text read back can only come from this copy.
    QGuiApplication::clipboard()->clear();
    ASSERT_TRUE(CopyTextToClipboard(Doc.SelectedText()));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromUtf8("Grüße aus\nKöln"));
    // Nothing selected, nothing copied: the clipboard keeps what it had.
    Doc.ClearSelection();
    EXPECT_FALSE(CopyTextToClipboard(Doc.SelectedText()));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromUtf8("Grüße aus\nKöln"));
}

} // namespace
