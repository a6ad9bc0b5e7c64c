// ROBUST: fault walks over end-to-end runs of the built program.
#include "support/ROBUST.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace {
constexpr unsigned MOSTRUNS = 5000; // a walk that does not end is a fault too
// One clean-looking run does not prove that n is past the last call, since a fault the program
// absorbs looks the same; one or two such runs in a row leave the walk going.
constexpr unsigned QUIETEND = 3;    // clean-looking runs in a row that end a walk

// Bare lines let the other helpers compare whole lines. A final line break adds no empty entry, so
// back() is the last line printed.
std::vector<std::string> LINES(const std::string& out) {
    std::vector<std::string> lines;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// The host name of a full name's file: the part after the last backslash.
std::string BASENAME(const std::string& full) {
    // Without a backslash rfind gives npos, and npos + 1 wraps to 0, so the whole name is
    // returned.
    return full.substr(full.rfind('\\') + 1);
}
// HELLO.VEL and HELLO.VEO both give HELLO, the key that pairs an input with its object.
std::string STEM(const std::string& name) {
    return name.substr(0, name.rfind('.'));
}

// Per input file of a run, in order: its name and whether it translated ok.
std::vector<std::pair<std::string, bool>> OUTCOMES(const std::vector<std::string>& lines) {
    std::vector<std::pair<std::string, bool>> files;
    const std::string loading = "Loading File ";
    for (const std::string& line : lines) {
        // A file counts as failed until a later line equals its full name plus " translated ok";
        // only the file loaded last can be marked so.
        if (line.compare(0, loading.size(), loading) == 0)
            files.emplace_back(line.substr(loading.size()), false);
        else if (!files.empty() && line == files.back().first + " translated ok")
            files.back().second = true;
    }
    return files;
}

// The object files of a directory by the stem of their names.
std::map<std::string, std::string> OBJECTS(const SCRATCHDIR& dir) {
    std::map<std::string, std::string> objects;
    for (const std::string& name : dir.LIST()) {
        std::string ext = name.substr(name.rfind('.') + 1);
        if (ext == "VEO" || ext == "VEA")
            objects[STEM(name)] = name;
    }
    return objects;
}

// Emptying the directory first keeps an object of an earlier run from passing for one of this run.
// LIST also names dot files, so leftover temporary files go too.
void SETUP(const SCRATCHDIR& dir, const ROBUSTBATCH& batch) {
    for (const std::string& name : dir.LIST())
        unlink((dir.PATH() + "/" + name).c_str());
    for (const auto& [name, bytes] : batch.FILES)
        dir.WRITE(name, bytes);
}

// The spec must contain "%n", or replace throws; "write:%n:EIO" with n = 7 gives "write:7:EIO".
std::string WITHN(const std::string& spec, unsigned n) {
    std::string s = spec;
    s.replace(s.find("%n"), 2, std::to_string(n));
    return s;
}

bool REPORTED(const std::vector<std::string>& lines, const std::vector<std::string>& clean,
              const std::vector<std::string>& texts) {
    // Lines that the clean run prints too are skipped wherever they stand, so ordinary output
    // cannot count as a report.
    for (const std::string& line : lines) {
        if (std::find(clean.begin(), clean.end(), line) != clean.end())
            continue;
        for (const std::string& t : texts)
            if (line.find(t) != std::string::npos)
                return true;
    }
    return false;
}
} // namespace

PROGRESULT RUNWITHENV(const std::vector<std::string>& args, const std::string& cwd,
                      const std::string& var, const std::string& value) {
    // The child inherits the variable through the fork; removing it afterwards keeps later plain
    // runs free of the fault.
    setenv(var.c_str(), value.c_str(), 1);
    PROGRESULT r = RUNPROGRAM(TESTEDPROGRAM(), args, cwd);
    unsetenv(var.c_str());
    return r;
}

unsigned ROBUSTWALK(const ROBUSTBATCH& batch, const ROBUSTFAULT& fault) {
    SCRATCHDIR dir;
    SETUP(dir, batch);
    PROGRESULT clean = RUNPROGRAM(TESTEDPROGRAM(), batch.ARGS, dir.PATH());
    std::vector<std::string> cleanlines = LINES(clean.OUT);
    auto cleanfiles = OUTCOMES(cleanlines);
    std::map<std::string, std::string> cleanobjects;
    // The bytes are read now because the next SETUP deletes the files.
    for (const auto& [stem, name] : OBJECTS(dir))
        cleanobjects[stem] = dir.READ(name);
    EXPECT_FALSE(cleanfiles.empty()) << batch.NAME << ": the clean run translates nothing";

    unsigned faulted = 0;
    unsigned quiet = 0; // runs in a row that looked like the clean one
    for (unsigned n = 1; n <= MOSTRUNS; ++n) {
        SETUP(dir, batch);
        std::string spec = WITHN(fault.SPEC, n);
        PROGRESULT r = RUNWITHENV(batch.ARGS, dir.PATH(), fault.VAR, spec);
        SCOPED_TRACE(std::string(batch.NAME) + " " + fault.VAR + "=" + spec);
        std::vector<std::string> lines = LINES(r.OUT);
        // A status of -1 stands for a child ended by a signal, or a pipe that could not be made.
        EXPECT_GE(r.STATUS, 0) << "the program did not end normally\n" << r.OUT;
        // Quiet runs still go through the checks below, except the one that ends the walk: if n =
        // 20 is the last run that differs, 21 and 22 are checked and 23 returns.
        if (r.OUT == clean.OUT && r.STATUS == clean.STATUS) {
            // Past the last call, or a failure the program rightly ignores
            // (closing or deleting an object file that is dropped anyway).
            if (++quiet == QUIETEND)
                return faulted;
        } else {
            // Absorbed faults scattered over the walk must not add up to its end.
            quiet = 0;
            ++faulted;
            EXPECT_TRUE(REPORTED(lines, cleanlines, fault.TEXTS)) << r.OUT;
        }
        // A fatal end may come before all files are loaded, so only the file count is waived; the
        // files that were reached are still checked.
        bool fatal = !lines.empty() && lines.back().compare(0, 12, "FATAL ERROR ") == 0;
        auto files = OUTCOMES(lines);
        if (!fatal) {
            EXPECT_EQ(files.size(), cleanfiles.size()) << "the batch stopped\n" << r.OUT;
        }
        // Each object accounted for is erased from this map, so what remains at the end belongs to
        // no file that translated.
        std::map<std::string, std::string> objects = OBJECTS(dir);
        for (const auto& [full, ok] : files) {
            std::string stem = STEM(BASENAME(full));
            auto object = objects.find(stem);
            if (!ok) {
                EXPECT_EQ(object, objects.end()) << "object file left for " << full << "\n"
                                                 << r.OUT;
                continue;
            }
            if (object == objects.end()) {
                ADD_FAILURE() << "no object file for " << full << "\n" << r.OUT;
                continue;
            }
            // A stem without a clean object yields an empty string here, so any object with
            // content then fails the comparison.
            EXPECT_EQ(dir.READ(object->second), cleanobjects[stem]) << full;
            objects.erase(object);
        }
        for (const auto& [stem, name] : objects)
            EXPECT_TRUE(false) << "object file " << name << " of no file that translated\n"
                               << r.OUT;
        for (const std::string& name : dir.LIST())
            EXPECT_NE(name[0], '.') << "temporary file " << name << " left behind\n" << r.OUT;
    }
    ADD_FAILURE() << batch.NAME << ": the walk did not end after " << MOSTRUNS << " runs";
    return MOSTRUNS;
}
