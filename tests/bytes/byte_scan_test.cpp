#include "bytes/byte_scan.h"
#include "bytes/lent_texts.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <gtest/gtest.h>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace scalar = bytes::detail::scalar;
namespace wide = bytes::detail::wide;

constexpr std::size_t kLongest = 40;

// The bytes just past a text: a word form that read them would answer otherwise (beyond ASCII,
// a control byte, a quote, a capital).
constexpr std::string_view kPast = "\x80\0\"A\xff\x01\\Z";

// One text of the differential tests: `length` bytes of `background` at `start` bytes past an
// aligned buffer, the byte at `place` (when below `length`) set to `value`, and `also`, when not
// npos, the last byte set to `last`; the buffer's next bytes are those of kPast.
struct Text {
    alignas(8) std::array<char, 64> buffer{};
    std::size_t at;
    std::size_t size;

    Text(std::size_t start, std::size_t length, char background, std::size_t place,
         unsigned char value, char last = '\0', bool withLast = false)
        : at(start), size(length) {
        buffer.fill(background);
        for (std::size_t k = 0; k < kPast.size(); ++k)
            buffer[start + length + k] = kPast[k];
        if (place < length)
            buffer[start + place] = static_cast<char>(value);
        if (withLast && length > 0 && place + 1 < length)
            buffer[start + length - 1] = last;
    }
    std::string_view View() const { return {buffer.data() + at, size}; }
};

// Every length up to kLongest at each of eight starts, with every byte value at every place:
// `check(start, length, place, value)`; a length of 0 once per start (place 0). Stops at the
// first failure.
template <class Check> void ForEveryByteAtEveryPlace(Check check) {
    for (std::size_t start = 0; start < 8; ++start)
        for (std::size_t length = 0; length <= kLongest; ++length)
            for (std::size_t place = 0; place < std::max<std::size_t>(length, 1); ++place)
                for (unsigned value = 0; value < 256; ++value) {
                    check(start, length, place, static_cast<unsigned char>(value));
                    if (::testing::Test::HasFailure())
                        return;
                }
}

std::string Shown(std::string_view text) {
    std::string shown;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F) {
            shown += c;
        } else {
            static constexpr char kHex[] = "0123456789abcdef";
            shown += "\\x";
            shown += kHex[byte >> 4];
            shown += kHex[byte & 0xF];
        }
    }
    return shown;
}

TEST(ByteScanTest, AllAsciiAndFirstNonAsciiAsByteByByte) {
    ForEveryByteAtEveryPlace(
        [](std::size_t start, std::size_t length, std::size_t place, unsigned char value) {
            for (const bool withLast : {false, true}) {
                const Text text(start, length, 'a', place, value, '\x80', withLast);
                ASSERT_EQ(wide::AllAscii(text.View()), scalar::AllAscii(text.View()))
                    << Shown(text.View());
                for (const std::size_t from : {std::size_t{0}, place, std::min(place + 1, length)})
                    ASSERT_EQ(wide::FirstNonAscii(text.View(), from),
                              scalar::FirstNonAscii(text.View(), from))
                        << Shown(text.View()) << " from " << from;
            }
        });
}

// The three sets the host's scans stop at: JSON's escapes, the bytes of a TOML string that need
// a closer look, and those that keep a TOML string from being written as it is.
template <bytes::Stop kStop, char... kBytes> void ExpectFirstStopAsByteByByte() {
    ForEveryByteAtEveryPlace(
        [](std::size_t start, std::size_t length, std::size_t place, unsigned char value) {
            for (const bool withLast : {false, true}) {
                const Text text(start, length, 'a', place, value, '\0', withLast);
                for (const std::size_t from : {std::size_t{0}, place, std::min(place + 1, length)})
                    ASSERT_EQ((wide::FirstStop<kStop, kBytes...>(text.View(), from)),
                              (scalar::FirstStop<kStop, kBytes...>(text.View(), from)))
                        << Shown(text.View()) << " from " << from;
            }
        });
}

TEST(ByteScanTest, FirstStopAsByteByByte) {
    ExpectFirstStopAsByteByByte<bytes::Stop::kControl, '"', '\\'>();
    ExpectFirstStopAsByteByByte<bytes::Stop::kNotPrintable, '"', '\'', '\\'>();
    ExpectFirstStopAsByteByByte<bytes::Stop::kNotPrintable, '"', '\\'>();
}

TEST(ByteScanTest, AllInAsByteByByte) {
    bytes::ByteTable table{};
    for (const char c : std::string_view("abcdefghijklmnopqrstuvwxyzQ0123456789-_./"))
        table[static_cast<unsigned char>(c)] = true;
    ForEveryByteAtEveryPlace(
        [&table](std::size_t start, std::size_t length, std::size_t place, unsigned char value) {
            for (const bool withLast : {false, true}) {
                const Text text(start, length, 'a', place, value, ' ', withLast);
                ASSERT_EQ(wide::AllIn(text.View(), table), scalar::AllIn(text.View(), table))
                    << Shown(text.View());
            }
        });
}

// Each text against itself with the one byte changed in and out of case, against the same in
// capitals, and against the same with the byte set apart: equality and each folded word.
TEST(ByteScanTest, EqualsNoCaseAndFoldedWordAsByteByByte) {
    ForEveryByteAtEveryPlace(
        [](std::size_t start, std::size_t length, std::size_t place, unsigned char value) {
            const Text a(start, length, 'q', place, value);
            const auto flipped = static_cast<unsigned char>(value ^ 0x20);
            for (const Text& b :
                 {Text(7 - start, length, 'q', place, value),
                  Text(7 - start, length, 'q', place, flipped),
                  Text(start, length, 'Q', place, value), Text(start, length, 'Q', place, flipped),
                  Text(start, length, 'q', place, static_cast<unsigned char>(~value))})
                ASSERT_EQ(wide::EqualsNoCase(a.View(), b.View()),
                          scalar::EqualsNoCase(a.View(), b.View()))
                    << Shown(a.View()) << " / " << Shown(b.View());
            if (length > 0) {
                ASSERT_FALSE(wide::EqualsNoCase(a.View(), a.View().substr(1)));
            }
            for (std::size_t at = 0; at < length; at += 8)
                ASSERT_EQ(wide::FoldedWord(a.View(), at), scalar::FoldedWord(a.View(), at))
                    << Shown(a.View()) << " at " << at;
            if (length > 0) {
                ASSERT_EQ(wide::FoldedWord(a.View(), length - 1),
                          scalar::FoldedWord(a.View(), length - 1))
                    << Shown(a.View());
            }
        });
}

TEST(ByteScanTest, SharedStartAsByteByByte) {
    ForEveryByteAtEveryPlace(
        [](std::size_t start, std::size_t length, std::size_t place, unsigned char value) {
            const Text a(start, length, 'p', place, 'p');
            const Text b(7 - start, length, 'p', place, value, 'x', true);
            for (const std::size_t most : {length, place, std::min(place + 1, length)})
                ASSERT_EQ(wide::SharedStart(a.View(), b.View(), most),
                          scalar::SharedStart(a.View(), b.View(), most))
                    << Shown(a.View()) << " / " << Shown(b.View()) << " most " << most;
        });
}

// The plain forms, which the word forms are held to, on cases told by hand; the public functions
// give the same whichever form the build chose.
TEST(ByteScanTest, PlainFormsOnNamedCases) {
    using namespace std::string_view_literals;
    struct Case {
        const char* name;
        std::string_view text;
        bool allAscii;
        std::size_t nonAscii;
        std::size_t jsonEscape;
        std::size_t notPlainToml;
    };
    const Case cases[] = {
        {"empty", ""sv, true, 0, 0, 0},
        {"plain path", "/opt/parts/table.ptf"sv, true, 20, 20, 20},
        {"quote", "say \"hi\""sv, true, 8, 4, 4},
        {"backslash after a word", "C:\\parts"sv, true, 8, 2, 2},
        {"tab: JSON escapes it", "a\tb"sv, true, 3, 1, 1},
        {"nul byte", "ab\0cd"sv, true, 5, 2, 2},
        {"DEL is not printable", "abc\x7f"sv, true, 4, 4, 3},
        {"UTF-8 in the tail",
         "parts/t\xc3\xa4"
         "ble"sv,
         false, 7, 12, 7},
        {"single quote only stops TOML", "it's"sv, true, 4, 4, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(scalar::AllAscii(c.text), c.allAscii);
        EXPECT_EQ(bytes::AllAscii(c.text), c.allAscii);
        EXPECT_EQ(scalar::FirstNonAscii(c.text, 0), c.nonAscii);
        EXPECT_EQ(bytes::FirstNonAscii(c.text), c.nonAscii);
        EXPECT_EQ((scalar::FirstStop<bytes::Stop::kControl, '"', '\\'>(c.text, 0)), c.jsonEscape);
        EXPECT_EQ((bytes::FirstStop<bytes::Stop::kControl, '"', '\\'>(c.text)), c.jsonEscape);
        EXPECT_EQ((scalar::FirstStop<bytes::Stop::kNotPrintable, '"', '\'', '\\'>(c.text, 0)),
                  c.notPlainToml);
        EXPECT_EQ((bytes::FirstStop<bytes::Stop::kNotPrintable, '"', '\'', '\\'>(c.text)),
                  c.notPlainToml);
    }
    EXPECT_TRUE(scalar::EqualsNoCase("Part_Table.PTF", "part_table.ptf"));
    EXPECT_FALSE(scalar::EqualsNoCase("@[", "`{")); // not letters: 0x20 apart only
    EXPECT_FALSE(scalar::EqualsNoCase("t\xc4"
                                      "ble",
                                      "t\xe4"
                                      "ble")); // beyond ASCII nothing folds
    EXPECT_TRUE(bytes::EqualsNoCase("Part_Table.PTF", "part_table.ptf"));
    EXPECT_EQ(scalar::SharedStart("parts/a.ptf", "parts/b.ptf", 11), 6u);
    EXPECT_EQ(bytes::SharedStart("parts/a.ptf", "parts/b.ptf", 5), 5u);
    EXPECT_EQ(scalar::FoldedWord("Ab", 0), scalar::FoldedWord("aB", 0));
    EXPECT_NE(scalar::FoldedWord("@", 0), scalar::FoldedWord("`", 0));
    EXPECT_EQ(bytes::FoldedWord("ABCDEFGHIJ", 8), scalar::FoldedWord("ij", 0));
}

TEST(LentTextsTest, ReadsStringsAndPointersAlike) {
    const std::vector<std::string> held = {"one", "", "three"};
    const std::vector<const std::string*> lent = {&held[2], &held[0]};
    const bytes::LentTexts fromHeld = held;
    const bytes::LentTexts fromLent = lent;
    ASSERT_EQ(fromHeld.size(), 3u);
    EXPECT_EQ(fromHeld[0], "one");
    EXPECT_EQ(fromHeld[1], "");
    EXPECT_EQ(fromHeld[2].data(), held[2].data()); // read in place, not copied
    ASSERT_EQ(fromLent.size(), 2u);
    EXPECT_EQ(fromLent[0].data(), held[2].data());
    EXPECT_EQ(fromLent[1], "one");
    EXPECT_TRUE(bytes::LentTexts(std::vector<std::string>{}).empty());
}

} // namespace
