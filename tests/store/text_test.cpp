#include "store/text.h"

#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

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

// Each text is a repeat exactly when an earlier one equals it, letter case ignored, against a
// comparison of every pair; texts that collide in a tiny alphabet make long runs of repeats.
TEST(TextTest, RepeatsNoCaseMarksAllButTheFirst) {
    std::mt19937 random(11);
    for (int round = 0; round < 200; ++round) {
        std::vector<std::string> texts(random() % 60);
        for (std::string& t : texts) {
            t.resize(random() % 4);
            for (char& c : t)
                c = "aAbB\xc1\xe1"[random() % 6];
        }
        std::vector<std::uint64_t> hashes;
        const std::vector<bool> repeat = RepeatsNoCase(texts, &hashes);
        ASSERT_EQ(repeat.size(), texts.size());
        ASSERT_EQ(hashes.size(), texts.size());
        for (std::size_t i = 0; i < texts.size(); ++i) {
            bool earlier = false;
            for (std::size_t k = 0; k < i; ++k)
                earlier = earlier || EqualsNoCase(texts[k], texts[i]);
            EXPECT_EQ(repeat[i], earlier) << i;
            EXPECT_EQ(hashes[i], HashNoCase(texts[i]));
        }
    }
    EXPECT_TRUE(RepeatsNoCase({}).empty());
}

} // namespace
