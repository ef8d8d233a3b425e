// A stand-in for the Messages API on 127.0.0.1: answers each request with the next scripted
// reply and records what it received (request line, headers in order, body, arrival time).
// Plain HTTP, or TLS with a certificate of its own that no client trusts.
#pragma once

#include <QElapsedTimer>
#include <QHostAddress>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

#include <deque>
#include <functional>
#include <memory>
#include <vector>

namespace zelvane::fixtures {

// Listens on a loopback port, cuts the incoming bytes into HTTP requests and answers each from a
// queue of scripted responses. accept() gives every socket its own buffer, read() takes complete
// requests out of it and logs them, and answer() takes the next response. Queue and log are shared
// by all connections, so responses go out in the order requests are completed, whichever
// connection they use. Everything runs from Qt signals without locks, so the owning thread must
// run its event loop for a request to be served.
class FakeMessagesServer {
public:
    // reply() and status() fill this by position, so the order of the first three fields matters.
    struct Response {
        int status = 200;
        QByteArray body;
        QList<QPair<QByteArray, QByteArray>> headers;
        bool hold = false; // never answered: the client waits until it gives up
    };

    struct Request {
        QByteArray method;
        QByteArray path;
        QList<QPair<QByteArray, QByteArray>> headers; // as sent, in order
        QByteArray body;
        qint64 receivedAt = 0; // milliseconds since the server started

        // Header names match in any case. The first of repeated headers wins, and a missing one
        // looks the same as an empty one.
        QByteArray header(const QByteArray& name) const {
            for (const auto& [key, value] : headers)
                if (key.compare(name, Qt::CaseInsensitive) == 0) return value;
            return {};
        }
    };

    // A reply of the API: content blocks and a stop reason.
    static Response reply(const QByteArray& contentJSON, const QByteArray& stopReason) {
        // contentJSON goes in as it is and must already be JSON, such as an array of blocks;
        // stopReason gets its quotes here but no escaping.
        return {200, R"({"id":"msg_1","type":"message","role":"assistant","content":)" + contentJSON +
                         R"(,"stop_reason":")" + stopReason + R"("})",
                {}};
    }
    static Response status(int code, const QByteArray& body = {}) { return {code, body, {}}; }

    // Plain HTTP; with a certificate and key (PEM), TLS.
    explicit FakeMessagesServer(const QByteArray& certificate = {}, const QByteArray& key = {}) {
        if (certificate.isEmpty()) {
            server_ = std::make_unique<QTcpServer>();
        } else {
            auto secure = std::make_unique<QSslServer>();
            QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
            configuration.setLocalCertificate(QSslCertificate(certificate));
            // The key is parsed as RSA; one of another algorithm would come out null.
            configuration.setPrivateKey(QSslKey(key, QSsl::Rsa));
            configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
            secure->setSslConfiguration(configuration);
            server_ = std::move(secure);
        }
        // This signal comes when a connection can be fetched, which for TLS is after the
        // handshake; newConnection can come before that.
        QObject::connect(server_.get(), &QTcpServer::pendingConnectionAvailable, server_.get(), [this] { accept(); });
        // Without a port the system picks a free one, so several servers can run side by side;
        // url() reads it back.
        server_->listen(QHostAddress::LocalHost);
        clock_.start();
    }

    bool isListening() const { return server_->isListening(); }
    // The scheme does not follow from the certificate: for a TLS server the caller has to pass
    // "https".
    QUrl url(const QString& scheme = "http") const {
        return QUrl(QString("%1://127.0.0.1:%2/v1/messages").arg(scheme).arg(server_->serverPort()));
    }

    // Queued in order; a request beyond the script gets a 500 that says so.
    void script(std::vector<Response> responses) {
        for (auto& response : responses) script_.push_back(std::move(response));
    }
    // Called as each request arrives, before it is answered.
    std::function<void(const Request&)> onRequest;

    // This is the live log: a further request may move its elements, so references into it should
    // not be kept while the event loop runs.
    const std::vector<Request>& requests() const { return requests_; }
    int connections() const { return connections_; }

private:
    struct Connection {
        QPointer<QTcpSocket> socket;
        QByteArray buffer;
    };

    void accept() {
        // Several connections may be waiting by the time this runs, so the queue is emptied.
        while (QTcpSocket* socket = server_->nextPendingConnection()) {
            ++connections_;
            // The readyRead handler shares ownership, which keeps the buffer alive as long as the
            // socket has that handler.
            auto connection = std::make_shared<Connection>();
            connection->socket = socket;
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, connection] { read(*connection); });
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            // Bytes that came before readyRead was connected might bring no further signal, so
            // they are read now.
            read(*connection);
        }
    }

    void read(Connection& connection) {
        if (!connection.socket) return;
        connection.buffer += connection.socket->readAll();
        // One arrival may hold part of a request or several at once; the loop goes on until no
        // complete one is left.
        for (;;) {
            const qsizetype end = connection.buffer.indexOf("\r\n\r\n");
            if (end < 0) return;
            Request request;
            const QList<QByteArray> lines = connection.buffer.left(end).split('\n');
            // value() gives an empty array where an index is missing, so a malformed request line
            // does not read out of range.
            const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
            request.method = first.value(0);
            request.path = first.value(1);
            qsizetype length = 0;
            for (qsizetype i = 1; i < lines.size(); ++i) {
                const QByteArray line = lines[i].trimmed();
                const qsizetype colon = line.indexOf(':');
                if (colon <= 0) continue;
                const QByteArray name = line.left(colon).trimmed();
                const QByteArray value = line.mid(colon + 1).trimmed();
                request.headers.append({name, value});
                if (name.compare("Content-Length", Qt::CaseInsensitive) == 0) length = value.toLongLong();
            }
            // With the blank line at 120 and a Content-Length of 50, 174 bytes are needed. Until
            // then the buffer stays as it is and the headers are parsed again on the next arrival.
            if (connection.buffer.size() < end + 4 + length) return;
            request.body = connection.buffer.mid(end + 4, length);
            // Taken out before the callback runs: should that spin an event loop, a nested read
            // does not find the same request again.
            connection.buffer.remove(0, end + 4 + length);
            request.receivedAt = clock_.elapsed();
            requests_.push_back(request);
            // The request is already logged and its response not yet chosen, so the callback can
            // look at requests() or still call script() for it.
            if (onRequest) onRequest(request);
            answer(connection);
        }
    }

    void answer(Connection& connection) {
        Response response = status(500, R"({"error":{"message":"no scripted reply left"}})");
        if (!script_.empty()) {
            response = std::move(script_.front());
            script_.pop_front();
        }
        // A held response has left the queue by now, so the next request gets the one after it.
        if (response.hold || !connection.socket) return;
        QByteArray text = "HTTP/1.1 " + QByteArray::number(response.status) + " Scripted\r\n";
        for (const auto& [name, value] : response.headers) text += name + ": " + value + "\r\n";
        // The connection stays open after the answer, so the client needs this length to tell
        // where the body ends.
        text += "Content-Type: application/json\r\nContent-Length: " + QByteArray::number(response.body.size()) +
                "\r\n\r\n" + response.body;
        connection.socket->write(text);
    }

    std::unique_ptr<QTcpServer> server_;
    QElapsedTimer clock_;
    std::deque<Response> script_;
    std::vector<Request> requests_;
    int connections_ = 0;
};

} // namespace zelvane::fixtures
