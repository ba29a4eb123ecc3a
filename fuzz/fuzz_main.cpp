// SPDX-License-Identifier: MIT
// Runs a fuzz target where libFuzzer is not at hand (g++ builds): every input of the seed folders,
// then a fixed number of inputs made from them by small random changes. It takes the options the
// test command gives libFuzzer (-runs=N -seed=N -max_len=N, then folders), so both builds run
// their targets the same way. A crash or a failed check ends the run and leaves the input that
// caused it in ./crash-input, as libFuzzer leaves crash-<hash>.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

using Input = std::vector<std::uint8_t>;

// Bytes that matter to the inputs' formats: line ends, digits and the separators of a stamp line,
// the parts of a number, INI brackets and signs.
constexpr std::string_view kTokens = "\r\n\t 0123456789/:.-+eEdDINOUT[]=\"\\,;#\x80\xff";

// The input being run, kept where a crash handler can write it out.
const Input* g_current = nullptr;

extern "C" void writeCrashInput(int signal) {
    if (g_current != nullptr) {
        const int fd = ::open("crash-input", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0) {
            [[maybe_unused]] const auto written = ::write(fd, g_current->data(), g_current->size());
            ::close(fd);
        }
        constexpr char kNote[] = "fuzz: the input that failed is in ./crash-input\n";
        [[maybe_unused]] const auto noted = ::write(2, kNote, sizeof kNote - 1);
    }
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

void runOne(const Input& input) {
    g_current = &input;
    LLVMFuzzerTestOneInput(input.data(), input.size());
    g_current = nullptr;
}

Input readFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return Input(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A few small changes of the kinds libFuzzer makes: bytes changed, inserted, removed, copied,
// and a splice with another input.
Input mutate(Input in, const std::vector<Input>& corpus, std::mt19937_64& rng, std::size_t maxLen) {
    const auto below = [&rng](std::size_t n) { return n == 0 ? 0 : static_cast<std::size_t>(rng() % n); };
    const std::size_t changes = 1 + below(4);
    for (std::size_t c = 0; c < changes; ++c) {
        const std::size_t at = below(in.size() + 1);
        switch (below(6)) {
            case 0:
                if (at < in.size()) {
                    in[at] = static_cast<std::uint8_t>(in[at] ^ (1u << below(8)));
                }
                break;
            case 1:
                in.insert(in.begin() + static_cast<std::ptrdiff_t>(at),
                          static_cast<std::uint8_t>(kTokens[below(kTokens.size())]));
                break;
            case 2:
                in.insert(in.begin() + static_cast<std::ptrdiff_t>(at), static_cast<std::uint8_t>(rng()));
                break;
            case 3: {
                const std::size_t n = std::min(in.size() - std::min(at, in.size()), 1 + below(8));
                in.erase(in.begin() + static_cast<std::ptrdiff_t>(at),
                         in.begin() + static_cast<std::ptrdiff_t>(at + n));
                break;
            }
            case 4: {
                if (in.empty()) {
                    break;
                }
                const std::size_t from = below(in.size());
                const std::size_t n = 1 + below(std::min<std::size_t>(in.size() - from, 32));
                const Input piece(in.begin() + static_cast<std::ptrdiff_t>(from),
                                  in.begin() + static_cast<std::ptrdiff_t>(from + n));
                in.insert(in.begin() + static_cast<std::ptrdiff_t>(at), piece.begin(), piece.end());
                break;
            }
            default: {
                const Input& other = corpus[below(corpus.size())];
                const std::size_t from = below(other.size() + 1);
                in.resize(at);
                in.insert(in.end(), other.begin() + static_cast<std::ptrdiff_t>(from), other.end());
                break;
            }
        }
    }
    if (in.size() > maxLen) {
        in.resize(maxLen);
    }
    return in;
}

}  // namespace

int main(int argc, char** argv) {
    long runs = 1000;
    unsigned long long seed = 1;
    std::size_t maxLen = 4096;
    std::vector<Input> corpus;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg.starts_with("-runs=")) {
            runs = std::atol(argv[i] + 6);
        } else if (arg.starts_with("-seed=")) {
            seed = std::strtoull(argv[i] + 6, nullptr, 10);
        } else if (arg.starts_with("-max_len=")) {
            maxLen = static_cast<std::size_t>(std::atol(argv[i] + 9));
        } else if (arg.starts_with("-")) {
            // libFuzzer's other options (-detect_leaks=0, say) mean nothing here.
        } else if (std::filesystem::is_directory(argv[i])) {
            std::vector<std::filesystem::path> files;
            for (const auto& entry : std::filesystem::directory_iterator(argv[i])) {
                if (entry.is_regular_file()) {
                    files.push_back(entry.path());
                }
            }
            std::sort(files.begin(), files.end());  // the same order, so the same inputs, every run
            for (const auto& file : files) {
                corpus.push_back(readFile(file));
            }
        } else {
            corpus.push_back(readFile(argv[i]));
        }
    }
    for (int signal : {SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL}) {
        std::signal(signal, writeCrashInput);
    }
    if (corpus.empty()) {
        corpus.emplace_back();
    }

    for (const Input& input : corpus) {
        runOne(input);
    }
    std::mt19937_64 rng(seed);
    Input last = corpus.front();
    for (long i = 0; i < runs; ++i) {
        // Half of the time build on the last mutant, so changes can pile up.
        const Input& base = (rng() % 2 == 0) ? last : corpus[static_cast<std::size_t>(rng() % corpus.size())];
        last = mutate(base, corpus, rng, maxLen);
        runOne(last);
    }
    std::printf("%zu seed inputs and %ld changed inputs ran without a fault\n", corpus.size(), runs);
    return 0;
}
