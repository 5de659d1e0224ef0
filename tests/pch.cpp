// The source of the suites' precompiled header (see CMakeLists.txt).
