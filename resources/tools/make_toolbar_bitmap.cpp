#include "resources/tools/toolbar_bitmap.h"

#include <cstdio>
#include <cstring>

// Writes the tool bar bitmap to the file named by the first argument, at the scale the second
// gives (1 or 2; 1 when left out). The committed copies live in resources/data/toolbar.bmp and
// toolbar@2x.bmp; the target regenerate_toolbar_bitmap refreshes both.
int main(int argc, char** argv) {
    const bool twice = argc == 3 && std::strcmp(argv[2], "2") == 0;
    if (argc != 2 && !(argc == 3 && (twice || std::strcmp(argv[2], "1") == 0))) {
        std::fprintf(stderr, "usage: %s <output.bmp> [1|2]\n", argv[0]);
        return 2;
    }
    const auto bytes = MakeToolBarBitmap(twice ? 2 : 1);
    std::FILE* f = std::fopen(argv[1], "wb");
    if (!f) {
        std::perror(argv[1]);
        return 1;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return (std::fclose(f) == 0 && written) ? 0 : 1;
}
