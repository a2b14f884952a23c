// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The one result shape of the web service's builders: a value, or the message that fails the
// request (sent as the answer with code 500).

#include <optional>
#include <string>
#include <utility>

namespace drevanto {

template <typename T>
struct WebResult {
    std::optional<T> value;  // nothing when the request fails
    std::string message;     // why it failed; empty on success

    static WebResult Ok(T result) { return WebResult{std::move(result), {}}; }
    static WebResult Failed(std::string why) { return WebResult{std::nullopt, std::move(why)}; }
    explicit operator bool() const { return value.has_value(); }
};

}  // namespace drevanto
