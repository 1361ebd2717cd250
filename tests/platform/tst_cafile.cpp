/*
 * Checks which certificate file CaFile::choose picks from a setting, two environment variables and
 * a folder for relative settings, and checks the wording of CaFile::trustAdvice. The constructor
 * captures both variables. init clears them before every test function, so each row sets only what
 * it names. cleanupTestCase puts back the values that were non-empty.
 */
#include "platform/cafile.h"

#include <QTest>

// Which certificate file a TLS connection trusts: the setting first, then the variables OpenSSL
// and curl's tool read, then the system's store.
class TestCaFile : public QObject {
    Q_OBJECT
private:
    // Captured when the test object is constructed, before init has unset anything.
    QByteArray m_sslCertFile = qgetenv("SSL_CERT_FILE");
    QByteArray m_curlCaBundle = qgetenv("CURL_CA_BUNDLE");

private Q_SLOTS:
    void init()
    {
        qunsetenv("SSL_CERT_FILE");
        qunsetenv("CURL_CA_BUNDLE");
    }
    void cleanupTestCase()
    {
        if (!m_sslCertFile.isEmpty())
            qputenv("SSL_CERT_FILE", m_sslCertFile);
        if (!m_curlCaBundle.isEmpty())
            qputenv("CURL_CA_BUNDLE", m_curlCaBundle);
    }

    void choose_data()
    {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<QString>("sslCertFile");
        QTest::addColumn<QString>("curlCaBundle");
        QTest::addColumn<QString>("expected");
        // An empty expected value stands for the system's store.
        QTest::newRow("nothing: the system's") << QString() << QString() << QString() << QString();
        QTest::newRow("setting, absolute") << QStringLiteral("/etc/shop/ca.pem") << QStringLiteral("/e/ssl.pem")
                                           << QString() << QStringLiteral("/etc/shop/ca.pem");
        // The setting is trimmed, and a relative one is joined to the second argument of choose: "
        // ca.pem " gives /opt/agent/ca.pem.
        QTest::newRow("setting, beside the settings") << QStringLiteral(" ca.pem ") << QString() << QString()
                                                      << QStringLiteral("/opt/agent/ca.pem");
        QTest::newRow("SSL_CERT_FILE") << QString() << QStringLiteral("/e/ssl.pem") << QStringLiteral("/e/curl.pem")
                                       << QStringLiteral("/e/ssl.pem");
        // A setting of only blanks counts as none, and with SSL_CERT_FILE unset, CURL_CA_BUNDLE
        // decides.
        QTest::newRow("CURL_CA_BUNDLE") << QStringLiteral("  ") << QString() << QStringLiteral("/e/curl.pem")
                                        << QStringLiteral("/e/curl.pem");
    }
    void choose()
    {
        QFETCH(QString, setting);
        QFETCH(QString, sslCertFile);
        QFETCH(QString, curlCaBundle);
        QFETCH(QString, expected);
        // Empty columns leave the variable unset, as init left it.
        if (!sslCertFile.isEmpty())
            qputenv("SSL_CERT_FILE", sslCertFile.toUtf8());
        if (!curlCaBundle.isEmpty())
            qputenv("CURL_CA_BUNDLE", curlCaBundle.toUtf8());
        QCOMPARE(CaFile::choose(setting, QStringLiteral("/opt/agent")), expected);
    }

    void adviceNamesTheSetting()
    {
        const QString advice = CaFile::trustAdvice(QStringLiteral("FTP"));
        // The advice must name both the key in the section given and the environment variable, so
        // either way of trusting a certificate is offered.
        QVERIFY(advice.contains(QStringLiteral("CAFile= in the [FTP] section")));
        QVERIFY(advice.contains(QStringLiteral("SSL_CERT_FILE")));
    }
};

QTEST_GUILESS_MAIN(TestCaFile)
#include "tst_cafile.moc"
