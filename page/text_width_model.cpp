#include "page/text_width_model.h"

#include "bytes/byte_scan.h"

#include <QFontMetrics>
#include <QRawFont>
#include <QString>
#include <algorithm>
#include <cmath>
#include <memory>

namespace {

QString Shown(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Fewer texts than this are laid out one by one: learning their pieces would cost more.
constexpr std::size_t kModelFrom = 16;

// How many leading bytes of `a` and `b`, at most `most`, are the same.
std::size_t SharedStart(std::string_view a, std::string_view b, std::size_t most) {
    return bytes::SharedStart(a, b, most);
}

} // namespace

TextWidthModel::TextWidthModel(const QFont& font)
    : metrics_(font), pair_(static_cast<std::size_t>(kCount) * kCount, kUnknown),
      triple_((static_cast<std::size_t>(kCount) * kCount * kCount + 3) / 4, 0) {
    for (int c = 0; c < kCount; ++c) {
        const char ch = static_cast<char>(kFirst + c);
        advance_[static_cast<std::size_t>(c)] =
            static_cast<std::int32_t>(Layout64(std::string_view(&ch, 1)));
    }
}

TextWidthModel& TextWidthModel::For(const QFont& font) {
    // A model holds for what sets the layout's advances. QFont::key() leaves out kerning, the
    // hinting preference, the style strategy, letter and word spacing and stretch, which QFont's
    // equality compares; the font's pixel size as its engine has it tells the resolution its
    // point size became pixels at.
    struct Kept {
        QFont font;
        qreal pixelSize;
        std::unique_ptr<TextWidthModel> model;
    };
    static std::vector<Kept> models;
    const qreal pixelSize = QRawFont::fromFont(font).pixelSize();
    for (const Kept& kept : models)
        if (kept.pixelSize == pixelSize && kept.font == font)
            return *kept.model;
    models.push_back({font, pixelSize, std::make_unique<TextWidthModel>(font)});
    return *models.back().model;
}

std::int64_t TextWidthModel::Layout64(std::string_view text) const {
    // The layout's widths are whole 1/64 pixels, which a double holds exactly.
    return std::llround(metrics_.horizontalAdvance(Shown(text)) * 64.0);
}

std::optional<std::int32_t> TextWidthModel::Pair(int a, int b, std::int64_t& budget) {
    std::int32_t& adjust = pair_[static_cast<std::size_t>(a * kCount + b)];
    if (adjust == kUnknown) {
        if (budget <= 0)
            return std::nullopt;
        --budget;
        const char text[2] = {static_cast<char>(kFirst + a), static_cast<char>(kFirst + b)};
        adjust = static_cast<std::int32_t>(Layout64(std::string_view(text, 2)) -
                                           advance_[static_cast<std::size_t>(a)] -
                                           advance_[static_cast<std::size_t>(b)]);
    }
    return adjust;
}

TextWidthModel::Triple TextWidthModel::TripleState(int a, int b, int c, std::int64_t& budget) {
    const std::size_t index =
        (static_cast<std::size_t>(a) * kCount + static_cast<std::size_t>(b)) * kCount +
        static_cast<std::size_t>(c);
    std::uint8_t& cell = triple_[index / 4];
    const int shift = static_cast<int>(index % 4) * 2;
    auto state = static_cast<Triple>((cell >> shift) & 3);
    if (state != TripleUnknown)
        return state;
    if (budget <= 0)
        return TripleUnknown;
    const std::optional<std::int32_t> ab = Pair(a, b, budget);
    const std::optional<std::int32_t> bc = Pair(b, c, budget);
    if (!ab || !bc || budget <= 0)
        return TripleUnknown;
    --budget;
    const char text[3] = {static_cast<char>(kFirst + a), static_cast<char>(kFirst + b),
                          static_cast<char>(kFirst + c)};
    const std::int64_t sum = std::int64_t{advance_[static_cast<std::size_t>(a)]} +
                             advance_[static_cast<std::size_t>(b)] +
                             advance_[static_cast<std::size_t>(c)] + *ab + *bc;
    state = Layout64(std::string_view(text, 3)) == sum ? TripleSum : TripleOther;
    cell = static_cast<std::uint8_t>(cell | (state << shift));
    return state;
}

inline std::optional<std::int64_t> TextWidthModel::Step(std::size_t lastPair, std::size_t before,
                                                        std::size_t c, bool third,
                                                        std::int64_t& budget) {
    std::int32_t adjust = pair_[before * kCount + c];
    if (adjust == kUnknown) {
        const std::optional<std::int32_t> learnt =
            Pair(static_cast<int>(before), static_cast<int>(c), budget);
        if (!learnt)
            return std::nullopt;
        adjust = *learnt;
    }
    if (third) {
        const std::size_t index = lastPair * kCount + c;
        const auto state = static_cast<Triple>((triple_[index / 4] >> (index % 4 * 2)) & 3);
        if (state != TripleSum &&
            (state == TripleOther ||
             TripleState(static_cast<int>(lastPair / kCount), static_cast<int>(before),
                         static_cast<int>(c), budget) != TripleSum))
            return std::nullopt;
    }
    return std::int64_t{advance_[c]} + adjust;
}

std::optional<std::int64_t> TextWidthModel::Width64(std::string_view text, std::int64_t& budget) {
    std::vector<std::int64_t> widths;
    return Width64After(text, 0, widths, budget);
}

std::optional<std::int64_t> TextWidthModel::Width64After(std::string_view text, std::size_t from,
                                                         std::vector<std::int64_t>& widths,
                                                         std::int64_t& budget) {
    // A longer text is shaped in pieces with nothing kerned across them, which the tables do
    // not know; its widths are walked as far as one piece goes, for a text that follows it.
    const bool whole = text.size() <= kLayoutItem;
    const std::size_t size = whole ? text.size() : kLayoutItem;
    from = std::min(from, std::min(widths.size(), size));
    if (!trusted_ || text.empty()) {
        widths.resize(from);
        return std::nullopt;
    }
    // The tables are read directly on the common path; learning goes through Pair and
    // TripleState. Each character's pair index (with the one before) and triple index (with
    // the two before) follow from the last one's, so the walk does one step per character, and
    // it can resume after shared characters: a step depends only on them. The widths are
    // written in place and cut back to the characters covered.
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    widths.resize(size);
    std::int64_t* out = widths.data();
    std::size_t i = from;
    std::int64_t width = 0;
    std::size_t before = 0;
    std::size_t pairIndex = 0;
    if (i == 0) {
        before = static_cast<std::size_t>(bytes[0]) - std::size_t{kFirst};
        if (before >= kCount) {
            widths.clear();
            return std::nullopt;
        }
        width = advance_[before];
        out[0] = width;
        i = 1;
    } else {
        width = out[i - 1];
        before = static_cast<std::size_t>(bytes[i - 1]) - std::size_t{kFirst};
        if (i >= 2)
            pairIndex =
                (static_cast<std::size_t>(bytes[i - 2]) - std::size_t{kFirst}) * kCount + before;
    }
    const std::int32_t* pairs = pair_.data();
    const std::uint8_t* triples = triple_.data();
    for (; i < size; ++i) {
        const std::size_t c = static_cast<std::size_t>(bytes[i]) - std::size_t{kFirst};
        if (c >= kCount) {
            widths.resize(i);
            return std::nullopt;
        }
        // Met before, the usual case: a pair learnt and, from the third character on, a run of
        // three known to be the sum of its parts. Anything else takes the learning step.
        const std::int32_t adjust = pairs[before * kCount + c];
        bool known = adjust != kUnknown;
        if (known && i >= 2) {
            const std::size_t index = pairIndex * kCount + c;
            known = ((triples[index / 4] >> (index % 4 * 2)) & 3) == TripleSum;
        }
        if (known) {
            width += std::int64_t{advance_[c]} + adjust;
        } else {
            const std::optional<std::int64_t> step = Step(pairIndex, before, c, i >= 2, budget);
            if (!step) {
                widths.resize(i);
                return std::nullopt;
            }
            width += *step;
        }
        out[i] = width;
        pairIndex = before * kCount + c;
        before = c;
    }
    if (!whole)
        return std::nullopt;
    return width;
}

bool TextWidthModel::Confirms(std::string_view text, std::int64_t width64) {
    if (Layout64(text) == width64)
        return true;
    trusted_ = false;
    return false;
}

int WidestTextWidth(const QFont& font, bytes::LentTexts texts) {
    const QFontMetrics metrics(font);
    auto measure = [&metrics](std::string_view text) {
        return metrics.horizontalAdvance(Shown(text));
    };
    auto measureEach = [&] {
        int widest = 0;
        for (std::size_t i = 0; i < texts.size(); ++i)
            widest = std::max(widest, measure(texts[i]));
        return widest;
    };
    if (texts.size() < kModelFrom)
        return measureEach();
    TextWidthModel& model = TextWidthModel::For(font);
    // Learning costs at most about two layouts per text, so a batch never costs much more than
    // laying every text out.
    std::int64_t budget = 2 * static_cast<std::int64_t>(texts.size());
    int widest = 0;
    std::optional<std::string_view> top;
    std::int64_t topWidth = -1;
    // Entries of one directory share their leading characters with the entry before; their
    // widths so far are kept and the walk resumes after them.
    std::vector<std::int64_t> widths;
    std::optional<std::string_view> last;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        texts.AskAhead(i);
        const std::string_view text = texts[i];
        std::size_t shared = 0;
        if (last) {
            const std::size_t most = std::min({last->size(), text.size(), widths.size()});
            shared = SharedStart(text, *last, most);
        }
        last = text;
        if (const std::optional<std::int64_t> width =
                model.Width64After(text, shared, widths, budget)) {
            if (*width > topWidth) {
                topWidth = *width;
                top = text;
            }
        } else {
            widest = std::max(widest, measure(text));
        }
    }
    if (!top)
        return widest;
    // Laid out as the layout would: a text whose model width is less than the top's is no wider
    // than it, after rounding too. Should the layout disagree with the model, every text is
    // laid out.
    if (!model.Confirms(*top, topWidth))
        return measureEach();
    return std::max(widest, measure(*top));
}
