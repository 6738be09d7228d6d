#include "foundation/ui/file_dialog.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMimeDatabase>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QStandardPaths>
#include <QStyle>
#include <QTreeView>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <utility>

#include "foundation/ui/application_help.h"
#include "foundation/ui/dialog_translation.h"
#include "foundation/ui/file_dialog_conversions.h"

namespace foundation {
namespace {

const char* const kCaptionKeys[DialogCaptionCount] = {
    "IDS_Save_as_type", "IDS_File_name", "IDS_Drives",  "IDS_Read-only", "IDS_Help",
    "IDS_OK",           "IDS_Save",      "IDS_Save_in", "IDS_Cancel",
};
const char* const kInitialCaptions[DialogCaptionCount] = {
    "Save as &type:", "File &name:", "&Drives:", "&Read-only", "&Help", "OK", "&Save", "Save &in:", "Cancel",
};

// The dialog's own commands that are asked about first. The file dialog wires
// its buttons and actions to these slots; each connection is taken over so
// that the question comes before the command.
enum class Command { UpLevel, LastFolder, NewFolder };
struct CommandSlot {
    Command command;
    const char* slot; // as SLOT() spells it
    const char* name; // for invokeMethod
};
const CommandSlot kCommandSlots[] = {
    {Command::UpLevel, SLOT(_q_navigateToParent()), "_q_navigateToParent"},
    {Command::LastFolder, SLOT(_q_navigateBackward()), "_q_navigateBackward"},
    {Command::NewFolder, SLOT(_q_createDirectory()), "_q_createDirectory"},
};

} // namespace

const char* DialogCaptionKey(TDialogCaption Which)
{
    const int i = static_cast<int>(Which);
    return i >= 0 && i < DialogCaptionCount ? kCaptionKeys[i] : nullptr;
}

// Asks OnIncludeItem about every item of the folder shown.
class IncludeItemFilter : public QSortFilterProxyModel {
public:
    IncludeItemFilter(TTntOpenDialogEx* Owner, QFileDialog* Dialog, QObject* Parent)
        : QSortFilterProxyModel(Parent), owner_(Owner), dialog_(Dialog)
    {}

protected:
    bool filterAcceptsRow(int Row, const QModelIndex& Parent) const override
    {
        auto* files = qobject_cast<QFileSystemModel*>(sourceModel());
        if (!files || !owner_->OnIncludeItem)
            return true;
        const QFileInfo item = files->fileInfo(files->index(Row, 0, Parent));
        // Folders on the way to the one shown are not items of the view.
        if (item.absolutePath() != dialog_->directory().absolutePath())
            return true;
        bool include = true;
        owner_->OnIncludeItem(item, include);
        return include;
    }

private:
    TTntOpenDialogEx* owner_;
    QFileDialog* dialog_;
};

// What the list's type column says of a folder and of the files that the
// name filters ("PDF document (*.pdf)") show.
QStringList TypeNames(const QStringList& Filters)
{
    QStringList names{QCoreApplication::translate("QAbstractFileIconProvider", "Folder", "All other platforms")};
    const QMimeDatabase types;
    for (const QString& filter : Filters) {
        const QString patterns = filter.section(QLatin1Char('('), -1).chopped(1);
        for (const QString& pattern : patterns.split(QLatin1Char(' '), Qt::SkipEmptyParts))
            if (pattern.startsWith(QLatin1String("*.")) && pattern != QLatin1String("*.*"))
                names << types.mimeTypeForFile(QLatin1String("file") + pattern.mid(1), QMimeDatabase::MatchExtension)
                             .comment();
    }
    return names;
}

// The file dialog, embedded in the frame that carries the panels.
class FileDialogWidget : public QFileDialog {
    Q_OBJECT
public:
    FileDialogWidget(TTntOpenDialogEx* Owner, QWidget* Parent) : QFileDialog(Parent), owner_(Owner)
    {
        setWindowFlags(Qt::Widget);
        setOption(QFileDialog::DontUseNativeDialog);
    }

    // Takes over the commands that the owner asks about first.
    void HookCommands()
    {
        for (QObject* child : findChildren<QObject*>()) {
            for (const CommandSlot& c : kCommandSlots) {
                if (qobject_cast<QAbstractButton*>(child) && disconnect(child, SIGNAL(clicked()), this, c.slot)) {
                    connect(static_cast<QAbstractButton*>(child), &QAbstractButton::clicked, this,
                            [this, c] { Run(c); });
                } else if (qobject_cast<QAction*>(child) && disconnect(child, SIGNAL(triggered()), this, c.slot)) {
                    connect(static_cast<QAction*>(child), &QAction::triggered, this, [this, c] { Run(c); });
                }
            }
        }
        // The places list: the desktop is asked about, every other place is not.
        if (QObject* sidebar = findChild<QObject*>(QStringLiteral("sidebar"))) {
            const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
            if (!desktop.isEmpty() && QFileInfo(desktop).isDir()) {
                desktopUrl_ = QUrl::fromLocalFile(desktop);
                QList<QUrl> places = sidebarUrls();
                if (!places.contains(desktopUrl_))
                    setSidebarUrls(places << desktopUrl_);
            }
            if (disconnect(sidebar, SIGNAL(goToUrl(QUrl)), this, SLOT(_q_goToUrl(QUrl))))
                connect(sidebar, SIGNAL(goToUrl(QUrl)), this, SLOT(GoToPlace(QUrl)));
        }
        if (QLineEdit* edit = FileNameEdit()) {
            connect(edit, &QLineEdit::textChanged, this, [this] {
                if (owner_->OnFilenameChange)
                    owner_->OnFilenameChange(owner_);
            });
        }
    }

    QLineEdit* FileNameEdit() const { return findChild<QLineEdit*>(QStringLiteral("fileNameEdit")); }

    // How much wider the dialog must be for every column of the detailed
    // list to show its caption and its widest values (measured on samples:
    // the folder is read after the dialog opens). The columns after the name
    // take their width; the last one fills what is left.
    int WidthForColumns(const QStringList& Types) const
    {
        auto* list = findChild<QTreeView*>(QStringLiteral("treeView"));
        if (!list)
            return 0;
        const QLocale locale = QLocale::system();
        const QStringList samples[] = {
            {},
            {locale.formattedDataSize(Q_INT64_C(1000) * 1024 * 1024 - 1)},
            Types,
            {locale.toString(QDateTime(QDate(2000, 12, 28), QTime(23, 58, 58)), QLocale::ShortFormat)},
        };
        const QFontMetricsF metrics(list->font());
        const int margins = 2 * (list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 1);
        QHeaderView* header = list->header();
        int needed = 0;
        for (int column = 0; column < header->count(); ++column) {
            if (header->isSectionHidden(column))
                continue;
            int width = column == 0 ? header->sectionSize(0) : header->sectionSizeHint(column);
            if (column < int(std::size(samples)))
                for (const QString& sample : samples[column])
                    width = std::max(width, int(std::ceil(metrics.horizontalAdvance(sample))) + margins);
            if (column > 0)
                header->resizeSection(column, width);
            needed += width;
        }
        const int shown = list->width() - 2 * list->frameWidth() -
                          list->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, list);
        return std::max(0, needed - shown);
    }

protected:
    // Laid out, before the window appears: widened for the list's columns.
    void showEvent(QShowEvent* Event) override
    {
        QFileDialog::showEvent(Event);
        const int wider = WidthForColumns(TypeNames(nameFilters()));
        if (wider > 0 && window()->layout()) {
            setMinimumWidth(width() + wider);
            window()->layout()->activate();
        }
    }

public:
    void accept() override
    {
        // Enter in the file-name box is asked about before the dialog acts on it.
        QLineEdit* edit = FileNameEdit();
        if (edit && edit->hasFocus() && owner_->OnFilenameEntering) {
            bool allow = true;
            owner_->OnFilenameEntering(owner_, allow);
            if (!allow)
                return;
        }
        QFileDialog::accept();
    }

    void done(int Result) override
    {
        if (Result == QDialog::Accepted && !owner_->FileOk(selectedFiles()))
            return;
        QFileDialog::done(Result);
    }

private Q_SLOTS:
    void GoToPlace(const QUrl& Url)
    {
        const bool desktop = !desktopUrl_.isEmpty() && Url == desktopUrl_;
        if (desktop && owner_->OnDesktopNavigating) {
            bool allow = true;
            owner_->OnDesktopNavigating(owner_, allow);
            if (!allow)
                return;
        }
        QMetaObject::invokeMethod(this, "_q_goToUrl", Q_ARG(QUrl, Url));
        if (desktop && owner_->OnDesktopNavigate)
            owner_->OnDesktopNavigate(owner_);
    }

private:
    void Run(const CommandSlot& c)
    {
        const TTntOpenDialogEx::TAllowProceedEvent* question = nullptr;
        const TTntOpenDialogEx::TNotifyEvent* told = nullptr;
        switch (c.command) {
        case Command::UpLevel:
            question = &owner_->OnUpLevelNavigating;
            told = &owner_->OnUpLevelNavigate;
            break;
        case Command::LastFolder:
            question = &owner_->OnLastFolderNavigating;
            told = &owner_->OnLastFolderNavigate;
            break;
        case Command::NewFolder: question = &owner_->OnFolderCreating; break;
        }
        if (*question) {
            bool allow = true;
            (*question)(owner_, allow);
            if (!allow)
                return;
        }
        QMetaObject::invokeMethod(this, c.name);
        if (told && *told)
            (*told)(owner_);
    }

    TTntOpenDialogEx* owner_;
    QUrl desktopUrl_;
};

// The dialog window: the file dialog in the middle, panels around it. Every
// event of the window passes the owner's hooks.
class FileDialogFrame : public QDialog {
public:
    FileDialogFrame(TTntOpenDialogEx* Owner, QWidget* Parent) : QDialog(Parent), owner_(Owner) {}
    void Unhook() { owner_ = nullptr; }

protected:
    bool event(QEvent* e) override
    {
        if (!owner_)
            return QDialog::event(e);
        TTntOpenDialogEx* owner = owner_;
        if (owner->OnEventHooking) {
            bool allow = true;
            owner->OnEventHooking(owner, e, allow);
            if (!allow) {
                e->ignore(); // unhandled, so a refused close leaves the dialog open
                return true;
            }
        }
        const bool handled = QDialog::event(e);
        if (owner_ && owner->OnEventHook)
            owner->OnEventHook(e);
        return handled;
    }

private:
    TTntOpenDialogEx* owner_;
};

TTntOpenDialogEx::TTntOpenDialogEx(QObject* Owner) : QObject(Owner)
{
    for (int i = 0; i < DialogCaptionCount; ++i)
        captions_[i] = QString::fromLatin1(kInitialCaptions[i]);
}

TTntOpenDialogEx::~TTntOpenDialogEx() = default;

TTntSaveDialogEx::TTntSaveDialogEx(QObject* Owner) : TTntOpenDialogEx(Owner) {}

void TTntOpenDialogEx::SetInitialDir(const QString& Value) { initialDir_ = InitialDirWithoutTrailingSlash(Value); }

void TTntOpenDialogEx::SetTranslate(TTranslateStr* Translator)
{
    if (!Translator)
        return;
    for (int i = 0; i < DialogCaptionCount; ++i)
        captions_[i] = TranslateDialogKey(Translator, kCaptionKeys[i]);
}

QFileDialog* TTntOpenDialogEx::RunningDialog() const { return running_; }

QLineEdit* TTntOpenDialogEx::EditHandle() const
{
    if (!running_ || !running_->isVisible())
        return nullptr;
    return running_->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
}

bool TTntOpenDialogEx::FileOk(const QStringList& Chosen)
{
    files_ = Chosen.isEmpty() ? QStringList{QString()} : Chosen;
    fileName_ = files_.first();
    bool canClose = true;
    if (OnCanClose)
        OnCanClose(this, canClose);
    return canClose;
}

bool TTntOpenDialogEx::Execute()
{
    const QString keptFileName = fileName_;
    const QStringList keptFiles = files_;

    FileDialogFrame frame(this, qobject_cast<QWidget*>(parent()));
    auto* dialog = new FileDialogWidget(this, &frame);
    const bool save = IsSaveDialog();
    dialog->setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    if (save)
        dialog->setFileMode(QFileDialog::AnyFile);
    else if (options_.Contains(TOpenOption::AllowMultiSelect))
        dialog->setFileMode(QFileDialog::ExistingFiles);
    else if (options_.Contains(TOpenOption::FileMustExist))
        dialog->setFileMode(QFileDialog::ExistingFile);
    else
        dialog->setFileMode(QFileDialog::AnyFile);
    // Replacing a file is the caller's question unless it asks the dialog to.
    dialog->setOption(QFileDialog::DontConfirmOverwrite, !options_.Contains(TOpenOption::OverwritePrompt));
    // The type box shows the descriptions only, as the filter gives them.
    dialog->setOption(QFileDialog::HideNameFilterDetails, true);

    const QStringList filters = ConvertDialogFilter(filter_);
    if (!filters.isEmpty()) {
        dialog->setNameFilters(filters);
        const int index = filterIndex_ >= 1 && filterIndex_ <= filters.size() ? filterIndex_ : 1;
        dialog->selectNameFilter(filters[index - 1]);
    }
    const QString suffix = DefaultSuffixOf(defaultExt_);
    dialog->setDefaultSuffix(suffix);
    if (!initialDir_.isEmpty())
        dialog->setDirectory(initialDir_);
    if (!fileName_.isEmpty())
        dialog->selectFile(fileName_);

    const auto caption = [this](TDialogCaption c) { return captions_[static_cast<int>(c)]; };
    const auto label = [dialog](QFileDialog::DialogLabel l, const QString& text) {
        if (!text.isEmpty())
            dialog->setLabelText(l, text);
    };
    label(QFileDialog::FileType, caption(TDialogCaption::SaveAsType));
    label(QFileDialog::FileName, caption(TDialogCaption::FileName));
    label(QFileDialog::Accept, caption(save ? TDialogCaption::Save : TDialogCaption::OK));
    label(QFileDialog::Reject, caption(TDialogCaption::Cancel));
    // The open dialog keeps the file dialog's own "Look in" label.
    if (save)
        label(QFileDialog::LookIn, caption(TDialogCaption::SaveIn));
    // A label shows its accelerator as one only with a control to go to:
    // each label takes the control beside it, and Alt with the marked letter
    // moves there.
    for (const auto& [labelName, controlName] :
         {std::pair{"lookInLabel", "lookInCombo"}, std::pair{"fileNameLabel", "fileNameEdit"},
          std::pair{"fileTypeLabel", "fileTypeCombo"}}) {
        auto* text = dialog->findChild<QLabel*>(QLatin1String(labelName));
        auto* control = dialog->findChild<QWidget*>(QLatin1String(controlName));
        if (text && control && !text->buddy())
            text->setBuddy(control);
    }
    if (options_.Contains(TOpenOption::ShowHelp)) {
        if (auto* box = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))) {
            QPushButton* help = box->addButton(QDialogButtonBox::Help);
            if (!caption(TDialogCaption::Help).isEmpty())
                help->setText(caption(TDialogCaption::Help));
            connect(help, &QPushButton::clicked, &frame, [] { ShowApplicationHelp(0, QString()); });
        }
    }

    if (OnIncludeItem)
        dialog->setProxyModel(new IncludeItemFilter(this, dialog, dialog));
    dialog->HookCommands();

    frame.setWindowTitle(title_.isEmpty() ? dialog->windowTitle() : title_);
    if (!custDlgParams_.Icon().isNull())
        frame.setWindowIcon(custDlgParams_.Icon());
    auto* layout = new QGridLayout(&frame);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(dialog, 1, 1);
    custDlgParams_.InsertPanels(&frame, layout);
    if (!options_.Contains(TOpenOption::EnableSizing))
        layout->setSizeConstraint(QLayout::SetFixedSize);
    connect(dialog, &QDialog::finished, &frame, &QDialog::done);
    dialog->show();

    running_ = dialog;
    const int result = frame.exec();
    running_ = nullptr;
    custDlgParams_.RemovePanels();
    frame.Unhook();

    if (result != QDialog::Accepted) {
        fileName_ = keptFileName;
        files_ = keptFiles;
        return false;
    }
    // The type box lists the filters in order; its text is the description alone.
    const auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    const int chosenFilter = types ? types->currentIndex() : filters.indexOf(dialog->selectedNameFilter());
    if (chosenFilter >= 0 && chosenFilter < filters.size())
        filterIndex_ = chosenFilter + 1;
    const QString chosenSuffix = QFileInfo(fileName_).suffix();
    if (!suffix.isEmpty() && chosenSuffix.compare(suffix, Qt::CaseInsensitive) != 0)
        options_.Include(TOpenOption::ExtensionDifferent);
    else
        options_.Exclude(TOpenOption::ExtensionDifferent);
    return true;
}

} // namespace foundation

#include "file_dialog.moc"
