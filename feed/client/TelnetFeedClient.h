// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The feed client: connects to the receiver's port-30003 feed as a telnet client and hands the
// received text, with the telnet commands removed, to one handler on the thread that owns the
// client (the UI thread).
//
// Telnet: the client answers DO TERMINAL-TYPE with WILL and the subnegotiation SEND with
// IS "dumb"; it accepts the server's SUPPRESS-GO-AHEAD and refuses every other option (libtelnet
// answers WONT / DONT). A doubled 0xFF arrives as one 0xFF byte. Telnet commands all begin with
// 0xFF (IAC): while no command is under way, a received block without that byte is plain text
// and skips libtelnet's byte-by-byte reading (a receiver program sends commands, if at all,
// only when the connection opens). A connection whose first
// bytes are a Beast binary stream (port 30005) is passed on byte for byte, without telnet.
//
// Delivery: the handler is never re-entered. While it runs (and lets pending events run, as
// the position handler does), bytes that arrive stay in the socket; once it has returned, the
// client looks at the socket again through a queued call and delivers them as the next chunk.
// Chunks are delivered in order and whole; their boundaries fall anywhere in the text.
//
// Wake-ups: the socket reports data once some kilobytes have come (the kernel's receive low
// mark), not for every segment; a timer takes a smaller remainder kGatherMs after the last
// read. A busy feed is then read in a few dozen chunks a second instead of hundreds, each
// wake-up of the event loop carrying many lines; a quiet one waits at most kGatherMs.
//
// Connect waits a bounded time (the window is never frozen for long) and reports failure. On
// connect and on disconnect the owner gets Connected / Disconnected, after the last data of the
// connection has been delivered; that is where a carried line tail must be dropped.

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTcpSocket>
#include <QTimer>
#include <functional>
#include <memory>
#include <string_view>

struct telnet_t;
union telnet_event_t;

namespace drevanto {

class TelnetFeedClient : public QObject {
    Q_OBJECT

  public:
    using DataHandler = std::function<void(std::string_view chunk)>;

    static constexpr int kDefaultConnectTimeoutMs = 5000;
    // At most this many bytes are taken from the socket for one chunk, so one chunk never
    // holds the UI thread for long; the rest follows in the next chunk.
    static constexpr qint64 kMaxChunkBytes = 64 * 1024;
    // The socket takes at most this much from the connection ahead of the handler; beyond it
    // TCP holds the sender back, so a feed faster than the window never piles up in memory.
    // Large enough for any burst of a receiver program, some of which drop the data of a client
    // whose connection stays full.
    static constexpr qint64 kMaxBufferedBytes = 4 * 1024 * 1024;
    static constexpr const char* kTerminalType = "dumb";
    // The socket wakes the event loop once this many bytes wait (about 700 lines)...
    static constexpr int kGatherBytes = 64 * 1024;
    // ...or at the latest this long after the first of fewer bytes came.
    static constexpr int kGatherMs = 100;

    explicit TelnetFeedClient(QObject* parent = nullptr);
    ~TelnetFeedClient() override;

    void SetHost(const QString& host) { host_ = host; }
    void SetPort(quint16 port) { port_ = port; }
    QString Host() const { return host_; }
    quint16 Port() const { return port_; }

    // The receiver of every chunk of text. Set it before connecting.
    void SetDataHandler(DataHandler handler) { handler_ = std::move(handler); }

    // Connects to host and port, waiting at most `timeoutMs`. On success emits Connected
    // (before returning) and returns true; on failure returns false with LastError() set. A
    // connection that is already open is closed first.
    bool Connect(int timeoutMs = kDefaultConnectTimeoutMs);
    // Closes the connection at once (unread data is discarded) and emits Disconnected if it
    // was open. Safe to call at any time, also from inside the handler.
    void Disconnect();

    bool IsConnected() const { return connected_; }
    QString LastError() const { return lastError_; }

  signals:
    void Connected();
    void Disconnected();
    // Reports of the telnet layer and the socket, for a status line or a log.
    void Status(const QString& text);

  private:
    static void TelnetEvent(telnet_t* telnet, telnet_event_t* event, void* self);
    void OnTelnetEvent(telnet_event_t* event);
    void ResetTelnet();
    void OnReadyRead();
    void OnSocketClosed();
    // Delivers what the socket holds, one chunk per call of the handler, and schedules a
    // re-check when bytes remain. Does nothing while a chunk is being delivered.
    void Drain();
    void ScheduleDrain();
    void FinishDisconnect();
    // Sets the socket's receive low mark: kGatherBytes, or 1 to take what is there.
    void SetLowMark(int bytes);

    struct TelnetDeleter {
        void operator()(telnet_t* telnet) const;
    };

    QString host_ = QStringLiteral("127.0.0.1");
    quint16 port_ = 30003;
    DataHandler handler_;
    QTcpSocket socket_;
    QTimer gatherTimer_;
    int lowMark_ = 1;  // the socket's receive low mark as last set (1: the system's default)
    std::unique_ptr<telnet_t, TelnetDeleter> telnet_;
    QByteArray chunk_;  // text of the chunk being decoded
    // Where the last text event of the block given to libtelnet ended.
    const char* lastTextEnd_ = nullptr;
    // libtelnet is reading plain text (no command begun): a following buffer without any 0xFF
    // byte is all text, and is taken as it is without passing through libtelnet.
    bool telnetInText_ = true;
    bool telnetFailed_ = false;
    // Whether the connection's first bytes were looked at, and were a Beast stream (passed on
    // without the telnet layer).
    bool rawDecided_ = false;
    bool raw_ = false;
    bool connected_ = false;
    bool delivering_ = false;
    bool drainScheduled_ = false;
    bool closePending_ = false;      // the peer closed; deliver what is left, then report
    bool disconnectedOwed_ = false;  // closed during a delivery; reported after it returns
    QString lastError_;
};

}  // namespace drevanto
