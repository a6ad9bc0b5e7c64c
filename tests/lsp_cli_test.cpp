// zirivez-ls --check: the server's checks of files from the command line,
// each report printed as path:line:column: error|warning: text.
#include "support/RUNPROG.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

// One run of the server's --check in a fresh directory. FILES are written there first, ARGS follow
// --check, and OUT must match the whole output, so the order of the reports counts too.
struct CLICASE {
    const char* WHAT;
    std::vector<std::pair<std::string, std::string>> FILES;
    std::vector<std::string> ARGS;
    std::string OUT;
    // In the cases 0 means no error, with or without warnings, 1 at least one error, and 2 a
    // command line that cannot be used.
    int STATUS;
};

// Lines and columns count from 1: in "  x = = 1" the second = stands at column 7. Errors come
// before warnings, even when the warning's line is earlier, as in game.vel. In the code page case
// \x82 is one byte, which puts the second = at 11; as two bytes of UTF-8 it would be at 12. The
// include path case puts a sound defs.inc beside the module, so picking that one instead of
// inc/defs.inc would print nothing and fail.
const CLICASE CLICASES[] = {
    {"a sound module prints nothing",
     {{"ok.vel", "PROC ok:\n  PRINT 1\nENDP\n"}},
     {"ok.vel"},
     "",
     0},
    {"each faulty procedure at its token, the file as it was named",
     {{"game.vel", "PROC a:\n  x = = 1\nENDP\nPROC b:\n  GOTO nowhere::\nENDP\n"}},
     {"game.vel"},
     "game.vel:2:7: error: Syntax Error\ngame.vel:5:8: error: Label Missing\n"
     "game.vel:2:3: warning: not declared in this module: an external\n",
     1},
    {"a warning alone leaves the status 0",
     {{"WARN.VEL", "/* one /* two */\nPROC w:\nENDP\n"}},
     {"WARN.VEL"},
     "WARN.VEL:1:1: warning: /* found in comment\n",
     0},
    {"a column counts the bytes of the code page 850 line",
     {{"acc.vel", "PROC a:\n  caf\x82% = = 1\nENDP\n"}},
     {"acc.vel"},
     "acc.vel:2:11: error: Syntax Error\n"
     "acc.vel:2:3: warning: not declared in this module: an external\n",
     1},
    {"an error in an include file is printed once, in that file",
     {{"main.vel", "PROC m:\n#include \"part.inc\"\nENDP\n"},
      {"part.inc", "  PRINT 1\n\n  PRINT = 2\n"}},
     {"main.vel"},
     "part.inc:3:9: error: Syntax Error\n",
     1},
    {"an include path naming a directory is that directory",
     {{"inc/defs.inc", "  PRINT = 1\n"},
      {"defs.inc", "  PRINT 1\n"},
      {"m.vel", "PROC m:\n#include <defs.inc>\nENDP\n"}},
     {"-iinc", "m.vel"},
     "inc/defs.inc:1:9: error: Syntax Error\n",
     1},
    {"defines reach the preprocessor, folded as the command line folds them",
     {{"d.vel", "PROC d:\n#ifdef BAD\n  x = = 1\n#endif\nENDP\n"}},
     {"-dbad", "d.vel"},
     "d.vel:3:7: error: Syntax Error\n"
     "d.vel:3:3: warning: not declared in this module: an external\n",
     1},
    {"several files, an empty and a missing one keep the translator's verdict",
     {{"empty.vel", ""}, {"blank.vel", " \n\t\n"}},
     {"empty.vel", "blank.vel", "nothere.vel"},
     "empty.vel:1:1: error: Syntax Error\nblank.vel:1:1: error: Syntax Error\n"
     "nothere.vel:1:1: error: Failed to load file - File does not exist\n",
     1},
    {"the server's own warnings are printed as warnings and leave the status 0",
     {{"w.vel", "PROC w:\n  PRINT totl%\n  r%:(1)\nENDP\nPROC r%:\n  GLOBAL total%\nENDP\n"}},
     {"w.vel"},
     "w.vel:2:9: warning: not declared in this module: an external (closest declared: total%)\n"
     "w.vel:3:3: warning: r%: called with 1 argument, but PROC r%: takes 0\n",
     0},
    {"no file is a usage fault", {}, {"-iinc"}, "", 2},
    {"an unknown option is a usage fault",
     {{"ok.vel", "PROC ok:\nENDP\n"}},
     {"-x", "ok.vel"},
     "",
     2},
};

TEST(LspCommandLine, CheckPrintsEachReportAsCompilersDo) {
    for (const CLICASE& c : CLICASES) {
        SCRATCHDIR dir;
        for (const auto& [name, bytes] : c.FILES)
            dir.WRITE(name, bytes);
        std::vector<std::string> args = {"--check"};
        args.insert(args.end(), c.ARGS.begin(), c.ARGS.end());
        // The program runs inside the scratch directory, so the bare file names are found there
        // and come back in the reports as they were given.
        PROGRESULT r = RUNPROGRAM(std::string(ZIRIVEZ_BUILD_DIR) + "/zirivez-ls", args, dir.PATH());
        EXPECT_EQ(r.OUT, c.OUT) << c.WHAT;
        EXPECT_EQ(r.STATUS, c.STATUS) << c.WHAT;
        std::set<std::string> written;
        // LIST is compared with the top entries, so "inc/defs.inc" counts as "inc"; a name without
        // a slash is kept whole, as find gives npos. The set sorts the names and drops repeats.
        for (const auto& [name, bytes] : c.FILES)
            written.insert(name.substr(0, name.find('/')));
        EXPECT_EQ(dir.LIST(), std::vector<std::string>(written.begin(), written.end()))
            << c.WHAT << ": a check writes no file";
    }
}

// The modules of examples/ and bench's generated files, the limit files among
// them, are sound: the server's own warnings find nothing in them.
TEST(LspCommandLine, NoWarningOfTheServersOwnOnTheExamplesAndTheBenchFiles) {
    SCRATCHDIR dir;
    const std::string src = ZIRIVEZ_SOURCE_DIR;
    PROGRESULT gen = RUNPROGRAM(
        "/usr/bin/env", {"python3", src + "/bench/gen", "--files", "2", dir.PATH()}, dir.PATH());
    // Without the generated files the loop below would report missing modules, so a failed
    // generator ends the test here.
    ASSERT_EQ(gen.STATUS, 0) << gen.OUT;
    std::vector<std::string> files;
    for (const char* name : {"APPDEMO.VEL", "DEVICE.VEL", "DIALOG.VEL", "FILES.VEL", "GAME.VEL",
                             "HELLO.VEL", "SPRITES.VEL"})
        files.push_back(src + "/examples/" + name);
    for (const char* name : {"limit/LIMIT.VEL", "lines/LINES.VEL", "tiny/TINY.VEL",
                             "batch/B000.VEL", "batch/B001.VEL"})
        files.push_back(dir.PATH() + "/" + name);
    for (const std::string& f : files) {
        // One run for each file keeps a finding tied to its module. The output must be empty, so
        // errors fail the test as well as warnings.
        PROGRESULT r =
            RUNPROGRAM(std::string(ZIRIVEZ_BUILD_DIR) + "/zirivez-ls", {"--check", f}, dir.PATH());
        EXPECT_EQ(r.OUT, "") << f;
        EXPECT_EQ(r.STATUS, 0) << f;
    }
}

} // namespace
