#include "store/text.h"

#include <gtest/gtest.h>
#include <random>
#include <string>

namespace {

// Texts that EqualsNoCase holds equal hash alike, over every length the eight-byte steps meet
// and the bytes next to the letters ('@', '[', '`', '{') and beyond ASCII, which do not fold.
TEST(TextTest, HashNoCaseFollowsEqualsNoCase) {
    std::mt19937 random(7);
    const std::string alphabet = "aAzZbY@[`{09._/\x80\xc1\xe1\xff";
    for (int round = 0; round < 2000; ++round) {
        std::string a(random() % 20, ' ');
        for (char& c : a)
            c = alphabet[random() % alphabet.size()];
        std::string b = a;
        for (char& c : b)
            if (random() % 2 != 0 && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')))
                c = static_cast<char>(c ^ 0x20);
        ASSERT_TRUE(EqualsNoCase(a, b));
        EXPECT_EQ(HashNoCase(a), HashNoCase(b)) << a << " / " << b;
    }
    // Bytes that only look alike apart from bit 0x20 are different texts.
    EXPECT_NE(HashNoCase("@"), HashNoCase("`"));
    EXPECT_NE(HashNoCase("["), HashNoCase("{"));
    EXPECT_NE(HashNoCase("\xc1"), HashNoCase("\xe1"));
    EXPECT_NE(HashNoCase("a"), HashNoCase(std::string("a\0", 2)));
    EXPECT_NE(HashNoCase("part_table_000001.ptf"), HashNoCase("part_table_000002.ptf"));
}

// EqualsNoCase folds exactly the ASCII capitals: every pair of bytes, at the start, the middle
// and the end of texts as long as the eight-byte steps make them, against a byte-wise fold.
TEST(TextTest, EqualsNoCaseFoldsByteByByte) {
    auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : int{c}; };
    for (const std::size_t length : {1, 7, 8, 9, 16, 17}) {
        for (const std::size_t at : {std::size_t{0}, length / 2, length - 1}) {
            std::string a(length, 'Q');
            std::string b(length, 'q');
            for (int x = 0; x < 256; ++x) {
                for (int y = 0; y < 256; ++y) {
                    a[at] = static_cast<char>(x);
                    b[at] = static_cast<char>(y);
                    ASSERT_EQ(EqualsNoCase(a, b), lower(static_cast<unsigned char>(x)) ==
                                                      lower(static_cast<unsigned char>(y)))
                        << "length " << length << " at " << at << ": " << x << " / " << y;
                }
            }
        }
    }
    EXPECT_TRUE(EqualsNoCase("", ""));
    EXPECT_FALSE(EqualsNoCase("a", std::string("a\0", 2)));
    EXPECT_FALSE(EqualsNoCase("match_case_sensitive_ptf", "match_case_sensitive_ptg"));
    EXPECT_TRUE(EqualsNoCase("match_case_sensitive_ptf", "MATCH_Case_sensitive_PTF"));
}

} // namespace
