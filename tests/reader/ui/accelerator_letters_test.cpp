// Each item of a menu or dialog of the reader keeps an accelerator letter of
// its own in every language. Which keys share a menu or dialog is read from the
// code: the reader form's menus from its object tree, the message boxes from
// their button sets and the file dialog from its caption keys; the table check
// compares their letters.
#include "reader/ui/reader_form.h"

#include "qt_application.h"

#include "foundation/ui/file_dialog.h"
#include "foundation/ui/message_form.h"
#include "test_paths.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace {

namespace fs = std::filesystem;

std::string Quoted(const fs::path& Path) { return "\"" + Path.string() + "\""; }

// The groups of keys that share a menu or dialog, one a line: a name, then the
// keys, separated by tabs.
std::string ReaderGroups()
{
    std::string Groups;
    kstv::TKSTVReader Form;
    for (const QMenu* Menu : Form.findChildren<QMenu*>()) {
        std::string Line = "menu " + Menu->objectName().toStdString();
        for (const QAction* Action : Menu->actions()) {
            if (!Action->isSeparator() && !Action->objectName().isEmpty())
                Line += "\tTFRMMAIN." + Action->objectName().toUpper().toStdString() + ".CAPTION";
        }
        Groups += Line + "\n";
    }
    int Set = 0;
    for (const foundation::TMsgDlgButtons& Buttons : foundation::MessageButtonSets) {
        std::string Line = "message box " + std::to_string(++Set);
        for (int Button = 0; Button < foundation::MsgDlgBtnCount; ++Button) {
            const auto Which = static_cast<foundation::TMsgDlgBtn>(Button);
            if (Buttons.Contains(Which))
                Line += std::string("\t") + foundation::MessageButtonInfo(Which).CaptionKey;
        }
        Groups += Line + "\n";
    }
    std::string Line = "file dialog";
    for (int Caption = 0; Caption < foundation::DialogCaptionCount; ++Caption)
        Line += std::string("\t") + foundation::DialogCaptionKey(static_cast<foundation::TDialogCaption>(Caption));
    return Groups + Line + "\n";
}

TEST(AcceleratorLettersTest, EachItemOfAMenuOrDialogHasALetterOfItsOwn)
{
    kestrova::test::Application();
    const std::string Groups = ReaderGroups();
    // The page and thumbnail menus and the Abort/Retry/Ignore box are among them.
    EXPECT_NE(Groups.find("TFRMMAIN.MNUPAGEROTATE.CAPTION"), std::string::npos) << Groups;
    EXPECT_NE(Groups.find("TFRMMAIN.MNUTHUMBPRINT.CAPTION"), std::string::npos) << Groups;
    EXPECT_NE(Groups.find("IDS_Abort\tIDS_Retry\tIDS_Ignore"), std::string::npos) << Groups;

    std::random_device Random;
    const fs::path File = fs::temp_directory_path() / ("kestrova-groups-" + std::to_string(Random()) + ".tsv");
    std::ofstream(File, std::ios::binary) << Groups;
    const fs::path Dir = KESTROVA_TRANSLATIONS_DIR;
    const std::string Command = Quoted(KESTROVA_PYTHON) + " " + Quoted(Dir / "check_tables.py") + " --groups " +
                                Quoted(File) + " --complete " + Quoted(Dir / "common.tsv") + " " +
                                Quoted(Dir / "reader.tsv");
    EXPECT_EQ(std::system(Command.c_str()), 0) << Groups;
    fs::remove(File);
}

} // namespace
