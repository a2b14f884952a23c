// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A port on 127.0.0.1 that was free a moment ago and that nobody listens on: a feed that
// refuses the connection. 0 when no port could be had.

#include <QHostAddress>
#include <QTcpServer>

namespace drevanto::test {

inline quint16 PortNobodyListensOn() {
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0)) return 0;
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

}  // namespace drevanto::test
