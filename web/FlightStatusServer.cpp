// SPDX-License-Identifier: GPL-3.0-or-later
#include "FlightStatusServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <malloc.h>
#include <microhttpd.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <string_view>

#include "GzipBody.h"
#include "WebRequest.h"
#include "WebRoutes.h"

namespace drevanto {

struct FlightStatusServer::Context {
    Context(WebSources s, const Clock& c, const RegionalFormat& f, TrafficCallback t,
            std::size_t maxBody)
        : sources(s), clock(c), format(f), traffic(std::move(t)), maxBodyBytes(maxBody) {}

    WebSources sources;
    const Clock& clock;
    const RegionalFormat& format;
    TrafficCallback traffic;
    std::size_t maxBodyBytes;
    std::atomic<std::uint64_t> requestsServed{0};
};

namespace {

// State of one request, created when its request line arrives (with the raw target, before
// the server decodes anything) and freed when the request ends.
struct RequestState {
    std::string rawTarget;
    bool headersSeen = false;
    bool refused = false;  // answered with a refusal before its body was read
    std::size_t bodyBytes = 0;
};

void* OnRequestLine(void* /*cls*/, const char* uri, MHD_Connection* /*connection*/) {
    // The returned pointer becomes the request's context; OnRequestCompleted frees it.
    auto state = std::make_unique<RequestState>();
    state->rawTarget = uri != nullptr ? uri : "";
    return state.release();
}

void OnRequestCompleted(void* /*cls*/, MHD_Connection* /*connection*/, void** context,
                        MHD_RequestTerminationCode /*code*/) {
    std::unique_ptr<RequestState> state(static_cast<RequestState*>(*context));
    *context = nullptr;
}

void FreeAnswerBody(void* body) {
    std::unique_ptr<std::string> owned(static_cast<std::string*>(body));
    // A large answer (the map page, a week's heatmap) leaves megabytes of freed memory in the
    // worker's malloc arena; it goes back to the system so that the service stays small.
    if (owned->size() > (1u << 20)) {
        owned.reset();
        malloc_trim(0);
    }
}

// A body sent as its head and pieces: each piece is written when the server asks for
// the bytes after the previous one, so one piece is held at a time, never the whole text.
struct PieceReader {
    std::string buffer;    // the piece being sent
    std::size_t sent = 0;  // of the buffer
    std::size_t nextPiece = 0;
    std::shared_ptr<const AnswerPieces> pieces;
};

ssize_t ReadPieces(void* cls, std::uint64_t /*pos*/, char* out, std::size_t max) {
    auto* reader = static_cast<PieceReader*>(cls);
    while (reader->sent == reader->buffer.size()) {
        if (reader->nextPiece >= reader->pieces->Count()) return MHD_CONTENT_READER_END_OF_STREAM;
        reader->buffer.clear();
        reader->sent = 0;
        reader->pieces->Append(reader->nextPiece++, reader->buffer);
    }
    const std::size_t n = std::min(max, reader->buffer.size() - reader->sent);
    std::memcpy(out, reader->buffer.data() + reader->sent, n);
    reader->sent += n;
    return static_cast<ssize_t>(n);
}

void FreePieceReader(void* cls) {
    delete static_cast<PieceReader*>(cls);
    // These answers are the large ones (the map page, a week's heatmap): what their pieces and
    // their page's data left freed in the workers' malloc arenas goes back to the system.
    malloc_trim(0);
}

MHD_Response* CreateResponse(WebAnswer& answer) {
    if (answer.pieces) {
        // The length is measured first (the pieces are written twice), so the answer keeps its
        // Content-Length as when it is sent from one string.
        const std::uint64_t length = BodyLength(answer);
        auto reader = std::make_unique<PieceReader>();
        reader->buffer = std::move(answer.body);
        reader->pieces = std::move(answer.pieces);
        MHD_Response* response = MHD_create_response_from_callback(length, 64 * 1024, &ReadPieces,
                                                                   reader.get(), &FreePieceReader);
        if (response != nullptr) reader.release();  // owned by the response now
        return response;
    }
    // The body is handed to the server without a copy; it is freed with the response.
    auto body = std::make_unique<std::string>(std::move(answer.body));
    MHD_Response* response = MHD_create_response_from_buffer_with_free_callback_cls(
        body->size(), body->data(), &FreeAnswerBody, body.get());
    if (response != nullptr) body.release();  // owned by the response now
    return response;
}

MHD_Result SendAnswer(MHD_Connection* connection, WebAnswer answer) {
    // The large documents (those sent in pieces: the map page, the heatmap) go compressed to a
    // client that accepts gzip: a tenth of the bytes, and the text is written once instead of
    // twice (measured, then sent).
    const bool large = answer.pieces != nullptr;
    bool gzip = false;
    if (large) {
        const char* accept = MHD_lookup_connection_value(connection, MHD_HEADER_KIND,
                                                         MHD_HTTP_HEADER_ACCEPT_ENCODING);
        if (accept != nullptr && AcceptsGzip(accept)) {
            answer.body = GzipBody(answer);
            answer.pieces.reset();
            gzip = true;
        }
    }
    MHD_Response* response = CreateResponse(answer);
    if (response == nullptr) return MHD_NO;
    if (large) MHD_add_response_header(response, MHD_HTTP_HEADER_VARY, "Accept-Encoding");
    if (gzip) MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_ENCODING, "gzip");
    MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, answer.contentType.c_str());
    MHD_add_response_header(response, MHD_HTTP_HEADER_CONNECTION, "close");
    if (answer.allowAnyOrigin) {
        MHD_add_response_header(response, MHD_HTTP_HEADER_ACCESS_CONTROL_ALLOW_ORIGIN, "*");
    }
    if (!answer.downloadName.empty()) {
        const std::string disposition = "attachment; filename=\"" + answer.downloadName + "\"";
        MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_DISPOSITION, disposition.c_str());
    }
    const MHD_Result queued =
        MHD_queue_response(connection, static_cast<unsigned>(answer.code), response);
    MHD_destroy_response(response);
    return queued;
}

// The methods the server answers; every other one is refused with 405 and this list.
constexpr const char* kAllowedMethods = "GET, HEAD, POST";

// A short plain-text refusal. Sent before the request's body has been read, so the connection
// closes after it (the rest of the body is never read).
MHD_Result SendRefusal(MHD_Connection* connection, unsigned code, const char* text,
                       const char* allow = nullptr) {
    MHD_Response* response = MHD_create_response_from_buffer(
        std::strlen(text), const_cast<char*>(text), MHD_RESPMEM_PERSISTENT);
    if (response == nullptr) return MHD_NO;
    MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, kPlainTextType);
    MHD_add_response_header(response, MHD_HTTP_HEADER_CONNECTION, "close");
    if (allow != nullptr) MHD_add_response_header(response, MHD_HTTP_HEADER_ALLOW, allow);
    const MHD_Result queued = MHD_queue_response(connection, code, response);
    MHD_destroy_response(response);
    return queued;
}

constexpr const char* kBodyTooLargeText = "Request body too large\n";
// How far beyond the limit a chunked body is read (and dropped) to answer it 413.
constexpr std::size_t kChunkedBodyReadFactor = 32;

// The request announces a body longer than `limit` (Content-Length).
bool AnnouncesLongerBody(MHD_Connection* connection, std::size_t limit) {
    const char* length =
        MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_CONTENT_LENGTH);
    if (length == nullptr) return false;
    const std::string_view digits(length);
    std::uint64_t value = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') return false;  // the server itself refuses such a header
        if (value > limit) return true;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return value > limit;
}

MHD_Result OnRequest(void* cls, MHD_Connection* connection, const char* /*url*/, const char* method,
                     const char* /*version*/, const char* /*uploadData*/,
                     std::size_t* uploadDataSize, void** context) {
    auto* server = static_cast<FlightStatusServer::Context*>(cls);
    auto* state = static_cast<RequestState*>(*context);
    if (state == nullptr) return MHD_NO;  // cannot happen: every request line makes one

    if (!state->headersSeen) {
        state->headersSeen = true;
        const std::string_view m = method;
        // Every path answers the same three methods; a proxy shows anything but an answer as
        // a failed upstream.
        if (m != MHD_HTTP_METHOD_GET && m != MHD_HTTP_METHOD_POST && m != MHD_HTTP_METHOD_HEAD) {
            return SendRefusal(connection, MHD_HTTP_METHOD_NOT_ALLOWED, "Method not allowed\n",
                               kAllowedMethods);
        }
        // A body announced beyond the limit is refused at once, while the client still sends.
        if (AnnouncesLongerBody(connection, server->maxBodyBytes)) {
            state->refused = true;
            return SendRefusal(connection, MHD_HTTP_CONTENT_TOO_LARGE, kBodyTooLargeText);
        }
        return MHD_YES;  // a body, if any, follows in the next calls
    }
    if (*uploadDataSize != 0) {
        // The body plays no part in the answer; it is read and dropped, up to a limit.
        state->bodyBytes += *uploadDataSize;
        *uploadDataSize = 0;
        // A body of unannounced length (chunked) that grows beyond the limit: libmicrohttpd
        // takes no answer while it hands over body bytes, so it is read and dropped up to
        // kChunkedBodyReadFactor times the limit and answered 413 at its end; a longer one
        // closes the connection.
        return state->bodyBytes > server->maxBodyBytes * kChunkedBodyReadFactor ? MHD_NO : MHD_YES;
    }
    if (state->refused) return MHD_YES;  // answered already
    if (state->bodyBytes > server->maxBodyBytes) {
        state->refused = true;
        return SendRefusal(connection, MHD_HTTP_CONTENT_TOO_LARGE, kBodyTooLargeText);
    }
    const std::uint64_t served = server->requestsServed.fetch_add(1, std::memory_order_relaxed) + 1;
    return SendAnswer(connection,
                      HandleWebRequest(state->rawTarget, server->sources, server->clock,
                                       server->format, server->traffic, served, BodyForm::Pieces));
}

// A listening socket on one numeric address.
Result<int> OpenListenSocketOn(const std::string& host, int port) {
    const int one = 1;
    sockaddr_in v4{};
    sockaddr_in6 v6{};
    const sockaddr* address = nullptr;
    socklen_t length = 0;
    int family = 0;
    if (inet_pton(AF_INET, host.c_str(), &v4.sin_addr) == 1) {
        v4.sin_family = AF_INET;
        v4.sin_port = htons(static_cast<std::uint16_t>(port));
        address = reinterpret_cast<const sockaddr*>(&v4);
        length = sizeof v4;
        family = AF_INET;
    } else if (inet_pton(AF_INET6, host.c_str(), &v6.sin6_addr) == 1) {
        v6.sin6_family = AF_INET6;
        v6.sin6_port = htons(static_cast<std::uint16_t>(port));
        address = reinterpret_cast<const sockaddr*>(&v6);
        length = sizeof v6;
        family = AF_INET6;
    } else {
        return Result<int>::Failed("Could not bind socket. " + host + " is no IP address.");
    }
    const int fd = socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return Result<int>::Failed(std::string("Could not bind socket. ") + std::strerror(errno));
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (family == AF_INET6) setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &one, sizeof one);
    if (bind(fd, address, length) != 0 || listen(fd, SOMAXCONN) != 0) {
        const int error = errno;
        close(fd);
        return Result<int>::Failed(error == EADDRINUSE ? FlightStatusServer::kAddressInUseMessage
                                                       : std::string("Could not bind socket. ") +
                                                             std::strerror(error));
    }
    return Result<int>::Ok(fd);
}

// A listening socket on all local addresses: IPv6 with IPv4 mapped where the system has IPv6,
// else IPv4. Bound here rather than by the server so that a bind failure is known exactly.
Result<int> OpenListenSocket(int port) {
    auto fail = [](int fd, int error) {
        if (fd >= 0) close(fd);
        return Result<int>::Failed(error == EADDRINUSE ? FlightStatusServer::kAddressInUseMessage
                                                       : std::string("Could not bind socket. ") +
                                                             std::strerror(error));
    };
    const int one = 1;
    const int zero = 0;
    int fd = socket(AF_INET6, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd >= 0) {
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &zero, sizeof zero);
        sockaddr_in6 address{};
        address.sin6_family = AF_INET6;
        address.sin6_addr = in6addr_any;
        address.sin6_port = htons(static_cast<std::uint16_t>(port));
        if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
            return fail(fd, errno);
        }
    } else {
        fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0) return fail(-1, errno);
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_ANY);
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
            return fail(fd, errno);
        }
    }
    if (listen(fd, SOMAXCONN) != 0) return fail(fd, errno);
    return Result<int>::Ok(fd);
}

int BoundPort(int fd) {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) return 0;
    if (address.ss_family == AF_INET6) {
        return ntohs(reinterpret_cast<const sockaddr_in6*>(&address)->sin6_port);
    }
    return ntohs(reinterpret_cast<const sockaddr_in*>(&address)->sin_port);
}

}  // namespace

FlightStatusServer::FlightStatusServer(const FlightTable& table, int port, const Clock& clock,
                                       const RegionalFormat& format, TrafficCallback traffic,
                                       FlightStatusServerLimits limits)
    : FlightStatusServer(WebSources{table}, port, clock, format, std::move(traffic), limits) {}

FlightStatusServer::FlightStatusServer(WebSources sources, int port, const Clock& clock,
                                       const RegionalFormat& format, TrafficCallback traffic,
                                       FlightStatusServerLimits limits)
    : context_(std::make_unique<Context>(sources, clock, format, std::move(traffic),
                                         limits.maxBodyBytes)),
      requestedPort_(port),
      limits_(limits) {}

std::uint64_t FlightStatusServer::RequestsServed() const {
    return context_->requestsServed.load(std::memory_order_relaxed);
}

FlightStatusServer::~FlightStatusServer() {
    Stop();
}

Result<void> FlightStatusServer::Start() {
    if (daemon_ != nullptr) return Result<void>::Ok();
    if (requestedPort_ < 0 || requestedPort_ > 65535) {
        return Result<void>::Failed("Could not bind socket. Invalid port.");
    }
    const Result<int> socket = bindAddress_.empty()
                                   ? OpenListenSocket(requestedPort_)
                                   : OpenListenSocketOn(bindAddress_, requestedPort_);
    if (!socket) return Result<void>::Failed(socket.message);
    listenSocket_ = *socket.value;

    daemon_ = MHD_start_daemon(
        MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_EPOLL | MHD_USE_TURBO | MHD_ALLOW_SUSPEND_RESUME,
        0, nullptr, nullptr, &OnRequest, context_.get(), MHD_OPTION_LISTEN_SOCKET, listenSocket_,
        MHD_OPTION_THREAD_POOL_SIZE, limits_.threadPoolSize, MHD_OPTION_CONNECTION_LIMIT,
        limits_.connectionLimit, MHD_OPTION_CONNECTION_TIMEOUT, limits_.connectionTimeoutSeconds,
        MHD_OPTION_CONNECTION_MEMORY_LIMIT, limits_.connectionMemoryBytes,
        MHD_OPTION_URI_LOG_CALLBACK, &OnRequestLine, nullptr, MHD_OPTION_NOTIFY_COMPLETED,
        &OnRequestCompleted, nullptr, MHD_OPTION_END);
    if (daemon_ == nullptr) {
        close(listenSocket_);
        listenSocket_ = -1;
        return Result<void>::Failed("Could not start the web server.");
    }
    boundPort_ = BoundPort(listenSocket_);
    return Result<void>::Ok();
}

void FlightStatusServer::Stop() {
    if (daemon_ == nullptr) return;
    MHD_stop_daemon(daemon_);
    daemon_ = nullptr;
    // A listen socket handed to the server stays ours to close.
    close(listenSocket_);
    listenSocket_ = -1;
    boundPort_ = 0;
}

}  // namespace drevanto
