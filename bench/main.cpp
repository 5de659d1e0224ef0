// The main of the bench programs that keep Google Benchmark's own lines:
// its tables with one line of context instead of the harness's banner.
#include "bench_report.h"

VEK_BENCH_MAIN()
