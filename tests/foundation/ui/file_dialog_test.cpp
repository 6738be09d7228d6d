/*
 * Runs the open and save dialogs for real and works their Qt widgets from inside, after checking
 * the plain conversions of filters, folders and extensions. A test sets the dialog's properties
 * and event handlers, then passes RunDialog a function that types, clicks and inspects while
 * Execute is blocking. That function has to close the dialog, by accepting or cancelling, before
 * the result can be checked. Names, filter index and options are read after the run, whereas the
 * Qt dialog and its edit box exist only during it. Files and folders are made in temporary
 * directories.
 */
#include "foundation/ui/file_dialog.h"
#include "support/row_name.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QStyleOptionViewItem>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QUrl>

#include <algorithm>
#include <functional>

#include "file_dialog_buttons.h"
#include "foundation/ui/application_help.h"
#include "foundation/ui/file_dialog_conversions.h"
#include "qt_test_application.h"

namespace foundation_test {

// A form the application owns that a dialog can borrow as a panel.
class TPreview : public QWidget {
    Q_OBJECT
public:
    // The width of 120 is what the panel test expects the dialog to grow by. The form sets no
    // object name, though that test finds it as "preview". Q_OBJECT here is why the file includes
    // its own moc output at the end.
    TPreview() { resize(120, 90); }
};

} // namespace foundation_test

namespace foundation {
namespace {

using kestrova::test::RoleButton;

namespace {

struct DialogFilter {
    // Written as one word, since gtest allows only letters, digits and underscores in the name of
    // a parameterized case.
    const char* name;
    const char* filter;
    QStringList expected;
};

// A filter is a row of name and pattern pairs split by "|". Semicolons between patterns become
// blanks, and blanks around a pattern or a semicolon at the end are dropped. A name whose pattern
// is missing or empty gives no entry, and the pairs after it still count: "Empty
// pattern||Next|*.n" leaves only "Next (*.n)".
const DialogFilter kDialogFilters[] = {
    {"OneFilter", "PDF document|*.pdf", {"PDF document (*.pdf)"}},
    {"TwoFilters", "Pictures|*.png;*.jpg|All files|*.*", {"Pictures (*.png *.jpg)", "All files (*.*)"}},
    {"BlanksAroundPatterns", "Spaced| *.a ; *.b ;", {"Spaced (*.a *.b)"}},
    {"PatternMissing", "Pattern missing", {}},
    {"ADanglingName", "One|*.1|Dangling", {"One (*.1)"}},
    {"AnEmptyPattern", "Empty pattern||Next|*.n", {"Next (*.n)"}},
    {"Empty", "", {}},
};

class FileDialogFilter : public ::testing::TestWithParam<DialogFilter> {};

} // namespace

TEST_P(FileDialogFilter, BecomesNameFilters)
{
    const DialogFilter& c = GetParam();
    EXPECT_EQ(ConvertDialogFilter(QString::fromUtf8(c.filter)), c.expected) << c.filter;
}

INSTANTIATE_TEST_SUITE_P(Filters, FileDialogFilter, ::testing::ValuesIn(kDialogFilters), kestrova::test::RowName());

TEST(FileDialogConversions, InitialDirDropsOneTrailingSlashExceptTheRoot)
{
    // One slash goes and no more, so "/home//" becomes "/home/". The root stays "/", since without
    // its slash it would be an empty path.
    const std::pair<const char*, const char*> cases[] = {
        {"/home/user/", "/home/user"}, {"/home/user", "/home/user"}, {"/", "/"}, {"/home//", "/home/"}, {"", ""},
        {"relative/", "relative"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(InitialDirWithoutTrailingSlash(in), QString(out)) << in;
    TTntOpenDialogEx dialog;
    // The property applies the same rule when it is set, so reading it back gives the shortened
    // path.
    dialog.SetInitialDir(QStringLiteral("/tmp/"));
    EXPECT_EQ(dialog.InitialDir(), QStringLiteral("/tmp"));
}

TEST(FileDialogConversions, DefaultSuffixFromDefaultExt)
{
    // The suffix is handed on bare: a leading "*." or "." and the blanks around it are removed, so
    // all four spellings mean pdf.
    for (const char* ext : {"*.pdf", ".pdf", "pdf", " pdf "})
        EXPECT_EQ(DefaultSuffixOf(ext), QStringLiteral("pdf")) << ext;
    EXPECT_EQ(DefaultSuffixOf(QString()), QString());
}

// Runs Execute and lets Act work on the file dialog once it is shown.
bool RunDialog(TTntOpenDialogEx& dialog, const std::function<void(QFileDialog*)>& act)
{
    // The application has to exist before the timer below, which needs Qt's event loop to fire.
    kestrova::test::EnsureQtApplication();
    bool acted = false;
    // Queued before Execute blocks, so it runs once the dialog's event loop turns. The captured
    // locals stay valid because Execute returns within this function.
    QTimer::singleShot(0, [&] {
        QFileDialog* running = dialog.RunningDialog();
        if (!running)
            return;
        acted = true;
        act(running);
    });
    const bool result = dialog.Execute();
    // Without this, a dialog that never came up would skip the checks inside act and the test
    // could still pass.
    EXPECT_TRUE(acted) << "the dialog did not run";
    // Both pointers are cleared when the run ends, so a caller may use them only while the dialog
    // is up.
    EXPECT_EQ(dialog.RunningDialog(), nullptr);
    EXPECT_EQ(dialog.EditHandle(), nullptr);
    return result;
}

// Clicks the real button instead of calling accept, so the dialog's own checks run as they do for
// a user and may keep it open.
void Accept(QFileDialog* d) { RoleButton(d, QDialogButtonBox::AcceptRole)->click(); }
void Cancel(QFileDialog* d) { RoleButton(d, QDialogButtonBox::RejectRole)->click(); }
QString LabelText(QFileDialog* d, const char* name) { return d->findChild<QLabel*>(QLatin1String(name))->text(); }
void TouchFile(const QString& path)
{
    QFile f(path);
    // Opening for writing creates an empty file, and the destructor closes it. The assertion
    // returns from this function alone, so the test that called it goes on.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
}

// The save dialog as the reader sets it up for "Save a Copy".
void SetUpLikeTheReader(TTntSaveDialogEx& dialog, const QString& folder)
{
    dialog.SetTitle(QStringLiteral("Save PDF document as..."));
    dialog.SetFilter(QStringLiteral("PDF document|*.pdf|All files|*.*"));
    // Filter indexes count from 1, so this picks "PDF document", which is entry 0 of the dialog's
    // type list.
    dialog.SetFilterIndex(1);
    dialog.SetDefaultExt(QStringLiteral("*.pdf"));
    dialog.SetOptions({TOpenOption::HideReadOnly, TOpenOption::EnableSizing});
    // The slash at the end is added on purpose: the property has to drop it, and the save test
    // compares it with the bare folder.
    dialog.SetInitialDir(folder + QLatin1Char('/'));
    dialog.SetFileName(QStringLiteral("report.pdf"));
}

TEST(SaveDialog, ShowsItsPropertiesAndReturnsTheTypedNameWithTheDefaultExtension)
{
    QTemporaryDir tmp;
    // The temporary path may lead through a symbolic link. Paths are compared as text here, so the
    // resolved form is used throughout.
    const QString folder = QDir(tmp.path()).canonicalPath();
    TTntSaveDialogEx dialog;
    SetUpLikeTheReader(dialog, folder);
    EXPECT_EQ(dialog.InitialDir(), folder);
    const bool ok = RunDialog(dialog, [&](QFileDialog* d) {
        // The title belongs to the window around the Qt dialog, so it is read through window() and
        // not from the dialog itself.
        EXPECT_EQ(d->window()->windowTitle(), QStringLiteral("Save PDF document as..."));
        EXPECT_EQ(d->directory().absolutePath(), folder);
        ASSERT_NE(dialog.EditHandle(), nullptr);
        EXPECT_EQ(dialog.EditHandle()->text(), QStringLiteral("report.pdf"));
        EXPECT_EQ(d->acceptMode(), QFileDialog::AcceptSave);
        // The built-in captions, and the descriptions of the filter alone.
        EXPECT_EQ(LabelText(d, "fileNameLabel"), QStringLiteral("File &name:"));
        EXPECT_EQ(LabelText(d, "fileTypeLabel"), QStringLiteral("Save as &type:"));
        EXPECT_EQ(LabelText(d, "lookInLabel"), QStringLiteral("Save &in:"));
        EXPECT_EQ(RoleButton(d, QDialogButtonBox::AcceptRole)->text(), QStringLiteral("&Save"));
        EXPECT_EQ(RoleButton(d, QDialogButtonBox::RejectRole)->text(), QStringLiteral("Cancel"));
        // The reader's options do not ask for help, so the button must be absent and not merely
        // hidden.
        EXPECT_EQ(RoleButton(d, QDialogButtonBox::HelpRole), nullptr);
        auto* types = d->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
        ASSERT_EQ(types->count(), 2);
        EXPECT_EQ(types->itemText(0), QStringLiteral("PDF document"));
        EXPECT_EQ(types->currentIndex(), 0);
        // Resizable: the window has no fixed size.
        EXPECT_NE(d->window()->minimumSize(), d->window()->maximumSize());
        // Typed without an extension, so the default one is added: "copy" is returned as
        // "copy.pdf" in the shown folder.
        dialog.EditHandle()->setText(QStringLiteral("copy"));
        Accept(d);
    });
    ASSERT_TRUE(ok);
    EXPECT_EQ(dialog.FileName(), folder + QStringLiteral("/copy.pdf"));
    EXPECT_EQ(dialog.Files(), QStringList{dialog.FileName()});
    EXPECT_EQ(dialog.FilterIndex(), 1);
    // The extension added is the default one itself, so the option that reports a different
    // extension stays out.
    EXPECT_FALSE(dialog.Options().Contains(TOpenOption::ExtensionDifferent));
}

TEST(SaveDialog, AnotherFilterAndExtensionAreReported)
{
    QTemporaryDir tmp;
    const QString folder = QDir(tmp.path()).canonicalPath();
    TouchFile(folder + "/notes.txt");
    TTntSaveDialogEx dialog;
    SetUpLikeTheReader(dialog, folder);
    ASSERT_TRUE(RunDialog(dialog, [&](QFileDialog* d) {
        // Entry 1 of the list is reported as filter index 2 after the run.
        d->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"))->setCurrentIndex(1);
        dialog.EditHandle()->setText(QStringLiteral("notes.txt"));
        Accept(d);
        // The file exists, but replacing it is the caller's question.
        EXPECT_FALSE(d->isVisible());
    }));
    EXPECT_EQ(dialog.FileName(), folder + QStringLiteral("/notes.txt"));
    EXPECT_EQ(dialog.FilterIndex(), 2);
    // The dialog reports back through its options: "txt" is not the default "pdf", so the flag is
    // there after the run although the caller never set it.
    EXPECT_TRUE(dialog.Options().Contains(TOpenOption::ExtensionDifferent));
}

TEST(SaveDialog, WithoutSizingTheWindowKeepsItsSize)
{
    TTntSaveDialogEx dialog;
    RunDialog(dialog, [](QFileDialog* d) {
        // Equal minimum and maximum sizes are how Qt fixes a window's size. The dialog's default
        // options do not include sizing.
        EXPECT_EQ(d->window()->minimumSize(), d->window()->maximumSize());
        Cancel(d);
    });
}

// The save dialog opens wide enough for every column of its detailed file
// list: each column at least as wide as its caption and its values need, and
// the last one inside the list, with or without sizing.
TEST(SaveDialog, OpensWideEnoughForTheCaptionsAndValuesOfItsColumns)
{
    QTemporaryDir tmp;
    const QString folder = QDir(tmp.path()).canonicalPath();
    // One file and one folder, so the widths are measured on both kinds of row.
    TouchFile(folder + "/report.pdf");
    QDir(folder).mkdir(QStringLiteral("drafts"));
    for (const bool sizing : {true, false}) {
        SCOPED_TRACE(sizing ? "sizing" : "fixed");
        TTntSaveDialogEx dialog;
        SetUpLikeTheReader(dialog, folder);
        // SetOptions replaces the whole set, so leaving EnableSizing out here takes it away again.
        if (!sizing)
            dialog.SetOptions({TOpenOption::HideReadOnly});
        RunDialog(dialog, [&](QFileDialog* d) {
            auto* list = d->findChild<QTreeView*>(QStringLiteral("treeView"));
            ASSERT_NE(list, nullptr);
            ASSERT_TRUE(list->isVisible());
            // Qt's file model reads the folder in the background. The rows must have arrived
            // before their widths can be measured.
            ASSERT_TRUE(QTest::qWaitFor([&] { return list->model()->rowCount(list->rootIndex()) == 2; }, 5000));
            QHeaderView* header = list->header();
            int last = -1;
            for (int column = 0; column < header->count(); ++column) {
                if (header->isSectionHidden(column))
                    continue;
                last = column;
                // Starts from what the caption needs and grows to the widest value. The delegate's
                // size hint is the width it asks for to draw a value in full.
                int needed = header->sectionSizeHint(column);
                for (int row = 0; row < 2; ++row) {
                    const QModelIndex value = list->model()->index(row, column, list->rootIndex());
                    QStyleOptionViewItem option;
                    option.initFrom(list);
                    needed = std::max(needed, list->itemDelegateForIndex(value)->sizeHint(option, value).width());
                }
                EXPECT_GE(header->sectionSize(column), needed) << column;
            }
            // Makes sure that a column beyond the first is visible; otherwise the width check
            // would say little.
            ASSERT_GT(last, 0);
            // The right edge of the last visible column must not pass the view's, so the list
            // needs no sideways scrolling at the size it opens with.
            EXPECT_LE(header->sectionViewportPosition(last) + header->sectionSize(last), list->viewport()->width());
            Cancel(d);
        });
    }
}

TEST(OpenDialog, TwoFilesGiveFullPathsAndTheFirstIsFileName)
{
    QTemporaryDir tmp;
    const QString folder = QDir(tmp.path()).canonicalPath();
    TouchFile(folder + "/a.pdf");
    TouchFile(folder + "/b.pdf");
    TTntOpenDialogEx dialog;
    // Several names are accepted only with AllowMultiSelect, and FileMustExist is why both files
    // are created first.
    dialog.SetOptions({TOpenOption::AllowMultiSelect, TOpenOption::FileMustExist});
    dialog.SetInitialDir(folder);
    ASSERT_TRUE(RunDialog(dialog, [&](QFileDialog* d) {
        EXPECT_EQ(d->acceptMode(), QFileDialog::AcceptOpen);
        // The open dialog's buttons and its own folder label.
        EXPECT_EQ(RoleButton(d, QDialogButtonBox::AcceptRole)->text(), QStringLiteral("OK"));
        EXPECT_NE(LabelText(d, "lookInLabel"), QStringLiteral("Save &in:"));
        // Several names are typed each in quotes with a blank between them. They come back as full
        // paths in the order typed, and FileName is the first.
        dialog.EditHandle()->setText(QStringLiteral("\"a.pdf\" \"b.pdf\""));
        Accept(d);
    }));
    EXPECT_EQ(dialog.Files(), (QStringList{folder + "/a.pdf", folder + "/b.pdf"}));
    EXPECT_EQ(dialog.FileName(), folder + "/a.pdf");
}

TEST(OpenDialog, CancelKeepsTheNamesAsTheyWere)
{
    QTemporaryDir tmp;
    const QString folder = QDir(tmp.path()).canonicalPath();
    TouchFile(folder + "/a.pdf");
    TTntOpenDialogEx dialog;
    dialog.SetInitialDir(folder);
    dialog.SetFileName(QStringLiteral("kept.pdf"));
    // Even a name the close check has already seen is given back.
    int asked = 0;
    // During the check FileName already holds the new choice, so a handler can judge it.
    // Cancelling afterwards has to undo that.
    dialog.OnCanClose = [&](QObject* sender, bool& canClose) {
        EXPECT_EQ(sender, &dialog);
        EXPECT_EQ(dialog.FileName(), folder + "/a.pdf");
        ++asked;
        canClose = false;
    };
    EXPECT_FALSE(RunDialog(dialog, [&](QFileDialog* d) {
        dialog.EditHandle()->setText(QStringLiteral("a.pdf"));
        Accept(d);
        EXPECT_TRUE(d->isVisible());
        Cancel(d);
    }));
    // Only the accept is asked about; cancelling closes the dialog without calling the handler,
    // which would have refused.
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(dialog.FileName(), QStringLiteral("kept.pdf"));
    EXPECT_TRUE(dialog.Files().isEmpty());
}

TEST(OpenDialog, CloseCheckRefusalKeepsTheDialogOpen)
{
    QTemporaryDir tmp;
    const QString folder = QDir(tmp.path()).canonicalPath();
    TouchFile(folder + "/a.pdf");
    TTntOpenDialogEx dialog;
    dialog.SetInitialDir(folder);
    bool allow = false;
    // The handler reads allow at each call, so the same click is refused first and let through
    // once the flag changes.
    dialog.OnCanClose = [&](QObject*, bool& canClose) { canClose = allow; };
    ASSERT_TRUE(RunDialog(dialog, [&](QFileDialog* d) {
        dialog.EditHandle()->setText(QStringLiteral("a.pdf"));
        Accept(d);
        EXPECT_TRUE(d->isVisible());
        allow = true;
        Accept(d);
    }));
    EXPECT_EQ(dialog.FileName(), folder + "/a.pdf");
}

TEST(OpenDialog, NavigationIsAskedBeforeAndToldAfter)
{
    QTemporaryDir tmp;
    const QString folder = QDir(tmp.path()).canonicalPath();
    ASSERT_TRUE(QDir(folder).mkdir("sub"));
    TTntOpenDialogEx dialog;
    dialog.SetInitialDir(folder + "/sub");
    bool allow = false;
    QStringList log;
    // Builds a handler that logs the question and answers with the current value of allow. The
    // name is captured by value because the handler outlives this call; the log and the flag are
    // shared by reference.
    const auto ask = [&](const char* what) {
        return [&, what](QObject*, bool& proceed) {
            log << QString("ask ") + what;
            proceed = allow;
        };
    };
    const auto tell = [&](const char* what) { return [&, what](QObject*) { log << QString("told ") + what; }; };
    dialog.OnUpLevelNavigating = ask("up");
    dialog.OnUpLevelNavigate = tell("up");
    dialog.OnLastFolderNavigating = ask("back");
    dialog.OnLastFolderNavigate = tell("back");
    dialog.OnFolderCreating = ask("new folder");
    RunDialog(dialog, [&](QFileDialog* d) {
        const auto click = [d](const char* name) { d->findChild<QToolButton*>(QLatin1String(name))->click(); };
        // With allow false the folder must stay as it is, and no "told up" may reach the log.
        click("toParentButton");
        EXPECT_EQ(d->directory().absolutePath(), folder + "/sub");
        click("newFolderButton");
        EXPECT_EQ(QDir(folder + "/sub").entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList{});
        allow = true;
        click("toParentButton");
        EXPECT_EQ(d->directory().absolutePath(), folder);
        // The step up made "sub" the previous folder, so going back returns there.
        click("backButton");
        EXPECT_EQ(d->directory().absolutePath(), folder + "/sub");
        click("newFolderButton");
        // Only the count is checked, because Qt chooses the new folder's name.
        EXPECT_EQ(QDir(folder + "/sub").entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 1);
        // The keyboard's way up is asked about too.
        allow = false;
        // This is the action behind the keyboard shortcut, a separate way from the button. It has
        // to pass through the same question.
        d->findChild<QAction*>(QStringLiteral("qt_goto_parent_action"))->trigger();
        EXPECT_EQ(d->directory().absolutePath(), folder + "/sub");
        Cancel(d);
    });
    // The log shows the order: a question precedes its report, and a refused move leaves the
    // question alone. Creating a folder appears only as questions, since no handler for afterwards
    // is set.
    EXPECT_EQ(log, (QStringList{"ask up", "ask new folder", "ask up", "told up", "ask back", "told back",
                                "ask new folder", "ask up"}));
}

TEST(OpenDialog, DesktopIsAskedAboutFromThePlaces)
{
    QTemporaryDir home;
    // The desktop's place is derived from HOME, so it is pointed at a temporary folder before the
    // dialog is made. The old value is put back after the run, as the environment is shared by the
    // whole process.
    const QByteArray keptHome = qgetenv("HOME");
    qputenv("HOME", home.path().toUtf8());
    const QString desktop = QDir(home.path()).canonicalPath() + "/Desktop";
    ASSERT_TRUE(QDir().mkpath(desktop));
    TTntOpenDialogEx dialog;
    dialog.SetInitialDir(QDir(home.path()).canonicalPath());
    bool allow = false;
    int asked = 0, told = 0;
    dialog.OnDesktopNavigating = [&](QObject*, bool& proceed) {
        ++asked;
        proceed = allow;
    };
    dialog.OnDesktopNavigate = [&](QObject*) { ++told; };
    RunDialog(dialog, [&](QFileDialog* d) {
        EXPECT_TRUE(d->sidebarUrls().contains(QUrl::fromLocalFile(desktop)));
        QObject* places = d->findChild<QObject*>(QStringLiteral("sidebar"));
        ASSERT_NE(places, nullptr);
        // The sidebar's class is private to Qt, so its slot is called by name. The first call is
        // refused and leaves the folder unchanged.
        QMetaObject::invokeMethod(places, "goToUrl", Q_ARG(QUrl, QUrl::fromLocalFile(desktop)));
        EXPECT_NE(QFileInfo(d->directory().absolutePath()).canonicalFilePath(), desktop);
        allow = true;
        QMetaObject::invokeMethod(places, "goToUrl", Q_ARG(QUrl, QUrl::fromLocalFile(desktop)));
        EXPECT_EQ(QFileInfo(d->directory().absolutePath()).canonicalFilePath(), desktop);
        // Other places are not asked about.
        QMetaObject::invokeMethod(places, "goToUrl", Q_ARG(QUrl, QUrl::fromLocalFile(home.path())));
        Cancel(d);
    });
    qputenv("HOME", keptHome);
    // Of the three moves two went to the desktop and were asked about. One of those was allowed,
    // so the handler for afterwards ran once.
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(told, 1);
}

TEST(OpenDialog, EnterInTheFileNameBoxIsAskedAbout)
{
    QTemporaryDir tmp;
    const QString folder = QDir(tmp.path()).canonicalPath();
    TouchFile(folder + "/a.pdf");
    TTntOpenDialogEx dialog;
    dialog.SetInitialDir(folder);
    bool allow = false;
    int asked = 0, changes = 0;
    dialog.OnFilenameEntering = [&](QObject*, bool& proceed) {
        ++asked;
        proceed = allow;
    };
    dialog.OnFilenameChange = [&](QObject*) { ++changes; };
    ASSERT_TRUE(RunDialog(dialog, [&](QFileDialog* d) {
        QLineEdit* edit = dialog.EditHandle();
        // A widget gets the focus only in an active window, and the key presses below are meant
        // for a focused edit box.
        QApplication::setActiveWindow(d->window());
        edit->setFocus();
        ASSERT_TRUE(edit->hasFocus());
        QTest::keyClicks(edit, QStringLiteral("a.pdf"));
        // Each typed character is reported on its own: "a.pdf" makes five changes.
        EXPECT_EQ(changes, 5);
        QTest::keyClick(edit, Qt::Key_Return);
        EXPECT_TRUE(d->isVisible());
        allow = true;
        QTest::keyClick(edit, Qt::Key_Return);
        // If Enter did not close the dialog, it would stay open and block the test. Cancelling
        // ends the run with false, and the assertion around it then fails.
        if (d->isVisible())
            Cancel(d);
    }));
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(dialog.FileName(), folder + "/a.pdf");
}

TEST(OpenDialog, IncludeItemDecidesWhatTheFolderShows)
{
    QTemporaryDir tmp;
    const QString folder = QDir(tmp.path()).canonicalPath();
    TouchFile(folder + "/a.pdf");
    TouchFile(folder + "/b.pdf");
    TouchFile(folder + "/c.pdf");
    TTntOpenDialogEx dialog;
    dialog.SetInitialDir(folder);
    // The handler is asked about the folder's entries and clears include to hide one. Leaving out
    // "b.pdf" makes two rows of the three files.
    dialog.OnIncludeItem = [](const QFileInfo& item, bool& include) {
        include = item.fileName() != QLatin1String("b.pdf");
    };
    RunDialog(dialog, [&](QFileDialog* d) {
        auto* view = d->findChild<QAbstractItemView*>(QStringLiteral("listView"));
        const auto shown = [view] {
            QStringList names;
            const QModelIndex root = view->rootIndex();
            for (int row = 0; row < view->model()->rowCount(root); ++row)
                names << view->model()->index(row, 0, root).data().toString();
            // Sorted so that the comparison does not depend on the order in the view.
            names.sort();
            return names;
        };
        // The listing arrives in the background, so the test waits for two names before comparing
        // them.
        EXPECT_TRUE(QTest::qWaitFor([&] { return shown().size() == 2; }, 5000));
        EXPECT_EQ(shown(), (QStringList{"a.pdf", "c.pdf"}));
        Cancel(d);
    });
}

TEST(OpenDialog, EventHooksSeeTheWindowsEventsAndCanStopThem)
{
    TTntOpenDialogEx dialog;
    bool allowClose = false;
    int hooking = 0, hooked = 0;
    // Called before an event is dispatched; clearing allow stops it there. Events other than Close
    // keep the answer they came with, so the dialog works normally.
    dialog.OnEventHooking = [&](QObject* sender, QEvent* m, bool& allow) {
        EXPECT_EQ(sender, &dialog);
        ++hooking;
        if (m->type() == QEvent::Close)
            allow = allowClose;
    };
    dialog.OnEventHook = [&](QEvent*) { ++hooked; };
    EXPECT_FALSE(RunDialog(dialog, [&](QFileDialog* d) {
        d->window()->close();
        EXPECT_TRUE(d->window()->isVisible());
        allowClose = true;
        // Closing the window ends the run just as Cancel does, so Execute returns false without a
        // button being clicked.
        d->window()->close();
        EXPECT_FALSE(d->window()->isVisible());
    }));
    EXPECT_GT(hooking, 0);
    EXPECT_GT(hooked, 0);
    EXPECT_LT(hooked, hooking); // the refused close was not dispatched
}

TEST(OpenDialog, PanelsAreLentToTheDialogForOneRun)
{
    kestrova::test::EnsureQtApplication();
    foundation_test::TPreview preview;
    TTntOpenDialogEx dialog;
    dialog.CustDlgParams().SetFormName(TApCustDlgParams::Left, QStringLiteral("preview"));
    // No form answers to this name. The run must go on without a bottom panel, and the panel must
    // add nothing to the size.
    dialog.CustDlgParams().SetFormName(TApCustDlgParams::Bottom, QStringLiteral("Missing"));
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::red);
    dialog.CustDlgParams().SetIcon(QIcon(pixmap));
    // The second run shows that the form came back in a state in which it can be lent again.
    for (int run = 0; run < 2; ++run) {
        RunDialog(dialog, [&](QFileDialog* d) {
            QWidget* frame = d->window();
            EXPECT_EQ(preview.parentWidget(), frame);
            EXPECT_TRUE(preview.isVisible());
            EXPECT_EQ(dialog.CustDlgParams().PanelForm(TApCustDlgParams::Left), &preview);
            EXPECT_EQ(dialog.CustDlgParams().PanelForm(TApCustDlgParams::Bottom), nullptr);
            // The 120 is the width of the form on the left. The height stays 0 because the bottom
            // panel has no form.
            EXPECT_EQ(dialog.CustDlgParams().AddedSize(), QSize(120, 0));
            EXPECT_EQ(preview.width(), 120);
            EXPECT_LT(preview.x(), d->x());
            // The panel keeps its width of 120, but its height is stretched from 90 to that of the
            // whole window.
            EXPECT_EQ(preview.height(), frame->height());
            EXPECT_FALSE(frame->windowIcon().isNull());
            Cancel(d);
        });
        // The form belongs to the test, not the dialog. Qt deletes child widgets along with their
        // parent, so it must be released before the window goes; it ends up hidden and a window of
        // its own again.
        EXPECT_EQ(preview.parentWidget(), nullptr);
        EXPECT_FALSE(preview.isVisible());
        EXPECT_TRUE(preview.isWindow());
    }
}

TEST(OpenDialog, HelpButtonOnRequest)
{
    TTntOpenDialogEx dialog;
    dialog.SetOptions({TOpenOption::ShowHelp});
    int helped = 0;
    // The handler is set for the whole application and refers to a local counter, so it has to be
    // removed before this test returns.
    SetApplicationHelpHandler([&](int, const QString&) { ++helped; });
    RunDialog(dialog, [&](QFileDialog* d) {
        QPushButton* help = RoleButton(d, QDialogButtonBox::HelpRole);
        ASSERT_NE(help, nullptr);
        EXPECT_EQ(help->text(), QStringLiteral("&Help"));
        // Asking for help does not close the dialog, so it still has to be cancelled.
        help->click();
        Cancel(d);
    });
    SetApplicationHelpHandler(nullptr);
    EXPECT_EQ(helped, 1);
}

} // namespace
} // namespace foundation

#include "file_dialog_test.moc"
