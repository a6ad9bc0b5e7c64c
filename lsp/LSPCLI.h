// LSPCLI: zirivez-ls --check, the server's checks from the command line, with
// each diagnostic printed as compilers print theirs.
#pragma once
#include <cstdio>
#include <string>
#include <vector>

// zirivez-ls --check [-ipath] [-dDefine]... FILE...: checks each FILE as the
// server checks an open source and prints each report to `out` as
// "path:line:column: error|warning: text" (host paths, columns from 1, a byte
// of the code page 850 line each), usage faults to `err`. Returns the exit
// status: 2 for a usage fault, else 1 when an error was printed, else 0.
int LSPCHECKMAIN(const std::vector<std::string>& args, std::FILE* out, std::FILE* err);
