// SPDX-License-Identifier: GPL-3.0-or-later
#include "TelnetFeedClient.h"

#include <libtelnet.h>
#if __has_include(<sys/socket.h>)
#include <sys/socket.h>
#endif

#include <QMetaObject>

#include "BeastFraming.h"

namespace drevanto {

namespace {

// What this client agrees to: it will send its terminal type, and lets the server suppress
// go-ahead (a stream that never needs GA). Every other option is refused by libtelnet.
const telnet_telopt_t kTelnetOptions[] = {
    {TELNET_TELOPT_TTYPE, TELNET_WILL, TELNET_DONT},
    {TELNET_TELOPT_SGA, TELNET_WONT, TELNET_DO},
    {-1, 0, 0},
};

}  // namespace

void TelnetFeedClient::TelnetDeleter::operator()(telnet_t* telnet) const {
    telnet_free(telnet);
}

TelnetFeedClient::TelnetFeedClient(QObject* parent) : QObject(parent) {
    socket_.setReadBufferSize(kMaxBufferedBytes);
    connect(&socket_, &QTcpSocket::readyRead, this, &TelnetFeedClient::OnReadyRead);
    gatherTimer_.setInterval(kGatherMs);
    gatherTimer_.setTimerType(Qt::CoarseTimer);
    connect(&gatherTimer_, &QTimer::timeout, this, [this] { SetLowMark(1); });
    connect(&socket_, &QTcpSocket::disconnected, this, &TelnetFeedClient::OnSocketClosed);
    connect(&socket_, &QTcpSocket::errorOccurred, this,
            [this](QAbstractSocket::SocketError) { emit Status(socket_.errorString()); });
    ResetTelnet();
}

TelnetFeedClient::~TelnetFeedClient() {
    // The socket is destroyed after this body; it must not call back into a half-destroyed
    // client.
    QObject::disconnect(&socket_, nullptr, this, nullptr);
    socket_.abort();
}

void TelnetFeedClient::ResetTelnet() {
    telnet_.reset(telnet_init(kTelnetOptions, &TelnetFeedClient::TelnetEvent, 0, this));
    telnetFailed_ = false;
    telnetInText_ = true;  // a fresh libtelnet reads text until an IAC
}

void TelnetFeedClient::TelnetEvent(telnet_t* /*telnet*/, telnet_event_t* event, void* self) {
    static_cast<TelnetFeedClient*>(self)->OnTelnetEvent(event);
}

void TelnetFeedClient::OnTelnetEvent(telnet_event_t* event) {
    switch (event->type) {
        case TELNET_EV_DATA:
            chunk_.append(event->data.buffer, static_cast<qsizetype>(event->data.size));
            lastTextEnd_ = event->data.buffer + event->data.size;
            break;
        case TELNET_EV_SEND:
            socket_.write(event->data.buffer, static_cast<qint64>(event->data.size));
            break;
        case TELNET_EV_TTYPE:
            if (event->ttype.cmd == TELNET_TTYPE_SEND) {
                telnet_ttype_is(telnet_.get(), kTerminalType);
            }
            break;
        case TELNET_EV_WARNING:
            emit Status(QStringLiteral("telnet: %1").arg(QString::fromUtf8(event->error.msg)));
            break;
        case TELNET_EV_ERROR:
            // The protocol state is lost (for example an endless subnegotiation); start a fresh
            // one after this buffer rather than stalling the feed.
            emit Status(QStringLiteral("telnet: %1").arg(QString::fromUtf8(event->error.msg)));
            telnetFailed_ = true;
            break;
        default:
            break;
    }
}

bool TelnetFeedClient::Connect(int timeoutMs) {
    if (connected_ || socket_.state() != QAbstractSocket::UnconnectedState) {
        Disconnect();
    }
    ResetTelnet();
    chunk_.clear();
    rawDecided_ = false;
    raw_ = false;
    closePending_ = false;
    disconnectedOwed_ = false;
    lastError_.clear();

    socket_.connectToHost(host_, port_);
    if (!socket_.waitForConnected(timeoutMs)) {
        lastError_ = socket_.errorString();
        socket_.abort();
        return false;
    }
    connected_ = true;
    SetLowMark(kGatherBytes);
    gatherTimer_.start();
    emit Connected();
    // Bytes that came with the connection (a server's negotiation) may be waiting already.
    ScheduleDrain();
    return connected_;
}

void TelnetFeedClient::Disconnect() {
    socket_.abort();
    FinishDisconnect();
}

void TelnetFeedClient::OnReadyRead() {
    SetLowMark(kGatherBytes);
    // The timer counts from this read: a busy feed, whose next kGatherBytes come sooner, never
    // lets it fire (which would cost a wake-up, a smaller read and two changes of the mark).
    gatherTimer_.start();
    Drain();
}

void TelnetFeedClient::SetLowMark(int bytes) {
#ifdef SO_RCVLOWAT
    // Linux's poll honours the mark for TCP (and reports a closed connection whatever it is).
    const qintptr fd = socket_.socketDescriptor();
    if (fd >= 0 && bytes != lowMark_) {
        if (setsockopt(static_cast<int>(fd), SOL_SOCKET, SO_RCVLOWAT, &bytes, sizeof bytes) == 0) {
            lowMark_ = bytes;
        }
    }
#else
    (void)bytes;
#endif
}

void TelnetFeedClient::OnSocketClosed() {
    if (!connected_) {
        return;
    }
    // The peer's last bytes are still in the socket's buffer; they are delivered first.
    closePending_ = true;
    Drain();
}

void TelnetFeedClient::ScheduleDrain() {
    if (drainScheduled_) {
        return;
    }
    drainScheduled_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            drainScheduled_ = false;
            Drain();
        },
        Qt::QueuedConnection);
}

void TelnetFeedClient::Drain() {
    if (delivering_ || !connected_) {
        // A delivery in progress looks at the socket again when its handler has returned.
        return;
    }
    if (socket_.bytesAvailable() > 0) {
        // With the bounded read buffer the socket stops reading from the connection while its
        // buffer is full, and resumes when a read reaches past what the buffer holds (a read
        // served wholly from the buffer may not resume it). So the read that empties the buffer
        // asks for one byte more than is there.
        const qint64 available = socket_.bytesAvailable();
        const QByteArray raw =
            socket_.read(available <= kMaxChunkBytes ? available + 1 : kMaxChunkBytes);
        chunk_.clear();
        if (!rawDecided_) {
            // A Beast stream carries 0xFF bytes that are no telnet commands: it is passed on
            // as it comes. Its frames start with 0x1A, which a telnet server never sends.
            rawDecided_ = true;
            raw_ =
                LooksLikeBeast(std::string_view(raw.constData(), static_cast<size_t>(raw.size())));
        }
        if (raw_ || (telnetInText_ && !raw.contains('\xFF'))) {
            chunk_ = raw;
        } else {
            // libtelnet hands the text of the block out as events. It was reading text at the
            // block's end only if that end came out as text: in text, every byte but IAC is
            // text, and a text run is handed out when the block ends. (An escaped 0xFF comes
            // out as a copy, not from the block: the next block then goes through libtelnet
            // too, which is merely slower.)
            lastTextEnd_ = nullptr;
            telnet_recv(telnet_.get(), raw.constData(), static_cast<size_t>(raw.size()));
            telnetInText_ = lastTextEnd_ == raw.constData() + raw.size();
        }
        if (telnetFailed_) {
            ResetTelnet();
        }
        if (!chunk_.isEmpty() && handler_) {
            QByteArray text;
            text.swap(chunk_);
            delivering_ = true;
            handler_(std::string_view(text.constData(), static_cast<size_t>(text.size())));
            delivering_ = false;
        }
        if (disconnectedOwed_) {
            disconnectedOwed_ = false;
            emit Disconnected();
            return;
        }
    }
    if (!connected_) {
        return;
    }
    if (socket_.bytesAvailable() > 0) {
        // Next chunk through the event loop, so timer ticks and the window get their turn.
        ScheduleDrain();
    } else if (closePending_) {
        FinishDisconnect();
    }
}

void TelnetFeedClient::FinishDisconnect() {
    if (!connected_) {
        return;
    }
    connected_ = false;
    gatherTimer_.stop();
    lowMark_ = 1;
    closePending_ = false;
    if (delivering_) {
        disconnectedOwed_ = true;
        return;
    }
    emit Disconnected();
}

}  // namespace drevanto
