#pragma once

#include <cstdint>
#include <vector>

// The tool bar bitmap shared by the module's three tool bars: 34 x 17 pixels, 4 bits per pixel
// with the standard 16-colour palette, two 17 x 17 button images (add, remove) on light grey.
// `scale` 2 gives the same images drawn at twice the resolution (68 x 34) for screens at twice
// the scale. Returns the bytes of the BMP file.
std::vector<uint8_t> MakeToolBarBitmap(int scale = 1);
