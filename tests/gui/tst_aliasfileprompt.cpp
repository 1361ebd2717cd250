// The question a window start asks when no alias file exists at any of its places.

#include "base/settingsfile.h"
#include "gui/aliasfileprompt.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

void writeText(const QString &path, const QByteArray &text)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
}

// Plays the user: each time the question shows, keeps its text and presses the next button of
// `presses` (Close when they run out); each file dialog gets the next file of `files` typed in.
class User : public QObject {
public:
    User(QStringList presses, QStringList files) : m_presses(std::move(presses)), m_files(std::move(files))
    {
        connect(&m_timer, &QTimer::timeout, this, [this] { act(QApplication::activeModalWidget()); });
        m_timer.start(10);
    }
    QStringList questions;
    int fileDialogs = 0;

private:
    void act(QWidget *modal)
    {
        if (auto *files = qobject_cast<QFileDialog *>(modal)) {
            ++fileDialogs;
            if (m_files.isEmpty()) {
                files->reject();
                return;
            }
            files->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->setText(m_files.takeFirst());
            QMetaObject::invokeMethod(files, "accept");
            return;
        }
        auto *box = qobject_cast<QMessageBox *>(modal);
        if (!box)
            return;
        questions << box->text();
        const QString button = m_presses.isEmpty() ? QStringLiteral("btnClose") : m_presses.takeFirst();
        QPushButton *pressed = box->findChild<QPushButton *>(button);
        QVERIFY2(pressed, qPrintable(button));
        pressed->click();
    }

    QStringList m_presses;
    QStringList m_files;
    QTimer m_timer;
};

} // namespace

class TestAliasFilePrompt : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void answers_data()
    {
        QTest::addColumn<QStringList>("presses");
        QTest::addColumn<QStringList>("files"); // "good", "inventory" (no register alias), "missing"
        QTest::addColumn<bool>("chosen");
        QTest::addColumn<int>("questions");
        QTest::newRow("closed") << QStringList{} << QStringList{} << false << 1;
        QTest::newRow("file chosen") << QStringList{"btnChooseAliasFile"} << QStringList{"good"} << true << 1;
        QTest::newRow("file dialog cancelled, then closed")
            << QStringList{"btnChooseAliasFile"} << QStringList{} << false << 2;
        QTest::newRow("file without a register alias, then a good one")
            << QStringList{"btnChooseAliasFile", "btnChooseAliasFile"} << QStringList{"inventory", "good"} << true << 2;
        QTest::newRow("file without a register alias, then closed")
            << QStringList{"btnChooseAliasFile"} << QStringList{"inventory"} << false << 2;
    }

    // The question says where the agent looked and where the choice is kept; a file that names no
    // register alias is refused with its reason; only a good file is kept in the Settings File.
    void answers()
    {
        QFETCH(QStringList, presses);
        QFETCH(QStringList, files);
        QFETCH(bool, chosen);
        QFETCH(int, questions);
        QTemporaryDir dir;
        const QString good = dir.filePath(QStringLiteral("polling.cfg"));
        const QString inventory = dir.filePath(QStringLiteral("inventory.cfg"));
        writeText(good, "[TESSARY_TEC_DATA]\nPATH=D:\\Poll\\TEC\n");
        writeText(inventory, "[Tessary Inventory]\nPATH=D:\\Inventory\n");
        for (QString &f : files)
            f = f == u"good" ? good : inventory;
        // The configuration folder of an installed copy does not exist before the first save.
        const QString settings = dir.filePath(QStringLiteral("config/Kestrune SYSTEMS/Agent.INI"));
        const QStringList looked{dir.filePath(QStringLiteral("beside/TessaryAliases.cfg")),
                                 dir.filePath(QStringLiteral("config/TessaryAliases.cfg"))};

        User user(presses, files);
        const QString answer = askForAliasFile(looked, settings);

        QCOMPARE(user.questions.size(), questions);
        for (const QString &place : looked)
            QVERIFY2(user.questions.first().contains(place), qPrintable(user.questions.first()));
        QVERIFY(user.questions.first().contains(settings));
        if (files.contains(inventory))
            QVERIFY2(user.questions.at(1).contains(QLatin1String("names none of the register aliases")),
                     qPrintable(user.questions.at(1)));
        QCOMPARE(answer, chosen ? good : QString());
        QCOMPARE(SettingsFile(settings).readString(Settings::SectionData, Settings::KeyAliasFile), answer);
        QCOMPARE(QFile::exists(settings), chosen);
    }
};

QTEST_MAIN(TestAliasFilePrompt)
#include "tst_aliasfileprompt.moc"
