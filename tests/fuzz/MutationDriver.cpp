// A plain mutation driver for fuzz targets where libFuzzer is not available (GCC builds). It
// takes libFuzzer's command line, so scripts run either build alike:
//   zr_fuzz_loading [-max_total_time=S] [-timeout=S] [-seed=N] [-runs=N] [-artifact_prefix=P]
//                   [-report_slow_units=S] <corpus folder or file>...
// With only files and no -max_total_time or -runs, each file is run once (to replay a finding).
// Otherwise inputs are drawn from the corpus, mutated (bit flips, interesting numbers, cut,
// inserted, repeated and spliced ranges) and run until the time is up. The input about to run
// is first written to <prefix>current-input: after a crash or a timeout it is the finding.
// No coverage feedback: mutants that ran are kept now and then so that damage accumulates.
// Inputs that take longer than -report_slow_units seconds (5) are kept as <prefix>slow-N.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t kMaxInput = 1 << 20;

Bytes readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeFile(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

std::string currentInput;

void onTimeout(int) {
    static const char message[] = "zr-fuzz: timeout; the input is in the current-input file\n";
    (void)!::write(2, message, sizeof message - 1);
    ::_exit(70);
}

class Mutator {
public:
    explicit Mutator(std::uint64_t seed) : random_(seed) {}

    std::size_t below(std::size_t n) { return n == 0 ? 0 : std::size_t(random_() % n); }

    void mutate(Bytes& bytes, const std::vector<Bytes>& corpus) {
        const int steps = 1 + int(below(4));
        for (int i = 0; i < steps; ++i) step(bytes, corpus);
        if (bytes.size() > kMaxInput) bytes.resize(kMaxInput);
    }

private:
    void step(Bytes& b, const std::vector<Bytes>& corpus) {
        static const std::uint64_t interesting[] = {0,          1,      0x7F,   0x80,    0xFF,       0x100,
                                                    0x7FFF,     0x8000, 0xFFFF, 0x10000, 0x7FFFFFFF, 0x80000000,
                                                    0xFFFFFFFF, 16,     28,     30000,   65000,      20001};
        switch (below(b.empty() ? 2 : 9)) {
            case 0: {  // insert random bytes
                const std::size_t at = below(b.size() + 1), n = 1 + below(16);
                Bytes random(n);
                for (auto& v : random) v = std::uint8_t(random_());
                b.insert(b.begin() + long(at), random.begin(), random.end());
                break;
            }
            case 1: {  // splice a piece of another input
                const Bytes& other = corpus[below(corpus.size())];
                if (other.empty()) break;
                const std::size_t from = below(other.size()),
                                  n = 1 + below(std::min<std::size_t>(other.size() - from, 256));
                const std::size_t at = below(b.size() + 1);
                b.insert(b.begin() + long(at), other.begin() + long(from), other.begin() + long(from + n));
                break;
            }
            case 2:
                b[below(b.size())] ^= std::uint8_t(1u << below(8));
                break;
            case 3:
                b[below(b.size())] = std::uint8_t(random_());
                break;
            case 4: {  // an interesting number, either byte order, 1 to 4 bytes wide
                const std::uint64_t v = interesting[below(sizeof interesting / sizeof interesting[0])];
                const std::size_t width = std::size_t(1) << below(3);
                if (b.size() < width) break;
                const std::size_t at = below(b.size() - width + 1);
                const bool big = below(2) == 0;
                for (std::size_t i = 0; i < width; ++i) {
                    b[at + i] = std::uint8_t(v >> (8 * (big ? width - 1 - i : i)));
                }
                break;
            }
            case 5: {  // erase a range
                const std::size_t at = below(b.size()), n = 1 + below(std::min<std::size_t>(b.size() - at, 64));
                b.erase(b.begin() + long(at), b.begin() + long(at + n));
                break;
            }
            case 6: {  // repeat a range
                const std::size_t at = below(b.size()), n = 1 + below(std::min<std::size_t>(b.size() - at, 64));
                const Bytes piece(b.begin() + long(at), b.begin() + long(at + n));
                b.insert(b.begin() + long(at), piece.begin(), piece.end());
                break;
            }
            case 7:
                b.resize(below(b.size() + 1));
                break;  // cut
            default: {  // copy a range over another place
                const std::size_t from = below(b.size()), to = below(b.size());
                const std::size_t n = 1 + below(std::min<std::size_t>({b.size() - from, b.size() - to, 32}));
                std::memmove(&b[to], &b[from], n);
                break;
            }
        }
    }

    std::mt19937_64 random_;
};

}  // namespace

int main(int argc, char** argv) {
    double maxSeconds = 0;
    long long maxRuns = -1;
    unsigned timeout = 60;
    double slowSeconds = 5;
    std::uint64_t seed = std::uint64_t(std::chrono::steady_clock::now().time_since_epoch().count());
    std::string prefix;
    std::vector<fs::path> inputs;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        auto value = [&](const char* flag) -> const char* {
            const std::size_t n = std::strlen(flag);
            return arg.compare(0, n, flag) == 0 ? arg.c_str() + n : nullptr;
        };
        if (const char* v = value("-max_total_time="))
            maxSeconds = std::atof(v);
        else if (const char* v = value("-runs="))
            maxRuns = std::atoll(v);
        else if (const char* v = value("-timeout="))
            timeout = unsigned(std::atoi(v));
        else if (const char* v = value("-seed="))
            seed = std::strtoull(v, nullptr, 10);
        else if (const char* v = value("-report_slow_units="))
            slowSeconds = std::atof(v);
        else if (const char* v = value("-artifact_prefix="))
            prefix = v;
        else if (arg.rfind("-", 0) == 0)
            continue;  // other libFuzzer flags mean nothing here
        else
            inputs.emplace_back(arg);
    }
    currentInput = prefix + "current-input";
    ::signal(SIGALRM, onTimeout);

    std::vector<Bytes> corpus;
    bool onlyFiles = !inputs.empty();
    for (const fs::path& input : inputs) {
        std::error_code error;
        if (fs::is_directory(input, error)) {
            onlyFiles = false;
            for (const auto& entry : fs::directory_iterator(input, error)) {
                if (entry.is_regular_file(error) && entry.file_size(error) <= kMaxInput)
                    corpus.push_back(readFile(entry.path()));
            }
        } else if (fs::is_regular_file(input, error)) {
            corpus.push_back(readFile(input));
        }
    }
    if (onlyFiles && maxSeconds <= 0 && maxRuns < 0) {
        for (const Bytes& bytes : corpus) {
            ::alarm(timeout);
            LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
            ::alarm(0);
        }
        std::printf("zr-fuzz: replayed %zu inputs\n", corpus.size());
        return 0;
    }
    if (corpus.empty()) corpus.emplace_back();
    std::printf("zr-fuzz: %zu seeds, seed %llu, %.0f s\n", corpus.size(), (unsigned long long)seed, maxSeconds);
    std::fflush(stdout);

    Mutator mutator(seed);
    const std::size_t seeds = corpus.size();
    const auto start = std::chrono::steady_clock::now();
    auto elapsed = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); };
    long long runs = 0;
    int slowInputs = 0;
    double nextReport = 10;
    // The seeds themselves first, then mutants.
    for (; maxRuns < 0 || runs < maxRuns; ++runs) {
        if (maxSeconds > 0 && elapsed() >= maxSeconds) break;
        Bytes input = std::size_t(runs) < seeds ? corpus[std::size_t(runs)] : corpus[mutator.below(corpus.size())];
        if (std::size_t(runs) >= seeds) mutator.mutate(input, corpus);
        writeFile(currentInput, input);
        const double began = elapsed();
        ::alarm(timeout);
        LLVMFuzzerTestOneInput(input.data(), input.size());
        ::alarm(0);
        // Slow inputs are not failures, but they are kept to be looked at.
        if (const double took = elapsed() - began; took > slowSeconds) {
            const std::string slow = prefix + "slow-" + std::to_string(slowInputs++);
            writeFile(slow, input);
            std::printf("zr-fuzz: %.1f s for one input, kept as %s\n", took, slow.c_str());
        }
        // Keep a mutant now and then, replacing an earlier mutant once the pool is full.
        if (std::size_t(runs) >= seeds && mutator.below(16) == 0) {
            if (corpus.size() < seeds + 256) {
                corpus.push_back(std::move(input));
            } else {
                corpus[seeds + mutator.below(256)] = std::move(input);
            }
        }
        if (elapsed() >= nextReport) {
            std::printf("zr-fuzz: %lld runs in %.0f s (%.0f/s)\n", runs + 1, elapsed(), double(runs + 1) / elapsed());
            std::fflush(stdout);
            nextReport += 10;
        }
    }
    std::error_code ignored;
    fs::remove(currentInput, ignored);
    std::printf("zr-fuzz: done, %lld runs in %.0f s\n", runs, elapsed());
    return 0;
}
