// Installing: the programs and manual pages land under DESTDIR/PREFIX, the
// installed programs run, the pages render without warnings, and uninstalling
// removes exactly what was installed.
#include "support/RUNPROG.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {
int SH(const std::string& cmd, std::string* out = nullptr) {
    std::string full = "(" + cmd + ") 2>&1";
    FILE* p = popen(full.c_str(), "r");
    if (p == nullptr)
        return -1;
    std::string text;
    char buf[512];
    std::size_t n;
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
    const std::string make = "make -s -C '" + src + "' BUILD='" + ZIRIVEZ_BUILD_DIR +
                             "' DESTDIR='" + dest.PATH() + "' PREFIX=/usr ";
    std::string out;
    ASSERT_EQ(SH("DESTDIR='" + dest.PATH() + "' cmake --install '" + ZIRIVEZ_BUILD_DIR +
                     "' --prefix /usr",
                 &out),
              0)
        << out;
    const std::string root = dest.PATH() + "/usr";
    for (const char* f : {"bin/zirivez", "bin/vedump", "share/man/man1/zirivez.1",
                          "share/man/man1/vedump.1"})
        EXPECT_TRUE(dest.EXISTS(std::string("usr/") + f)) << f;

    SCRATCHDIR work;
    work.WRITE("HELLO.VEL", EXAMPLESOURCE("HELLO.VEL"));
    PROGRESULT r = RUNPROGRAM(root + "/bin/zirivez", {"hello"}, work.PATH());
    EXPECT_EQ(r.STATUS, 0) << r.OUT;
    EXPECT_TRUE(work.EXISTS("HELLO.VEO"));
    PROGRESULT d = RUNPROGRAM(root + "/bin/vedump", {"HELLO.VEO"}, work.PATH());
    EXPECT_EQ(d.STATUS, 0) << d.OUT;

    for (const char* page : {"zirivez.1", "vedump.1"}) {
        std::string warnings;
        EXPECT_EQ(SH("groff -man -ww -z '" + root + "/share/man/man1/" + page + "'", &warnings), 0);
        EXPECT_EQ(warnings, "") << page;
        std::string text;
        EXPECT_EQ(SH("MANWIDTH=80 man -l '" + root + "/share/man/man1/" + page + "' | head -3",
                     &text),
                  0);
        EXPECT_NE(text.find("NAME"), std::string::npos) << page;
    }

    ASSERT_EQ(SH(make + "uninstall", &out), 0) << out;
    std::string left;
    SH("find '" + dest.PATH() + "' -mindepth 1", &left);
    EXPECT_EQ(left, "");
}
