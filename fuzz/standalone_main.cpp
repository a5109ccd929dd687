// A driver for a fuzz target without libFuzzer, for builds that cannot take it (gcc, valgrind,
// heaptrack): replays the files named on the command line (each `-repeat=R` times, to tell a
// leak from a cache), then runs `-runs=N` inputs made by a
// fixed pseudo-random sequence (`-seed=S`, `-max_len=L`), printing the resident size every
// `-report=K` inputs. The same sequence every time, so two builds can be compared run for run.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

long ResidentKb() {
    long pages = 0;
    long resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

bool Flag(const char* arg, const char* name, unsigned long& value) {
    const std::size_t n = std::strlen(name);
    if (std::strncmp(arg, name, n) != 0)
        return false;
    value = std::strtoul(arg + n, nullptr, 10);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    LLVMFuzzerInitialize(&argc, &argv);
    unsigned long runs = 0, seed = 1, maxLen = 256, report = 10000, repeat = 1;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        if (!Flag(argv[i], "-runs=", runs) && !Flag(argv[i], "-seed=", seed) &&
            !Flag(argv[i], "-max_len=", maxLen) && !Flag(argv[i], "-report=", report) &&
            !Flag(argv[i], "-repeat=", repeat))
            files.emplace_back(argv[i]);
    }
    for (const std::string& name : files) {
        std::ifstream in(name, std::ios::binary);
        const std::vector<char> bytes{std::istreambuf_iterator<char>(in), {}};
        for (unsigned long r = 0; r < repeat; ++r)
            LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    }
    std::printf("start rss %ld kB\n", ResidentKb());
    std::mt19937_64 random(seed);
    std::vector<uint8_t> input;
    for (unsigned long run = 1; run <= runs; ++run) {
        input.resize(random() % (maxLen + 1));
        for (uint8_t& byte : input)
            byte = static_cast<uint8_t>(random());
        LLVMFuzzerTestOneInput(input.data(), input.size());
        if (report != 0 && run % report == 0)
            std::printf("run %lu rss %ld kB\n", run, ResidentKb());
    }
    std::fflush(stdout);
    return 0;
}
