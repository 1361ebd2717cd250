/*
 * Plays the server side of an FTP session for tests. Each control connection gets a 220 greeting.
 * serve() splits every complete line into a verb and an argument for command(), which answers from
 * `files`, `stored` and the settings the test made. Transfers use one passive data listener,
 * reopened on a new port by each EPSV or PASV. withData() parks the transfer's work, and
 * dataArrived() runs it once both that work and an accepted data connection exist, in whichever
 * order they come. Only one transfer can be parked at a time, and m_dataSocket keeps the latest
 * data connection so ABOR can cut it.
 */
#include "support/fakeftpserver.h"

#include <QTcpSocket>

FakeFtpServer::FakeFtpServer()
{
    // Port 0 lets the system choose a free port; port() and address() read it back afterwards.
    m_control.listen(QHostAddress::LocalHost, 0);
    connect(&m_control, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = m_control.nextPendingConnection()) {
            // Parenting each socket to the server deletes it along with the server.
            socket->setParent(this);
            socket->write("220 a fake server\r\n");
            // A readyRead may bring several lines or only part of one; serve() takes only complete
            // lines, so a partial line waits in the socket's buffer.
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { serve(socket); });
        }
    });
    connect(&m_data, &QTcpServer::newConnection, this, &FakeFtpServer::dataArrived);
}

QString FakeFtpServer::address() const
{
    return QStringLiteral("127.0.0.1:%1").arg(port());
}

bool FakeFtpServer::received(const QString &verb) const
{
    // Compares only the first word of each recorded line, ignoring case, so received("stor") finds
    // "STOR a.zip".
    for (const QString &line : commands)
        if (line.section(u' ', 0, 0).compare(verb, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QString FakeFtpServer::baseName(const QString &path)
{
    // Keeps what follows the last slash: "/in/a.zip" gives "a.zip", and a name without a slash
    // comes back whole. The server has one flat folder, so only the name matters.
    return path.section(u'/', -1);
}

const FakeFtpServer::File *FakeFtpServer::find(const QString &name) const
{
    // The first file with exactly that name wins. The pointer points into `files` and is valid
    // only while that list is unchanged.
    for (const File &file : files)
        if (file.name == name)
            return &file;
    return nullptr;
}

void FakeFtpServer::serve(QTcpSocket *socket)
{
    // Loops because one read can hold several commands.
    while (socket->canReadLine()) {
        const QString line = QString::fromUtf8(socket->readLine()).trimmed();
        commands.append(line);
        // The verb is upper-cased so "retr" matches. The argument is everything after the first
        // space, so names with spaces stay whole.
        command(socket, line.section(u' ', 0, 0).toUpper(), line.section(u' ', 1));
    }
}

void FakeFtpServer::command(QTcpSocket *socket, const QString &verb, const QString &argument)
{
    auto reply = [socket](const QByteArray &text) { socket->write(text + "\r\n"); };
    if (verb == QLatin1String("USER")) {
        reply("331 password");
    } else if (verb == QLatin1String("PASS")) {
        reply("230 logged in");
    } else if (verb == QLatin1String("SYST")) {
        reply("215 UNIX Type: L8");
    } else if (verb == QLatin1String("PWD")) {
        reply("257 \"/\" is the folder");
    } else if (verb == QLatin1String("CWD") || verb == QLatin1String("TYPE")) {
        reply("250 ok");
    } else if (verb == QLatin1String("EPSV") || verb == QLatin1String("PASV")) {
        // The old listener is closed and a new one opened on a port the system chooses, and that
        // port goes into the reply.
        m_data.close();
        m_data.listen(QHostAddress::LocalHost, 0);
        const quint16 port = m_data.serverPort();
        // EPSV gives the port as it is. PASV splits it into high and low bytes: port 50000 becomes
        // 195,80, since 195 × 256 + 80 = 50000.
        if (verb == QLatin1String("EPSV"))
            reply(QStringLiteral("229 Extended (|||%1|)").arg(port).toUtf8());
        else
            reply(QStringLiteral("227 Passive (127,0,0,1,%1,%2)").arg(port >> 8).arg(port & 255).toUtf8());
    } else if (verb == QLatin1String("SIZE")) {
        const File *file = find(baseName(argument));
        // A sizeReply of -2 refuses SIZE, and folders are refused too. Otherwise sizeReply wins
        // over the real size when it is 0 or more.
        if (!file || file->directory || file->sizeReply == -2)
            reply("550 no size");
        else
            reply("213 " + QByteArray::number(file->sizeReply >= 0 ? file->sizeReply : file->data.size()));
    } else if (verb == QLatin1String("LIST")) {
        QByteArray text;
        for (const File &file : files) {
            // listedSize lets the listing disagree with the bytes RETR sends. Folders always show
            // 4096.
            const qint64 size = file.listedSize >= 0 ? file.listedSize : file.data.size();
            text += (file.directory ? "drwxr-xr-x" : "-rw-r--r--") + QByteArray(" 1 owner group ") +
                    QByteArray::number(file.directory ? 4096 : size) + " Dec 13 02:25 " + file.name.toUtf8() +
                    "\r\n";
        }
        // Uploads come after the fixed files, in the map's key order, so a later LIST shows the
        // client what it stored.
        for (auto it = stored.cbegin(); it != stored.cend(); ++it)
            text += "-rw-r--r-- 1 owner group " + QByteArray::number(it.value().size()) + " Dec 13 02:25 " +
                    it.key().toUtf8() + "\r\n";
        // The 150 reply and the data go out only once the client has connected to the data port.
        // The 226 follows the close of the data connection.
        withData(socket, [socket, text](QTcpSocket *data) {
            socket->write("150 listing\r\n");
            QObject::connect(data, &QTcpSocket::disconnected, socket, [socket] { socket->write("226 done\r\n"); });
            data->write(text);
            data->disconnectFromHost();
        });
    } else if (verb == QLatin1String("RETR")) {
        const File *found = find(baseName(argument));
        if (!found || found->directory) {
            reply("550 not a plain file");
            return;
        }
        // The file is copied because the transfer may run later, when the data connection arrives,
        // and it must not point into `files` then.
        const File file = *found;
        withData(socket, [socket, file](QTcpSocket *data) {
            // An `announced` of -1 means the real size. Any other negative value, such as -2,
            // gives a 150 reply with no size. An `announced` of 5000 with 100 bytes of data says
            // "(5000 bytes)" and still sends only 100.
            const qint64 announced = file.announced == -1 ? file.data.size() : file.announced;
            socket->write(announced >= 0 ? "150 Opening data connection for " + file.name.toUtf8() + " (" +
                                               QByteArray::number(announced) + " bytes)\r\n"
                                         : QByteArray("150 here it comes\r\n"));
            // 226 even when the data was cut short: the lie this server exists for.
            QObject::connect(data, &QTcpSocket::disconnected, socket, [socket] { socket->write("226 done\r\n"); });
            // With sendOnly at 10 only the first 10 bytes go out. A value above the data size
            // sends all of it.
            data->write(file.sendOnly >= 0 ? file.data.left(file.sendOnly) : file.data);
            data->disconnectFromHost();
        });
    } else if (verb == QLatin1String("STOR")) {
        const QString name = baseName(argument);
        withData(socket, [this, socket, name](QTcpSocket *data) {
            socket->write("150 send it\r\n");
            // The buffer and the flag are shared so that both handlers below see the same bytes
            // and the same state across every call.
            auto received = std::make_shared<QByteArray>();
            auto failed = std::make_shared<bool>(false);
            QObject::connect(data, &QTcpSocket::readyRead, this, [this, data, socket, received, failed, name] {
                received->append(data->readAll());
                // The check runs per chunk. With failStoreAfter at 1000 and chunks of 600 and 600,
                // the failure happens at 1200 and the stored file holds all 1200 bytes. `failed`
                // stops the disconnect handler from storing again or sending 226.
                if (!*failed && failStoreAfter >= 0 && received->size() >= failStoreAfter) {
                    *failed = true;
                    // What the server has of it stays under the name it was sent to.
                    stored.insert(name, *received);
                    data->abort();
                    socket->write("451 local error in processing\r\n");
                }
            });
            QObject::connect(data, &QTcpSocket::disconnected, this, [this, data, socket, received, failed, name] {
                // Bytes still buffered when the client closes are read before the file is stored.
                received->append(data->readAll());
                if (*failed)
                    return;
                stored.insert(name, *received);
                socket->write("226 stored\r\n");
            });
        });
    } else if (verb == QLatin1String("RNFR")) {
        // The name is kept even when refused, because RNTO takes whatever RNFR left.
        m_renameFrom = baseName(argument);
        if (refuseRename || !stored.contains(m_renameFrom))
            reply("550 cannot rename");
        else
            reply("350 ready for RNTO");
    } else if (verb == QLatin1String("RNTO")) {
        stored.insert(baseName(argument), stored.take(m_renameFrom));
        reply("250 renamed");
    } else if (verb == QLatin1String("DELE")) {
        // Only uploads in `stored` can be deleted; `files` is never touched.
        if (stored.remove(baseName(argument)) > 0)
            reply("250 deleted");
        else
            reply("550 no such file");
    } else if (verb == QLatin1String("ABOR")) {
        // The QPointer turns null once the data socket is deleted on disconnect, so 426 comes only
        // while a data connection still exists. 226 is sent in every case.
        if (m_dataSocket) {
            m_dataSocket->abort();
            reply("426 aborted");
        }
        reply("226 abort done");
    } else if (verb == QLatin1String("QUIT")) {
        reply("221 bye");
        socket->disconnectFromHost();
    } else {
        reply("502 not here");
    }
}

void FakeFtpServer::withData(QTcpSocket *control, std::function<void(QTcpSocket *data)> run)
{
    // The work is parked and then tried at once, because the client may have connected to the data
    // port before this command arrived.
    Q_UNUSED(control)
    m_pending = std::move(run);
    dataArrived();
}

void FakeFtpServer::dataArrived()
{
    // Runs from withData() and from the data listener's newConnection signal. Whichever of the two
    // comes second finds both the work and the connection.
    if (!m_pending || !m_data.hasPendingConnections())
        return;
    QTcpSocket *data = m_data.nextPendingConnection();
    data->setParent(this);
    m_dataSocket = data;
    // Closing the listener makes one connection serve one transfer; the next transfer needs
    // another EPSV or PASV.
    m_data.close();
    // deleteLater on disconnect is also what clears m_dataSocket.
    connect(data, &QTcpSocket::disconnected, data, &QObject::deleteLater);
    // The parked work is taken out and cleared before it runs. Until another transfer is parked, a
    // new connection then does nothing.
    std::function<void(QTcpSocket *)> run = std::move(m_pending);
    m_pending = {};
    run(data);
}
