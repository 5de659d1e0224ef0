// What the bench programs share: a reporter that keeps the median of each
// benchmark's repetitions and prints the per-benchmark lines only on request,
// and the figures file that the curve and pairing plot is drawn from.
//
// The figures file: bench-out/ops-<program>.csv, a header line
// "group,op,who,ns" and one row per measured operation, for instance
// "ops/pairing,BLS12-381 pairing,vek,612000.0". group names the plot, op one
// cluster of bars, who the contender: "vek" or a name starting with "vek "
// for vek's, the peer's name otherwise. No commas inside a field.
// `bench_fields --plot-ops` (the last step of `make bench`) reads every such
// file in bench-out/ and draws one bar chart per group, in ns.
//
// Groups "ops/<section>" are the operations users run; they share one
// picture, operations.png, in units of one BLS12-381 pairing_apply of the
// same run (the row op "BLS12-381 pairing", who "vek"), sections in the
// order of kOpsSections. An operation that several programs measure (the
// pairing is timed by bench_pairings and bench_curves) is drawn with the
// least of their times. A program under VEK_BENCH_MAIN adds a benchmark
// to it with one line, for instance
//   VEK_BENCH_PLOT("BM_BlsSign/0", "sign", "BLS sign (min-pk)");
// (the benchmark's name without /repeats:, section, label, contender);
// programs with their own main call write_ops themselves. A section not
// in the list is drawn after the others.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

namespace vek_bench {

// The sections of operations.png, in order; "kzg" is for the polynomial
// commitments' benchmarks (commit, prove, verify) once they exist.
inline const std::vector<std::string> kOpsSections = {"pairing", "group", "hash", "sign",
                                                       "msm",     "kzg",   "snark"};

// The op label of the picture's unit.
inline const char *const kOpsUnit = "BLS12-381 pairing";

// ns per operation of a run as Google Benchmark reports it: real time for
// benchmarks that ask for it, CPU time of the thread otherwise, whatever
// the benchmark's display unit.
inline double run_ns(const benchmark::BenchmarkReporter::Run &r) {
    const double t = r.run_name.time_type == "real_time" ? r.GetAdjustedRealTime()
                                                          : r.GetAdjustedCPUTime();
    return t * 1e9 / benchmark::GetTimeUnitMultiplier(r.time_unit);
}

// A benchmark's name without the repetition and timing parts: the function
// and its arguments, "BM_HashToCurve/2".
inline std::string short_name(const benchmark::BenchmarkReporter::Run &r) {
    return r.run_name.args.empty() ? r.run_name.function_name
                                   : r.run_name.function_name + "/" + r.run_name.args;
}

// Whether the run is the one to keep: the median of repetitions, or the
// only run.
inline bool kept_run(const benchmark::BenchmarkReporter::Run &r) {
    if (r.error_occurred) return false;
    if (r.run_type == benchmark::BenchmarkReporter::Run::RT_Aggregate)
        return r.aggregate_name == "median";
    return r.repetitions <= 1;
}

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
            if (!kept_run(r)) continue;
            ns[r.run_name.function_name] = run_ns(r);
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
    // Also keeps each benchmark's figure, by short_name, for VEK_BENCH_PLOT.
    void ReportRuns(const std::vector<Run> &runs) override {
        for (const Run &r : runs)
            if (kept_run(r)) ns[short_name(r)] = run_ns(r);
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> ns;
};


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

// The benchmarks that VEK_BENCH_PLOT puts into operations.png.
struct Plotted {
    std::string bench, section, op, who;
};
inline std::vector<Plotted> &plotted() {
    static std::vector<Plotted> p;
    return p;
}
inline bool plot_op(const char *bench, const char *section, const char *op,
                    const char *who = "vek") {
    plotted().push_back({bench, section, op, who});
    return true;
}
#define VEK_BENCH_CAT2(a, b) a##b
#define VEK_BENCH_CAT(a, b) VEK_BENCH_CAT2(a, b)
#define VEK_BENCH_PLOT(...) \
    static const bool VEK_BENCH_CAT(vek_bench_plotted_, __LINE__) = vek_bench::plot_op(__VA_ARGS__)

// Runs the registered benchmarks with Google Benchmark's own lines, then
// writes the figures of the plotted ones to <out-dir>/ops-<program>.csv
// (--out-dir=, default bench-out).
inline int plain_main(int argc, char **argv) {
    std::vector<char *> args(argv, argv + argc);
    std::string out_dir = "bench-out";
    take_flag(args, "--out-dir", &out_dir);
    int n = static_cast<int>(args.size());
    benchmark::Initialize(&n, args.data());
    if (benchmark::ReportUnrecognizedArguments(n, args.data())) return 1;
    PlainConsoleReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::vector<OpRow> rows;
    for (const Plotted &p : plotted()) {
        auto it = reporter.ns.find(p.bench);
        if (it != reporter.ns.end()) rows.push_back({"ops/" + p.section, p.op, p.who, it->second});
    }
    if (!rows.empty()) {
        std::string program = argv[0];
        program = program.substr(program.find_last_of('/') + 1);
        if (!write_ops(out_dir, program, rows))
            std::fprintf(stderr, "cannot write %s/ops-%s.csv\n", out_dir.c_str(), program.c_str());
    }
    return 0;
}

// A main for bench programs that keep Google Benchmark's own lines.
#define VEK_BENCH_MAIN() \
    int main(int argc, char **argv) { return vek_bench::plain_main(argc, argv); }

}  // namespace vek_bench
