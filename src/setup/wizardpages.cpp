/*
 * Builds the setup wizard's pages on one shared frame. WizardPage lays out the side picture, a
 * content column filled through addText and body(), a separator and the three buttons, and turns
 * their clicks and the close box into signals for the wizard to act on. Each page fills the column
 * in its constructor. Pages that show options exchange them with InstallOptions through load and
 * store, and enable Next only while what they hold is usable. CopyFilePage shows copying progress
 * in thousandths, and ResultPage with its two subclasses ends the run with one Finish button.
 */
#include "setup/wizardpages.h"

#include "setup/setupartwork.h"
#include "setup/setupscript.h"
#include "setup/shortcuts.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QVBoxLayout>

#include <functional>

static QString pageCaption() { return SetupScript::ProductName + QStringLiteral(" Setup"); }

WizardPage::WizardPage(QWidget *parent, const QString &caption, const QString &title) : QDialog(parent)
{
    setWindowTitle(caption);
    setFixedSize(PageSize);
    setWindowModality(Qt::WindowModal);
    setFont(SetupArtwork::arial(11));

    m_side = new QLabel(this);
    m_side->setObjectName(QStringLiteral("imgSide"));
    m_side->setGeometry(8, 8, SetupArtwork::SidePictureSize.width(), SetupArtwork::SidePictureSize.height());
    m_side->setPixmap(SetupArtwork::sidePicture());

    m_content = new QWidget(this);
    // Content starts right of the 146-pixel strip beside the picture: width 478 - 154 - 10 = 314,
    // and as tall as the side picture.
    m_content->setGeometry(154, 8, PageSize.width() - 154 - 10, SetupArtwork::SidePictureSize.height());
    m_body = new QVBoxLayout(m_content);
    m_body->setContentsMargins(0, 0, 0, 0);
    if (!title.isEmpty()) {
        auto *heading = new QLabel(title, m_content);
        heading->setObjectName(QStringLiteral("lblTitle"));
        heading->setFont(SetupArtwork::arial(16, true));
        m_body->addWidget(heading);
    }

    auto *line = new QFrame(this);
    line->setObjectName(QStringLiteral("bvlSeparator"));
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    // Spans x 8 to 470 just above the button row at y 362.
    line->setGeometry(8, 354, PageSize.width() - 16, 2);

    m_previous = new QPushButton(QStringLiteral("< Previous"), this);
    m_previous->setObjectName(QStringLiteral("btnPrevious"));
    // Previous (212–292) and Next (292–372) touch; Cancel sits 14 pixels to the right at 386–466.
    m_previous->setGeometry(212, 362, 80, 25);
    m_next = new QPushButton(QStringLiteral("Next >"), this);
    m_next->setObjectName(QStringLiteral("btnNext"));
    m_next->setGeometry(292, 362, 80, 25);
    // Enter anywhere on the page presses Next.
    m_next->setDefault(true);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancel->setObjectName(QStringLiteral("btnCancel"));
    m_cancel->setGeometry(386, 362, 80, 25);
    connect(m_previous, &QPushButton::clicked, this, &WizardPage::previousClicked);
    connect(m_next, &QPushButton::clicked, this, &WizardPage::nextClicked);
    connect(m_cancel, &QPushButton::clicked, this, &WizardPage::cancelClicked);
}

// QDialog would close the page here; instead only a signal goes out, and the page stays open until
// the wizard acts on it. With neither button visible and enabled, Escape does nothing.
void WizardPage::reject()
{
    // The close box (or Escape) is Cancel where the page has one, else Finish on the last pages.
    if (m_cancel->isVisible() && m_cancel->isEnabled())
        Q_EMIT cancelClicked();
    else if (m_next->isVisible() && m_next->isEnabled())
        Q_EMIT nextClicked();
}

void WizardPage::showEvent(QShowEvent *event)
{
    // In front of the main window, below its title, so that the title stays in sight.
    if (QWidget *main = parentWidget()) {
        const QRect g = main->geometry();
        // Centred across the main window, with its top 70 pixels down, or less when the window is
        // short. With a main height of 500 and a page of 395 the offset is 70; at 420 it is 25;
        // when the window is shorter than the page it is 0.
        move(g.x() + (g.width() - width()) / 2, g.y() + std::max(0, std::min(70, g.height() - height())));
    }
    QDialog::showEvent(event);
    // Set after the base show so that the focus lands on the visible button.
    m_next->setFocus();
}

QLabel *WizardPage::addText(const QString &text)
{
    auto *label = new QLabel(text, m_content);
    label->setWordWrap(true);
    // Plain text, so any markup characters in the strings are shown as typed.
    label->setTextFormat(Qt::PlainText);
    m_body->addWidget(label);
    return label;
}

// --- the pages -------------------------------------------------------------------------------

WelcomePage::WelcomePage(QWidget *parent) : WizardPage(parent, pageCaption(), QStringLiteral("Welcome"))
{
    setObjectName(QStringLiteral("WelcomeDlg"));
    addText(QStringLiteral("This program will install the software on your computer."));
    addText(QStringLiteral("Please close every other program before you go on, the polling software "
                           "above all, so that no file the setup replaces is in use."));
    addText(QStringLiteral("Click Cancel to leave the setup now and close those programs first. "
                           "Click Next to go on with the setup."));
    // The stretch keeps the texts at the top of the column.
    body()->addStretch();
}

// Example: "Notes\n=====\n\nfirst line\n  second line" gives "Notes\n\nfirst line second line".
// Whitespace-only lines also separate blocks, and a block made only of underlines disappears.
QString reflow(const QString &text)
{
    // The file is wrapped for a wide editor; the page is narrow. Paragraphs (blank-line separated)
    // become one line each, which the page wraps itself; underlines of headings are dropped.
    static const QRegularExpression underline(QStringLiteral("^[=-]+$"));
    QStringList paragraphs;
    // SkipEmptyParts drops the empty pieces that leading or trailing blank lines would leave.
    for (const QString &block : text.split(QRegularExpression(QStringLiteral("\\n\\s*\\n")), Qt::SkipEmptyParts)) {
        QStringList words;
        for (const QString &line : block.split(QLatin1Char('\n'))) {
            const QString t = line.trimmed();
            // The pattern needs the whole trimmed line to be = or - characters, so "- item" stays.
            if (!t.isEmpty() && !underline.match(t).hasMatch())
                words << t;
        }
        if (!words.isEmpty())
            paragraphs << words.join(QLatin1Char(' '));
    }
    return paragraphs.join(QStringLiteral("\n\n"));
}

ReadmePage::ReadmePage(QWidget *parent) : WizardPage(parent, pageCaption(), QStringLiteral("Read Me"))
{
    setObjectName(QStringLiteral("ReadmeDlg"));
    addText(QStringLiteral("Please read the following notes before you go on."));
    auto *text = new QPlainTextEdit(content());
    text->setObjectName(QStringLiteral("memReadme"));
    text->setReadOnly(true);
    // When the resource cannot be opened, the box stays empty and the page is shown regardless.
    QFile f(QStringLiteral(":/payload/TessaryArchive_readme.txt"));
    if (f.open(QIODevice::ReadOnly))
        text->setPlainText(reflow(QString::fromUtf8(f.readAll())));
    // Stretch factor 1 gives the text box all the height the labels leave.
    body()->addWidget(text, 1);
}

// A folder edit with a Browse button; the dialog opens at the edit's current text, and cancelling
// it (an empty result) leaves the text unchanged.
class DestinationBox : public QWidget {
public:
    explicit DestinationBox(QWidget *parent) : QWidget(parent)
    {
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *caption = new QLabel(QStringLiteral("Destination folder:"), this);
        layout->addWidget(caption);
        auto *row = new QHBoxLayout;
        m_edit = new QLineEdit(this);
        m_edit->setObjectName(QStringLiteral("edtDestination"));
        auto *browse = new QPushButton(QStringLiteral("Browse..."), this);
        browse->setObjectName(QStringLiteral("btnBrowse"));
        row->addWidget(m_edit, 1);
        row->addWidget(browse);
        layout->addLayout(row);
        QObject::connect(browse, &QPushButton::clicked, this, [this] {
            const QString dir = QFileDialog::getExistingDirectory(this, QStringLiteral("Destination folder"),
                                                                  m_edit->text());
            if (!dir.isEmpty())
                m_edit->setText(QDir::toNativeSeparators(dir));
        });
    }
    QLineEdit *edit() const { return m_edit; }
    void setFolder(const QString &folder)
    {
        m_edit->setText(QDir::toNativeSeparators(folder));
        // Cursor at the start, so a long path shows its drive and first folders.
        m_edit->setCursorPosition(0);
    }

private:
    QLineEdit *m_edit;
};

// Next only with a full path to install into.
static void guardDestination(QLineEdit *edit, QPushButton *next, const std::function<bool()> &more = {})
{
    // A relative entry such as "Programs\Tessary" or a blank one disables Next; more, when given,
    // is an extra condition that must also hold. The pointers and a copy of more are captured by
    // value.
    const auto check = [=] {
        const QString d = QDir::fromNativeSeparators(edit->text().trimmed());
        next->setEnabled(!d.isEmpty() && QDir::isAbsolutePath(d) && (!more || more()));
    };
    // Run on every edit with next as the context object, and once right away below, so the button
    // starts out in the right state.
    QObject::connect(edit, &QLineEdit::textChanged, next, check);
    check();
}

InstallTypePage::InstallTypePage(QWidget *parent) : WizardPage(parent, pageCaption(), QStringLiteral("Setup Type"))
{
    setObjectName(QStringLiteral("InstallTypeDlg"));
    addText(QStringLiteral("Choose the type of setup you prefer."));
    auto *full = new QRadioButton(QStringLiteral("Full"), content());
    full->setObjectName(QStringLiteral("rbFull"));
    // The only type offered, so it is checked from the start.
    full->setChecked(true);
    QFont bold = full->font();
    bold.setBold(true);
    full->setFont(bold);
    body()->addWidget(full);
    auto *fullText = addText(QStringLiteral("The program with its read-me file and its help files."));
    fullText->setIndent(20);
    body()->addStretch();
    m_destination = new DestinationBox(content());
    body()->addWidget(m_destination);
    guardDestination(m_destination->edit(), nextButton());
}

void InstallTypePage::load(const InstallOptions &options)
{
    m_destination->setFolder(options.destination);
}

void InstallTypePage::store(InstallOptions &options) const
{
    // Stored trimmed and with forward slashes; setFolder turns it back into native separators on
    // load.
    options.destination = QDir::fromNativeSeparators(m_destination->edit()->text().trimmed());
}

FileGroupsPage::FileGroupsPage(QWidget *parent) : WizardPage(parent, pageCaption(), QStringLiteral("Select Components"))
{
    setObjectName(QStringLiteral("InstallFileGroupsDlg"));
    addText(QStringLiteral("Select the components you want to install; clear those you do not want."));
    const QList<SetupScript::FileGroup> groups = SetupScript::fileGroups();
    // fileGroups() must return at least two groups, one for each check box.
    for (int i = 0; i < 2; ++i) {
        m_groups[i] = new QCheckBox(groups[i].name, content());
        m_groups[i]->setObjectName(QStringLiteral("chkGroup%1").arg(i));
        m_groups[i]->setChecked(true);
        body()->addWidget(m_groups[i]);
        auto *d = addText(groups[i].description);
        d->setIndent(20);
        connect(m_groups[i], &QCheckBox::toggled, this, &FileGroupsPage::update);
    }
    body()->addStretch();
    m_destination = new DestinationBox(content());
    body()->addWidget(m_destination);
    guardDestination(m_destination->edit(), nextButton(),
                     [this] { return m_groups[0]->isChecked() || m_groups[1]->isChecked(); });
}

// Re-emits textChanged with the unchanged text, so the check set up by guardDestination runs again
// after a box is toggled.
void FileGroupsPage::update() { Q_EMIT m_destination->edit()->textChanged(m_destination->edit()->text()); }

void FileGroupsPage::load(const InstallOptions &options)
{
    m_groups[SetupScript::ProgramGroup]->setChecked(options.programFiles);
    m_groups[SetupScript::HelpGroup]->setChecked(options.helpFiles);
    m_destination->setFolder(options.destination);
}

void FileGroupsPage::store(InstallOptions &options) const
{
    options.programFiles = m_groups[SetupScript::ProgramGroup]->isChecked();
    options.helpFiles = m_groups[SetupScript::HelpGroup]->isChecked();
    options.destination = QDir::fromNativeSeparators(m_destination->edit()->text().trimmed());
}

SelectFolderPage::SelectFolderPage(QWidget *parent)
    : WizardPage(parent, pageCaption(), QStringLiteral("Select Program Folder"))
{
    setObjectName(QStringLiteral("SelectFolderDlg"));
    addText(QStringLiteral("The setup adds the program's shortcuts to the program folder below. Type a "
                           "new folder name, or choose one from the existing folders."));
    addText(QStringLiteral("Program folder:"));
    m_folder = new QLineEdit(content());
    m_folder->setObjectName(QStringLiteral("edtFolder"));
    body()->addWidget(m_folder);
    addText(QStringLiteral("Existing folders:"));
    m_folders = new QListWidget(content());
    m_folders->setObjectName(QStringLiteral("lstFolders"));
    m_folders->addItems(Shortcuts::existingMenuFolders());
    body()->addWidget(m_folders, 1);
    // Choosing an existing folder copies its name into the edit, which runs the check below.
    connect(m_folders, &QListWidget::currentTextChanged, m_folder, &QLineEdit::setText);
    // Next is enabled only while the trimmed folder name is not empty.
    const auto check = [this] { nextButton()->setEnabled(!m_folder->text().trimmed().isEmpty()); };
    connect(m_folder, &QLineEdit::textChanged, this, check);
}

void SelectFolderPage::load(const InstallOptions &options) { m_folder->setText(options.menuFolder); }

void SelectFolderPage::store(InstallOptions &options) const { options.menuFolder = m_folder->text().trimmed(); }

CopyFilePage::CopyFilePage(QWidget *parent)
    : WizardPage(parent, pageCaption(), QStringLiteral("Copying installation files"))
{
    setObjectName(QStringLiteral("CopyFileDlg"));
    addText(QStringLiteral("Please wait while the setup copies the files to your computer."));
    m_file = addText(QString());
    m_file->setObjectName(QStringLiteral("lblFile"));
    m_fileBar = new QProgressBar(content());
    m_fileBar->setObjectName(QStringLiteral("barFile"));
    // Thousandths rather than bytes, so file sizes past the int range still fit the bar.
    m_fileBar->setRange(0, 1000);
    m_fileBar->setValue(0);
    body()->addWidget(m_fileBar);
    addText(QStringLiteral("Total:"));
    m_totalBar = new QProgressBar(content());
    m_totalBar->setObjectName(QStringLiteral("barTotal"));
    m_totalBar->setRange(0, 1000);
    m_totalBar->setValue(0);
    body()->addWidget(m_totalBar);
    body()->addStretch();
    // Only Cancel remains while copying, so Escape maps to it.
    previousButton()->hide();
    nextButton()->hide();
}

// For example, 250 of 1000 bytes gives 250. A zero or negative total gives 1000, so an empty file
// shows a full bar.
static int permille(qint64 done, qint64 total) { return total > 0 ? int(done * 1000 / total) : 1000; }

void CopyFilePage::showProgress(const CopyProgress &progress)
{
    m_file->setText(QStringLiteral("Copying: ") + progress.file);
    m_fileBar->setValue(permille(progress.fileDone, progress.fileSize));
    m_totalBar->setValue(permille(progress.totalDone, progress.totalSize));
}

ResultPage::ResultPage(QWidget *parent, const QString &name, const QString &title)
    : WizardPage(parent, pageCaption(), title)
{
    setObjectName(name);
    m_text = addText(QString());
    m_text->setObjectName(QStringLiteral("lblResult"));
    body()->addStretch();
    m_previous->hide();
    m_cancel->hide();
    m_next->setText(QStringLiteral("Finish"));
    m_next->setObjectName(QStringLiteral("btnFinish"));
    // Finish takes Cancel's place. With Cancel hidden, reject() turns Escape and the close box
    // into Finish.
    m_next->setGeometry(m_cancel->geometry());
}

GoodInstallationPage::GoodInstallationPage(QWidget *parent)
    : ResultPage(parent, QStringLiteral("GoodInstallationDlg"), QStringLiteral("Setup complete"))
{
}

void GoodInstallationPage::load(const InstallOptions &options)
{
    // Built from the stored destination and program folder, so the wizard must call load after the
    // options are final.
    m_text->setText(SetupScript::ProductName + QStringLiteral(" has been installed in ") +
                    QDir::toNativeSeparators(options.destination) +
                    QStringLiteral(".\n\nYou find it in the program folder \"") + options.menuFolder +
                    QStringLiteral("\" of the applications menu and on the desktop.\n\nClick Finish to close the setup."));
}

BadInstallationPage::BadInstallationPage(QWidget *parent)
    : ResultPage(parent, QStringLiteral("BadInstallationDlg"), QStringLiteral("Setup incomplete"))
{
}

void BadInstallationPage::setReason(const QString &reason)
{
    // The reason stands between the fixed opening and closing text.
    m_text->setText(SetupScript::ProductName + QStringLiteral(" was not installed.\n\n") + reason +
                    QStringLiteral("\n\nNothing of this installation was left on the computer; what was there "
                                   "before is unchanged.\n\nClick Finish to close the setup."));
}
