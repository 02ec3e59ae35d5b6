// Span copies and fills: overlapping copies move the bytes as they were.
#include "hardware/graphics/spans.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// copy_span within one buffer of "ABCDEFGHIJKLMNOP", from offset `from` to `to`.
std::string copied(size_t from, size_t to, uint16_t length) {
    std::string buffer = "ABCDEFGHIJKLMNOP";
    graphics::copy_span(reinterpret_cast<const uint8_t*>(buffer.data()) + from,
                        reinterpret_cast<uint8_t*>(buffer.data()) + to, length);
    return buffer;
}

TEST(Spans, CopiesDownwardOrApartMoveTheBytesAsTheyWere) {
    struct Case {
        size_t from, to;
        uint16_t length;
        const char* expected;
    };
    for (const Case c : {Case{0, 8, 7, "ABCDEFGHABCDEFGP"}, Case{3, 1, 7, "ADEFGHIJIJKLMNOP"},
                         Case{5, 4, 11, "ABCDFGHIJKLMNOPP"}, Case{2, 2, 6, "ABCDEFGHIJKLMNOP"},
                         Case{9, 0, 0, "ABCDEFGHIJKLMNOP"}}) {
        EXPECT_EQ(copied(c.from, c.to, c.length), c.expected) << c.from << " to " << c.to;
    }
}

TEST(Spans, AnOverlappingCopyUpwardGoesByteThenWordThenLongWords) {
    // Length 7: byte 0, the word of bytes 1-2, then the long word of bytes 3-6, each read after
    // the moves before it have landed.
    EXPECT_EQ(copied(0, 2, 7), "ABABABAFGJKLMNOP");
}

TEST(Spans, FillSetsExactlyTheSpan) {
    std::string buffer(12, '.');
    graphics::fill_span(reinterpret_cast<uint8_t*>(buffer.data()) + 3, 7, '#');
    EXPECT_EQ(buffer, "...#######..");
}

}  // namespace
