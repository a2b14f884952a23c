// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A feed server on 127.0.0.1 (a free port) that accepts every connection and closes it at
// once, as a receiver does that refuses readers. Needs Qt Network and a running event loop.

#include <QHostAddress>
#include <QObject>
#include <QTcpServer>
#include <QTcpSocket>

namespace drevanto::test {

class ClosingFeedServer {
  public:
    ClosingFeedServer() {
        listening_ = server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] {
            while (QTcpSocket* peer = server_.nextPendingConnection()) {
                peer->close();
                peer->deleteLater();
            }
        });
    }
    bool Listening() const { return listening_; }
    quint16 Port() const { return server_.serverPort(); }

  private:
    QTcpServer server_;
    bool listening_ = false;
};

}  // namespace drevanto::test
