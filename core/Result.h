// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The one result shape of a step that can fail: a value, or the message that says why not.
// The web service's builders (a failure is sent as the answer with code 500), the checks of a
// feed file and a theoretical range file, and the command lines of the programs use it.

#include <optional>
#include <string>
#include <utility>

namespace drevanto {

template <typename T>
struct Result {
    std::optional<T> value;  // nothing when the step fails
    std::string message;     // why it failed; empty on success

    static Result Ok(T result) { return Result{std::move(result), {}}; }
    static Result Failed(std::string why) { return Result{std::nullopt, std::move(why)}; }
    explicit operator bool() const { return value.has_value(); }
};

// The web builders' name for it.
template <typename T>
using WebResult = Result<T>;

}  // namespace drevanto
