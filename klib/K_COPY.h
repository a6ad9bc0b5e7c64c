// K_COPY: copying a few bytes without a library call. Most of what the
// translator moves (tokens, QCode pieces, index records, short lines) is a
// handful of bytes, which two fixed-size moves copy faster than a call.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace K_COPYDETAIL {
// Two moves of `word`'s size that overlap in the middle and reach neither
// before nor past the n bytes; both are read before either is written.
template <typename WORD>
[[gnu::always_inline]] inline void TWO(unsigned char* d, const unsigned char* s, std::size_t n) {
    WORD a, b;
    std::memcpy(&a, s, sizeof a);
    std::memcpy(&b, s + n - sizeof b, sizeof b);
    std::memcpy(d, &a, sizeof a);
    std::memcpy(d + n - sizeof b, &b, sizeof b);
}
struct WIDE {
    unsigned char B[16];
};
} // namespace K_COPYDETAIL

// Copies n bytes, n at most 16, from `from` to `to`.
[[gnu::always_inline]] inline void K_COPYSHORT(void* to, const void* from, std::size_t n) {
    using namespace K_COPYDETAIL;
    auto* d = static_cast<unsigned char*>(to);
    const auto* s = static_cast<const unsigned char*>(from);
    if (n >= 8)
        TWO<std::uint64_t>(d, s, n);
    else if (n >= 4)
        TWO<std::uint32_t>(d, s, n);
    else if (n >= 2)
        TWO<std::uint16_t>(d, s, n);
    else if (n == 1)
        d[0] = s[0];
}

// Copies n bytes from `from` to `to`: up to 32 by fixed-size moves, more
// through memcpy.
[[gnu::always_inline]] inline void K_COPYBYTES(void* to, const void* from, std::size_t n) {
    if (n > 32)
        std::memcpy(to, from, n);
    else if (n >= 16)
        K_COPYDETAIL::TWO<K_COPYDETAIL::WIDE>(static_cast<unsigned char*>(to),
                                              static_cast<const unsigned char*>(from), n);
    else
        K_COPYSHORT(to, from, n);
}
