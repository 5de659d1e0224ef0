// What the bench programs share: a reporter that keeps the median of each
// benchmark's repetitions and prints the per-benchmark lines only on request,
// and the figures file that the curve and pairing plot is drawn from.
//
// The figures file: bench-out/ops-<program>.csv, a header line
// "group,op,who,ns" and one row per measured operation, for instance
// "pairings,BLS12-381 pairing_apply,vek,612000.0". group names the plot
// ("curves" or "pairings"), op one cluster of bars, who the contender: "vek"
// or a name starting with "vek " for vek's, the peer's name otherwise. No
// commas inside a field. `bench_fields --plot-ops` (the last step of
// `make bench`) reads every such file in bench-out/ and draws them.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

namespace vek_bench {

// Keeps, for each benchmark, the median of its repetitions (or its only
// run) in ns of the thread's CPU time, by the benchmark's name (and the
// median of each of its counters by "<name>:<counter>"): on a shared
// machine, time spent descheduled would otherwise land on whichever
// benchmark happened to be running. Prints those medians as they come only
// with detail, in colour only on a terminal. The harness's context banner is
// left out: Debian's Google Benchmark library is built without NDEBUG and
// warns "Library was built as DEBUG", which is about the harness itself, not
// about vek (built as Release) or the peers it measures.
struct MedianReporter : benchmark::ConsoleReporter {
    explicit MedianReporter(bool detail)
        : benchmark::ConsoleReporter(isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular),
          detail_(detail) {}

    std::map<std::string, double> ns;

    bool ReportContext(const Context &context) override {
        if (detail_) {
            std::printf("%d CPUs at %.0f MHz; load average %.2f %.2f %.2f\n",
                        context.cpu_info.num_cpus, context.cpu_info.cycles_per_second / 1e6,
                        load(context, 0), load(context, 1), load(context, 2));
        }
        return true;
    }

    void ReportRuns(const std::vector<Run> &runs) override {
        std::vector<Run> shown;
        for (const Run &r : runs) {
            if (r.error_occurred) continue;
            const bool single = r.run_type == Run::RT_Iteration && r.repetitions <= 1;
            const bool median = r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
            if (!single && !median) continue;
            ns[r.run_name.function_name] = r.GetAdjustedCPUTime();
            // A benchmark's counters, as "<name>:<counter>".
            for (const auto &[k, c] : r.counters) ns[r.run_name.function_name + ":" + k] = c;
            shown.push_back(r);
        }
        if (detail_ && !shown.empty()) ConsoleReporter::ReportRuns(shown);
    }

private:
    static double load(const Context &c, size_t i) {
        return i < c.cpu_info.load_avg.size() ? c.cpu_info.load_avg[i] : 0.0;
    }
    bool detail_;
};

// Google Benchmark's console output without its context banner (see above),
// for programs that keep the harness's own lines; one line of context
// instead. Use as the display reporter, or through VEK_BENCH_MAIN.
struct PlainConsoleReporter : benchmark::ConsoleReporter {
    PlainConsoleReporter()
        : benchmark::ConsoleReporter(isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular) {}
    bool ReportContext(const Context &context) override {
        const auto &l = context.cpu_info.load_avg;
        std::printf("%d CPUs at %.0f MHz; load average %.2f %.2f %.2f\n",
                    context.cpu_info.num_cpus, context.cpu_info.cycles_per_second / 1e6,
                    l.size() > 0 ? l[0] : 0.0, l.size() > 1 ? l[1] : 0.0,
                    l.size() > 2 ? l[2] : 0.0);
        // What ConsoleReporter::ReportContext does besides the banner.
        name_field_width_ = context.name_field_width;
        printed_header_ = false;
        prev_counters_.clear();
        return true;
    }
};

// A main for bench programs that keep Google Benchmark's own lines.
#define VEK_BENCH_MAIN()                                            \
    int main(int argc, char **argv) {                               \
        benchmark::Initialize(&argc, argv);                         \
        if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1; \
        vek_bench::PlainConsoleReporter reporter;                   \
        benchmark::RunSpecifiedBenchmarks(&reporter);               \
        benchmark::Shutdown();                                      \
        return 0;                                                   \
    }

// Removes --name (or --name=value) from args; returns whether it was there
// and, for the second form, sets value.
inline bool take_flag(std::vector<char *> &args, const char *name, std::string *value = nullptr) {
    const size_t len = std::strlen(name);
    for (size_t i = 1; i < args.size(); i++) {
        const char *a = args[i];
        if (std::strncmp(a, name, len) != 0) continue;
        if (a[len] == '=' && value) {
            *value = a + len + 1;
        } else if (a[len] != '\0') {
            continue;
        }
        args.erase(args.begin() + static_cast<long>(i));
        return true;
    }
    return false;
}

struct OpRow {
    std::string group, op, who;
    double ns;
};

// Writes dir/ops-<program>.csv; returns whether it could.
inline bool write_ops(const std::string &dir, const std::string &program,
                      const std::vector<OpRow> &rows) {
    const std::string path = dir + "/ops-" + program + ".csv";
    FILE *f = std::fopen(path.c_str(), "w");
    if (!f) return false;
    std::fprintf(f, "group,op,who,ns\n");
    for (const OpRow &r : rows)
        std::fprintf(f, "%s,%s,%s,%.1f\n", r.group.c_str(), r.op.c_str(), r.who.c_str(), r.ns);
    return std::fclose(f) == 0;
}

}  // namespace vek_bench
