// What every stress program shares: how long it runs (its short form unless
// "--count N" asks for more, and "--seed S" for another random sequence), its
// findings, each printed as it is found, and its figures, printed as it ends.
// A run with any finding fails.
#pragma once

#include <chrono>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

namespace ampleform::stress {

class StressRun {
  public:
    StressRun(const char* name, int argc, char** argv, long short_count)
        : name_(name), count_(short_count) {
        for (int i = 1; i + 1 < argc; i += 2) {
            if (std::strcmp(argv[i], "--count") == 0)
                count_ = std::strtol(argv[i + 1], nullptr, 10);
            else if (std::strcmp(argv[i], "--seed") == 0)
                seed_ = static_cast<std::uint32_t>(std::strtoul(argv[i + 1], nullptr, 10));
        }
        random_.seed(seed_);
        std::printf("%s: %ld rounds, seed %u\n", name_, count_, seed_);
        std::fflush(stdout);
    }

    long count() const { return count_; }
    std::mt19937_64& random() { return random_; }
    // A whole number in [low, high].
    std::uint64_t pick(std::uint64_t low, std::uint64_t high) {
        return std::uniform_int_distribution<std::uint64_t>(low, high)(random_);
    }
    double seconds() const {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - began_).count();
    }
    long findings() const { return findings_; }

    // Only the first findings are printed; all are counted.
    [[gnu::format(printf, 2, 3)]] void finding(const char* format, ...) {
        if (++findings_ > kPrintedFindings)
            return;
        std::va_list arguments;
        va_start(arguments, format);
        print_line("finding: ", format, arguments);
        va_end(arguments);
    }

    [[gnu::format(printf, 2, 3)]] void figure(const char* format, ...) {
        std::va_list arguments;
        va_start(arguments, format);
        print_line("", format, arguments);
        va_end(arguments);
    }

    // The program's exit code.
    int finish() {
        figure("%ld findings in %.1f s", findings_, seconds());
        return findings_ == 0 ? EXIT_SUCCESS : EXIT_FAILURE;
    }

  private:
    static constexpr long kPrintedFindings = 20;

    void print_line(const char* kind, const char* format, std::va_list arguments) const {
        std::printf("%s: %s", name_, kind);
        std::vprintf(format, arguments);
        std::printf("\n");
        std::fflush(stdout);
    }

    const char* name_;
    long count_;
    std::uint32_t seed_ = 1;
    std::mt19937_64 random_;
    long findings_ = 0;
    std::chrono::steady_clock::time_point began_ = std::chrono::steady_clock::now();
};

} // namespace ampleform::stress
