# Compacts ctest's listing for `make test`: one progress line per tenth of
# the tests instead of two lines per test; everything else (a failed test's
# line and its output, the tests that did not run, the closing summary)
# passes through unchanged. Exits with the status that the command feeding
# it reports on its last line as "ctest-exit <status>".
/^ctest-exit [0-9]+$/ { status = $2; next }
/^ +Start +[0-9]+: / { next }
/^ *[0-9]+\/[0-9]+ +Test +#[0-9]+: .* Passed +[0-9.]+ sec$/ {
    split($1, count, "/")
    done = count[1] + 0; total = count[2] + 0
    tenth = int(10 * done / total)
    if (tenth > shown || done == total) {
        shown = tenth
        printf "[%3d%%] %d of %d tests run\n", int(100 * done / total), done, total
        fflush()
    }
    next
}
{ print; fflush() }
END { exit status }
