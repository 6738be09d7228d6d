#include "reader/ui/sizeable_combo_box.h"

#include "qt_application.h"
#include "support/row_name.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace kstv;
using kestrova::test::Application;

void FlushPosted() { QCoreApplication::sendPostedEvents(); }

// A combo box of 145 x 21 at (10, Top) in a shown, active 200 x 200 window.
struct ComboFixture {
    struct ApplicationFirst {
        ApplicationFirst() { Application(); }
    } App;
    QWidget Window;
    TSizeableComboBox* Combo = new TSizeableComboBox(&Window);
    int Changes = 0;

    explicit ComboFixture(const QStringList& Items, std::int32_t Style = 2, int Top = 10)
    {
        Window.resize(200, 200);
        Combo->SetItems(Items);
        Combo->SetStyle(Style);
        Combo->move(10, Top);
        Combo->OnChange = [this] { ++Changes; };
        Window.show();
        Window.activateWindow();
        QApplication::setActiveWindow(&Window);
        FlushPosted();
    }

    int ItemHeight() const { return Combo->List()->sizeHintForRow(0); }
};

QStringList Numbered(int Count)
{
    QStringList Items;
    for (int I = 0; I < Count; ++I)
        Items << QStringLiteral("Item %1").arg(I);
    return Items;
}

TEST(SizeableComboBoxTest, PartsSitInsideTheBorderAndTheFontFollowsTheHeight)
{
    ComboFixture F({});
    EXPECT_EQ(F.Combo->size(), QSize(145, 21));
    EXPECT_EQ(F.Combo->Edit()->geometry(), QRect(3, 3, 119, 16));
    EXPECT_EQ(F.Combo->Button()->geometry(), QRect(122, 2, 21, 17));
    EXPECT_EQ(F.Combo->font().pixelSize(), 10);
    EXPECT_EQ(F.Combo->Edit()->font().pixelSize(), 10);
    F.Combo->resize(145, 31);
    EXPECT_EQ(F.Combo->List()->font().pixelSize(), 15);
    F.Combo->SetAutoScaleFont(false);
    F.Combo->resize(145, 41);
    EXPECT_EQ(F.Combo->font().pixelSize(), 15);
}

TEST(SizeableComboBoxTest, TheListShrinksByWholeItemsButNeverBelowTheBox)
{
    Application();
    const int H = ComboFixture(Numbered(1)).ItemHeight();
    ASSERT_GT(H, 0);
    struct Case {
        int Items;
        int Top;           // of the combo box, in a 200 pixels high parent
        int ExpectedItems; // rows the list shows below the box; 0: it covers the box
    };
    const Case Cases[] = {
        {20, 10, 8},                         // room enough: the drop-down count
        {3, 10, 3},                          // fewer items than the count
        {20, 200 - 21 - (3 * H + H / 2), 3}, // room for three and a half rows
        {20, 200 - 21 - 5, 0},               // no room: over the box itself
    };
    for (const Case& C : Cases) {
        ComboFixture F(Numbered(C.Items), 2, C.Top);
        const QRect List = F.Combo->ListPlacement();
        EXPECT_EQ(List.left(), 10);
        EXPECT_EQ(List.width(), 145);
        if (C.ExpectedItems > 0) {
            EXPECT_EQ(List.top(), C.Top + 21) << C.Items << " " << C.Top;
            EXPECT_EQ(List.height(), C.ExpectedItems * H + 2 * F.Combo->List()->frameWidth())
                << C.Items << " " << C.Top;
        } else {
            EXPECT_EQ(List, F.Combo->geometry()) << C.Items << " " << C.Top;
        }
    }
    // An empty list is one line of the font high: lower than the box, so over it.
    ComboFixture Empty({}, 2, 10);
    ASSERT_LT(QFontMetrics(Empty.Combo->font()).height(), 21);
    EXPECT_EQ(Empty.Combo->ListPlacement(), Empty.Combo->geometry());
}

namespace {

struct ShownCombo {
    const char* Name;
    std::int32_t Style;
    std::int32_t Index;
    bool Opens;
};

const ShownCombo kShownCombos[] = {{"DropDownListNothingChosen", 2, -1, true},
                                   {"DropDownNothingChosen", 0, -1, false},
                                   {"DropDownListAnItemChosen", 2, 1, false}};

class SizeableComboBoxShown : public ::testing::TestWithParam<ShownCombo> {};

} // namespace

TEST_P(SizeableComboBoxShown, OpensADropDownListWithNothingChosen)
{
    const ShownCombo& C = GetParam();
    Application();
    QWidget Window;
    Window.resize(200, 200);
    auto* Combo = new TSizeableComboBox(&Window);
    Combo->SetItems({QStringLiteral("Abc"), QStringLiteral("abd")});
    Combo->SetStyle(C.Style);
    Combo->SetItemIndex(C.Index);
    Window.show();
    QApplication::setActiveWindow(&Window);
    FlushPosted();
    EXPECT_EQ(Combo->ListShown(), C.Opens) << C.Style << " " << C.Index;
    if (C.Opens) {
        // The list opens beside the box, not inside it, and takes the keys.
        EXPECT_EQ(Combo->List()->parentWidget(), &Window);
        EXPECT_EQ(QApplication::focusWidget(), Combo->List());
        EXPECT_TRUE(Combo->Focused());
    }
}

INSTANTIATE_TEST_SUITE_P(Boxes, SizeableComboBoxShown, ::testing::ValuesIn(kShownCombos), kestrova::test::RowName());

namespace {

struct TypedText {
    const char* Name;
    bool AutoComplete;
    const char* Typed;
    std::int32_t Index;
};

const TypedText kTypedTexts[] = {
    {"CompletingAPrefix", true, "ab", 0},    {"APrefixWithoutCompleting", false, "ab", -1},
    {"AWholeItem", false, "abd", 1},         {"OtherCaseWithoutCompleting", false, "ABD", -1},
    {"OtherCaseCompleting", true, "ABD", 1}, {"NoItem", true, "x", -1},
};

class SizeableComboBoxTyping : public ::testing::TestWithParam<TypedText> {};

} // namespace

TEST_P(SizeableComboBoxTyping, PicksTheItem)
{
    const TypedText& C = GetParam();
    ComboFixture F({QStringLiteral("Abc"), QStringLiteral("abd")}, 0);
    F.Combo->AutoComplete = C.AutoComplete;
    QTest::keyClicks(F.Combo->Edit(), QString::fromLatin1(C.Typed));
    EXPECT_EQ(F.Combo->SelText(), QString::fromLatin1(C.Typed));
    EXPECT_EQ(F.Combo->ItemIndex(), C.Index) << C.AutoComplete << " " << C.Typed;
    EXPECT_GT(F.Changes, 0);
    // Emptied again, a completing box picks nothing.
    F.Combo->SetSelText(QString());
    EXPECT_EQ(F.Combo->ItemIndex(), -1);
    // Typing in the open list finds an item only in a completing box.
    F.Combo->ShowList();
    QTest::keyClicks(F.Combo->List(), QStringLiteral("abd"));
    EXPECT_EQ(F.Combo->ItemIndex(), C.AutoComplete ? 1 : -1) << C.AutoComplete;
}

INSTANTIATE_TEST_SUITE_P(Texts, SizeableComboBoxTyping, ::testing::ValuesIn(kTypedTexts), kestrova::test::RowName());

TEST(SizeableComboBoxTest, UpAndDownStepThroughTheItemsAndCaretKeysDoNothing)
{
    ComboFixture F({QStringLiteral("One"), QStringLiteral("Two")}, 2);
    F.Combo->HideList(F.Combo->Edit());
    F.Combo->SetItemIndex(0);
    EXPECT_EQ(F.Combo->SelText(), QStringLiteral("One"));
    struct Step {
        Qt::Key Key;
        std::int32_t Index;
    };
    const Step Steps[] = {{Qt::Key_Down, 1}, {Qt::Key_Down, 1}, {Qt::Key_Up, 0}, {Qt::Key_Up, 0}};
    for (const Step& S : Steps) {
        QTest::keyClick(F.Combo->Edit(), S.Key);
        EXPECT_EQ(F.Combo->ItemIndex(), S.Index);
        EXPECT_EQ(F.Combo->SelText(), F.Combo->Items()[S.Index]);
        EXPECT_EQ(F.Combo->Edit()->selectedText(), F.Combo->SelText()); // a read-only edit selects all
    }

    ComboFixture E({}, 0);
    QTest::keyClicks(E.Combo->Edit(), QStringLiteral("abc"));
    for (const Qt::Key Key : {Qt::Key_Left, Qt::Key_Home, Qt::Key_Delete})
        QTest::keyClick(E.Combo->Edit(), Key);
    EXPECT_EQ(E.Combo->SelText(), QStringLiteral("abc"));
    EXPECT_EQ(E.Combo->Edit()->cursorPosition(), 3);
    QTest::keyClick(E.Combo->Edit(), Qt::Key_Backspace);
    EXPECT_EQ(E.Combo->SelText(), QStringLiteral("ab"));
}

TEST(SizeableComboBoxTest, ClicksOpenAndCloseTheListOnce)
{
    ComboFixture F({QStringLiteral("One"), QStringLiteral("Two")}, 2);
    ASSERT_TRUE(F.Combo->ListShown()); // opened when shown
    TSizeableButton* Button = F.Combo->Button();
    const QPoint Middle = Button->rect().center();

    // A click on the button while the list is open closes it, and its release
    // does not open it again.
    QTest::mouseClick(Button, Qt::LeftButton, {}, Middle);
    FlushPosted();
    EXPECT_FALSE(F.Combo->ListShown());
    QTest::mouseClick(Button, Qt::LeftButton, {}, Middle);
    FlushPosted();
    ASSERT_TRUE(F.Combo->ListShown());

    // A click on an item chooses it and closes the list.
    QListWidget* List = F.Combo->List();
    QTest::mouseClick(List->viewport(), Qt::LeftButton, {}, List->visualItemRect(List->item(1)).center());
    FlushPosted();
    EXPECT_EQ(F.Combo->SelText(), QStringLiteral("Two"));
    EXPECT_EQ(F.Combo->ItemIndex(), 1);
    EXPECT_FALSE(F.Combo->ListShown());
    EXPECT_EQ(List->parentWidget(), F.Combo);
    EXPECT_EQ(QApplication::focusWidget(), F.Combo->Edit());

    // A read-only edit opens the list on a click, and a second click on it closes it.
    QTest::mouseClick(F.Combo->Edit(), Qt::LeftButton, {}, QPoint(5, 5));
    FlushPosted();
    ASSERT_TRUE(F.Combo->ListShown());
    QTest::mouseClick(F.Combo->Edit(), Qt::LeftButton, {}, QPoint(5, 5));
    FlushPosted();
    EXPECT_FALSE(F.Combo->ListShown());

    // Space on the button opens it, Esc in the list closes it.
    Button->setFocus();
    QTest::keyClick(Button, Qt::Key_Space);
    ASSERT_TRUE(F.Combo->ListShown());
    QTest::keyClick(List, Qt::Key_Escape);
    FlushPosted();
    EXPECT_FALSE(F.Combo->ListShown());
    EXPECT_EQ(F.Combo->SelText(), QStringLiteral("Two"));
}

TEST(SizeableComboBoxTest, TheListGoesWithTheBox)
{
    auto F = std::make_unique<ComboFixture>(Numbered(3), 2);
    ASSERT_TRUE(F->Combo->ListShown());
    const QPointer<QListWidget> List = F->Combo->List();
    F->Combo->move(10, 40);
    EXPECT_EQ(List->geometry().top(), 61);
    F->Combo->hide();
    EXPECT_FALSE(List->isVisible());
    F->Combo->show();
    FlushPosted();
    ASSERT_TRUE(F->Combo->ListShown());
    delete F->Combo;
    EXPECT_TRUE(List.isNull());
}

} // namespace
