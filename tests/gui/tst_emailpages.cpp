// The E-Mail group of the real window against an SMTP server on 127.0.0.1: the PLU/UPC e-mail
// panel's two buttons and a data item mail their archive and leave none behind. Screenshots of the
// panel and of the E-mail Options dialog on request (TESSARY_SHOTS names a folder).

#include "base/settingsfile.h"
#include "datadirs/aliasconfig.h"
#include "gui/outlookbar.h"
#include "gui/tfrmemail.h"
#include "gui/tfrmmain.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "support/archivecheck.h"
#include "support/smtptestserver.h"
#include "support/wineprefix.h"
#include "support/fakeclock.h"
#include "support/screenshot.h"
#include "support/dialoganswerer.h"
#include "support/mainwindowstart.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

namespace {

// The folder where archives are made before mailing; each test checks it holds no files
// afterwards.
const QString ArchiveFolder = QStringLiteral("D:\\Poll\\CRS Archive Folder");

} // namespace

class TestEmailPages : public QObject {
    Q_OBJECT

private:
    // Fresh per test: init creates the temporary folder and prefix, cleanup drops them.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<TestWinePrefix> m_prefix;
    std::unique_ptr<AliasConfig> m_aliases;
    // Passed to every window startWindow creates, so those windows share one clock.
    FakeClock m_clock;

    QString settingsFile() const { return m_dir->filePath(QStringLiteral("agent.INI")); }

    std::unique_ptr<TfrmMain> startWindow()
    {
        // The alias file puts the data path at D:\Poll, where each test writes its input files.
        return startMainWindow(m_dir->filePath(QStringLiteral("aliases.cfg")), "[TESSARY_CRS_DATA]\nPATH=D:\\Poll\n",
                               m_aliases, m_clock, settingsFile());
    }

    void writeEmailOptions(int port)
    {
        QFile ini(settingsFile());
        QVERIFY(ini.open(QIODevice::WriteOnly));
        // SMTP to the local test server's port, others only with one To and no CC, and EmailOptsOK
        // already set.
        ini.write(QStringLiteral("[EMail]\r\nType=0\r\nRgpTo=2\r\nSMTP=127.0.0.1\r\nPort=%1\r\n"
                                 "From=store@shop.example\r\nTO=dealer@kestrune.example\r\nCC=\r\n"
                                 "Subject=Nightly\r\nEmailOptsOK=1\r\n")
                      .arg(port)
                      .toUtf8());
    }

private Q_SLOTS:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        m_prefix = std::make_unique<TestWinePrefix>(QStringLiteral("cd"));
        // Keeps the secrets file inside this test's temporary folder.
        qputenv("TESSARY_SECRETS_FILE", QFile::encodeName(m_dir->filePath(QStringLiteral("secrets"))));
    }

    void cleanup()
    {
        qunsetenv("TESSARY_SECRETS_FILE");
        // Released in reverse order of creation, so the folder goes last.
        m_aliases.reset();
        m_prefix.reset();
        m_dir.reset();
    }

    void pluPanelMails_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QStringList>("entries");
        // Selected mails only the checked Program ID, 0002, so its PLU and UPC files alone reach
        // the archive.
        QTest::newRow("EMail Selected") << QStringLiteral("btnEmailSel")
                                        << QStringList{QStringLiteral("tmpArchive/0002.PLU"),
                                                       QStringLiteral("tmpArchive/0002.UPC")};
        QTest::newRow("EMail All") << QStringLiteral("btnEmailAll")
                                   << QStringList{QStringLiteral("tmpArchive/0001.PLU"),
                                                  QStringLiteral("tmpArchive/0002.PLU"),
                                                  QStringLiteral("tmpArchive/0001.UPC"),
                                                  QStringLiteral("tmpArchive/0002.UPC")};
    }

    void pluPanelMails()
    {
        QFETCH(QString, button);
        QFETCH(QStringList, entries);
        SmtpTestServer peer;
        QVERIFY2(peer.isRunning(), qPrintable(peer.error()));
        writeEmailOptions(peer.port());
        // Each file's content is its own name.
        for (const char *name : {"0001.PLU", "0002.PLU", "0001.UPC", "0002.UPC"})
            QVERIFY(m_prefix->writeFile(QStringLiteral("D:\\Poll\\Program Data\\") + QLatin1String(name), name));
        auto w = startWindow();
        QVERIFY(w);
        // Accepts the dialogs the window raises and keeps their texts for the checks below.
        DialogAnswerer answerer(QDialog::Accepted);

        // "PLU/UPC Files" of the E-Mail list shows the e-mail panel with the Program IDs.
        w->barEmailClick();
        // Item 5 of the e-mail group is "PLU/UPC Files", as the comment above says.
        Q_EMIT w->outlookBar()->itemClicked(TfrmMain::GroupEmail, 5);
        QCOMPARE(w->frontPanel()->objectName(), QStringLiteral("pnlEmailPLU"));
        auto *list = w->findChild<QListWidget *>(QStringLiteral("lstEmailPLU"));
        // Four files give two Program IDs, 0001 and 0002.
        QCOMPARE(list->count(), 2);
        QCOMPARE(list->item(1)->text(), QStringLiteral("0002"));
        list->item(1)->setCheckState(Qt::Checked);
        shoot(*w, QStringLiteral("pnlEmailPLU"));

        w->findChild<QPushButton *>(button)->click();
        // Waits until the server has taken one message.
        QVERIFY(peer.waitForMessages(1));
        const QList<SmtpTestServer::Message> got = peer.messages();
        QCOMPARE(got.size(), 1);
        const QString subject = got.first().info[QStringLiteral("headers")][QStringLiteral("Subject")].toString();
        // The configured Subject "Nightly", then " PLU ", then the archive's timestamped name.
        QCOMPARE(subject, QStringLiteral("Nightly PLU 3_14_2026 9_26_53_AM.zip"));
        QCOMPARE(got.first().attachments.size(), 1);
        // The attachment is a whole archive of the chosen files.
        QTemporaryDir out;
        const QString received = out.filePath(QStringLiteral("received.zip"));
        QFile file(received);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(got.first().attachments.first());
        file.close();
        QStringList listed = zipinfoEntries(received);
        listed.sort();
        entries.sort();
        QCOMPARE(listed, entries);
        // Mailed archives are not kept; the window is usable again and said so once.
        QVERIFY(QDir(toNativePath(ArchiveFolder)).entryList(QDir::Files).isEmpty());
        // mid(8) drops "Nightly " (eight characters), so the success text starts with "PLU " and
        // ends " sent successful".
        QCOMPARE(answerer.texts, QStringList{subject.mid(8) + QStringLiteral(" sent successful")});
        QVERIFY(w->outlookBar()->isEnabled());
        QVERIFY(w->frontPanel()->isEnabled());
        QCOMPARE(w->frontPanel()->objectName(), QStringLiteral("pnlEmailPLU"));
    }

    void refusedSendListsNothing()
    {
        // The server refuses the recipient: the window says why, the archive is gone, and the
        // next item still mails.
        SmtpTestServer::Options options;
        // The server refuses this recipient, the To written by writeEmailOptions.
        options.refuse = QStringList{QStringLiteral("dealer@kestrune.example")};
        SmtpTestServer peer(options);
        QVERIFY2(peer.isRunning(), qPrintable(peer.error()));
        writeEmailOptions(peer.port());
        // A 2000-byte History.DB gives item 0 something to archive and mail.
        QVERIFY(m_prefix->writeFile(QStringLiteral("D:\\Poll\\History.DB"), QByteArray(2000, 'x')));
        auto w = startWindow();
        QVERIFY(w);
        DialogAnswerer answerer(QDialog::Accepted);
        w->barEmailClick();
        Q_EMIT w->outlookBar()->itemClicked(TfrmMain::GroupEmail, 0);
        // QTRY_COMPARE waits, since the error comes only once the server has answered.
        QTRY_COMPARE(answerer.texts.size(), 1);
        QVERIFY2(answerer.texts.first().startsWith(QStringLiteral("ERROR: ")), qPrintable(answerer.texts.first()));
        // The text carries the server's 550 reply.
        QVERIFY2(answerer.texts.first().contains(QStringLiteral("550")), qPrintable(answerer.texts.first()));
        QVERIFY(peer.messages().isEmpty());
        QVERIFY(QDir(toNativePath(ArchiveFolder)).entryList(QDir::Files).isEmpty());
        QVERIFY(w->outlookBar()->isEnabled());
    }

    // A server that never answers: the window says it is sending, and Cancel stops the send.
    void silentServerCanBeCancelled()
    {
        SmtpTestServer::Options options;
        // In this mode the server never sends its greeting, so the send waits until cancelled.
        options.mode = QStringLiteral("silent-greeting");
        SmtpTestServer peer(options);
        QVERIFY2(peer.isRunning(), qPrintable(peer.error()));
        writeEmailOptions(peer.port());
        QVERIFY(m_prefix->writeFile(QStringLiteral("D:\\Poll\\History.DB"), QByteArray(2000, 'x')));
        auto w = startWindow();
        QVERIFY(w);
        QString waitText;
        bool labelShown = false;
        QStringList messages;
        QTimer poll;
        poll.setInterval(50);
        // The first tick that finds the wait dialog up records its label, takes screenshots and
        // cancels it; later ticks close the error box that follows and keep its text.
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto *wait = w->findChild<QProgressDialog *>(QStringLiteral("dlgWait"));
            if (wait && wait->isVisible() && !wait->wasCanceled()) {
                waitText = wait->labelText();
                labelShown = w->findChild<QLabel *>(QStringLiteral("lblProcessingEmail"))->isVisible();
                shoot(*w, QStringLiteral("email-sending"));
                shoot(*wait, QStringLiteral("email-sending-cancel"));
                wait->cancel();
            } else if (auto *box = qobject_cast<QDialog *>(QApplication::activeModalWidget());
                       box && box != wait) {
                if (auto *label = box->findChild<QLabel *>(QStringLiteral("lblMessage")))
                    messages << label->text();
                else if (auto *message = qobject_cast<QMessageBox *>(box))
                    messages << message->text();
                // Ends that box's loop so the send can finish.
                box->done(1);
            }
        });
        poll.start();
        w->barEmailClick();
        Q_EMIT w->outlookBar()->itemClicked(TfrmMain::GroupEmail, 0);
        // The checks below rely on the emitted click having returned only after the send ended.
        poll.stop();
        QVERIFY2(waitText.startsWith(QStringLiteral("Sending Log ")), qPrintable(waitText));
        QVERIFY(labelShown);
        QCOMPARE(messages, QStringList{QStringLiteral("ERROR: Sending was cancelled.")});
        // The wait dialog is gone after a cancel, not merely hidden.
        QVERIFY(!w->findChild<QProgressDialog *>(QStringLiteral("dlgWait")));
        QVERIFY(QDir(toNativePath(ArchiveFolder)).entryList(QDir::Files).isEmpty());
        QVERIFY(w->outlookBar()->isEnabled());
    }

    void optionsDialogShot()
    {
        // Runs only when TESSARY_SHOTS is set.
        if (qEnvironmentVariableIsEmpty("TESSARY_SHOTS"))
            QSKIP("screenshots only on request");
        QVERIFY(SettingsFile(settingsFile()).writeString(QStringLiteral("EMail"), QStringLiteral("Subject"),
                                           QStringLiteral("Nightly archive")));
        TfrmEMail dialog(settingsFile());
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        shoot(dialog, QStringLiteral("TfrmEMail"));
    }
};

QTEST_MAIN(TestEmailPages)
#include "tst_emailpages.moc"
