// Module framing, procedure heads, application sections, the is-keyword
// message and nested translations: results and error positions worked out
// from the rules of the translator, case by case.
#include "support/VELTEST.h"

#include <gtest/gtest.h>

namespace {

using LINES = std::vector<std::string>;

struct ERRCASE {
    int result;
    unsigned line, offset;
    int mode;
    const char* what;
    LINES lines;
};

TEST(AuditModule, ErrorsAndTheirPositions) {
    const ERRCASE cases[] = {
        {ESYNTAX, 2, 5, 0, "ENDP followed by a separator", {"PROC p:", "ENDP :"}},
        {ESYNTAX, 2, 5, 0, "ENDP followed by a name", {"PROC p:", "ENDP x"}},
        {EBRACKETS, 2, 5, 0, "ENDP followed by a bracket", {"PROC p:", "ENDP )"}},
        {0, 2, 5, 0, "ENDP and a remark", {"PROC p:", "ENDP rem x"}},
        {ESYNTAX, 3, 0, 0, "GLOBAL after a statement", {"PROC p:", "RETURN", "GLOBAL y", "ENDP"}},
        {EBADDECL, 1, 11, 0, "empty parameter", {"PROC p:(a%,)", "ENDP"}},
        {ESYNTAX, 1, 10, 0, "parameter list not closed", {"PROC p:(a%", "ENDP"}},
        {EBRACKETS, 1, 7, 0, "stray bracket after PROC", {"PROC p:)", "ENDP"}},
        {ESYNTAX, 1, 4, 0, "PROC without a name", {"PROC", "ENDP"}},
        {ESYNTAX, 1, 5, 0, "PROC with a plain name", {"PROC p", "ENDP"}},
        {ESYNTAX, 1, 5, 0, "PROC with a label", {"PROC p::", "ENDP"}},
        {ESYNTAX, 1, 0, 0, "a label before the first PROC", {"l::", "PROC p:", "ENDP"}},
        {ESYNTAX, 3, 0, 0, "ENDP outside a procedure", {"PROC p:", "ENDP", "ENDP"}},
        {EDUPLICATE, 3, 0, 0, "label defined twice", {"PROC p:", "l::", "l:: RETURN", "ENDP"}},
        {ESYNTAX, 1, 0, 2, "APP in check mode", {"APP x", "ENDA", "PROC p:", "ENDP"}},
        {ESYNTAX, 2, 0, 0, "text after ENDA starts the module", {"APP x", "ENDA PROC a:", "ENDP"}},
        {ESYNTAX, 1, 4, 0, "APP name with a suffix", {"APP x%", "ENDA", "PROC a:", "ENDP"}},
        {ESYNTAX, 1, 4, 0, "APP name of a memory", {"APP m1", "ENDA", "PROC a:", "ENDP"}},
        {ESYNTAX, 2, 5, 0, "TYPE of a long", {"APP x", "TYPE 70000"}},
        {ESYNTAX, 2, 5, 0, "ICON of a number", {"APP x", "ICON 3"}},
        {-38, 2, 4, 0, "EXT with a wild card", {"APP x", "EXT \"a*\""}},
        {ESTRINGTOOLONG, 2, 5, 0, "PATH of 20", {"APP x", "PATH \"\\abcdefghijklmnopqr\\\""}},
        {ESYNTAX, 2, 0, 0, "a statement in the section", {"APP x", "PRINT"}},
        {-33, 2, 5, 0, "missing icon", {"APP x", "ICON \"none\""}},
        {-38, 2, 5, 0, "icon wild card", {"APP x", "ICON \"p*\""}},
        {ESYNTAX, 0, 0, 0, "empty source", {}},
        {ESYNTAX, 0, 0, 2, "empty source, check only", {}},
    };
    for (const ERRCASE& c : cases) {
        SCOPED_TRACE(c.what);
        MODULERUN run = TranslateModule(c.lines, c.mode);
        EXPECT_EQ(run.RESULT, c.result);
        EXPECT_EQ(run.LINE, c.line);
        EXPECT_EQ(run.OFFSET, c.offset);
        // Only a full translation (mode 0) without an error may leave an object file; a failed one
        // and a check in mode 2 must leave none.
        EXPECT_EQ(run.FILEEXISTS, c.mode == 0 && c.result == 0);
    }
}

// Parameters, a global, a local, externals and a called procedure share one
// frame: 18 bytes, the global table (6), the called-procedure table (4), the
// indirections of a%, b$, x and y% (8), then g% and l. The QCode reaches each
// through its final offset.
TEST(AuditModule, FrameOffsetsInTheQCode) {
    // The frame adds up as 18 + 6 + 4 = 28 for the first indirection, so a%, b$, x and y% have
    // theirs at 28, 30, 32 and 34. Then g% takes two bytes at 36 and l eight at 38, which ends the
    // frame at 46.
    MODULERUN run = TranslateModule(
        {"PROC p:(a%, b$)", "GLOBAL g%", "LOCAL l", "l = x", "q%:(a%)", "g% = y%", "ENDP"});
    ASSERT_EQ(run.RESULT, 0);
    const BYTES assignfromexternal = {0x06, 38, 0, 0x0A, 32, 0, 0x86};         // l = x
    // The 28 is the indirection of a%, and the 24 is where the called-procedure table starts,
    // behind the 18 fixed bytes and the 6 of the global table.
    const BYTES callwithparameter = {0x08, 28, 0, 0x4F, 0, 0x53, 24, 0, 0x80}; // q%:(a%)
    const BYTES globalfromexternal = {0x04, 36, 0, 0x08, 34, 0, 0x84};         // g% = y%
    BYTES qcode = Cat({assignfromexternal, callwithparameter, globalfromexternal, {0x76}});
    // The first word counts the head without the word itself: 8 + 3 + 8 + 6 + 8 + 4 = 37, less 2,
    // is 35. The second is the frame's 46 bytes and the third the 24 bytes of QCode. A change to
    // the source lines above changes these sums too.
    const BYTES sizes = Cat({Word(35), Word(46), Word(24), Word(14)});
    // The count, then the types from the last parameter to the first: 3 for b$, then 0 for a%, the
    // same 0 that g% and y% have in their tables.
    const BYTES parameters = {2, 3, 0};
    const BYTES globals = Cat({Word(6), Counted("G%"), {0}, Word(36)});
    const BYTES called = Cat({Word(4), Counted("Q%"), {1}});
    const BYTES externals = Cat({Counted("X"), {2}, Counted("Y%"), {0}, {0}});
    BYTES head = Cat({sizes, parameters, globals, called, externals, Word(0), Word(0)});
    EXPECT_EQ(ProcRecord(run.OBJECT, 0), Cat({head, qcode}));
}

// The source name "TEST.VEL" counted: the application section starts at 29.
constexpr unsigned SECTIONAT = 29;

// An object too short for the section gives an empty result, so the comparison fails in the test
// instead of reading past the end.
BYTES Section(const MODULERUN& run, std::size_t size) {
    if (run.OBJECT.size() < SECTIONAT + size)
        return {};
    return BYTES(run.OBJECT.begin() + SECTIONAT,
                 run.OBJECT.begin() + SECTIONAT + static_cast<long>(size));
}

// Fills a fixed field with zeros behind the text. A text longer than `size` would be cut, so the
// expected names must fit their fields.
BYTES Padded(const std::string& text, std::size_t size) {
    BYTES b(text.begin(), text.end());
    b.resize(size, 0);
    return b;
}

struct APPCASE {
    const char* what;
    LINES section; // the lines before the procedure
    BYTES bytes;   // the whole application section
};

// Without an icon the section is 40 bytes: an icon size of 0, the length 36 of what follows, 14
// bytes of name, 20 of path and the type word. A path of 18 characters grows to 19 with its
// backslash, and one of 19 that has it stays as it is; either leaves one zero in the field.
TEST(AuditApplication, SectionBytes) {
    const APPCASE cases[] = {
        {"path of 18 gets its backslash",
         {"APP Ab", "PATH \"\\abcdefghijklmnopq\"", "ENDA"},
         Cat({Word(0), Word(36), Padded("Ab.VEB", 14), Padded("\\ABCDEFGHIJKLMNOPQ\\", 20),
              Word(0)})},
        {"path of 19 that ends in a backslash",
         {"APP Ab", "PATH \"\\abcdefghijklmnopq\\\"", "ENDA"},
         Cat({Word(0), Word(36), Padded("Ab.VEB", 14), Padded("\\ABCDEFGHIJKLMNOPQ\\", 20),
              Word(0)})},
        {"empty path and extension",
         {"APP Ab", "EXT \"\" : PATH \"\"", "ENDA"},
         Cat({Word(0), Word(36), Padded("Ab.", 14), Padded("\\", 20), Word(0)})},
        {"longest name and extension, negative type",
         {"APP AbcdEfgh", "TYPE $FFFF", "EXT \"Ext\"", "ENDA"},
         Cat({Word(0), Word(36), Padded("AbcdEfgh.EXT", 14), Padded("\\VED\\", 20), Word(0xFFFF)})},
    };
    for (const APPCASE& c : cases) {
        SCOPED_TRACE(c.what);
        LINES lines = c.section;
        lines.push_back("PROC a:");
        lines.push_back("ENDP");
        MODULERUN run = TranslateModule(lines);
        ASSERT_EQ(run.RESULT, 0);
        EXPECT_EQ(Section(run, c.bytes.size()), c.bytes);
        // The word at 18 holds the offset just behind the section, here 29 + 40 = 69, so a section
        // of the wrong length shows here as well.
        EXPECT_EQ(GET16(run.OBJECT, 18), SECTIONAT + c.bytes.size());
    }
}

// An icon of 32767 bytes is the largest accepted and one byte more is refused. The section then
// starts with the icon's size word and its bytes, which is why 2 + 32767 bytes are compared.
TEST(AuditApplication, IconSizeLimit) {
    TESTDIR dir;
    dir.Write("BIG.PIC", BYTES(32767, 0x5A));
    dir.Write("HUGE.PIC", BYTES(32768, 0x5A));
    MODULERUN run = TranslateModuleIn(dir, {"APP x", "ICON \"big\"", "ENDA", "PROC a:", "ENDP"}, 0);
    ASSERT_EQ(run.RESULT, 0);
    EXPECT_EQ(Section(run, 2 + 32767), Cat({Word(32767), BYTES(32767, 0x5A)}));
    run = TranslateModuleIn(dir, {"APP x", "  ICON \"huge\"", "ENDA", "PROC a:", "ENDP"}, 0);
    EXPECT_EQ(run.RESULT, EDATATOOLARGE);
    EXPECT_EQ(run.LINE, 2u);
    // The opening quote of the name: the two leading blanks count, so the offset is taken from the
    // line's start and not from the statement's.
    EXPECT_EQ(run.OFFSET, 7u);
    EXPECT_FALSE(run.FILEEXISTS);
}

// The answer is 1 for more than the keywords: words that cannot be a plain name give it too, such
// as the empty one, one with a leading digit, a suffix or an underscore, and one of nine
// characters where eight still give 0. ANDY gives 0, so a keyword at the start of a word is not
// enough.
TEST(AuditMethods, IsKeyword) {
    const struct {
        const char* word;
        int result;
    } cases[] = {
        {"PRINT", 1},     {"print", 1},   {"and", 1},  {"GET$", 1}, {"ABCDEFGH", 0},
        {"ABCDEFGHI", 1}, {"1AB", 1},     {"A123", 0}, {"a$", 1},   {"x%", 1},
        {"", 1},          {"ANDY", 0},    {"A_B", 1},  {"p:", 1},   {"APPENDSPRITE", 1},
        {"\x82t\xe9", 0}, {"\x90LSE", 1},
    };
    VELTESTOWNER owner({});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word);
        EXPECT_EQ(K_SEND(owner.Object(), 3, c.word), c.result);
    }
}

// An object file that cannot be created: the library's number, no position.
TEST(AuditMethods, ObjectFileThatCannotBeCreated) {
    TESTDIR dir;
    VELTESTOWNER owner({"", "PROC a:", "ENDP"});
    std::string name = dir.DosName("NODIR/TEST.VEO");
    std::vector<char> veoname(name.begin(), name.end());
    veoname.resize(128, 0);
    // Line and offset start at 7, so the zeros expected below show that the translation cleared
    // them and did not just leave them alone.
    OT_MODARGS args{0, 7, 7, veoname.data(), TESTSOURCEINFO()};
    EXPECT_EQ(owner.Translate(&args), -42);
    EXPECT_EQ(args.LINENUMBER, 0u);
    EXPECT_EQ(args.OFFSET, 0u);
}

// A translation sent from inside another one's callback leaves the outer
// translation's state in use when it returns.
TEST(AuditMethods, NestedTranslationRestoresTheOuterState) {
    TESTDIR dir;
    // Static, so that the callback can reach them without a capture.
    static VELTSTATE* seen[2];
    static MODULERUN inner;
    // The APP section is what makes the translation call ONAPP; without it the inner translation
    // would not run.
    VELTESTOWNER owner({"APP x", "ENDA", "PROC a%:", "ENDP"});
    owner.ONAPP = [](VELTESTOWNER*) {
        seen[0] = T;
        // LOCAL s$ has no length, so the inner translation ends with EBADDECL: the outer state
        // must come back after an error too.
        inner = TranslateModule({"PROC b:", "LOCAL s$", "ENDP"}, 2);
        seen[1] = T;
    };
    std::string name = dir.DosName("OUT.VEO");
    std::vector<char> veoname(name.begin(), name.end());
    veoname.resize(128, 0);
    OT_MODARGS args{0, 0, 0, veoname.data(), TESTSOURCEINFO()};
    EXPECT_EQ(owner.Translate(&args), 0);
    EXPECT_EQ(inner.RESULT, EBADDECL);
    // If the callback had not run, both pointers would be null and the comparison after this one
    // would pass.
    EXPECT_NE(seen[0], nullptr);
    EXPECT_EQ(seen[1], seen[0]);
    // The name passed in ends in .VEO, but a module with an APP section is written as .VEA. Its
    // presence also shows that the outer translation finished its work after the inner one.
    EXPECT_TRUE(dir.Exists("OUT.VEA"));
}

} // namespace
