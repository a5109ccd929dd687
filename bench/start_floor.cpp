// The start's floor as a process of its own, for host_bench: what no start can skip (reading and
// parsing the level file, three bare lists given their distinct entries in one addItems each, one
// access() per part table file of the first list), from exec to exit, as project-setup is timed.
// Beside the floor in host_bench's own process it pays what a fresh process pays: the dynamic
// linker, QApplication, a heap whose pages are touched for the first time, and the teardown.
//
// usage: start_floor LEVEL_FILE BOARD_DIR  (LEVEL_FILE "-" for none); exits 0 when every entry
// and file was found.
#include "bare_lists.h"

#include <QApplication>
#include <QStringList>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <toml++/toml.h>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: start_floor LEVEL_FILE BOARD_DIR\n");
        return 2;
    }
    const std::string file = argv[1];
    const std::string board = argv[2];
    QApplication app(argc, argv);
    BareLists bare;
    if (file == "-")
        return 0;
    std::ifstream in(file, std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const toml::table root = toml::parse(text);
    const char* const names[3] = {"ppt", "exclude_ppt", "include_ppt"};
    std::size_t missing = 0;
    for (int l = 0; l < 3; ++l) {
        const toml::array* values = root["GLOBAL"][names[l]].as_array();
        if (values == nullptr)
            return 1;
        // host_bench writes every tenth entry as a case-only repeat; the floor knows which.
        QStringList shown;
        shown.reserve(static_cast<qsizetype>(values->size()));
        for (std::size_t i = 0; i < values->size(); ++i) {
            if (i % 10 == 9)
                continue;
            const std::string& value = values->get(i)->as_string()->get();
            shown.push_back(QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size())));
            if (l == 0)
                missing += ::access((board + '/' + value).c_str(), R_OK) != 0;
        }
        bare.lists[l]->addItems(shown);
    }
    return missing == 0 ? 0 : 1;
}
