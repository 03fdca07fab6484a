#ifndef VESK_BENCH_SUPPORT_RATIOREPORTER_H
#define VESK_BENCH_SUPPORT_RATIOREPORTER_H

// What the benchmarks that measure the kit next to a peer share: each compared benchmark
// runs ROUNDS times and the ratio lines are printed from the medians, after the usual report.

#include "consolecolour.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace VeskBench {

/// Repetitions of every benchmark that enters a ratio; the ratio takes their medians.
constexpr int ROUNDS = 5;

/// Prints as the console reporter does and keeps, per benchmark, the figures of its median
/// round (or of its only run, when it ran once), whether or not single rounds are reported
/// (`--benchmark_report_aggregates_only`).
class RatioReporter : public benchmark::ConsoleReporter {
public:
    /// Tabular, coloured as --benchmark_color asks (colourWanted).
    RatioReporter() : ConsoleReporter(colourWanted() ? OO_ColorTabular : OO_Tabular) {}

    /// One benchmark's figures: times per iteration in the benchmark's time unit, counters
    /// as reported (rates per second).
    struct Figures {
        double realTime = 0;
        double cpuTime = 0;
        std::map<std::string, double> counters;
    };

    void ReportRuns(std::vector<Run> const& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (Run const& run : runs) {
            if (run.error_occurred) {
                continue;
            }
            bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            std::string name = nameOf(run);
            // A single round stands in until the median of all rounds arrives.
            if (median || (run.run_type == Run::RT_Iteration && mFromMedian.count(name) == 0)) {
                Figures& figures = mFigures[name];
                figures.realTime = run.GetAdjustedRealTime();
                figures.cpuTime = run.GetAdjustedCPUTime();
                for (auto const& counter : run.counters) {
                    figures.counters[counter.first] = counter.second.value;
                }
                if (median) {
                    mFromMedian[name] = true;
                }
            }
        }
    }

    /// The figures of benchmark `name` (as registered, without aggregate suffix), or null
    /// when it did not run or failed.
    Figures const* find(std::string const& name) const {
        auto found = mFigures.find(name);
        return found != mFigures.end() ? &found->second : nullptr;
    }

    /// Time per iteration of `kit` over that of `peer`: CPU time, which a busy machine
    /// disturbs least, or wall time for work spread over threads (`realTime`). False when
    /// either is missing.
    bool timeRatio(std::string const& kit, std::string const& peer, double& ratio, bool realTime = false) const {
        Figures const* a = find(kit);
        Figures const* b = find(peer);
        if (a == nullptr || b == nullptr) {
            return false;
        }
        double kitTime = realTime ? a->realTime : a->cpuTime;
        double peerTime = realTime ? b->realTime : b->cpuTime;
        if (!(peerTime > 0)) {
            return false;
        }
        ratio = kitTime / peerTime;
        return true;
    }

    /// Prints "`label`: kit / peer time = <ratio>" (below 1: the kit is faster); nothing
    /// when either is missing.
    void printTimeRatio(std::string const& label, std::string const& kit, std::string const& peer,
                        bool realTime = false) const {
        double ratio = 0;
        if (timeRatio(kit, peer, ratio, realTime)) {
            std::printf("%s: kit / peer time = %.2f\n", label.c_str(), ratio);
        }
    }

private:
    /// The name as registered: without the repetition, time and aggregate suffixes.
    static std::string nameOf(Run const& run) {
        std::string name = run.run_name.function_name;
        if (!run.run_name.args.empty()) {
            name += "/" + run.run_name.args;
        }
        return name;
    }

    std::map<std::string, Figures> mFigures;
    std::map<std::string, bool> mFromMedian;
};

}  // namespace VeskBench

#endif
