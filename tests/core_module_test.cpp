// Modules translated through method 2 of a test owner: whole object files,
// procedure tables, declarations, the application section, the three modes.
#include "support/VELTEST.h"

#include <gtest/gtest.h>

namespace {

using LINES = std::vector<std::string>;

const BYTES MAGIC = {'V', 'E', 'L', 'O', 'b', 'j', 'e', 'c', 't', 'F', 'i', 'l', 'e', '*', '*', 0};
// The source name every test passes: "TEST.VEL" counted, so M = 29.
constexpr unsigned M = 29;

BYTES FileHead(unsigned m) { return Cat({MAGIC, Word(1), Word(m), Counted("TEST.VEL")}); }

BYTES ModuleBlock(std::uint32_t length, std::uint32_t table) {
    return Cat({Long(length), Word(0x111F), Word(0x111F), Long(table)});
}

// A record with no parameters and no tables: H 16.
BYTES EmptyRecord(unsigned datasize, const BYTES& qcode, unsigned maxstack = 0) {
    return Cat({Word(16), Word(datasize), Word(static_cast<unsigned>(qcode.size())), Word(maxstack),
                {0}, Word(0), Word(0), {0}, Word(0), Word(0), qcode});
}

BYTES TableEntry(const std::string& name, std::uint32_t offset, unsigned line) {
    return Cat({Counted(name), Long(offset), Word(line)});
}

TEST(ModuleFile, OneEmptyIntegerProcedure) {
    MODULERUN run = TranslateModule({"PROC a%:", "ENDP"});
    ASSERT_EQ(run.RESULT, 0);
    BYTES record = EmptyRecord(18, {0x74});
    unsigned table = M + 12 + static_cast<unsigned>(record.size());
    BYTES entries = Cat({TableEntry("A%", M + 12, 0), Word(0)});
    unsigned length = table + static_cast<unsigned>(entries.size());
    EXPECT_EQ(run.OBJECT, Cat({FileHead(M), ModuleBlock(length, table), record, entries}));
}

TEST(ModuleFile, TwoProceduresAndTheirTable) {
    MODULERUN run = TranslateModule({"", "PROC first:", "ENDP", "  ", "proc Second$:", "ENDP", ""});
    ASSERT_EQ(run.RESULT, 0);
    BYTES first = EmptyRecord(18, {0x76});
    BYTES second = EmptyRecord(18, {0x77});
    unsigned r1 = M + 12, r2 = r1 + static_cast<unsigned>(first.size());
    unsigned table = r2 + static_cast<unsigned>(second.size());
    BYTES entries = Cat({TableEntry("FIRST", r1, 1), TableEntry("SECOND$", r2, 4), Word(0)});
    unsigned length = table + static_cast<unsigned>(entries.size());
    EXPECT_EQ(run.OBJECT,
              Cat({FileHead(M), ModuleBlock(length, table), first, second, entries}));
}

// The bytes in front of the QCode of a procedure's record (from offset 0).
BYTES RecordHead(const BYTES& object, unsigned n) {
    BYTES r = ProcRecord(object, n);
    return BYTES(r.begin(), r.begin() + 2 + GET16(r, 0));
}

struct HEADCASE {
    const char* what;
    LINES lines;
    BYTES head; // record bytes up to the QCode
};

TEST(ModuleFile, DeclarationTablesAndFrameOffsets) {
    const HEADCASE cases[] = {
        {"globals of every kind",
         {"PROC p:", "GLOBAL a%, b$(20), c(10), d$(5,30)", "ENDP"},
         Cat({Word(53), Word(305), Word(1), Word(0), {0}, Word(23),
              Counted("A%"), {0}, Word(41), Counted("B$"), {3}, Word(44),
              Counted("C"), {0x82}, Word(67), Counted("D$"), {0x83}, Word(150),
              Word(0), {0},
              Word(43), {20}, Word(149), {30}, Word(0),
              Word(65), Word(10), Word(147), Word(5), Word(0)})},
        {"parameter types, last parameter first",
         {"PROC p:(a%, b, c$)", "ENDP"},
         Cat({Word(19), Word(24), Word(1), Word(0), {3}, {3, 2, 0}, Word(0), Word(0), {0},
              Word(0), Word(0)})},
        {"a local integer array",
         {"PROC p:", "LOCAL n%(5)", "ENDP"},
         Cat({Word(20), Word(30), Word(1), Word(0), {0}, Word(0), Word(0), {0}, Word(0),
              Word(18), Word(5), Word(0)})},
        {"parameter, global and locals share the frame",
         {"PROC p:(x%)", "GLOBAL g$(3)", "LOCAL l$(2,4), m", "ENDP"},
         Cat({Word(33), Word(52), Word(1), Word(0), {1}, {0}, Word(6),
              Counted("G$"), {3}, Word(27), Word(0), {0},
              Word(26), {3}, Word(33), {4}, Word(0),
              Word(31), Word(2), Word(0)})},
    };
    for (const HEADCASE& c : cases) {
        SCOPED_TRACE(c.what);
        MODULERUN run = TranslateModule(c.lines);
        ASSERT_EQ(run.RESULT, 0);
        EXPECT_EQ(RecordHead(run.OBJECT, 0), c.head);
        EXPECT_EQ(ProcQCode(run.OBJECT, 0), BYTES{0x76});
    }
}

TEST(ModuleFile, ExternalsAndCalledProceduresInFirstUseOrder) {
    MODULERUN run = TranslateModule({"PROC p:", "q:(x)", "r%:", "q:(y$)", "ENDP"});
    ASSERT_EQ(run.RESULT, 0);
    PROCHEADER h = ProcHeader(run.OBJECT, 0);
    EXPECT_EQ(RecordHead(run.OBJECT, 0),
              Cat({Word(30), Word(29), Word(h.Q), Word(h.MAXSTACKSIZE), {0}, Word(0), Word(7),
                   Counted("Q"), {1}, Counted("R%"), {0}, Counted("X"), {2}, Counted("Y$"), {3},
                   {0}, Word(0), Word(0)}));
}

TEST(ModuleFile, ForwardLabelGetsItsDistanceInTheSecondPass) {
    MODULERUN run = TranslateModule({"PROC p:", "GOTO l::", "l::", "ENDP"});
    ASSERT_EQ(run.RESULT, 0);
    BYTES q = ProcQCode(run.OBJECT, 0);
    ASSERT_EQ(q.size(), 4u);
    EXPECT_EQ(q, (BYTES{q[0], 3, 0, 0x76}));
    EXPECT_EQ(TranslateModule({"PROC p:", "GOTO m::", "l::", "ENDP"}).RESULT, ELABELMISSING);
}

BYTES AppRecord(const std::string& name, const std::string& path, unsigned type) {
    BYTES n(name.begin(), name.end()), p(path.begin(), path.end());
    n.resize(14, 0);
    p.resize(20, 0);
    return Cat({Word(36), n, p, Word(type)});
}

TEST(ModuleFile, ApplicationSectionWithDefaults) {
    MODULERUN run = TranslateModule({"APP Demo", "ENDA", "PROC a%:", "ENDP"});
    ASSERT_EQ(run.RESULT, 0);
    EXPECT_EQ(run.APPCALLS, 1u);
    BYTES section = Cat({Word(0), AppRecord("Demo.VEB", "\\VED\\", 0)});
    unsigned m = M + static_cast<unsigned>(section.size());
    BYTES record = EmptyRecord(18, {0x74});
    unsigned table = m + 12 + static_cast<unsigned>(record.size());
    BYTES entries = Cat({TableEntry("A%", m + 12, 2), Word(0)});
    unsigned length = table + static_cast<unsigned>(entries.size());
    EXPECT_EQ(run.OBJECT,
              Cat({FileHead(m), section, ModuleBlock(length, table), record, entries}));
}

TEST(ModuleFile, ApplicationSectionWithEveryKeyword) {
    TESTDIR dir;
    BYTES icon(700);
    for (std::size_t i = 0; i < icon.size(); ++i)
        icon[i] = static_cast<std::uint8_t>(i * 7);
    dir.Write("PIC.PIC", icon);
    MODULERUN run = TranslateModuleIn(
        dir, {"app MyApp", "PATH \"\\apps\"", "", "TYPE 3", "ICON \"pic\"", "EXT \"xy\"", "ENDA",
              "PROC a%:", "ENDP"},
        0);
    ASSERT_EQ(run.RESULT, 0);
    BYTES section = Cat({Word(700), icon, AppRecord("MyApp.XY", "\\APPS\\", 3)});
    BYTES object = run.OBJECT;
    ASSERT_GE(object.size(), M + section.size());
    EXPECT_EQ(BYTES(object.begin() + M, object.begin() + M + static_cast<long>(section.size())),
              section);
    EXPECT_EQ(GET16(object, 18), M + section.size());
    EXPECT_EQ(ProcTable(object).at(0).LINE, 7u);
}

struct ERRCASE {
    const char* what;
    LINES lines;
    int result;
    unsigned line, offset;
};

// Translations that fail, in check-only mode and in mode 0 (no file remains).
TEST(ModuleErrors, ReportedWithTheirPosition) {
    const ERRCASE cases[] = {
        {"no procedure", {"", ""}, ESYNTAX, 2, 0},
        {"not a procedure", {"GLOBAL x%"}, ESYNTAX, 1, 0},
        {"no end of procedure", {"PROC a:", ""}, EUNEXPECTEDEOF, 2, 0},
        {"string without length", {"PROC a:", "LOCAL s$", "ENDP"}, EBADDECL, 2, 6},
        {"length 0", {"PROC a:", "LOCAL s$(0)", "ENDP"}, EARRAYSIZE, 2, 9},
        {"length 256", {"PROC a:", "LOCAL s$(256)", "ENDP"}, ESTRINGTOOLONG, 2, 12},
        {"array too large", {"PROC a:", "LOCAL a(4094)", "ENDP"}, EDATATOOLARGE, 2, 12},
        {"declared twice", {"PROC a:", "LOCAL x%", "LOCAL y, x%", "ENDP"}, EDUPLICATE, 3, 9},
        {"array parameter", {"PROC p:(a%(3))", "ENDP"}, EBADDECL, 1, 8},
        {"two-dimensional numbers", {"PROC p:", "GLOBAL a(2,3)", "ENDP"}, EBADDECL, 2, 10},
        {"list without comma", {"PROC p:", "LOCAL a b", "ENDP"}, ESYNTAX, 2, 8},
        {"closer without structure", {"PROC p:", "ENDIF", "ENDP"}, ESTRUCTURE, 2, 0},
        {"repeated application keyword", {"APP x", "TYPE 1", "TYPE 2", "ENDA", "PROC a:", "ENDP"},
         ESYNTAX, 3, 0},
        {"extension too long", {"APP x", "EXT \"ABCD\"", "ENDA", "PROC a:", "ENDP"},
         ESTRINGTOOLONG, 2, 4},
        {"path of 19 without backslash",
         {"APP x", "PATH \"\\abcdefghijklmnopqr\"", "ENDA", "PROC a:", "ENDP"}, ESTRINGTOOLONG, 2, 5},
    };
    for (const ERRCASE& c : cases) {
        SCOPED_TRACE(c.what);
        MODULERUN run = TranslateModule(c.lines, 0);
        EXPECT_EQ(run.RESULT, c.result);
        EXPECT_EQ(run.LINE, c.line);
        EXPECT_EQ(run.OFFSET, c.offset);
        EXPECT_FALSE(run.FILEEXISTS);
    }
}

TEST(ModuleErrors, LargestFrameIsAccepted) {
    MODULERUN run = TranslateModule({"PROC a:", "LOCAL a(4093)", "ENDP"});
    ASSERT_EQ(run.RESULT, 0);
    EXPECT_EQ(ProcHeader(run.OBJECT, 0).DATASIZE, 32764u);
}

TEST(ModuleModes, CheckOnlyWritesNothing) {
    TESTDIR dir;
    MODULERUN run = TranslateModuleIn(dir, {"PROC a:", "LOCAL x%", "ENDP", "PROC b:", "ENDP"}, 2);
    EXPECT_EQ(run.RESULT, 0);
    EXPECT_EQ(run.LINE, 5u);
    EXPECT_FALSE(run.FILEEXISTS);
    run = TranslateModuleIn(dir, {"PROC a:", "ENDP", "PROC b:", "LOCAL x$", "ENDP"}, 2);
    EXPECT_EQ(run.RESULT, EBADDECL);
    EXPECT_EQ(run.LINE, 4u);
}

TEST(ModuleModes, ErrorBeforeTheFileLeavesAnExistingFileAlone) {
    TESTDIR dir;
    const BYTES old = {1, 2, 3};
    dir.Write("TEST.VEO", old);
    MODULERUN run = TranslateModuleIn(dir, {"abcdefghij", "PROC a:", "ENDP"}, 0);
    EXPECT_EQ(run.RESULT, EIDTOOLONG);
    EXPECT_EQ(run.LINE, 1u);
    EXPECT_EQ(run.OFFSET, 0u);
    EXPECT_EQ(dir.Read("TEST.VEO"), old);
    // A later error removes the file that the translation created.
    run = TranslateModuleIn(dir, {"PROC a:", "ENDP", "PROC b:", "LOCAL s$", "ENDP"}, 0);
    EXPECT_EQ(run.RESULT, EBADDECL);
    EXPECT_FALSE(dir.Exists("TEST.VEO"));
}

TEST(ModuleModes, LocateAnOffset) {
    const LINES lines = {"PROC a:", "ENDP", "", "PROC b%:", "LOCAL x", "ENDP"};
    MODULERUN run = LocateOffset(lines, 3, 1);
    EXPECT_EQ(run.RESULT, 0);
    EXPECT_EQ(run.LINE, 6u);
    EXPECT_EQ(LocateOffset(lines, 3, 2).RESULT, -1);          // never reached
    EXPECT_EQ(LocateOffset({"PROC a:", "LOCAL s$", "ENDP"}, 0, 1).RESULT, -1); // an error
    run = LocateOffset(lines, 3, 0);
    EXPECT_EQ(run.RESULT, 0);
    EXPECT_EQ(run.LINE, 1u);
    EXPECT_EQ(run.OFFSET, 0u);
}

} // namespace
