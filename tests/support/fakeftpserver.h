#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTcpServer>

#include <functional>

class QTcpSocket;

// An FTP server of our own on 127.0.0.1 that misbehaves on demand: it announces sizes it does not
// send, lists folders and names no real server would, fails uploads half-way. One flat folder;
// passive data connections only (EPSV and PASV); every event runs on the test's thread, nothing
// blocks.
class FakeFtpServer : public QObject {
public:
    struct File {
        QString name;
        QByteArray data;
        bool directory = false;
        qint64 listedSize = -1; // the size the listing shows; -1: the real one
        qint64 sizeReply = -1;  // the answer to SIZE; -1: the real one, -2: SIZE refused
        qint64 announced = -1;  // the "(n bytes)" of the 150 reply; -1: the real one, -2: none
        qint64 sendOnly = -1;   // bytes sent before the data connection ends; -1: all
    };
    QList<File> files; // in listing order

    // Uploads: a STOR that ended well puts the file here, under the name it was stored as.
    QMap<QString, QByteArray> stored;
    // A STOR is answered "451" and its data connection cut once this many bytes arrived (-1: never).
    qint64 failStoreAfter = -1;
    // RNFR is refused with "550".
    bool refuseRename = false;
    // Every command line received, in order (PASS included).
    QStringList commands;

    FakeFtpServer();
    quint16 port() const { return m_control.serverPort(); }
    QString address() const;
    bool received(const QString &verb) const;

private:
    void serve(QTcpSocket *socket);
    void command(QTcpSocket *socket, const QString &verb, const QString &argument);
    void withData(QTcpSocket *control, std::function<void(QTcpSocket *data)> run);
    void dataArrived();
    const File *find(const QString &name) const;
    static QString baseName(const QString &path);

    QTcpServer m_control;
    QTcpServer m_data;
    QPointer<QTcpSocket> m_dataSocket;
    std::function<void(QTcpSocket *)> m_pending;
    QString m_renameFrom;
};
