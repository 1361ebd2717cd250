/*
 * Checks that each options dialog, opened on a Settings File that is binary or oversized, warns
 * once, shows the defaults with OK disabled, and leaves the file's bytes alone however it is
 * closed; a missing file gives no warning and leaves OK enabled. A BoxAnswerer is created before
 * each dialog so that any modal message box raised while the dialog is built is caught. It records
 * the box's text, takes a screenshot and clicks OK. After closing the dialog, the test compares
 * the file's bytes with what it wrote.
 */
#include "base/modalresult.h"
#include "gui/tfrmautorunopt.h"
#include "gui/tfrmemail.h"
#include "gui/tfrmftp.h"
#include "gui/tfrmretention.h"
#include "support/screenshot.h"

#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

#include <sys/stat.h>

namespace {

// Answers every message box with OK and keeps its text.
class BoxAnswerer : public QObject {
public:
    // The box is modal and appears inside openDialog, so only a timer firing in the box's own
    // event loop can reach it; a 5 ms poll finds it quickly.
    BoxAnswerer()
    {
        m_poll.setInterval(5);
        connect(&m_poll, &QTimer::timeout, this, [this] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            // m_handled keeps a box that stays active across several ticks from being recorded and
            // clicked twice.
            if (!box || box == m_handled)
                return;
            m_handled = box;
            texts << box->text();
            shoot(*box, QStringLiteral("unreadable-options-%1").arg(++m_shots), 100);
            box->findChild<QAbstractButton *>(QStringLiteral("btnOK"))->click();
        });
        m_poll.start();
    }
    QStringList texts;

private:
    QTimer m_poll;
    // A guarded pointer, so a handled box that has been deleted reads as null instead of dangling.
    QPointer<QWidget> m_handled;
    int m_shots = 0;
};

// Any name other than the three matched ones, "FTP" included, gets TfrmFtp.
std::unique_ptr<QDialog> openDialog(const QString &name, const QString &settingsPath)
{
    if (name == u"AutoRun")
        return std::make_unique<TfrmAutoRunOpt>(settingsPath);
    if (name == u"Retention")
        return std::make_unique<TfrmRetention>(settingsPath);
    if (name == u"EMail")
        return std::make_unique<TfrmEMail>(settingsPath);
    return std::make_unique<TfrmFtp>(settingsPath);
}

QByteArray bytesOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestUnreadableOptions : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        // Each test row gets its own secrets file inside the temporary directory; cleanup unsets
        // the variable before the directory is removed.
        qputenv("TESSARY_SECRETS_FILE", m_dir->filePath(QStringLiteral("secrets")).toUtf8());
    }
    void cleanup()
    {
        qunsetenv("TESSARY_SECRETS_FILE");
        m_dir.reset();
    }

    void dialogsKeepAnUnreadableFile_data()
    {
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<QString>("kind");
        // Four dialogs crossed with three file kinds give 12 rows, named like "EMail, oversized".
        for (const char *dialog : {"AutoRun", "Retention", "EMail", "FTP"}) {
            for (const char *kind : {"binary", "oversized", "missing"})
                QTest::addRow("%s, %s", dialog, kind) << QString::fromLatin1(dialog) << QString::fromLatin1(kind);
        }
    }

    // An options dialog opened on a Settings File it cannot read says so, shows the defaults and
    // offers no way to save them over the file; every way out leaves the file as it was. A missing
    // file is the first start: no word, and OK saves.
    void dialogsKeepAnUnreadableFile()
    {
        QFETCH(QString, dialog);
        QFETCH(QString, kind);
        const QString path = m_dir->filePath(QStringLiteral("agent.INI"));
        QByteArray before;
        // "binary" is valid INI text followed by a NUL and 0x01; "oversized" adds 4200 * 1024 =
        // 4,300,800 semicolons; "missing" leaves before empty, so no file is written.
        if (kind == u"binary")
            before = QByteArray("[AutoRun]\nActive=1\n[FTP]\nCustom=1\n") + QByteArray(1, '\0') + '\x01';
        else if (kind == u"oversized")
            before = "[AutoRun]\nActive=1\n" + QByteArray(4200 * 1024, ';');
        if (!before.isEmpty()) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(before) == before.size());
        }

        // Must exist before openDialog, since the warning box is raised while the dialog is being
        // built.
        BoxAnswerer answerer;
        std::unique_ptr<QDialog> options = openDialog(dialog, path);
        auto *ok = options->findChild<QPushButton *>(QStringLiteral("btnOK"));
        QVERIFY(ok);
        if (kind == u"missing") {
            QVERIFY2(answerer.texts.isEmpty(), qPrintable(answerer.texts.join(u'\n')));
            QVERIFY(ok->isEnabled());
            return;
        }
        // Exactly one box: the warning must start with the path and end with the no-save sentence.
        QCOMPARE(answerer.texts.size(), 1);
        const QString said = answerer.texts.constFirst();
        QVERIFY2(said.startsWith(QStringLiteral("The Settings File cannot be read: '") + path), qPrintable(said));
        QVERIFY2(said.endsWith(QLatin1String(" cannot be saved until the file can be read.")), qPrintable(said));
        QVERIFY(!ok->isEnabled());

        // The close box (which saves the FTP options otherwise) and OK's own result.
        options->show();
        // Both the close box and done(Ok) are tried; the byte compare shows neither wrote the
        // file, and the count shows neither raised another box.
        options->close();
        options->done(ModalResult::Ok);
        QCOMPARE(bytesOf(path), before);
        QCOMPARE(answerer.texts.size(), 1);
    }

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};

QTEST_MAIN(TestUnreadableOptions)
#include "tst_unreadableoptions.moc"
