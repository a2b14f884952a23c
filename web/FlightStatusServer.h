// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The HTTP server of the flight status web service (GNU libmicrohttpd).
//
// It listens on all local addresses, answers GET, POST and HEAD alike through
// IdHTTPServer1CommandGet (HEAD: headers only), closes connections of any other method without
// an answer, and serves one request per connection ("Connection: close").
//
// Robustness: epoll with a small fixed thread pool, so idle or slow clients hold no thread; an
// inactivity timeout, a connection limit, and caps on the request head (connection memory) and
// on a POST body, so no client can make others wait or grow the server's memory.
//
// Threads: the pool's workers read the flight table (consistent slot copies) and the other
// sources under the locking rules of WebSources.h, the injected clock and regional formats
// (which must therefore be safe to read from several threads), and call the traffic callback,
// possibly from several workers at once.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "FlightTable.h"
#include "Platform.h"
#include "Result.h"
#include "WebRequest.h"
#include "WebSources.h"

struct MHD_Daemon;

namespace drevanto {

struct FlightStatusServerLimits {
    unsigned threadPoolSize = 4;
    unsigned connectionLimit = 1000;
    unsigned connectionTimeoutSeconds = 15;
    std::size_t connectionMemoryBytes = 32 * 1024;  // caps the request line and headers
    std::size_t maxBodyBytes = 64 * 1024;           // a longer POST body closes the connection
};

class FlightStatusServer {
  public:
    // The message when the port is taken.
    static constexpr const char* kAddressInUseMessage =
        "Could not bind socket. Address and port are already in use.";

    // `port` 0 listens on any free port (see Port()). The table, clock and format must outlive
    // the server.
    FlightStatusServer(const FlightTable& table, int port, const Clock& clock,
                       const RegionalFormat& format, TrafficCallback traffic,
                       FlightStatusServerLimits limits = {});
    // The same, also serving the range pages and documents from `sources` (which must outlive
    // the server).
    FlightStatusServer(WebSources sources, int port, const Clock& clock,
                       const RegionalFormat& format, TrafficCallback traffic,
                       FlightStatusServerLimits limits = {});
    ~FlightStatusServer();
    FlightStatusServer(const FlightStatusServer&) = delete;
    FlightStatusServer& operator=(const FlightStatusServer&) = delete;

    // Listens only on `address` (a numeric IPv4 or IPv6 address; empty, the default: every
    // local address). Takes effect at Start.
    void SetBindAddress(std::string address) { bindAddress_ = std::move(address); }

    // Starts listening; when the server cannot run, the reason (kAddressInUseMessage when the
    // port is taken).
    Result<void> Start();

    // Stops listening and waits for the workers; requests in progress are cut off. Idempotent.
    void Stop();

    bool IsRunning() const { return daemon_ != nullptr; }
    // The bound port while running, else 0.
    int Port() const { return boundPort_; }
    // Requests answered since construction.
    std::uint64_t RequestsServed() const;

    // Used by the daemon's C callbacks.
    struct Context;

  private:
    std::unique_ptr<Context> context_;
    MHD_Daemon* daemon_ = nullptr;
    int listenSocket_ = -1;
    int requestedPort_;
    std::string bindAddress_;
    int boundPort_ = 0;
    FlightStatusServerLimits limits_;
};

}  // namespace drevanto
