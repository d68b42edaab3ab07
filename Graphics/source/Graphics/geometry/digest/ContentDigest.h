#pragma once

#include <sys/random.h>

#include <bit>
#include <cstdint>
#include <random>

namespace Graphics {

// A keyed 128-bit digest of a stream of 32-bit words: SipHash-2-4 with its
// 128-bit output, the words taken two to a 64-bit block, the first the low
// half (the little-endian bytes of the words in turn). Under a key the
// content cannot see, two different contents meet the same digest only by
// chance, about once in 2^128: the digest may stand for the content where a
// copy of the words would cost as much as the content itself.
class ContentDigest {
public:
    struct Key {
        uint64_t k0 = 0;
        uint64_t k1 = 0;
    };
    // A key drawn from the system's entropy, as a process draws its own. One
    // getentropy call costs under a microsecond; making a std::random_device
    // first asks the processor for its random instructions, which costs some
    // 12 microseconds where the machine is virtual.
    static Key RandomKey() {
        Key key;
        if (getentropy(&key, sizeof key) != 0) {
            std::random_device device;
            for (uint64_t* k : {&key.k0, &key.k1})
                *k = (uint64_t(device()) << 32) ^ device();
        }
        return key;
    }

    ContentDigest(uint64_t k0, uint64_t k1)
        : v0(k0 ^ 0x736f6d6570736575ull),
          v1(k1 ^ 0x646f72616e646f6dull ^ kWide),
          v2(k0 ^ 0x6c7967656e657261ull),
          v3(k1 ^ 0x7465646279746573ull) {}

    void Add(uint32_t word) {
        if (!halfFull) {
            pending = word;
            halfFull = true;
        } else {
            Compress(pending | (uint64_t(word) << 32));
            halfFull = false;
        }
        bytes += sizeof(uint32_t);
    }

    struct Result {
        uint64_t low = 0;
        uint64_t high = 0;
    };
    // Once, after the last word.
    Result Finish() {
        uint64_t last = uint64_t(bytes & 0xff) << 56;
        if (halfFull)
            last |= pending;
        Compress(last);
        v2 ^= kWide;
        for (int i = 0; i < kFinalRounds; ++i)
            Round();
        Result r;
        r.low = v0 ^ v1 ^ v2 ^ v3;
        v1 ^= kSecondHalf;
        for (int i = 0; i < kFinalRounds; ++i)
            Round();
        r.high = v0 ^ v1 ^ v2 ^ v3;
        return r;
    }

private:
    static constexpr uint64_t kWide = 0xee;
    static constexpr uint64_t kSecondHalf = 0xdd;
    static constexpr int kBlockRounds = 2;
    static constexpr int kFinalRounds = 4;

    void Round() {
        v0 += v1;
        v1 = std::rotl(v1, 13);
        v1 ^= v0;
        v0 = std::rotl(v0, 32);
        v2 += v3;
        v3 = std::rotl(v3, 16);
        v3 ^= v2;
        v0 += v3;
        v3 = std::rotl(v3, 21);
        v3 ^= v0;
        v2 += v1;
        v1 = std::rotl(v1, 17);
        v1 ^= v2;
        v2 = std::rotl(v2, 32);
    }
    void Compress(uint64_t m) {
        v3 ^= m;
        for (int i = 0; i < kBlockRounds; ++i)
            Round();
        v0 ^= m;
    }

    uint64_t v0, v1, v2, v3;
    uint64_t pending = 0;
    bool halfFull = false;
    uint64_t bytes = 0;
};

}  // namespace Graphics
