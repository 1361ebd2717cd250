/*
 * Keeps named secrets either in the system keychain through QtKeychain or in a private text file,
 * and select() chooses which. The keychain store wraps each read, write or delete in a QtKeychain
 * job, which runJob drives to its end inside a local event loop with a timeout before the job's
 * error code is mapped to a result. The file store reads the whole file into lines, edits them in
 * memory and writes them all back through QSaveFile. escapeValue and unescapeValue keep each value
 * on its own key=value line, and checkOwnerOnly refuses a file that others could read before any
 * value is taken from it.
 */
#include "platform/secretstore.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTimer>
#include <qt6keychain/keychain.h>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// Appended to every keychain failure message, pointing to the file store that select() would pick
// instead.
const QString KeychainAdvice = QStringLiteral(
    " To keep the passwords in a file readable only by you instead, set the environment variable "
    "TESSARY_SECRETS_FILE to its path, or write Store=file and File=<path> in the [Secrets] section "
    "of the settings file.");

// Wording used when QtKeychain gives no error text of its own or only "Unknown error".
QString describe(QKeychain::Error code)
{
    switch (code) {
    case QKeychain::AccessDeniedByUser:
        return QStringLiteral("access was refused");
    case QKeychain::AccessDenied:
        return QStringLiteral("access was denied");
    case QKeychain::NoBackendAvailable:
        return QStringLiteral("no keychain service is available");
    case QKeychain::NotImplemented:
        return QStringLiteral("not supported on this system");
    case QKeychain::CouldNotDeleteEntry:
        return QStringLiteral("the entry could not be removed");
    default:
        return QStringLiteral("no keychain service answered, or it gave no reason");
    }
}

// Runs one keychain job to its end. Gives the job's error code, or OtherError with *error set
// when no event loop can run or the keychain does not answer in time. *noKeychain tells a failure
// that means there is no keychain here at all. The caller deletes the job unless it was left to
// delete itself (autoDelete) because it had not finished.
QKeychain::Error runJob(QKeychain::Job *job, int timeoutMs, QString *error, bool *noKeychain)
{
    *noKeychain = false;
    // Off at first so the job outlives its finished signal and the caller can still read its error
    // and data; it is switched back on only when the wait times out.
    job->setAutoDelete(false);
    // A QEventLoop needs the application object, so without one the job is never started.
    if (!QCoreApplication::instance()) {
        *error = QStringLiteral("The system keychain cannot be used before the application has started.");
        return QKeychain::OtherError;
    }
    // Keeps QtKeychain from falling back to storing the secret unencrypted when no keychain
    // backend is found.
    job->setInsecureFallback(false);
    bool finished = false;
    QEventLoop loop;
    QObject::connect(job, &QKeychain::Job::finished, &loop, [&finished, &loop] {
        finished = true;
        loop.quit();
    });
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    job->start();
    // start() can finish the job at once. A quit() sent before exec() does not end a later exec(),
    // so entering the loop then would wait until the timer ran out.
    if (!finished) {
        timer.start(timeoutMs);
        // User input is held back while waiting, so no click can run other code of the application
        // inside this call.
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    // Disconnecting keeps a late finished signal away from the loop that is about to be destroyed;
    // the caller sees autoDelete() set and does not delete the job.
    if (!finished) {
        // The job may still answer later; let it clean up after itself then.
        QObject::disconnect(job, nullptr, &loop, nullptr);
        job->setAutoDelete(true);
        *error = QStringLiteral("The system keychain did not answer.") + KeychainAdvice;
        return QKeychain::OtherError;
    }
    const QKeychain::Error code = job->error();
    // No session bus, or a bus without a Secret Service: there is no keychain here at all. A
    // refusal, a lock or a dismissed prompt is the keychain's own answer and stays an error.
    const QString reason = job->errorString();
    *noKeychain = code == QKeychain::NoBackendAvailable || code == QKeychain::NotImplemented ||
                  (code == QKeychain::OtherError &&
                   (reason.startsWith(u"Could not connect") || reason.contains(u"not provided by any .service files") ||
                    reason.contains(u"org.freedesktop.DBus.Error.ServiceUnknown") ||
                    reason.contains(u"org.freedesktop.DBus.Error.NoServer")));
    // EntryNotFound leaves *error untouched: read() turns it into NotFound and remove() into
    // success.
    if (code != QKeychain::NoError && code != QKeychain::EntryNotFound) {
        QString detail = job->errorString();
        if (detail.isEmpty() || detail == u"Unknown error")
            detail = describe(code);
        *error = QStringLiteral("The system keychain could not be used (%1).").arg(detail) + KeychainAdvice;
    }
    return code;
}

// Secret values are kept on one line each: backslash, CR and LF are escaped.
QString escapeValue(const QString &value)
{
    // Example: a, backslash, b and a line feed become the six characters a\\b\n, so the value fits
    // after key= on one line.
    QString out;
    out.reserve(value.size());
    for (QChar c : value) {
        if (c == u'\\')
            out += QStringLiteral("\\\\");
        else if (c == u'\n')
            out += QStringLiteral("\\n");
        else if (c == u'\r')
            out += QStringLiteral("\\r");
        else
            out += c;
    }
    return out;
}

// Reverses escapeValue: \n and \r turn back into line breaks, any other escaped character stands
// for itself, and a lone backslash at the very end is kept as it is.
QString unescapeValue(QStringView text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c != u'\\' || i + 1 == text.size()) {
            out += c;
            continue;
        }
        const QChar next = text[++i];
        out += next == u'n' ? QChar(u'\n') : next == u'r' ? QChar(u'\r') : next;
    }
    return out;
}

// Refuses a secrets file that others could read or that another user owns.
bool checkOwnerOnly(const QFile &file, QString *error)
{
#ifdef Q_OS_UNIX
    // fstat is taken on the open handle, so the checks apply to the same file that readAll() reads
    // later.
    struct stat st {};
    if (::fstat(file.handle(), &st) != 0) {
        *error = QStringLiteral("The secrets file '%1' could not be examined.").arg(file.fileName());
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        *error = QStringLiteral("'%1' is not a plain file and cannot be the secrets file.").arg(file.fileName());
        return false;
    }
    if (st.st_uid != ::geteuid()) {
        *error = QStringLiteral("'%1' belongs to another user. The secrets file must belong to the user "
                                "running the agent.")
                     .arg(file.fileName());
        return false;
    }
    // 077 covers every group and other permission bit; a mode of 0640 is refused and reported as
    // "0640".
    if (st.st_mode & 077) {
        *error = QStringLiteral("Permissions %1 for '%2' are too open. The secrets file must be readable "
                                "only by its owner.")
                     .arg(uint(st.st_mode & 07777), 4, 8, QChar(u'0'))
                     .arg(file.fileName());
        return false;
    }
#else
    Q_UNUSED(file);
    Q_UNUSED(error);
#endif
    return true;
}

// Reads the secrets file into lines. Missing file: true with no lines and *exists false.
bool readSecretsFile(const QString &path, QStringList *lines, bool *exists, QString *error)
{
    lines->clear();
    QFile file(path);
    *exists = QFileInfo::exists(path);
    // A missing file is no error: read() then finds nothing, and change() creates the file.
    if (!*exists)
        return true;
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("The secrets file '%1' could not be read: %2").arg(path, file.errorString());
        return false;
    }
    if (!checkOwnerOnly(file, error))
        return false;
    // Files above 1 MiB are refused before anything is read into memory.
    constexpr qint64 MaxSize = 1 << 20;
    if (file.size() > MaxSize) {
        *error = QStringLiteral("The secrets file '%1' is too large to be one.").arg(path);
        return false;
    }
    const QString text = QString::fromUtf8(file.readAll());
    for (QString line : text.split(u'\n')) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        lines->append(line);
    }
    // A file ending in a line feed splits into one empty last element; dropping it keeps rewrites
    // from adding blank lines. Example: the text a=1 followed by a line feed gives the single line
    // a=1.
    if (!lines->isEmpty() && lines->last().isEmpty())
        lines->removeLast();
    return true;
}

// The line of a key: "key=value" with the key as written.
bool lineHasKey(const QString &line, const QString &key)
{
    // The character after the key must be '=', so key ftp matches ftp=x and ftp= but not
    // ftpuser=x.
    return line.size() > key.size() && line.startsWith(key) && line.at(key.size()) == u'=';
}

} // namespace

// The environment variable wins over the settings, and its path is used as given. A configured
// relative file is resolved against baseFolder, and an absolute one is kept.
std::unique_ptr<SecretStore> SecretStore::select(const QString &configuredStore, const QString &configuredFile,
                                                 const QString &baseFolder, const QString &defaultFile)
{
    const QString fromEnvironment = qEnvironmentVariable("TESSARY_SECRETS_FILE");
    if (!fromEnvironment.isEmpty())
        return std::make_unique<FileSecretStore>(fromEnvironment);
    if (configuredStore.trimmed().compare(u"file", Qt::CaseInsensitive) == 0) {
        const QString file = configuredFile.trimmed().isEmpty() ? defaultFile : configuredFile.trimmed();
        return std::make_unique<FileSecretStore>(QDir(baseFolder).absoluteFilePath(file));
    }
    return std::make_unique<KeychainSecretStore>();
}

SecretStore::ReadResult KeychainSecretStore::read(const QString &key)
{
    auto *job = new QKeychain::ReadPasswordJob(QString::fromLatin1(ServiceName));
    job->setKey(key);
    ReadResult result;
    // runJob resets m_noKeychain first, so lastFailureWasNoKeychain() always describes the latest
    // call.
    const QKeychain::Error code = runJob(job, m_timeoutMs, &result.error, &m_noKeychain);
    if (code == QKeychain::NoError) {
        result.status = ReadResult::Found;
        result.value = job->textData();
    } else if (code == QKeychain::EntryNotFound) {
        result.status = ReadResult::NotFound;
    } else {
        result.status = ReadResult::Failed;
    }
    // A job left to delete itself after a timeout must not be deleted here.
    if (!job->autoDelete())
        delete job;
    return result;
}

bool KeychainSecretStore::write(const QString &key, const QString &value, QString *error)
{
    auto *job = new QKeychain::WritePasswordJob(QString::fromLatin1(ServiceName));
    job->setKey(key);
    job->setTextData(value);
    QString failure;
    const QKeychain::Error code = runJob(job, m_timeoutMs, &failure, &m_noKeychain);
    if (!job->autoDelete())
        delete job;
    if (code == QKeychain::NoError)
        return true;
    // The caller may pass no error pointer; the message is then dropped.
    if (error)
        *error = failure;
    return false;
}

bool KeychainSecretStore::remove(const QString &key, QString *error)
{
    auto *job = new QKeychain::DeletePasswordJob(QString::fromLatin1(ServiceName));
    job->setKey(key);
    QString failure;
    const QKeychain::Error code = runJob(job, m_timeoutMs, &failure, &m_noKeychain);
    if (!job->autoDelete())
        delete job;
    if (code == QKeychain::NoError || code == QKeychain::EntryNotFound)
        return true;
    if (error)
        *error = failure;
    return false;
}

FileSecretStore::FileSecretStore(const QString &path) : m_path(path) {}

QString FileSecretStore::where() const
{
    return QStringLiteral("the secrets file '%1'").arg(m_path);
}

// A missing file yields no lines and so NotFound; the first line with the key wins, and its value
// starts right after the '='.
SecretStore::ReadResult FileSecretStore::read(const QString &key)
{
    ReadResult result;
    QStringList lines;
    bool exists = false;
    if (!readSecretsFile(m_path, &lines, &exists, &result.error)) {
        result.status = ReadResult::Failed;
        return result;
    }
    for (const QString &line : std::as_const(lines)) {
        if (lineHasKey(line, key)) {
            result.status = ReadResult::Found;
            result.value = unescapeValue(QStringView(line).mid(key.size() + 1));
            return result;
        }
    }
    result.status = ReadResult::NotFound;
    return result;
}

bool FileSecretStore::write(const QString &key, const QString &value, QString *error)
{
    return change(key, &value, error);
}

bool FileSecretStore::remove(const QString &key, QString *error)
{
    return change(key, nullptr, error);
}

// Writes the secret when value is set and removes it when value is null, by rewriting the whole
// file.
bool FileSecretStore::change(const QString &key, const QString *value, QString *error)
{
    QString failure;
    auto fail = [&](const QString &text) {
        if (error)
            *error = text;
        return false;
    };
    // An '=' or a line break in a key would break the key=value line format, so such keys are
    // refused before the file is touched.
    if (key.isEmpty() || key.contains(u'=') || key.contains(u'\n') || key.contains(u'\r'))
        return fail(QStringLiteral("'%1' cannot name a secret.").arg(key));

    QStringList lines;
    bool exists = false;
    if (!readSecretsFile(m_path, &lines, &exists, &failure))
        return fail(failure);

    bool replaced = false;
    // The first line of the key takes the new value and every later line of the same key is
    // dropped; on removal all of them go. Example: [a=1, b=2, a=3] written with a=9 becomes [a=9,
    // b=2].
    for (qsizetype i = 0; i < lines.size();) {
        if (!lineHasKey(lines[i], key)) {
            ++i;
            continue;
        }
        if (value && !replaced) {
            lines[i] = key + u'=' + escapeValue(*value);
            replaced = true;
            ++i;
        } else {
            lines.removeAt(i);
        }
    }
    // Removing from a file that does not exist succeeds without creating it.
    if (!value && !replaced && !exists)
        return true;
    if (value && !replaced) {
        // A heading comment line is written only when the new file would otherwise start with this
        // secret.
        if (lines.isEmpty())
            lines.append(QStringLiteral("# Passwords of the Tessary Archive Agent. Keep this file readable only "
                                        "by its owner (mode 0600)."));
        lines.append(key + u'=' + escapeValue(*value));
    }

    const QFileInfo info(m_path);
    if (!info.dir().exists()) {
        if (!QDir().mkpath(info.absolutePath()))
            return fail(QStringLiteral("The folder of the secrets file '%1' could not be created.").arg(m_path));
        // A folder made here is given owner-only access (0700).
        QFile::setPermissions(info.absolutePath(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                       QFileDevice::ExeOwner);
    }

    // QSaveFile writes to a temporary file and puts it over the target only on commit(), so a
    // failed write leaves the old file in place.
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly))
        return fail(QStringLiteral("The secrets file '%1' could not be written: %2").arg(m_path, file.errorString()));
#ifdef Q_OS_UNIX
    // Owner-only before a single secret byte goes in.
    if (::fchmod(file.handle(), S_IRUSR | S_IWUSR) != 0) {
        file.cancelWriting();
        return fail(QStringLiteral("The secrets file '%1' could not be made private.").arg(m_path));
    }
#endif
    // Every line, the last included, ends in a line feed, which readSecretsFile strips again.
    QByteArray bytes;
    for (const QString &line : std::as_const(lines))
        bytes += line.toUtf8() + '\n';
    if (file.write(bytes) != bytes.size() || !file.commit())
        return fail(QStringLiteral("The secrets file '%1' could not be written: %2").arg(m_path, file.errorString()));
    return true;
}
