#ifndef VESK_BENCH_SUPPORT_RATIOREPORTER_H
#define VESK_BENCH_SUPPORT_RATIOREPORTER_H

// A console reporter that also keeps one rate counter of every run, so that a benchmark
// program can print "ours / peer" ratios after the table. Needs no kit library.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace VeskBench {

class RatioReporter : public benchmark::ConsoleReporter {
public:
    /// `counter`: the name of the counter kept ("bytes_per_second", "frames/s", ...).
    explicit RatioReporter(std::string counter) : mCounter(std::move(counter)) {}

    void ReportRuns(std::vector<Run> const& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (Run const& run : runs) {
            auto const found = run.counters.find(mCounter);
            if (found != run.counters.end()) {
                mRates[run.benchmark_name()] = found->second.value;
            }
        }
    }

    /// Prints "<label>: <ours> / <peer> = <ratio>" when both ran; false when one did not.
    bool printRatio(std::string const& label, std::string const& ours, std::string const& peer) const {
        auto const a = mRates.find(ours);
        auto const b = mRates.find(peer);
        if (a == mRates.end() || b == mRates.end() || b->second <= 0) {
            return false;
        }
        std::printf("%s: %s / %s = %.2f\n", label.c_str(), ours.c_str(), peer.c_str(), a->second / b->second);
        return true;
    }

private:
    std::string const mCounter;
    std::map<std::string, double> mRates;
};

}  // namespace VeskBench

#endif
