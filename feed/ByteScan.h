// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Byte masks over blocks of 16 feed bytes: bit i is set where byte i is a comma (the field
// reader) or a line end, CR, LF or NUL (the line intake). The loops that walk a line take a
// block at a time where the target has vector instructions for it (SSE2 on x86-64, NEON on
// arm64) and a byte at a time otherwise. Each vector mask has its plain counterpart here, so
// that both are built and compared on every target that has the vector one.
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__aarch64__) && defined(__ARM_NEON)
#include <arm_neon.h>
#endif

namespace drevanto::scan {

inline unsigned CommaMaskPlain(const char* p) {
    unsigned mask = 0;
    for (unsigned i = 0; i < 16; ++i) mask |= static_cast<unsigned>(p[i] == ',') << i;
    return mask;
}

inline unsigned LineEndMaskPlain(const char* p) {
    unsigned mask = 0;
    for (unsigned i = 0; i < 16; ++i) {
        mask |= static_cast<unsigned>(p[i] == '\n' || p[i] == '\r' || p[i] == '\0') << i;
    }
    return mask;
}

#if defined(__SSE2__)
inline constexpr bool kVectorMasks = true;

inline unsigned CommaMaskVector(const char* p) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(','))));
}

inline unsigned LineEndMaskVector(const char* p) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i marks = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\n')),
                                                    _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\r'))),
                                       _mm_cmpeq_epi8(bytes, _mm_setzero_si128()));
    return static_cast<unsigned>(_mm_movemask_epi8(marks));
}
#elif defined(__aarch64__) && defined(__ARM_NEON)
inline constexpr bool kVectorMasks = true;

// NEON has no byte mask instruction: each matching byte (all ones) keeps its own bit of
// 1, 2, 4 ... 128, and the two halves are summed across.
inline unsigned NeonMask(uint8x16_t marks) {
    static constexpr std::uint8_t kBits[16] = {1, 2, 4, 8, 16, 32, 64, 128,
                                               1, 2, 4, 8, 16, 32, 64, 128};
    const uint8x16_t bits = vandq_u8(marks, vld1q_u8(kBits));
    return static_cast<unsigned>(vaddv_u8(vget_low_u8(bits))) |
           (static_cast<unsigned>(vaddv_u8(vget_high_u8(bits))) << 8);
}

inline unsigned CommaMaskVector(const char* p) {
    const uint8x16_t bytes = vld1q_u8(reinterpret_cast<const std::uint8_t*>(p));
    return NeonMask(vceqq_u8(bytes, vdupq_n_u8(',')));
}

inline unsigned LineEndMaskVector(const char* p) {
    const uint8x16_t bytes = vld1q_u8(reinterpret_cast<const std::uint8_t*>(p));
    const uint8x16_t marks =
        vorrq_u8(vorrq_u8(vceqq_u8(bytes, vdupq_n_u8('\n')), vceqq_u8(bytes, vdupq_n_u8('\r'))),
                 vceqzq_u8(bytes));
    return NeonMask(marks);
}
#else
inline constexpr bool kVectorMasks = false;

inline unsigned CommaMaskVector(const char* p) {
    return CommaMaskPlain(p);
}

inline unsigned LineEndMaskVector(const char* p) {
    return LineEndMaskPlain(p);
}
#endif

// The first CR, LF or NUL from `begin` on, or nullptr when the text ends first; a byte at a
// time.
inline const char* FindLineEndPlain(const char* begin, const char* end) {
    for (const char* p = begin; p != end; ++p) {
        if (*p == '\n' || *p == '\r' || *p == '\0') return p;
    }
    return nullptr;
}

// The same, a block at a time where the target has vector masks: the bytes are read once.
inline const char* FindLineEnd(const char* begin, const char* end) {
    const char* p = begin;
    if constexpr (kVectorMasks) {
        for (; end - p >= 16; p += 16) {
            const unsigned mask = LineEndMaskVector(p);
            if (mask != 0) return p + __builtin_ctz(mask);
        }
    }
    return FindLineEndPlain(p, end);
}

}  // namespace drevanto::scan
