#include "resources/tools/toolbar_bitmap.h"

#include <array>
#include <cmath>
#include <cstdlib>

namespace {

constexpr int kImage = 17;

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

// Rows of palette indexes, top row first.
using Pixels = std::vector<std::vector<uint8_t>>;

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

// The 2x images are drawn again at their own resolution from the same shapes, not enlarged:
// one-pixel dots, a star with tapering rays, strokes that run straight along the diagonals.
// Coordinates are those of the 1x image; (x, y) is the centre of a 2x pixel.
void DrawAddFine(Pixels& p, int left) {
    constexpr int first = 8, last = 29;
    for (int i = first; i <= last; ++i) {
        if ((i - first) % 4 >= 2)
            continue;
        p[first][left + i] = p[last][left + i] = Black;
        p[i][left + first] = p[i][left + last] = Black;
    }
    constexpr double cx = 4.5, cy = 4.5;
    for (int py = 0; py < 2 * 9; ++py) {
        for (int px = 0; px < 2 * 9; ++px) {
            const double dx = std::abs((px + 0.5) / 2 - cx);
            const double dy = std::abs((py + 0.5) / 2 - cy);
            const double d = std::hypot(dx, dy);
            const bool core = d <= 1.7;
            const bool axisRay = (dx <= 0.7 * (1 - dy / 3.6) && dy <= 3.0) ||
                                 (dy <= 0.7 * (1 - dx / 3.6) && dx <= 3.0);
            const bool axisTip =
                (dx <= 0.3 && dy > 3.0 && dy <= 3.5) || (dy <= 0.3 && dx > 3.0 && dx <= 3.5);
            const bool diagonalRay = std::abs(dx - dy) <= 0.35 && d >= 1.9 && d <= 3.3;
            if (core || axisRay)
                p[py][left + px] = Yellow;
            else if (axisTip || diagonalRay)
                p[py][left + px] = DarkGrey;
        }
    }
}

void DrawRemoveFine(Pixels& p, int left) {
    for (int py = 0; py < 2 * kImage; ++py) {
        for (int px = 0; px < 2 * kImage; ++px) {
            const double x = (px + 0.5) / 2;
            const double y = (py + 0.5) / 2;
            if (y < 3.2 || y > 14.8 || x < 3.2 || x > 14.8)
                continue;
            // Distance to each diagonal through the image's centre (8.5, 8.5).
            const double down = std::abs((x - 8.5) - (y - 8.5)) / std::sqrt(2.0);
            const double up = std::abs((x - 8.5) + (y - 8.5)) / std::sqrt(2.0);
            if (down <= 0.85 || up <= 0.85)
                p[py][left + px] = DarkRed;
        }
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

std::vector<uint8_t> MakeToolBarBitmap(int scale) {
    const int image = kImage * (scale == 2 ? 2 : 1);
    const int width = 2 * image;
    const int height = image;
    Pixels pixels(static_cast<std::size_t>(height),
                  std::vector<uint8_t>(static_cast<std::size_t>(width), LightGrey));
    if (scale == 2) {
        DrawAddFine(pixels, 0);
        DrawRemoveFine(pixels, image);
    } else {
        DrawAdd(pixels, 0);
        DrawRemove(pixels, kImage);
    }

    const auto rowBytes = static_cast<uint32_t>(((width * 4 + 31) / 32) * 4);
    const uint32_t imageBytes = rowBytes * static_cast<uint32_t>(height);
    constexpr uint32_t offset = 14 + 40 + 16 * 4;

    std::vector<uint8_t> out;
    out.push_back('B');
    out.push_back('M');
    Put32(out, offset + imageBytes);
    Put32(out, 0);
    Put32(out, offset);

    Put32(out, 40);                            // header size
    Put32(out, static_cast<uint32_t>(width));  // width
    Put32(out, static_cast<uint32_t>(height)); // height: rows from the bottom up
    Put16(out, 1);                             // planes
    Put16(out, 4);                             // bits per pixel
    Put32(out, 0);                             // no compression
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

    for (int y = height - 1; y >= 0; --y) {
        std::vector<uint8_t> row(rowBytes, 0);
        const auto& line = pixels[static_cast<std::size_t>(y)];
        for (int x = 0; x < width; ++x) {
            const uint8_t v = line[static_cast<std::size_t>(x)];
            row[static_cast<std::size_t>(x / 2)] |= (x % 2 == 0) ? static_cast<uint8_t>(v << 4) : v;
        }
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}
