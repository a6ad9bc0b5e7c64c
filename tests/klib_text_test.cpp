// Command tail, flags, string services, current directory and file-name completion.
#include "K_CP850.h"
#include "K_FPARSE.h"
#include "K_GETCOM.h"
#include "K_GETFLG.h"

#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// ---------------------------------------------------------------- command tail

std::string tailof(std::vector<std::string> args, int* rc) {
    // The pointers lead into the strings of args, taken by value and so alive until the return;
    // changing args after this loop could leave argv dangling.
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    K_SETARGS(static_cast<int>(argv.size()), argv.data());
    // Filled with '#' so that a missing terminator shows up in the returned text. The refused
    // cases expect "", so K_GETCOM has to end the buffer at its first byte on failure too.
    std::array<char, 258> buf;
    buf.fill('#');
    *rc = K_GETCOM(buf.data());
    // Puts the argument list back to empty, because argv and the strings it points to end with
    // this function.
    K_SETARGS(0, nullptr);
    return buf.data();
}

// The first argument, the program's name, is left out, and each later one brings a blank of its
// own, so an empty argument still shows as a second blank in " a  b". The longest tail accepted is
// 127 characters: 1 + 63 + 1 + 62. One letter more gives -6 and an empty tail.
TEST(K_GETCOM, JoinsArgumentsWithOneLeadingBlank) {
    struct Case {
        std::vector<std::string> args;
        int rc;
        std::string tail;
    };
    const std::string w63(63, 'A');
    const Case cases[] = {
        {{"zirivez"}, 0, ""},
        {{"zirivez", "test.vel", "-p"}, 0, " test.vel -p"},
        {{"zirivez", "a", "", "b"}, 0, " a  b"},
        {{"zirivez", w63, w63.substr(1)}, 0, " " + w63 + " " + w63.substr(1)}, // 127
        {{"zirivez", w63, w63}, -6, ""}, // 128: refused, not cut
        {{"zirivez", std::string(300, 'X')}, -6, ""},
    };
    for (const Case& c : cases) {
        int rc = 1;
        std::string tail = tailof(c.args, &rc);
        EXPECT_EQ(rc, c.rc) << c.tail;
        EXPECT_EQ(tail, c.tail);
    }
}

// ------------------------------------------------------------- string services

TEST(K_SCONF, FoldsToCapitalsWithoutAccents) {
    char s[] = "proc \x82t\xA4 -dx=1"; // é, ñ
    K_SCONF(s);
    EXPECT_STREQ(s, "PROC ETN -DX=1");
    char d[32];
    // K_SCPYF must write its own terminator: without one the '#' filling would follow ABCC and the
    // comparison would fail.
    std::memset(d, '#', sizeof d);
    K_SCPYF(d, "abc\x87"); // ç
    EXPECT_STREQ(d, "ABCC");
}

TEST(K_SKIPWH, FindsWordBoundaries) {
    // The literal is split because a and b are hexadecimal digits and would be read as part of
    // \xFF. Byte 0xFF counts as a blank here like the space and the tab, so the word starts at
    // offset 3 and ends at 5.
    const char* s = " \t\xFF"
                    "ab c";
    EXPECT_EQ(K_SKIPWH(s), s + 3);
    EXPECT_EQ(K_SKIPCH(s + 3), s + 5);
    const char* blanks = "   ";
    // With nothing but blanks the search stops on the terminator and does not return null;
    // K_SKIPCH does the same after a last word.
    EXPECT_EQ(*K_SKIPWH(blanks), '\0');
    const char* word = "word";
    EXPECT_EQ(K_SKIPCH(word), word + 4);
}

TEST(K_SCHRNUL, FindsTheCharacterOrTheEnd) {
    struct Case {
        const char* text;
        std::size_t at;
    };
    // Where the text has no slash, the expected offset is its length: 3 for "abc", 0 for "".
    const Case cases[] = {{"", 0}, {"abc", 3}, {"/abc", 0}, {"a/b/c", 1}, {"ab*", 3}};
    for (const Case& c : cases) {
        std::string s = c.text;
        EXPECT_EQ(K_SCHRNUL(s.data(), '/') - s.data(), static_cast<std::ptrdiff_t>(c.at)) << c.text;
    }
    // A zero ends the search: a slash after it is not found.
    char cut[] = "ab\0/";
    EXPECT_EQ(K_SCHRNUL(cut, '/'), cut + 2);
}

// K_BCMPI answers only -1, 0 or 1 here, while K_BCMP gives the difference of the first unequal
// bytes, taken as unsigned: 0x82 - 'E' is 130 - 69 = 61. When one text is the start of the other,
// both give -1 or 1 by length. "ABD" against "abc" shows the two disagreeing: D is above C once
// folded, but 'A' - 'a' is -32.
TEST(K_BCMPI, ComparesFoldedThenByLength) {
    struct Case {
        const char* a;
        const char* b;
        int folded;
        int exact;
    };
    const Case cases[] = {
        {"proc", "PROC", 0, 'p' - 'P'},
        {"PRO", "PROC", -1, -1},
        {"PROCS", "PROC", 1, 1},
        {"ABD", "abc", 1, 'A' - 'a'},
        {"\x82", "E", 0, 0x82 - 'E'}, // é folds to E
        {"", "", 0, 0},
    };
    for (const Case& c : cases) {
        int al = static_cast<int>(std::strlen(c.a)), bl = static_cast<int>(std::strlen(c.b));
        EXPECT_EQ(K_BCMPI(c.a, al, c.b, bl), c.folded) << c.a << " " << c.b;
        EXPECT_EQ(K_BCMP(c.a, al, c.b, bl), c.exact) << c.a << " " << c.b;
    }
}

// ----------------------------------------------------------------------- flags

std::string values(const K_GETFLGREC& r) {
    // Trusts ARGC for the number of entries. A list without values and a list with one empty value
    // both come out as "[]".
    std::string s = "[";
    for (unsigned i = 0; i < r.ARGC; i++)
        s += (i ? "|" : "") + std::string(r.ARGP[i]);
    return s + "]";
}

// Runs the driver's specification over `command`; the whole outcome as one text.
std::string driverflags(const std::string& command) {
    std::array<char, 258> buf{};
    std::memcpy(buf.data(), command.c_str(), command.size() + 1);
    // Each record's second number is the most values it may take, and its array must have at least
    // that many slots. The counts start at 99 and doprep at 7, so a target that K_GETFLG left
    // unset would show in the outcome.
    std::array<char*, 1> out{}, path{}, in{};
    std::array<char*, 10> defs{};
    K_GETFLGREC argout{99, 1, out.data()}, argpath{99, 1, path.data()};
    K_GETFLGREC argdef{99, 9, defs.data()}, argin{99, 1, in.data()};
    int doprep = 7;
    // The targets follow the order of the specification, and the one for the plain words comes
    // last, after P.
    int rc = K_GETFLG(buf.data(), "O*,I*,D*,P!", {&argout, &argpath, &argdef, &doprep, &argin});
    if (rc != 0)
        return "rc " + std::to_string(rc);
    return "O" + values(argout) + " I" + values(argpath) + " D" + values(argdef) + " P" +
           std::to_string(doprep) + " R" + values(argin);
}

// Flag letters match in capitals only, and a value must be attached to its flag. A switch marked !
// takes no value, so -PX gives -2, while giving it twice still leaves 1. Too many values for a
// target give -6.
TEST(K_GETFLG, DriverSpecification) {
    struct Case {
        std::string command;
        std::string outcome;
    };
    // Builds " -DX1" to " -DX9", which just fill the limit of 9 for D; the tenth in the other text
    // goes over it.
    std::string nine, ten;
    for (int i = 1; i <= 9; i++)
        nine += " -DX" + std::to_string(i);
    ten = nine + " -DX10";
    const Case cases[] = {
        {" TEST.VEL -P -IC:\\INC -DX=1", "O[] I[C:\\INC] D[X=1] P1 R[TEST.VEL]"},
        {" test.vel -p -ic:\\inc -dx=1", "rc -2"}, // not folded: minus words left over
        {"", "O[] I[] D[] P0 R[]"},
        {" A B", "rc -6"},
        {" A" + nine, "O[] I[] D[X1|X2|X3|X4|X5|X6|X7|X8|X9] P0 R[A]"},
        {" A" + ten, "rc -6"},
        {" A -PX", "rc -2"},
        {" A -P -P", "O[] I[] D[] P1 R[A]"},
        {" A -I C:\\INC", "rc -6"}, // empty include value, path is a second input word
        {" -I -DA -O -DB\tF.VEL ", "O[] I[] D[A|B] P0 R[F.VEL]"},
        {" A -Q", "rc -2"},
        {" A -", "rc -2"},
        {" A -OX.VEO", "O[X.VEO] I[] D[] P0 R[A]"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(driverflags(c.command), c.outcome) << c.command;
}

TEST(K_GETFLG, ValuesArePackedIntoTheCommandBuffer) {
    // The values are grouped by target in the order of the specification, not of the command: REST
    // comes first in the command but is packed last. "AB" and its zero take bytes 0 to 2, "C"
    // bytes 3 and 4, "REST" bytes 5 to 9. The returned pointers therefore last only as long as
    // this buffer, whose command text is overwritten.
    char buf[] = " REST -DAB -DC";
    std::array<char*, 2> defs{}, rest{};
    K_GETFLGREC argdef{0, 2, defs.data()}, argrest{0, 1, rest.data()};
    ASSERT_EQ(K_GETFLG(buf, "D*", {&argdef, &argrest}), 0);
    EXPECT_EQ(defs[0], buf);
    EXPECT_EQ(defs[1], buf + 3);
    EXPECT_EQ(rest[0], buf + 5);
    EXPECT_EQ(std::string(buf, 10), std::string("AB\0C\0REST\0", 10));
}

// A leading 0 makes the number octal and 0x hexadecimal, so 010 is 8 and -0x1F is -31. Values that
// fit the unsigned width wrap to negative: 65535 becomes -1 under #, 0XFFFFFFFF becomes -1 under
// $. Beyond that the result is -6, and an empty or malformed number gives -2.
TEST(K_GETFLG, NumberFlags) {
    struct Case {
        const char* command;
        int rc;
        int n;
        std::int32_t l;
    };
    const Case cases[] = {
        {" -N10 -L-0x1F", 0, 10, -31},
        {" -N010 -L0XFFFFFFFF", 0, 8, -1},
        {" -N-5 -L2147483647", 0, -5, 2147483647},
        {" -N65535", 0, -1, 0}, // a 16-bit int
        {"", 0, 0, 0},
        {" -N70000", -6, 0, 99}, // the later entry is not reached
        {" -L0x100000000", -6, 0, 0},
        {" -N12Z", -2, 0, 99},
        {" -N", -2, 0, 99},
        {" -N1 -L", -2, 1, 0},
    };
    for (const Case& c : cases) {
        std::array<char, 64> buf{};
        std::strcpy(buf.data(), c.command);
        // Starting at 99 tells a target that was set to 0 from one never reached. Entries are
        // handled in specification order: " -N1 -L" stores 1 in n, then zeroes l and fails on its
        // missing number.
        int n = 99;
        std::int32_t l = 99;
        // No array stands behind this target, so the commands in the table must not contain a
        // plain word.
        K_GETFLGREC rest{0, 1, nullptr};
        EXPECT_EQ(K_GETFLG(buf.data(), "N#,L$", {&n, &l, &rest}), c.rc) << c.command;
        EXPECT_EQ(n, c.n) << c.command;
        EXPECT_EQ(l, c.l) << c.command;
    }
}

// In turn: a digit where the letter belongs, an unknown kind, no kind, two entries without a
// comma, and a comma with nothing after it.
TEST(K_GETFLG, BadSpecifications) {
    const char* specs[] = {"1*", "A?", "A", "A*B*", "A*,"};
    for (const char* spec : specs) {
        char buf[] = " X";
        std::array<char*, 2> v{};
        K_GETFLGREC a{0, 1, v.data()}, b{0, 1, v.data()}, rest{0, 1, v.data()};
        // The trailing comma could count as announcing another entry, so this case gets a third
        // target. That way -1 is the verdict on the text and not -2 for a short list.
        int rc = std::strcmp(spec, "A*,") == 0 ? K_GETFLG(buf, spec, {&a, &b, &rest})
                                               : K_GETFLG(buf, spec, {&a, &rest});
        EXPECT_EQ(rc, -1) << spec;
    }
    char buf[] = " X";
    K_GETFLGREC rest{0, 1, nullptr};
    // Two entries need three targets, one each and one for the plain words.
    EXPECT_EQ(K_GETFLG(buf, "A*,B*", {&rest}), -2); // too few targets
}

// ----------------------------------------------------- working directory setup

// Runs a test in a fresh directory below /tmp and restores the working directory.
class InTempDir : public ::testing::Test {
  protected:
    void SetUp() override {
        // The old directory is saved before anything changes, since TearDown needs it to get back.
        ASSERT_NE(getcwd(saved_.data(), saved_.size()), nullptr);
        std::strcpy(dir_.data(), "/tmp/zvXXXXXX");
        // mkdtemp replaces the X characters in dir_ itself, so from here on dir_ holds the real
        // name.
        ASSERT_NE(mkdtemp(dir_.data()), nullptr);
        ASSERT_EQ(chdir(dir_.data()), 0);
    }
    void TearDown() override {
        // Leaves the temporary directory before removing it, so that later tests do not run in a
        // directory that no longer exists.
        ASSERT_EQ(chdir(saved_.data()), 0);
        std::string cmd = std::string("rm -rf ") + dir_.data();
        ASSERT_EQ(std::system(cmd.c_str()), 0);
    }
    // The temporary directory as K_DEFDIR writes it.
    std::string dosdir() const {
        // For example /tmp/zvAb12Cd becomes \TMP\ZVAB12CD\, 14 characters with the closing
        // backslash.
        std::string s;
        for (const char* p = dir_.data(); *p; p++)
            s += *p == '/' ? '\\' : static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
        return s + "\\";
    }
    std::string cwd() const {
        std::array<char, PATH_MAX> b;
        return getcwd(b.data(), b.size()) ? b.data() : "";
    }
    std::array<char, PATH_MAX> saved_{};
    std::array<char, 32> dir_{};
};

std::string defdir(int* rc) {
    // The '#' filling means that an empty answer has to be written by K_DEFDIR and cannot come
    // from a zeroed buffer. Operation 8 reads the directory; the tests below use 7 to set it.
    std::array<char, 130> buf;
    buf.fill('#');
    *rc = K_DEFDIR(buf.data(), 8);
    return buf.data();
}

TEST_F(InTempDir, K_DEFDIRGivesTheWorkingDirectory) {
    int rc = 1;
    EXPECT_EQ(defdir(&rc), dosdir());
    EXPECT_EQ(rc, 0);

    // Deep enough to pass 64 characters: an empty directory.
    std::string deep = dir_.data();
    std::string expect = dosdir();
    // From 14 characters each level adds 11: 25, 36, 47, 58, then 69. The fifth level is the first
    // past 64, and its answer is empty although rc is still 0.
    while (expect.size() <= 64) {
        deep += "/abcdefghij";
        expect += "ABCDEFGHIJ\\";
        ASSERT_EQ(mkdir(deep.c_str(), 0700), 0);
        ASSERT_EQ(chdir(deep.c_str()), 0);
        EXPECT_EQ(defdir(&rc), expect.size() <= 64 ? expect : "");
        EXPECT_EQ(rc, 0);
    }

    ASSERT_EQ(chdir("/"), 0);
    // The root is a single backslash, with no second one added at the end.
    EXPECT_EQ(defdir(&rc), "\\");
}

TEST_F(InTempDir, K_DEFDIRSetFindsTheHostName) {
    ASSERT_EQ(mkdir("Sub", 0700), 0);
    // The name is in capitals with a closing backslash and two blanks; it must still lead to the
    // host's "Sub", whose letters differ in case.
    std::string path = dosdir() + "SUB\\  ";
    EXPECT_EQ(K_DEFDIR(path.data(), 7), 0);
    EXPECT_EQ(cwd(), std::string(dir_.data()) + "/Sub");

    char root[] = "\\";
    EXPECT_EQ(K_DEFDIR(root, 7), 0);
    EXPECT_EQ(cwd(), "/");
    char colon[] = "C:\\TMP";
    EXPECT_EQ(K_DEFDIR(colon, 7), -42);
    char missing[] = "\\NO\\SUCH\\DIRECTORY";
    EXPECT_EQ(K_DEFDIR(missing, 7), -42);
    // Neither refused call moved the process: it is still at the root set before them.
    EXPECT_EQ(cwd(), "/");
    char buf[8] = "";
    EXPECT_EQ(K_DEFDIR(buf, 9), -2);
}

TEST(K_DEFDEV, TheOnlyDriveIsC) {
    char buf[8] = "#######";
    EXPECT_EQ(K_DEFDEV(buf, 8), 0);
    EXPECT_STREQ(buf, "C:");
    struct Case {
        const char* drive;
        int rc;
    };
    // A well-formed name of another drive gives -41; anything that is not one letter and a colon
    // gives -2.
    const Case cases[] = {{"C:", 0}, {"c:", 0}, {"D:", -41}, {"CC", -2}, {"C:\\", -2}, {"1:", -2}};
    for (const Case& c : cases) {
        std::string d = c.drive;
        EXPECT_EQ(K_DEFDEV(d.data(), 7), c.rc) << c.drive;
    }
    EXPECT_EQ(K_DEFDEV(buf, 0), -2);
}

// ----------------------------------------------------------- file-name parsing

struct ParseCase {
    const char* spec;
    // Fills in the parts that spec leaves out; may be null.
    const char* related;
    int rc;
    std::string full; // "@" stands for the working directory as K_DEFDIR gives it
    // Lengths of the system, device, path, name and extension parts, then the flags. A path of -1
    // stands for the length of the working directory, known only at run time. "LOC::C:\W?\A"
    // splits into 5, 2, 4 and 1.
    std::array<int, 6> rec;
};

TEST_F(InTempDir, K_FPARSECompletesNames) {
    // One backslash at each end makes 64 characters, the longest path accepted; the next constant
    // has 65 and is refused with -42, whether it comes from the name or the related name.
    const std::string dir64 = "\\" + std::string(62, 'D') + "\\";
    const std::string dir65 = "\\" + std::string(63, 'D') + "\\";
    const std::string longest = "C:" + dir64 + "ABCDEFGH.XYZ";
    const std::string deepname = dir65 + "A";
    const std::string deeprelated = "C:" + dir65;
    // A wildcard in the name gives flags 3, in the extension 5, in both 7, in the path 0. A
    // relative path such as src/ stays relative and does not get the working directory in front.
    // File names keep their accents in capitals (0x82 becomes 0x90), unlike the folding of
    // K_SCONF.
    const ParseCase cases[] = {
        {"test", ".VEL", 0, "LOC::C:@TEST.VEL", {5, 2, -1, 4, 4, 0}},
        {"*.VEL", ".VEL", 0, "LOC::C:@*.VEL", {5, 2, -1, 1, 4, 3}},
        {"A.*", ".VEL", 0, "LOC::C:@A.*", {5, 2, -1, 1, 2, 5}},
        {"*.*", nullptr, 0, "LOC::C:@*.*", {5, 2, -1, 1, 2, 7}},
        {"\\W?\\A", nullptr, 0, "LOC::C:\\W?\\A", {5, 2, 4, 1, 0, 0}},
        {".VEO", "LOC::C:\\WORK\\TEST.VEL", 0, "LOC::C:\\WORK\\TEST.VEO", {5, 2, 6, 4, 4, 0}},
        {"C:\\DIR.EXT\\FILE", nullptr, 0, "LOC::C:\\DIR.EXT\\FILE", {5, 2, 9, 4, 0, 0}},
        {"src/hello.vel", ".VEL", 0, "LOC::C:SRC\\HELLO.VEL", {5, 2, 4, 5, 4, 0}},
        {"SRC\\HELLO", ".VEL", 0, "LOC::C:SRC\\HELLO.VEL", {5, 2, 4, 5, 4, 0}},
        {"/a/b/", "x.y", 0, "LOC::C:\\A\\B\\X.Y", {5, 2, 5, 1, 2, 0}},
        {"loc::d:x", ".VEL", 0, "loc::D:@X.VEL", {5, 2, -1, 1, 4, 0}},
        {"A", "LOC::E:\\R\\B.C", 0, "LOC::E:\\R\\A.C", {5, 2, 3, 1, 2, 0}},
        {"a\x82", ".vel", 0, "LOC::C:@A\x90.VEL", {5, 2, -1, 2, 4, 0}},
        {longest.c_str(), nullptr, 0, "LOC::" + longest, {5, 2, 64, 8, 4, 0}},
        {"", "", 0, "LOC::C:@", {5, 2, -1, 0, 0, 0}},
        {"ABCDEFGHI", ".VEL", -38, "", {}},
        {"A.VELX", nullptr, -38, "", {}},
        {"A\x01", nullptr, -38, "", {}},
        {"NET::A", nullptr, -19, "", {}},
        {"A", "NET::B", -19, "", {}},
        {"ABC:X", nullptr, -41, "", {}},
        {"\x01:X", nullptr, -41, "", {}},
        {deepname.c_str(), nullptr, -42, "", {}},
        {"X", deeprelated.c_str(), -42, "", {}},
    };
    const std::string here = dosdir();
    for (const ParseCase& c : cases) {
        std::array<char, 130> out;
        out.fill('#');
        K_FPARSEREC rec{9, 9, 9, 9, 9, 9};
        int rc = K_FPARSE(c.spec, c.related, out.data(), &rec);
        EXPECT_EQ(rc, c.rc) << c.spec;
        if (rc != 0 || c.rc != 0) {
            EXPECT_EQ(rec.SYSTEM, 9) << c.spec; // untouched on failure
            continue;
        }
        std::string full = c.full;
        if (std::size_t at = full.find('@'); at != std::string::npos)
            full.replace(at, 1, here);
        EXPECT_EQ(std::string(out.data()), full) << c.spec;
        const int path = c.rec[2] < 0 ? static_cast<int>(here.size()) : c.rec[2];
        const std::array<int, 6> want{c.rec[0], c.rec[1], path, c.rec[3], c.rec[4], c.rec[5]};
        const std::array<int, 6> got{rec.SYSTEM, rec.DEVICE, rec.PATH,
                                     rec.NAME,   rec.EXT,    rec.FLAGS};
        EXPECT_EQ(got, want) << c.spec;
    }
}

TEST_F(InTempDir, K_FPARSEIntoItsOwnSpecification) {
    std::array<char, 130> buf{};
    std::strcpy(buf.data(), "\\WORK\\test");
    // Output and specification share a buffer, so K_FPARSE must be done with its input before it
    // writes over it. The null record is allowed.
    EXPECT_EQ(K_FPARSE(buf.data(), ".VEL", buf.data(), nullptr), 0);
    EXPECT_STREQ(buf.data(), "LOC::C:\\WORK\\TEST.VEL");
    // and with the related name in the same buffer
    EXPECT_EQ(K_FPARSE(".VEO", buf.data(), buf.data(), nullptr), 0);
    EXPECT_STREQ(buf.data(), "LOC::C:\\WORK\\TEST.VEO");
}

TEST_F(InTempDir, K_FPARSEDeepWorkingDirectoryStaysRelative) {
    std::string deep = dir_.data();
    // Six levels of 13 characters on top of the 13 of dir_ make 91, past the 64 that K_DEFDIR can
    // report. The path is then left out instead of failing the parse.
    for (int i = 0; i < 6; i++) {
        deep += "/abcdefghijkl";
        ASSERT_EQ(mkdir(deep.c_str(), 0700), 0);
    }
    ASSERT_EQ(chdir(deep.c_str()), 0);
    std::array<char, 130> out{};
    K_FPARSEREC rec{};
    EXPECT_EQ(K_FPARSE("test", ".VEL", out.data(), &rec), 0);
    EXPECT_STREQ(out.data(), "LOC::C:TEST.VEL");
    EXPECT_EQ(rec.PATH, 0);
}

} // namespace

// ---------------------------------------------------------------- code page 850 and Unicode

TEST(CodePage850, KnownCharactersBothWays) {
    struct PAIR {
        unsigned char BYTE;
        char16_t UNICODE;
    };
    const PAIR pairs[] = {{'A', u'A'},    {0x00, 0x0000}, {0x7F, 0x007F}, {0x80, 0x00C7},
                          {0x82, 0x00E9}, {0x9C, 0x00A3}, {0x9E, 0x00D7}, {0xB0, 0x2591},
                          {0xD5, 0x0131}, {0xDB, 0x2588}, {0xE1, 0x00DF}, {0xF2, 0x2017},
                          {0xFF, 0x00A0}};
    for (const PAIR& p : pairs) {
        EXPECT_EQ(K_CP850UNICODE(p.BYTE), p.UNICODE) << int(p.BYTE);
        EXPECT_EQ(K_UNICODECP850(p.UNICODE), p.BYTE) << int(p.BYTE);
    }
    // Characters without a place give -1, which cannot be mistaken for a byte from 0 to 255.
    for (char32_t none : {U'\u20AC', U'\u4E00', U'\U0001F600', U'\u0100'})
        EXPECT_EQ(K_UNICODECP850(none), -1) << std::uint32_t(none);
}

TEST(CodePage850, EveryByteComesBackAndUtf8IsWellFormed) {
    // The round trip also shows that no two bytes share a Unicode character.
    for (int b = 0; b < 256; b++)
        EXPECT_EQ(K_UNICODECP850(K_CP850UNICODE(static_cast<unsigned char>(b))), b) << b;
    // The literals are split before the 5, which would otherwise be read as a digit of the escape
    // in front of it.
    EXPECT_EQ(K_CP850TOUTF8("\x82t\x82 \x9C"
                            "5 \xDB"),
              "\xC3\xA9t\xC3\xA9 \xC2\xA3"
              "5 \xE2\x96\x88");
}
