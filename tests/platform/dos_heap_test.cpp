// The DOS heap: allocation, first fit, alignment, merging, the walk and the peak use.
#include <gtest/gtest.h>

#include <vector>

#include "platform/pc.h"
#include "tests/support/machine_run.h"

namespace {

using platform::HeapBlockInfo;
using platform::HeapWalkStatus;

struct Block {
    uint32_t size;
    bool used;
};

// A fresh HeapBlockInfo starts the walk at the first block, and each call moves it on by one. The
// loop stops at anything but ok, so a damaged heap gives a shorter list and not an error.
std::vector<Block> walk_heap() {
    std::vector<Block> blocks;
    HeapBlockInfo info;
    while (platform::heap_walk(info) == HeapWalkStatus::ok)
        blocks.push_back({info.size, info.used});
    return blocks;
}

support::RunOptions with_memory(uint32_t bytes) {
    support::RunOptions options;
    options.config.free_memory = bytes;
    return options;
}

TEST(DosHeap, FreeCountStartsAtTheConfiguredSizeAndFollowsAllocations) {
    support::run_in_machine(
        [] {
            EXPECT_EQ(platform::dos_free_bytes(), 440000u);
            void* a = platform::dos_alloc(100);  // one paragraph header, 112 bytes of data
            ASSERT_NE(a, nullptr);
            EXPECT_EQ(platform::dos_free_bytes(), 440000u - 16 - 112);
            platform::dos_free(a);
            EXPECT_EQ(platform::dos_free_bytes(), 440000u);
        },
        with_memory(440000));
}

TEST(DosHeap, RejectsEmptyAndOversizedRequestsAndWhatDoesNotFit) {
    support::run_in_machine(
        [] {
            EXPECT_EQ(platform::dos_alloc(0), nullptr);
            EXPECT_EQ(platform::dos_alloc(65536), nullptr);
            void* largest = platform::dos_alloc(65535);
            ASSERT_NE(largest, nullptr);
            EXPECT_EQ(platform::dos_alloc(65535), nullptr);  // 65536 + 16 bytes were there
            // The first block takes 65536 + 16 bytes and leaves 65536, which is 16 too few for
            // another block of that size with its header. The refused request must not use up the
            // rest, so a small one still fits.
            EXPECT_NE(platform::dos_alloc(100), nullptr);
        },
        with_memory(65536 + 16 + 65536));
}

TEST(DosHeap, BlocksAreParagraphAlignedInConventionalMemory) {
    support::run_in_machine([] {
        // The blocks stay allocated, so each one after the first follows a block of uneven length,
        // and alignment holds only if sizes are rounded up to 16.
        for (uint32_t bytes : {1u, 15u, 16u, 17u, 64000u}) {
            void* block = platform::dos_alloc(bytes);
            ASSERT_NE(block, nullptr);
            const uint32_t address = platform::linear_address(block);
            EXPECT_EQ(address % 16, 0u);
            EXPECT_LE(address + bytes, platform::video_segment_base);
        }
    });
}

TEST(DosHeap, FirstFitReusesTheFirstHoleThatIsLargeEnough) {
    support::run_in_machine([] {
        void* a = platform::dos_alloc(1000);
        // This block keeps the holes left by a and c from merging, and d keeps c from going back
        // to the free top.
        void* b = platform::dos_alloc(200);
        void* c = platform::dos_alloc(1000);
        void* d = platform::dos_alloc(16);
        platform::dos_free(a);
        platform::dos_free(c);
        EXPECT_EQ(platform::dos_alloc(500), a);  // the first hole, split
        // The hole left by a has 1008 bytes. 500 is rounded up to 512, leaving 496 with the new
        // header included, too little for 900; c's hole of 1008 is the next that fits.
        void* e = platform::dos_alloc(900);      // the rest of the first hole is too small
        EXPECT_EQ(e, c);
        (void)b;
        (void)d;
    });
}

TEST(DosHeap, WalkListsBlocksInOrderAndFreeingMergesNeighbours) {
    support::run_in_machine([] {
        HeapBlockInfo info;
        EXPECT_EQ(platform::heap_walk(info), HeapWalkStatus::empty);
        void* a = platform::dos_alloc(40000);
        void* b = platform::dos_alloc(40000);
        void* c = platform::dos_alloc(10);
        platform::dos_free(a);
        platform::dos_free(b);
        const std::vector<Block> blocks = walk_heap();
        ASSERT_EQ(blocks.size(), 2u);
        EXPECT_EQ(blocks[0].size, 40000u + 16 + 40000u);  // a free block above 65535 bytes
        EXPECT_FALSE(blocks[0].used);
        EXPECT_EQ(blocks[1].size, 16u);
        EXPECT_TRUE(blocks[1].used);
        // Once c is free, it and the merged block before it both return to the top, so the walk
        // finds nothing at all.
        platform::dos_free(c);  // the last block goes back to the free top
        EXPECT_EQ(platform::heap_walk(info), HeapWalkStatus::empty);
    });
}

TEST(DosHeap, WalkReportsADamagedHeader) {
    support::run_in_machine([] {
        auto* a = static_cast<uint8_t*>(platform::dos_alloc(32));
        platform::dos_alloc(32);
        // The data is exactly two paragraphs long, so index 32 is the first byte of the following
        // header.
        a[32] ^= 0xFF;  // the next block's header
        HeapBlockInfo info;
        // The first step only meets a's own header, which is intact; the second reaches the
        // damaged one.
        EXPECT_EQ(platform::heap_walk(info), HeapWalkStatus::ok);
        EXPECT_EQ(platform::heap_walk(info), HeapWalkStatus::corrupt);
    });
}

TEST(DosHeap, OddSizedHeapCanBeFilledToTheLastByte) {
    support::run_in_machine(
        [] {
            EXPECT_EQ(platform::dos_free_bytes(), 439999u);
            EXPECT_EQ(platform::dos_alloc(65535 + 1), nullptr);
            void* last = nullptr;
            for (int i = 0; i < 6; ++i) last = platform::dos_alloc(65535);  // 6 x (65536 + 16)
            ASSERT_NE(last, nullptr);
            const uint32_t rest = platform::dos_free_bytes();
            // Six blocks take 393312 bytes and leave 46687.
            EXPECT_EQ(rest, 439999u - 6 * (65536 + 16));
            // The request is 46671 bytes, not a multiple of 16. Rounded up it would need one byte
            // more than there is, and it must still be granted.
            EXPECT_NE(platform::dos_alloc(rest - 16), nullptr);
            EXPECT_EQ(platform::dos_free_bytes(), 0u);
        },
        with_memory(439999));
}

TEST(DosHeap, PeakFollowsTheLargestUseSinceTheLastQuestion) {
    support::run_in_machine([] {
        void* a = platform::dos_alloc(64000);
        platform::dos_free(a);
        EXPECT_EQ(platform::heap_in_use(), 0u);
        // The peak counts data bytes without the 16-byte header. Asking also restarts the
        // measurement from the present use, which is 0 here.
        EXPECT_EQ(platform::take_heap_peak(), 64000u);
        EXPECT_EQ(platform::take_heap_peak(), 0u);
    });
}

}  // namespace
