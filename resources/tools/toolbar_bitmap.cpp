#include "resources/tools/toolbar_bitmap.h"

#include <array>

namespace {

constexpr int kImage = 17;
constexpr int kWidth = 2 * kImage;
constexpr int kHeight = kImage;

// Indexes into the standard 16-colour palette.
enum : uint8_t { Black = 0, DarkRed = 1, LightGrey = 7, DarkGrey = 8, Yellow = 11 };

constexpr std::array<std::array<uint8_t, 3>, 16> kPalette{{
    {0, 0, 0},
    {128, 0, 0},
    {0, 128, 0},
    {128, 128, 0},
    {0, 0, 128},
    {128, 0, 128},
    {0, 128, 128},
    {192, 192, 192},
    {128, 128, 128},
    {255, 0, 0},
    {0, 255, 0},
    {255, 255, 0},
    {0, 0, 255},
    {255, 0, 255},
    {0, 255, 255},
    {255, 255, 255},
}};

using Pixels = std::array<std::array<uint8_t, kWidth>, kHeight>;

// A new entry: a dotted square with a small star over its upper left corner.
void DrawAdd(Pixels& p, int left) {
    constexpr int first = 4, last = 14;
    for (int i = first; i <= last; ++i) {
        if ((i - first) % 2 != 0)
            continue;
        p[first][left + i] = p[last][left + i] = Black;
        p[i][left + first] = p[i][left + last] = Black;
    }
    static const char* const star[] = {
        "...G...", //
        ".G.Y.G.", //
        "..YYY..", //
        "GYYYYYG", //
        "..YYY..", //
        ".G.Y.G.", //
        "...G...", //
    };
    for (int y = 0; y < 7; ++y) {
        for (int x = 0; x < 7; ++x) {
            if (star[y][x] == 'Y')
                p[y + 1][left + x + 1] = Yellow;
            else if (star[y][x] == 'G')
                p[y + 1][left + x + 1] = DarkGrey;
        }
    }
}

// Removal: a diagonal cross drawn by hand, two pixels wide with a little wobble.
void DrawRemove(Pixels& p, int left) {
    static const int down[] = {0, 0, 1, 1, 0, 0, 0, 0, -1, -1, 0, 0};
    static const int up[] = {0, -1, -1, 0, 0, 0, 0, 1, 0, 0, 0, 1};
    for (int i = 0; i < 12; ++i) {
        const int y = 3 + i;
        const int a = 3 + i + down[i];
        const int b = 13 - i + up[i];
        for (int x : {a, a + 1, b, b + 1})
            p[y][left + x] = DarkRed;
    }
}

void Put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(v & 0xFF);
    out.push_back((v >> 8) & 0xFF);
}
void Put32(std::vector<uint8_t>& out, uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

} // namespace

std::vector<uint8_t> MakeToolBarBitmap() {
    Pixels pixels;
    for (auto& row : pixels)
        row.fill(LightGrey);
    DrawAdd(pixels, 0);
    DrawRemove(pixels, kImage);

    constexpr uint32_t rowBytes = ((kWidth * 4 + 31) / 32) * 4;
    constexpr uint32_t imageBytes = rowBytes * kHeight;
    constexpr uint32_t offset = 14 + 40 + 16 * 4;

    std::vector<uint8_t> out;
    out.push_back('B');
    out.push_back('M');
    Put32(out, offset + imageBytes);
    Put32(out, 0);
    Put32(out, offset);

    Put32(out, 40);      // header size
    Put32(out, kWidth);  // width
    Put32(out, kHeight); // height: rows from the bottom up
    Put16(out, 1);       // planes
    Put16(out, 4);       // bits per pixel
    Put32(out, 0);       // no compression
    Put32(out, imageBytes);
    Put32(out, 0); // pixels per metre, x and y: unspecified
    Put32(out, 0);
    Put32(out, 16); // colours used
    Put32(out, 0);  // all important

    for (const auto& c : kPalette) {
        out.push_back(c[2]);
        out.push_back(c[1]);
        out.push_back(c[0]);
        out.push_back(0);
    }

    for (int y = kHeight - 1; y >= 0; --y) {
        std::vector<uint8_t> row(rowBytes, 0);
        for (int x = 0; x < kWidth; ++x)
            row[x / 2] |= (x % 2 == 0) ? uint8_t(pixels[y][x] << 4) : pixels[y][x];
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}
