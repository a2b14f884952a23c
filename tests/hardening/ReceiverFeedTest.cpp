// SPDX-License-Identifier: GPL-3.0-or-later
// A real receiver program as the feed: Debian's dump1090-mutability (network only, no radio)
// decodes a recorded Beast stream that the test pushes into its Beast input port, paced by the
// recording's own 12 MHz timestamps (sped up eight times; position pairs still decode), and
// serves the result on its port-30003 output. Drevanto's feed client and engine take that
// feed live, with events running inside the position handler as in the program, while a
// second, plain TCP client captures the same output. At the end the live flight table, counters
// and range plot must equal what the captured text gives when replayed through a fresh engine,
// in one piece and in arbitrary pieces: nothing the live path does (chunk boundaries, telnet,
// events running mid-chunk) may change the result.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QStandardPaths>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "EngineSupport.h"
#include "NetSupport.h"
#include "SafeFile.h"
#include "TelnetFeedClient.h"

namespace drevanto {
namespace {

using namespace std::chrono_literals;
using hardening::ConnectLoopback;
using hardening::Socket;

constexpr double kSpeedUp = 8.0;
// Home position near the recording's receiver.
constexpr double kHomeLatitude = 59.80;
constexpr double kHomeLongitude = 32.80;

// One Beast frame: its bytes as recorded (escapes included) and its 12 MHz timestamp.
struct BeastFrame {
    std::string bytes;
    std::uint64_t timestamp = 0;
};

// Splits a Beast stream: 0x1a, type '1' (Mode A/C, 2 bytes), '2' (7 bytes) or '3' (14 bytes),
// 6-byte timestamp, 1-byte signal level, message; a 0x1a inside is sent doubled.
std::vector<BeastFrame> SplitBeast(const std::string& data) {
    std::vector<BeastFrame> frames;
    std::size_t i = 0;
    while (i + 2 <= data.size()) {
        if (data[i] != '\x1a') {
            ++i;  // resynchronise on the next frame start
            continue;
        }
        const char type = data[i + 1];
        const std::size_t messageBytes = type == '1' ? 2 : type == '2' ? 7 : type == '3' ? 14 : 0;
        if (messageBytes == 0) {
            ++i;
            continue;
        }
        std::string body;
        std::size_t j = i + 2;
        while (body.size() < 7 + messageBytes && j < data.size()) {
            if (data[j] == '\x1a') ++j;  // the first of a doubled 0x1a
            if (j < data.size()) body.push_back(data[j++]);
        }
        if (body.size() < 7 + messageBytes) break;  // truncated last frame
        BeastFrame frame;
        frame.bytes = data.substr(i, j - i);
        for (int k = 0; k < 6; ++k) {
            frame.timestamp = (frame.timestamp << 8) | static_cast<unsigned char>(body[k]);
        }
        frames.push_back(std::move(frame));
        i = j;
    }
    return frames;
}

// Reads everything a plain TCP client gets, on a thread of its own.
class Capture {
  public:
    explicit Capture(int port) : socket_(ConnectLoopback(port)) {
        if (socket_.ok()) thread_ = std::thread([this] { Run(); });
    }
    ~Capture() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }
    bool ok() const { return socket_.ok(); }
    std::string Text() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return text_;
    }
    std::size_t Size() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return text_.size();
    }

  private:
    void Run() {
        char buffer[65536];
        while (!stop_) {
            pollfd p{socket_.fd(), POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) continue;
            const ssize_t n = ::recv(socket_.fd(), buffer, sizeof buffer, 0);
            if (n <= 0) return;
            std::lock_guard<std::mutex> lock(mutex_);
            text_.append(buffer, static_cast<std::size_t>(n));
        }
    }

    Socket socket_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    std::string text_;
};

// Connects with retries while the program starts listening.
Socket ConnectWhenListening(int port) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < deadline) {
        Socket s = ConnectLoopback(port);
        if (s.ok()) return s;
        std::this_thread::sleep_for(50ms);
    }
    return Socket();
}

TEST(ReceiverProgramAsFeed, LiveIntakeEqualsReplayOfTheCapturedFeed) {
    const QString receiver = QStandardPaths::findExecutable(QStringLiteral("dump1090-mutability"));
    if (receiver.isEmpty()) {
        GTEST_SKIP() << "dump1090-mutability is not installed (scripts/setup.sh installs it)";
    }
    const char* sourceDir = std::getenv("DREVANTO_SOURCE_DIR");
    ASSERT_NE(sourceDir, nullptr);
    const auto recording =
        ReadFileBytes(std::string(sourceDir) +
                      "/tests/hardening/data/beastblackbox_ulss7-beast-bin-utc--1522782148.beast");
    ASSERT_TRUE(recording.has_value());
    const std::vector<BeastFrame> frames = SplitBeast(*recording);
    ASSERT_GT(frames.size(), 13000u);

    // Five distinct free ports (held together while chosen). Unneeded outputs get ports too:
    // the program opens its defaults otherwise, which may be taken on a shared machine.
    std::vector<int> ports;
    {
        std::vector<Socket> holders;
        for (int i = 0; i < 5; ++i) {
            int port = 0;
            holders.push_back(hardening::ListenLoopback(port));
            ports.push_back(port);
        }
    }
    const int sbsPort = ports[2];
    const int beastInPort = ports[3];
    QProcess dump1090;
    dump1090.setStandardOutputFile(QProcess::nullDevice());
    dump1090.setStandardErrorFile(QProcess::nullDevice());
    dump1090.start(
        receiver,
        {"--net-only", "--quiet", "--net-heartbeat", "0", "--net-bind-address", "127.0.0.1",
         "--net-ri-port", QString::number(ports[0]), "--net-ro-port", QString::number(ports[1]),
         "--net-sbs-port", QString::number(sbsPort), "--net-bi-port", QString::number(beastInPort),
         "--net-bo-port", QString::number(ports[4])});
    ASSERT_TRUE(dump1090.waitForStarted(10000));
    struct Stopper {
        QProcess& process;
        ~Stopper() {
            process.terminate();
            if (!process.waitForFinished(5000)) {
                process.kill();
                process.waitForFinished(5000);
            }
        }
    } stopper{dump1090};

    // Both readers connect before the input does, so the program has taken them on before it
    // decodes the first frame and both see the same text from its start.
    ASSERT_TRUE(ConnectWhenListening(sbsPort).ok());  // the output is up
    Capture capture(sbsPort);
    ASSERT_TRUE(capture.ok());

    hardening::EngineRig live(kHomeLatitude, kHomeLongitude, 999.0);
    TelnetFeedClient client;
    std::size_t liveBytes = 0;
    client.SetDataHandler([&](std::string_view chunk) {
        liveBytes += chunk.size();
        live.engine->Intake().ReceiveChunk(chunk);
    });
    QObject::connect(&client, &TelnetFeedClient::Connected,
                     [&] { live.engine->Intake().DropCarriedTail(); });
    QObject::connect(&client, &TelnetFeedClient::Disconnected,
                     [&] { live.engine->Intake().DropCarriedTail(); });
    client.SetHost(QStringLiteral("127.0.0.1"));
    client.SetPort(static_cast<quint16>(sbsPort));
    ASSERT_TRUE(client.Connect()) << client.LastError().toStdString();

    Socket input = ConnectWhenListening(beastInPort);
    ASSERT_TRUE(input.ok());
    std::atomic<bool> pushed{false};
    std::atomic<bool> pushFailed{false};
    std::thread pacer([&] {
        // Each frame is sent when its timestamp is due (timestamps from several receivers
        // are not monotonic; the latest one seen sets the pace).
        const auto start = std::chrono::steady_clock::now();
        const std::uint64_t first = frames.front().timestamp;
        std::uint64_t latest = first;
        for (const BeastFrame& frame : frames) {
            latest = std::max(latest, frame.timestamp);
            const auto due = start + std::chrono::microseconds(static_cast<std::int64_t>(
                                         static_cast<double>(latest - first) / 12.0 / kSpeedUp));
            std::this_thread::sleep_until(due);
            if (!input.Send(frame.bytes)) {
                pushFailed = true;
                break;
            }
        }
        pushed = true;
    });

    // Done when the recording is in, and both readers hold the same amount, unchanged for a
    // second (the program writes each decoded message at once).
    QDeadlineTimer deadline(120000);
    std::size_t lastSize = 0;
    QDeadlineTimer quiet(1000);
    while (!deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        const std::size_t size = capture.Size();
        if (size != lastSize || !pushed) {
            lastSize = size;
            quiet.setRemainingTime(1000);
        } else if (quiet.hasExpired() && size > 0 && liveBytes == size) {
            break;
        }
    }
    pacer.join();
    ASSERT_FALSE(pushFailed) << "the receiver program closed its input";
    client.Disconnect();

    const std::string captured = capture.Text();
    ASSERT_EQ(liveBytes, captured.size()) << "the live client did not get the whole feed";
    ASSERT_TRUE(captured.ends_with("\r\n"));
    const FeedEngine& liveEngine = *live.engine;
    EXPECT_GT(liveEngine.Counters().totalMsgCount, 1000);
    EXPECT_GE(hardening::OccupiedSlots(liveEngine), 8);
    EXPECT_GT(hardening::FilledRangeEntries(liveEngine.Plot()), 50);
    RecordProperty("feed_bytes", std::to_string(captured.size()));
    RecordProperty("positions", std::to_string(liveEngine.Counters().totalMsgCount));
    RecordProperty("aircraft", std::to_string(hardening::OccupiedSlots(liveEngine)));

    // The capture replayed in one piece.
    hardening::EngineRig whole(kHomeLatitude, kHomeLongitude);
    whole.engine->Intake().ReceiveChunk(captured);
    whole.engine->Intake().EndOfInput();
    hardening::ExpectSameReception(liveEngine, *whole.engine);

    // And in pieces of 1 to 1500 bytes, cut anywhere.
    hardening::EngineRig pieces(kHomeLatitude, kHomeLongitude);
    std::uint32_t state = 12345;
    for (std::size_t at = 0; at < captured.size();) {
        state = state * 1103515245u + 12345u;
        const std::size_t length =
            std::min<std::size_t>(1 + (state >> 8) % 1500, captured.size() - at);
        pieces.engine->Intake().ReceiveChunk(std::string_view(captured).substr(at, length));
        at += length;
    }
    pieces.engine->Intake().EndOfInput();
    hardening::ExpectSameReception(liveEngine, *pieces.engine);
}

}  // namespace
}  // namespace drevanto
