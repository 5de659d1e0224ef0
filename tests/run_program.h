// Runs a program of the build (an example) with arguments and returns its
// exit status and what it printed, standard error included.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <string>
#include <vector>

struct ProgramRun {
    int status;  // the exit status, or -1 when it did not exit normally
    std::string out;
};

inline ProgramRun run_program(const std::string &program, const std::vector<std::string> &args) {
    std::string cmd = "'" + program + "'";
    for (const std::string &a : args) cmd += " '" + a + "'";
    cmd += " 2>&1";
    FILE *f = popen(cmd.c_str(), "r");
    std::string out;
    char buf[256];
    while (f && std::fgets(buf, sizeof buf, f)) out += buf;
    int status = f ? pclose(f) : -1;
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}
