#include "platform/piece_hash.h"

#include <gtest/gtest.h>

#include <numeric>
#include <random>
#include <vector>

namespace {

using platform::HashUnit;

// Pieces of the given sizes cut one after another from `bytes`.
std::vector<platform::HashPiece> cut(const std::vector<uint8_t>& bytes,
                                     const std::vector<size_t>& sizes) {
    std::vector<platform::HashPiece> pieces;
    size_t at = 0;
    for (const size_t size : sizes) {
        pieces.push_back({bytes.data() + at, size});
        at += size;
    }
    return pieces;
}

// Every unit gives the value of the baseline over the same bytes, however they are cut: runs
// shorter than a stripe, ones ending inside the stream's buffer or its 1 KiB blocks, empty
// pieces, and the frame's own cuts (mode, colours, whole screen or rows).
TEST(PieceHash, EveryUnitAndEveryCutGivesTheSameValue) {
    std::vector<uint8_t> bytes(70000);
    std::mt19937 random(7);
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
    const std::vector<std::vector<size_t>> cuts = {
        {0},
        {1},
        {3, 0, 14},
        {200, 56, 1},
        {1, 769, 64000},
        {1024},
        {1023, 2},
        {4096, 1, 1, 4097},
        {65, 255, 257},
        {2000, 0, 2000, 3000},
        {1, 769, 320, 320, 320, 320, 320, 320, 320, 320, 320, 320},
    };
    const HashUnit units[] = {HashUnit::baseline, HashUnit::avx2, HashUnit::avx512};
    for (const auto& sizes : cuts) {
        const size_t total = std::accumulate(sizes.begin(), sizes.end(), size_t{0});
        SCOPED_TRACE(testing::Message() << sizes.size() << " pieces, " << total << " bytes");
        const platform::HashPiece whole{bytes.data(), total};
        const uint64_t expected = platform::hash_pieces(&whole, 1, HashUnit::baseline);
        const std::vector<platform::HashPiece> pieces = cut(bytes, sizes);
        for (const HashUnit unit : units) {
            if (!platform::hash_unit_available(unit)) continue;
            SCOPED_TRACE(static_cast<int>(unit));
            EXPECT_EQ(platform::hash_pieces(pieces.data(), pieces.size(), unit), expected);
        }
        EXPECT_EQ(platform::hash_pieces(pieces.data(), pieces.size()), expected);
    }
}

TEST(PieceHash, ADifferentByteOrLengthGivesADifferentValue) {
    std::vector<uint8_t> bytes(64000, 0x55);
    const platform::HashPiece whole{bytes.data(), bytes.size()};
    const uint64_t hash = platform::hash_pieces(&whole, 1);
    const platform::HashPiece shorter{bytes.data(), bytes.size() - 1};
    EXPECT_NE(platform::hash_pieces(&shorter, 1), hash);
    bytes[40000] = 0x56;
    EXPECT_NE(platform::hash_pieces(&whole, 1), hash);
}

}  // namespace
