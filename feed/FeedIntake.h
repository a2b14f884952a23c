#pragma once
// Line intake: turns received chunks into lines and dispatches each by its first three
// characters. (Contract; implementation in FeedIntake.cpp.)

#include <cstddef>
#include <string_view>

namespace drevanto {

class LineHandlers {
public:
    virtual ~LineHandlers() = default;
    virtual void HandleMsgLine(std::string_view line) = 0;
    virtual void HandleAirLine(std::string_view line) = 0;
    virtual void HandleIdLine(std::string_view line) = 0;
    virtual void HandleStaLine(std::string_view line) = 0;
};

class FeedIntake {
public:
    static constexpr std::size_t kMaxCarriedTail = 4096;

    explicit FeedIntake(LineHandlers& handlers);

    // The feed client's received-data event: discards the chunk (and any carried tail) while
    // the intake-suspend flag is raised, otherwise ProcessFeedChunk.
    void IdTelnet1DataAvailable(std::string_view chunk);

    // Splits one chunk into lines (CR LF, lone LF, lone CR) and dispatches them. An
    // unterminated tail is carried over to the next chunk (at most kMaxCarriedTail bytes; a
    // longer one is dropped). The chunk ends at its first NUL; such a chunk carries nothing.
    void ProcessFeedChunk(std::string_view chunk);

    // Connect and disconnect: the carried tail is dropped.
    void DropCarriedTail();
    // End of a recorded input: the carried tail is dispatched as a last line.
    void EndOfInput();

    bool& IntakeSuspended() { return suspended_; }

private:
    LineHandlers& handlers_;
    bool suspended_ = false;
    char tail_[kMaxCarriedTail];
    std::size_t tailLength_ = 0;
};

}  // namespace drevanto
