// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One text of the flight table in 16 bytes: up to 15 bytes are kept in place, which holds every
// text a receiver program writes (times, numbers, callsigns, flags, idents); a longer one (a
// feed that writes something else) goes to a block of its own, so any text is kept exactly.
// A slot of fifteen texts then fits in four cache lines, where std::string's 32 bytes each
// needed nine, and a message touches fewer of them.
//
//   SlotText t;
//   t.assign("12000");            // or t = std::string_view(...)
//   std::string_view v = t;       // read as a string_view; t.str() for a std::string
//   if (t == "12000") ...

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <string_view>

namespace drevanto {

class SlotText {
  public:
    static constexpr std::size_t kInline = 15;

    SlotText() noexcept { bytes_[kInline] = 0; }
    SlotText(std::string_view text) {  // NOLINT(google-explicit-constructor): a text is a text
        bytes_[kInline] = 0;
        assign(text);
    }
    SlotText(const char* text) : SlotText(std::string_view(text)) {}
    SlotText(const SlotText& other) : SlotText(other.view()) {}
    SlotText(SlotText&& other) noexcept {
        std::memcpy(bytes_, other.bytes_, sizeof bytes_);
        other.bytes_[kInline] = 0;
    }
    SlotText& operator=(const SlotText& other) {
        if (this != &other) assign(other.view());
        return *this;
    }
    SlotText& operator=(SlotText&& other) noexcept {
        if (this != &other) {
            Release();
            std::memcpy(bytes_, other.bytes_, sizeof bytes_);
            other.bytes_[kInline] = 0;
        }
        return *this;
    }
    SlotText& operator=(std::string_view text) {
        assign(text);
        return *this;
    }
    SlotText& operator=(const char* text) { return *this = std::string_view(text); }
    SlotText& operator=(const std::string& text) { return *this = std::string_view(text); }
    ~SlotText() { Release(); }

    void assign(std::string_view text) {
        if (text.size() <= kInline) {
            if (IsLong()) {
                // The text may lie in the block being given up: copied out first.
                // (Byte loops: an empty text may have no data pointer at all.)
                char copy[kInline];
                for (std::size_t i = 0; i < text.size(); ++i) copy[i] = text[i];
                Release();
                for (std::size_t i = 0; i < text.size(); ++i) bytes_[i] = copy[i];
            } else {
                // A byte loop (texts are a few bytes, shorter than a library call's set-up);
                // forward, so a piece of the text itself is copied right too.
                for (std::size_t i = 0; i < text.size(); ++i) bytes_[i] = text[i];
            }
            bytes_[kInline] = static_cast<char>(text.size());
            return;
        }
        char* block = new char[text.size()];
        std::memcpy(block, text.data(), text.size());
        Release();
        const auto size = static_cast<std::uint32_t>(text.size());  // a feed line is far shorter
        std::memcpy(bytes_, &block, sizeof block);
        std::memcpy(bytes_ + sizeof block, &size, sizeof size);
        bytes_[kInline] = kLong;
    }
    void clear() noexcept {
        Release();
        bytes_[kInline] = 0;
    }

    bool empty() const noexcept { return bytes_[kInline] == 0; }
    std::size_t size() const noexcept {
        if (!IsLong()) return static_cast<unsigned char>(bytes_[kInline]);
        std::uint32_t size = 0;
        std::memcpy(&size, bytes_ + sizeof(char*), sizeof size);
        return static_cast<std::size_t>(size);
    }
    const char* data() const noexcept {
        if (!IsLong()) return bytes_;
        const char* block = nullptr;
        std::memcpy(&block, bytes_, sizeof block);
        return block;
    }
    std::string_view view() const noexcept { return {data(), size()}; }
    const char* begin() const noexcept { return data(); }
    const char* end() const noexcept { return data() + size(); }
    // Whether the text is `text`; a short one is compared in place, without a library call.
    bool Equals(std::string_view text) const noexcept {
        if (text.size() > kInline) return IsLong() && view() == text;
        // A long text's mark is no length of a short one.
        if (static_cast<unsigned char>(bytes_[kInline]) != text.size()) return false;
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (bytes_[i] != text[i]) return false;
        }
        return true;
    }
    operator std::string_view() const noexcept { return view(); }  // NOLINT: read as text
    std::string str() const { return std::string(view()); }

    friend bool operator==(const SlotText& a, std::string_view b) noexcept { return a.Equals(b); }
    friend bool operator==(const SlotText& a, const char* b) noexcept {
        return a.Equals(std::string_view(b));
    }
    friend bool operator==(const SlotText& a, const std::string& b) noexcept { return a.Equals(b); }
    friend bool operator==(const SlotText& a, const SlotText& b) noexcept {
        return a.Equals(b.view());
    }
    friend std::ostream& operator<<(std::ostream& out, const SlotText& text) {
        return out << text.view();
    }

  private:
    static constexpr char kLong = static_cast<char>(0xFF);
    bool IsLong() const noexcept { return bytes_[kInline] == kLong; }
    void Release() noexcept {
        if (IsLong()) delete[] const_cast<char*>(data());
    }

    // Bytes 0-14 the text and byte 15 its length; or, for a long text, a pointer to its
    // block, its size, and kLong in byte 15.
    char bytes_[kInline + 1];
};

static_assert(sizeof(SlotText) == 16);

inline std::string operator+(std::string a, const SlotText& b) {
    a += b.view();
    return a;
}

}  // namespace drevanto
