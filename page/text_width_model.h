#pragma once

#include "bytes/lent_texts.h"

#include <QFont>
#include <QFontMetricsF>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What one font's text layout gives printable ASCII text (0x20 to 0x7e), learnt from that layout
// the first time each piece is met, in 1/64 pixel (the layout's own unit): each character's
// advance, each adjacent pair's adjustment (kerning, a two-letter ligature), and for each run of
// three characters whether the layout gives it exactly the sum of those. Shaping can make a run
// narrower or wider than its parts (a ligature followed by a kerned letter is wider), so a text
// has a model width only when every run of three in it was found to be such a sum; tabs, other
// control characters and anything beyond ASCII never have one, nor has a text longer than
// kLayoutItem.
class TextWidthModel {
public:
    // The layout shapes a text in items of at most this many characters and kerns nothing
    // across two items (Qt's text engine splits a run there).
    static constexpr std::size_t kLayoutItem = 4096;

    explicit TextWidthModel(const QFont& font);
    TextWidthModel(const TextWidthModel&) = delete;
    TextWidthModel& operator=(const TextWidthModel&) = delete;

    // The model of `font` (every property of it, at the resolution it is bound to), kept for the
    // process.
    static TextWidthModel& For(const QFont& font);

    // The width of `text` in 1/64 pixel as the layout gives it, when the model covers the text;
    // learning what it has not met yet costs one layout per piece, taken from `budget` (nothing
    // is learnt once it is 0: the text then has no model width).
    std::optional<std::int64_t> Width64(std::string_view text, std::int64_t& budget);
    // Width64 for a run of texts that share leading characters: `widths` holds, for the text
    // before, the width after each of its first `widths.size()` characters, and the first `from`
    // characters of `text` are those of it (`from` at most `widths.size()`), so the walk starts
    // after them. `widths` is left holding the same for `text`, as far as the model covers it.
    std::optional<std::int64_t> Width64After(std::string_view text, std::size_t from,
                                             std::vector<std::int64_t>& widths,
                                             std::int64_t& budget);
    // Lays `text` out and compares with `width64`; on a difference the model covers nothing from
    // then on. true when they agree.
    bool Confirms(std::string_view text, std::int64_t width64);
    bool Trusted() const { return trusted_; }

private:
    static constexpr int kFirst = 0x20;
    static constexpr int kCount = 0x7f - kFirst;
    static constexpr std::int32_t kUnknown = INT32_MIN;
    enum Triple : std::uint8_t { TripleUnknown = 0, TripleSum = 1, TripleOther = 2 };

    std::int64_t Layout64(std::string_view text) const;
    std::optional<std::int32_t> Pair(int a, int b, std::int64_t& budget);
    Triple TripleState(int a, int b, int c, std::int64_t& budget);
    // One character of a walk: what `c` adds after `before`, `lastPair` being the pair before
    // it (only read when `third`: from the third character on); nothing when not covered.
    std::optional<std::int64_t> Step(std::size_t lastPair, std::size_t before, std::size_t c,
                                     bool third, std::int64_t& budget);

    QFontMetricsF metrics_;
    bool trusted_ = true;
    std::array<std::int32_t, kCount> advance_{};
    std::vector<std::int32_t> pair_;   // kCount * kCount, kUnknown until learnt
    std::vector<std::uint8_t> triple_; // kCount^3 states, four to a byte
};

// The width in pixels of the widest of `texts` (UTF-8 bytes, shown decoded), exactly as
// QFontMetrics(font).horizontalAdvance gives it; 0 for none. Only the texts the model does not
// cover and the one with the greatest model width are laid out.
int WidestTextWidth(const QFont& font, bytes::LentTexts texts);
