#include "resources/tools/toolbar_bitmap.h"

#include <cstdio>

// Writes the tool bar bitmap to the file named by the argument (the committed copy lives in
// resources/data/toolbar.bmp; the target regenerate_toolbar_bitmap refreshes it).
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output.bmp>\n", argv[0]);
        return 2;
    }
    const auto bytes = MakeToolBarBitmap();
    std::FILE* f = std::fopen(argv[1], "wb");
    if (!f) {
        std::perror(argv[1]);
        return 1;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return (std::fclose(f) == 0 && written) ? 0 : 1;
}
