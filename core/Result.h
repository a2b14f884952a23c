// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The one result shape of a step that can fail: a value (or, for Result<void>, that it was
// done), or the message that says why not.
// The web service's builders (a failure is sent as the answer with code 500), the checks of a
// feed file and a theoretical range file, and the command lines of the programs use it.

#include <optional>
#include <string>
#include <utility>

namespace drevanto {

template <typename T>
struct Result {
    std::optional<T> value;  // nothing when the step fails
    // Why it failed; on success empty, or a note on what was done for a step that reports one
    // (a theoretical range file says which rings it loaded).
    std::string message;

    static Result Ok(T result, std::string note = {}) {
        return Result{std::move(result), std::move(note)};
    }
    static Result Failed(std::string why) { return Result{std::nullopt, std::move(why)}; }
    explicit operator bool() const { return value.has_value(); }
};

// A step that gives nothing back but whether it was done, and why not.
template <>
struct Result<void> {
    bool done = false;
    std::string message;  // why it failed; on success empty or a note

    static Result Ok(std::string note = {}) { return Result{true, std::move(note)}; }
    static Result Failed(std::string why) { return Result{false, std::move(why)}; }
    explicit operator bool() const { return done; }
};

}  // namespace drevanto
