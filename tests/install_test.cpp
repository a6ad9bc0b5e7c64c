// Installing: the programs and manual pages land under DESTDIR/PREFIX, the
// installed programs run, the pages render without warnings, and uninstalling
// removes exactly what was installed.
#include "support/RUNPROG.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace {
// Runs a shell command line and returns its exit status, or -1 when the shell can't be started or
// doesn't exit normally. The parentheses matter: without them 2>&1 would cover only the last
// command of a chain such as "cd x && y". Error output therefore lands in `out` together with
// normal output, in the order it was written. When popen fails, `out` keeps its old value.
int SH(const std::string& cmd, std::string* out = nullptr) {
    std::string full = "(" + cmd + ") 2>&1";
    FILE* p = popen(full.c_str(), "r");
    if (p == nullptr)
        return -1;
    std::string text;
    char buf[512];
    std::size_t n;
    // Reads to the end of the output before pclose, so a command that prints more than the pipe
    // holds is neither blocked nor cut off. fread adds no terminator, hence the append by count.
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        text.append(buf, n);
    int status = pclose(p);
    if (out != nullptr)
        *out = text;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
} // namespace

TEST(Install, InstallRunRenderUninstall) {
    SCRATCHDIR dest;
    const std::string src = ZIRIVEZ_SOURCE_DIR;
    // Only the uninstall step uses this. DESTDIR and PREFIX have to name the same tree as the
    // cmake install below, or make would look for the files elsewhere. The trailing space lets a
    // target be appended directly.
    const std::string make = "make -s -C '" + src + "' BUILD='" + ZIRIVEZ_BUILD_DIR +
                             "' DESTDIR='" + dest.PATH() + "' PREFIX=/usr ";
    std::string out;
    // cmake takes DESTDIR from the environment and puts it in front of the prefix, so files land
    // in dest/usr. This is an ASSERT because the rest of the test works on the installed tree.
    ASSERT_EQ(SH("DESTDIR='" + dest.PATH() + "' cmake --install '" + ZIRIVEZ_BUILD_DIR +
                     "' --prefix /usr",
                 &out),
              0)
        << out;
    const std::string root = dest.PATH() + "/usr";
    for (const char* f : {"bin/zirivez", "bin/vedump", "bin/zirivez-ls", "share/man/man1/zirivez.1",
                          "share/man/man1/vedump.1", "share/man/man1/zirivez-ls.1"})
        EXPECT_TRUE(dest.EXISTS(std::string("usr/") + f)) << f;

    // A directory of its own, because anything written into `dest` would still be there when the
    // final check expects that tree to be empty.
    SCRATCHDIR work;
    work.WRITE("HELLO.VEL", EXAMPLESOURCE("HELLO.VEL"));
    PROGRESULT r = RUNPROGRAM(root + "/bin/zirivez", {"hello"}, work.PATH());
    EXPECT_EQ(r.STATUS, 0) << r.OUT;
    EXPECT_TRUE(work.EXISTS("HELLO.VEO"));
    PROGRESULT d = RUNPROGRAM(root + "/bin/vedump", {"HELLO.VEO"}, work.PATH());
    EXPECT_EQ(d.STATUS, 0) << d.OUT;

    // The installed server answers: initialize, shutdown and exit end it with status 0.
    std::string in;
    // Each message is framed by its length in bytes, a blank line and the body without a line end;
    // the exit message, for example, gets "Content-Length: 33". A wrong count would make the
    // server read into the next header. The exit message has no id because it is a notification,
    // which gets no reply.
    for (const char* body : {R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{}})",
                             R"({"jsonrpc":"2.0","id":2,"method":"shutdown"})",
                             R"({"jsonrpc":"2.0","method":"exit"})"})
        in += "Content-Length: " + std::to_string(std::strlen(body)) + "\r\n\r\n" + body;
    work.WRITE("in", in);
    std::string answer;
    // The timeout turns a server that keeps running after the exit message into a failed status
    // instead of a hanging test.
    EXPECT_EQ(SH("cd '" + work.PATH() + "' && timeout 20 " +
                     PROGRAMCOMMAND(root + "/bin/zirivez-ls") + " < in",
                 &answer),
              0)
        << answer;
    EXPECT_NE(answer.find("\"serverInfo\":{\"name\":\"zirivez-ls\""), std::string::npos) << answer;

    for (const char* page : {"zirivez.1", "vedump.1", "zirivez-ls.1"}) {
        std::string warnings;
        // -z suppresses the formatted page, so whatever is captured is a diagnostic. The text is
        // compared as well as the status because groff can warn and still exit with 0.
        EXPECT_EQ(SH("groff -man -ww -z '" + root + "/share/man/man1/" + page + "'", &warnings), 0);
        EXPECT_EQ(warnings, "") << page;
        std::string text;
        // The status of this pipeline is that of head, not of man, so it is the search for NAME
        // that shows the page was rendered.
        EXPECT_EQ(
            SH("MANWIDTH=80 man -l '" + root + "/share/man/man1/" + page + "' | head -3", &text),
            0);
        EXPECT_NE(text.find("NAME"), std::string::npos) << page;
    }

    ASSERT_EQ(SH(make + "uninstall", &out), 0) << out;
    std::string left;
    // -mindepth 1 leaves out `dest` itself but lists directories too, so even an empty usr/share
    // left behind fails the test.
    SH("find '" + dest.PATH() + "' -mindepth 1", &left);
    EXPECT_EQ(left, "");
}

// install-deps on a machine that lacks everything: a PATH holding only fake
// apt-get, sudo, id and sleep (apt-get and sudo log how they were called),
// and file probes pointed at an empty tree. The fake apt-get may fail its
// first calls, as a package manager run that holds the lock makes it fail.
namespace {
// One run of install-deps: the first fields describe the fake machine, the later ones what must
// come of it. The last two have defaults, so a row in which apt-get succeeds can end at SAYS.
struct DEPSCASE {
    const char* NAME;
    const char* USER; // what the fake id -u answers
    bool SUDO;        // whether a sudo is on PATH
    // Separated by spaces. A name that starts with a slash becomes an empty file under the fake
    // root, any other a command in the fake PATH.
    const char* HAVE; // commands (or /files) that are there already
    const char* JOB;
    int STATUS;
    // Compared as a whole, so order and repetition count. With sudo one request gives two lines,
    // since the fake sudo logs itself and then runs the fake apt-get, which logs again.
    const char* CALLS; // what apt-get and sudo were asked, one call a line
    const char* SAYS;  // a part of what the script printed
    int FAILS = 0;     // how many of apt-get's first calls fail
    // This text ends up inside double quotes in a script that is itself a single-quoted printf
    // format, so it can't contain quotes of either kind or a percent sign.
    const char* FAILURE = "E: Could not get lock /var/lib/dpkg/lock-frontend"; // what they say
};

const DEPSCASE DEPSCASES[] = {
    {"RootDemo", "0", false, "", "demo", 0,
     "apt-get -o DPkg::Lock::Timeout=5 update -qq\napt-get -o DPkg::Lock::Timeout=5 install -y -qq "
     "cmake g++ nlohmann-json3-dev\n",
     "installing cmake g++ nlohmann-json3-dev"},
    {"RootDemoHasCmake", "0", false, "cmake", "demo", 0,
     "apt-get -o DPkg::Lock::Timeout=5 update -qq\napt-get -o DPkg::Lock::Timeout=5 install -y -qq "
     "g++ nlohmann-json3-dev\n",
     "installing g++ nlohmann-json3-dev"},
    {"RootNothingMissing", "0", false, "cmake g++ /usr/include/nlohmann/json.hpp", "demo", 0, "",
     ""},
    {"UserWithSudoCheck", "1000", true,
     "cmake g++ groff man clang-format-14 nvim node npm /usr/include/nlohmann/json.hpp "
     "x86_64-w64-mingw32-g++-posix wine /usr/src/googletest/CMakeLists.txt "
     "/usr/x86_64-w64-mingw32/include/windows.h /usr/lib/wine/wine64 emcc chromium rg python3 "
     "/usr/include/gssapi/gssapi.h s390x-linux-gnu-g++ aarch64-linux-gnu-g++ i686-linux-gnu-g++ "
     "qemu-s390x qemu-aarch64",
     "check", 0,
     "sudo env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=5 update -qq\napt-get "
     "-o DPkg::Lock::Timeout=5 update -qq\n"
     "sudo env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=5 install -y -qq "
     "libgtest-dev\n"
     "apt-get -o DPkg::Lock::Timeout=5 install -y -qq libgtest-dev\n",
     "installing libgtest-dev"},
    {"RootCheckWithoutEditors", "0", false,
     "cmake g++ groff man clang-format-14 x86_64-w64-mingw32-g++-posix wine "
     "/usr/src/googletest/CMakeLists.txt /usr/x86_64-w64-mingw32/include/windows.h "
     "/usr/lib/wine/wine64 emcc chromium s390x-linux-gnu-g++ aarch64-linux-gnu-g++ "
     "i686-linux-gnu-g++ qemu-s390x qemu-aarch64",
     "check", 0,
     "apt-get -o DPkg::Lock::Timeout=5 update -qq\napt-get -o DPkg::Lock::Timeout=5 install -y -qq "
     "nlohmann-json3-dev libgtest-dev neovim nodejs "
     "npm ripgrep libkrb5-dev python3\n",
     "installing nlohmann-json3-dev libgtest-dev neovim nodejs npm ripgrep libkrb5-dev python3"},
    {"RootCheckLacksTheWindowsAndWebTools", "0", false,
     "cmake g++ groff man clang-format-14 nvim node npm /usr/include/nlohmann/json.hpp rg python3 "
     "/usr/include/gssapi/gssapi.h s390x-linux-gnu-g++ aarch64-linux-gnu-g++ i686-linux-gnu-g++ "
     "qemu-s390x qemu-aarch64",
     "check", 0,
     "apt-get -o DPkg::Lock::Timeout=5 update -qq\n"
     "apt-get -o DPkg::Lock::Timeout=5 install -y -qq libgtest-dev googletest "
     "g++-mingw-w64-x86-64-posix mingw-w64 wine "
     "wine64 emscripten chromium\n",
     "installing libgtest-dev googletest g++-mingw-w64-x86-64-posix mingw-w64 wine wine64 "
     "emscripten chromium"},
    // qemu-user brings both emulators: it is asked for once.
    {"RootCheckLacksTheCrossTools", "0", false,
     "cmake g++ groff man clang-format-14 nvim node npm /usr/include/nlohmann/json.hpp "
     "x86_64-w64-mingw32-g++-posix wine /usr/src/googletest/CMakeLists.txt "
     "/usr/x86_64-w64-mingw32/include/windows.h /usr/lib/wine/wine64 /usr/include/gtest/gtest.h "
     "emcc chromium rg python3 /usr/include/gssapi/gssapi.h i686-linux-gnu-g++",
     "check", 0,
     "apt-get -o DPkg::Lock::Timeout=5 update -qq\n"
     "apt-get -o DPkg::Lock::Timeout=5 install -y -qq g++-s390x-linux-gnu "
     "g++-aarch64-linux-gnu qemu-user\n",
     "installing g++-s390x-linux-gnu g++-aarch64-linux-gnu qemu-user"},
    {"UserWithoutSudo", "1000", false, "g++ /usr/include/nlohmann/json.hpp", "demo", 1, "",
     "  apt-get update && apt-get install -y cmake\n"},
    {"UnknownJob", "0", false, "", "everything", 2, "", "unknown job 'everything'"},
    {"RootWaitsForTheLock", "0", false, "g++ /usr/include/nlohmann/json.hpp", "demo", 0,
     "apt-get -o DPkg::Lock::Timeout=5 update -qq\napt-get -o DPkg::Lock::Timeout=5 update -qq\n"
     "apt-get -o DPkg::Lock::Timeout=5 update -qq\n"
     "apt-get -o DPkg::Lock::Timeout=5 install -y -qq cmake\n",
     "holds its lock; waiting for it", 2},
    {"RootFailsAtOnceOnAnotherError", "0", false, "g++ /usr/include/nlohmann/json.hpp", "demo", 1,
     "apt-get -o DPkg::Lock::Timeout=5 update -qq\n", "E: The repository is not signed", 1,
     "E: The repository is not signed"},
};

class InstallDeps : public testing::TestWithParam<DEPSCASE> {};

// Builds one long shell command that creates the fake machine, runs it, then starts install-deps
// with only that machine in view and compares status, logged calls and output with the row.
TEST_P(InstallDeps, InstallsWhatIsMissingAndNoMore) {
    const DEPSCASE& c = GetParam();
    SCRATCHDIR dir;
    const std::string bin = dir.PATH() + "/bin";
    const std::string log = dir.PATH() + "/calls";
    std::string setup = "mkdir -p '" + bin + "' '" + dir.PATH() + "/root' && cd '" + bin + "'";
    // Appends the creation of one script to `setup`, joined by && so that the first failure stops
    // the chain and shows in its status. The body passes through printf in single quotes: "$@"
    // stays unexpanded until the fake runs, and a percent sign or single quote in a body would
    // break it.
    auto fake = [&](const std::string& name, const std::string& body) {
        setup += " && printf '#!/bin/sh\\n" + body + "\\n' > " + name + " && chmod +x " + name;
    };
    std::string apt = "echo apt-get \"$@\" >> " + log;
    // The call is logged before this part, so failed calls appear in CALLS too. With FAILS = 2 the
    // first two calls read n as 0 and 1 and exit with 100; the third reads 2 and succeeds, which
    // gives the three update lines of RootWaitsForTheLock.
    if (c.FAILS > 0) // counts its calls in a file of its own
        apt += "; n=0; [ -f " + log + ".n ] && read n < " + log + ".n; echo $((n + 1)) > " + log +
               ".n; if [ $n -lt " + std::to_string(c.FAILS) + " ]; then echo \"" + c.FAILURE +
               "\" >&2; exit 100; fi";
    fake("apt-get", apt);
    fake("id", "echo " + std::string(c.USER));
    // Returns at once, so a script that sleeps between attempts doesn't slow the test.
    fake("sleep", "true");
    if (c.SUDO)
        fake("sudo", "echo sudo \"$@\" >> " + log + "; exec \"$@\"");
    std::istringstream have(c.HAVE);
    for (std::string tool; have >> tool;)
        if (tool[0] == '/')
            setup += " && mkdir -p \"$(dirname '" + dir.PATH() + "/root" + tool + "')\" && : > '" +
                     dir.PATH() + "/root" + tool + "'";
        else
            fake(tool, "true");
    // The sudo rows go through env to set DEBIAN_FRONTEND, and the restricted PATH would not find
    // it. The real one is linked in while the normal PATH still applies.
    setup += " && ln -s \"$(command -v env)\" env";
    ASSERT_EQ(SH(setup), 0);

    std::string out;
    // PATH holds nothing but the fakes, so tools installed on the host can't count as present. For
    // the same reason the shell is named by its full path.
    int status = SH("PATH='" + bin + "' ZIRIVEZ_SYSROOT='" + dir.PATH() + "/root' /bin/sh '" +
                        ZIRIVEZ_SOURCE_DIR + "/install-deps' " + c.JOB,
                    &out);
    EXPECT_EQ(status, c.STATUS) << out;
    // If nothing was logged the file doesn't exist, and `got` simply stays empty.
    std::ifstream calls(log);
    std::stringstream got;
    got << calls.rdbuf();
    EXPECT_EQ(got.str(), c.CALLS);
    EXPECT_NE(out.find(c.SAYS), std::string::npos) << out;
}

// NAME becomes the last part of the test's name, so it must be unique in the table and consist of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, InstallDeps, testing::ValuesIn(DEPSCASES),
                         [](const testing::TestParamInfo<DEPSCASE>& i) { return i.param.NAME; });
} // namespace
