// Modules translated through method 2 of a test owner: whole object files,
// procedure tables, declarations, the application section, the three modes.
#include "support/VELTEST.h"

#include <gtest/gtest.h>

namespace {

using LINES = std::vector<std::string>;

// The source name every test passes: "TEST.VEL" counted, so M = 29.
constexpr unsigned M = 29;

// The :: is needed: an unqualified call would find this one-argument overload first and fail to
// match two arguments. The value m is where the module block begins, which is M for a plain module
// and M plus the section's size when an application section comes in between.
BYTES FileHead(unsigned m) {
    return ::FileHead("TEST.VEL", m);
}

TEST(ModuleFile, OneEmptyIntegerProcedure) {
    MODULERUN run = TranslateModule({"PROC a%:", "ENDP"});
    ASSERT_EQ(run.RESULT, 0);
    // The expected file is built front to back because its parts hold absolute positions. The
    // record starts at M + 12, right behind the 12-byte module block, and the table starts where
    // the record ends. The module block itself needs the table's position and the length of the
    // whole file, so it can be made only after both are known. 0x74 is the return of an integer
    // procedure.
    BYTES record = EmptyRecord(18, {0x74});
    unsigned table = M + 12 + static_cast<unsigned>(record.size());
    BYTES entries = Cat({TableEntry("A%", M + 12, 0), Word(0)});
    unsigned length = table + static_cast<unsigned>(entries.size());
    EXPECT_EQ(run.OBJECT, Cat({FileHead(M), ModuleBlock(length, table), record, entries}));
}

// Blank lines give no code but still count. The table holds line numbers from 0, so first: on the
// second line is entered as 1 and Second$: as 4. Names are stored in capitals however they were
// typed, and the return code follows the suffix: 0x76 for a float procedure, 0x77 for a string
// one.
TEST(ModuleFile, TwoProceduresAndTheirTable) {
    MODULERUN run = TranslateModule({"", "PROC first:", "ENDP", "  ", "proc Second$:", "ENDP", ""});
    ASSERT_EQ(run.RESULT, 0);
    BYTES first = EmptyRecord(18, {0x76});
    BYTES second = EmptyRecord(18, {0x77});
    unsigned r1 = M + 12, r2 = r1 + static_cast<unsigned>(first.size());
    unsigned table = r2 + static_cast<unsigned>(second.size());
    BYTES entries = Cat({TableEntry("FIRST", r1, 1), TableEntry("SECOND$", r2, 4), Word(0)});
    unsigned length = table + static_cast<unsigned>(entries.size());
    EXPECT_EQ(run.OBJECT, Cat({FileHead(M), ModuleBlock(length, table), first, second, entries}));
}

// The bytes in front of the QCode of a procedure's record (from offset 0).
BYTES RecordHead(const BYTES& object, unsigned n) {
    BYTES r = ProcRecord(object, n);
    // The first word of a record counts the bytes between itself and the QCode, hence the 2 added
    // here: a first word of 20 means a head of 22 bytes.
    return BYTES(r.begin(), r.begin() + 2 + GET16(r, 0));
}

struct HEADCASE {
    const char* what;
    LINES lines;
    BYTES head; // record bytes up to the QCode
};

// Type codes in these heads are 0 for integer, 2 for float and 3 for string, with 0x80 added for
// an array. A head ends with two lists, each closed by a zero word: strings with their maximum
// lengths, then arrays with their element counts.
TEST(ModuleFile, DeclarationTablesAndFrameOffsets) {
    // Frame data starts at 18, and the table of globals takes room there too. In the first case
    // the table needs 23 bytes, so a% lies at 41. b$(20) has its maximum length at 43 and its text
    // from 44 to 64. c(10) has its count at 65 and its elements from 67 to 146. d$(5,30) has its
    // count at 147, its maximum length at 149 and its texts from 150, and 5 * 31 bytes more give
    // the frame size of 305, the second word.
    const HEADCASE cases[] = {
        {"globals of every kind",
         {"PROC p:", "GLOBAL a%, b$(20), c(10), d$(5,30)", "ENDP"},
         Cat({Word(53),      Word(305), Word(1),  Word(0),       {0},       Word(23),
              Counted("A%"), {0},       Word(41), Counted("B$"), {3},       Word(44),
              Counted("C"),  {0x82},    Word(67), Counted("D$"), {0x83},    Word(150),
              Word(0),       {0},       Word(43), {20},          Word(149), {30},
              Word(0),       Word(65),  Word(10), Word(147),     Word(5),   Word(0)})},
        {"parameter types, last parameter first",
         {"PROC p:(a%, b, c$)", "ENDP"},
         Cat({Word(19),
              Word(24),
              Word(1),
              Word(0),
              {3},
              {3, 2, 0},
              Word(0),
              Word(0),
              {0},
              Word(0),
              Word(0)})},
        {"a local integer array",
         {"PROC p:", "LOCAL n%(5)", "ENDP"},
         Cat({Word(20),
              Word(30),
              Word(1),
              Word(0),
              {0},
              Word(0),
              Word(0),
              {0},
              Word(0),
              Word(18),
              Word(5),
              Word(0)})},
        {"parameter, global and locals share the frame",
         {"PROC p:(x%)", "GLOBAL g$(3)", "LOCAL l$(2,4), m", "ENDP"},
         Cat({Word(33),      Word(52), Word(1),  Word(0),  {1},     {0},      Word(6),
              Counted("G$"), {3},      Word(27), Word(0),  {0},     Word(26), {3},
              Word(33),      {4},      Word(0),  Word(31), Word(2), Word(0)})},
    };
    for (const HEADCASE& c : cases) {
        SCOPED_TRACE(c.what);
        MODULERUN run = TranslateModule(c.lines);
        ASSERT_EQ(run.RESULT, 0);
        EXPECT_EQ(RecordHead(run.OBJECT, 0), c.head);
        // Declarations give no code, so what is left is the one-byte return of a float procedure.
        // The third word of the expected heads, the QCode size, is 1 for the same reason.
        EXPECT_EQ(ProcQCode(run.OBJECT, 0), BYTES{0x76});
    }
}

// q: is called twice but entered once, with one argument, and the two argument types do not matter
// to its entry. The called-procedure table is 7 bytes, 3 for Q and 4 for R%, so the frame is 18 +
// 7 + 2 * 2 = 29 bytes, the last four being the indirections of x and y$.
TEST(ModuleFile, ExternalsAndCalledProceduresInFirstUseOrder) {
    MODULERUN run = TranslateModule({"PROC p:", "q:(x)", "r%:", "q:(y$)", "ENDP"});
    ASSERT_EQ(run.RESULT, 0);
    // The QCode size and stack depth are copied from the translated record, so the comparison
    // below says nothing about them and covers only the tables and the frame size.
    PROCHEADER h = ProcHeader(run.OBJECT, 0);
    EXPECT_EQ(RecordHead(run.OBJECT, 0), Cat({Word(30),
                                              Word(29),
                                              Word(h.Q),
                                              Word(h.MAXSTACKSIZE),
                                              {0},
                                              Word(0),
                                              Word(7),
                                              Counted("Q"),
                                              {1},
                                              Counted("R%"),
                                              {0},
                                              Counted("X"),
                                              {2},
                                              Counted("Y$"),
                                              {3},
                                              {0},
                                              Word(0),
                                              Word(0)}));
}

TEST(ModuleFile, ForwardLabelGetsItsDistanceInTheSecondPass) {
    MODULERUN run = TranslateModule({"PROC p:", "GOTO l::", "l::", "ENDP"});
    ASSERT_EQ(run.RESULT, 0);
    BYTES q = ProcQCode(run.OBJECT, 0);
    ASSERT_EQ(q.size(), 4u);
    // The distance is counted from the jump's own opcode, so a label right behind the three-byte
    // jump is 3 away. The opcode byte is compared with itself and thus left open here.
    EXPECT_EQ(q, (BYTES{q[0], 3, 0, 0x76}));
    // With m:: not defined anywhere in the procedure, the same jump makes the whole translation
    // fail.
    EXPECT_EQ(TranslateModule({"PROC p:", "GOTO m::", "l::", "ENDP"}).RESULT, ELABELMISSING);
}

BYTES AppRecord(const std::string& name, const std::string& path, unsigned type) {
    BYTES n(name.begin(), name.end()), p(path.begin(), path.end());
    // Both texts are filled with zeros to a fixed width, which gives the 36 in the leading word:
    // 14 for the name, 20 for the path and 2 for the type. A longer text would be cut off by
    // resize, so callers must keep within those widths.
    n.resize(14, 0);
    p.resize(20, 0);
    return Cat({Word(36), n, p, Word(type)});
}

TEST(ModuleFile, ApplicationSectionWithDefaults) {
    MODULERUN run = TranslateModule({"APP Demo", "ENDA", "PROC a%:", "ENDP"});
    ASSERT_EQ(run.RESULT, 0);
    EXPECT_EQ(run.APPCALLS, 1u);
    BYTES section = Cat({Word(0), AppRecord("Demo.VEB", "\\VED\\", 0)});
    // The section is 2 + 38 = 40 bytes long, which moves the module block from 29 to 69. The file
    // head, the record position and the table entry must all follow that shift.
    unsigned m = M + static_cast<unsigned>(section.size());
    BYTES record = EmptyRecord(18, {0x74});
    unsigned table = m + 12 + static_cast<unsigned>(record.size());
    BYTES entries = Cat({TableEntry("A%", m + 12, 2), Word(0)});
    unsigned length = table + static_cast<unsigned>(entries.size());
    EXPECT_EQ(run.OBJECT, Cat({FileHead(m), section, ModuleBlock(length, table), record, entries}));
}

TEST(ModuleFile, ApplicationSectionWithEveryKeyword) {
    TESTDIR dir;
    BYTES icon(700);
    // The contents vary from byte to byte, so a section that copied the icon from a wrong position
    // or in a wrong order would show up in the comparison.
    for (std::size_t i = 0; i < icon.size(); ++i)
        icon[i] = static_cast<std::uint8_t>(i * 7);
    dir.Write("PIC.PIC", icon);
    MODULERUN run = TranslateModuleIn(dir,
                                      {"app MyApp", "PATH \"\\apps\"", "", "TYPE 3", "ICON \"pic\"",
                                       "EXT \"xy\"", "ENDA", "PROC a%:", "ENDP"},
                                      0);
    ASSERT_EQ(run.RESULT, 0);
    // The icon is found as PIC.PIC though the source says only "pic". The path and extension come
    // out in capitals, the path gains a closing backslash, and the name stays MyApp.
    BYTES section = Cat({Word(700), icon, AppRecord("MyApp.XY", "\\APPS\\", 3)});
    BYTES object = run.OBJECT;
    // The slice below runs M + section.size() bytes into the object; on a shorter file its
    // iterators would pass the end, so the test has to stop here.
    ASSERT_GE(object.size(), M + section.size());
    EXPECT_EQ(BYTES(object.begin() + M, object.begin() + M + static_cast<long>(section.size())),
              section);
    EXPECT_EQ(GET16(object, 18), M + section.size());
    // The table counts lines from the top of the source, including the application section and its
    // blank line: PROC a%: is the eighth line, stored as 7.
    EXPECT_EQ(ProcTable(object).at(0).LINE, 7u);
}

struct ERRCASE {
    const char* what;
    LINES lines;
    int result;
    // Lines count from 1 and offsets from 0, so for LOCAL s$ the offset 6 points at the s.
    unsigned line, offset;
};

// Translations that fail, in check-only mode and in mode 0 (no file remains).
TEST(ModuleErrors, ReportedWithTheirPosition) {
    // The position is not necessarily that of the bad value. In LOCAL s$(0) the error is at the
    // number, offset 9, but in LOCAL s$(256) the number fills 9 to 11 and the error is reported at
    // 12, the bracket behind it. An undeclared end, as in the third case, is reported on the last
    // line.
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
        {"repeated application keyword",
         {"APP x", "TYPE 1", "TYPE 2", "ENDA", "PROC a:", "ENDP"},
         ESYNTAX,
         3,
         0},
        {"extension too long",
         {"APP x", "EXT \"ABCD\"", "ENDA", "PROC a:", "ENDP"},
         ESTRINGTOOLONG,
         2,
         4},
        {"path of 19 without backslash",
         {"APP x", "PATH \"\\abcdefghijklmnopqr\"", "ENDA", "PROC a:", "ENDP"},
         ESTRINGTOOLONG,
         2,
         5},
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
    // The frame is 18 bytes, a count word and 4093 * 8 bytes of elements, together 32764. One
    // element more would need 32772, and the table above expects EDATATOOLARGE for exactly that.
    MODULERUN run = TranslateModule({"PROC a:", "LOCAL a(4093)", "ENDP"});
    ASSERT_EQ(run.RESULT, 0);
    EXPECT_EQ(ProcHeader(run.OBJECT, 0).DATASIZE, 32764u);
}

TEST(ModuleModes, CheckOnlyWritesNothing) {
    TESTDIR dir;
    MODULERUN run = TranslateModuleIn(dir, {"PROC a:", "LOCAL x%", "ENDP", "PROC b:", "ENDP"}, 2);
    EXPECT_EQ(run.RESULT, 0);
    // After a success the position is that of the last line translated, here the second ENDP,
    // which shows that both procedures were gone through.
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
    // The name of ten characters is refused as the first token of the source, before an object
    // file is made, so the three old bytes must still be there.
    MODULERUN run = TranslateModuleIn(dir, {"abcdefghij", "PROC a:", "ENDP"}, 0);
    EXPECT_EQ(run.RESULT, EIDTOOLONG);
    EXPECT_EQ(run.LINE, 1u);
    EXPECT_EQ(run.OFFSET, 0u);
    EXPECT_EQ(dir.Read("TEST.VEO"), old);
    // A later error removes the file that the translation created.
    run = TranslateModuleIn(dir, {"PROC a:", "ENDP", "PROC b:", "LOCAL s$", "ENDP"}, 0);
    EXPECT_EQ(run.RESULT, EBADDECL);
    // The old file is not brought back: by the time the second procedure fails, the translation
    // has replaced it, and the clean-up then deletes the replacement.
    EXPECT_FALSE(dir.Exists("TEST.VEO"));
}

TEST(ModuleModes, LocateAnOffset) {
    const LINES lines = {"PROC a:", "ENDP", "", "PROC b%:", "LOCAL x", "ENDP"};
    MODULERUN run = LocateOffset(lines, 3, 1);
    EXPECT_EQ(run.RESULT, 0);
    EXPECT_EQ(run.LINE, 6u);
    EXPECT_EQ(LocateOffset(lines, 3, 2).RESULT, -1);                           // never reached
    EXPECT_EQ(LocateOffset({"PROC a:", "LOCAL s$", "ENDP"}, 0, 1).RESULT, -1); // an error
    run = LocateOffset(lines, 3, 0);
    EXPECT_EQ(run.RESULT, 0);
    EXPECT_EQ(run.LINE, 1u);
    EXPECT_EQ(run.OFFSET, 0u);
}

} // namespace

// Module framing, procedure heads, application sections, the is-keyword
// message and nested translations: results and error positions worked out
// from the rules of the translator, case by case.
namespace framing {
namespace {

using LINES = std::vector<std::string>;

// Unlike the struct of the same name further up, this one carries the mode, and its result may be
// 0, in which case line and offset are where a successful translation ended.
struct ERRCASE {
    int result;
    unsigned line, offset;
    int mode;
    const char* what;
    LINES lines;
};

TEST(ModuleFraming, ErrorsAndTheirPositions) {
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
        // An object file may remain only after a success in mode 0; a failure or a check-only run
        // must leave none.
        EXPECT_EQ(run.FILEEXISTS, c.mode == 0 && c.result == 0);
    }
}

// Parameters, a global, a local, externals and a called procedure share one
// frame: 18 bytes, the global table (6), the called-procedure table (4), the
// indirections of a%, b$, x and y% (8), then g% and l. The QCode reaches each
// through its final offset.
TEST(ModuleFraming, FrameOffsetsInTheQCode) {
    MODULERUN run = TranslateModule(
        {"PROC p:(a%, b$)", "GLOBAL g%", "LOCAL l", "l = x", "q%:(a%)", "g% = y%", "ENDP"});
    ASSERT_EQ(run.RESULT, 0);
    const BYTES assignfromexternal = {0x06, 38, 0, 0x0A, 32, 0, 0x86};         // l = x
    // The 0x4F, 0 behind the value of a% tells the callee the argument's type, integer. 24 is the
    // place of Q% in the called-procedure table, and the final 0x80 drops the unused result.
    const BYTES callwithparameter = {0x08, 28, 0, 0x4F, 0, 0x53, 24, 0, 0x80}; // q%:(a%)
    // g% is declared in this procedure, so 0x04 addresses it directly at 36, whereas y% is read
    // with 0x08 through its indirection at 34.
    const BYTES globalfromexternal = {0x04, 36, 0, 0x08, 34, 0, 0x84};         // g% = y%
    BYTES qcode = Cat({assignfromexternal, callwithparameter, globalfromexternal, {0x76}});
    // In order these are the head length, the frame size, the QCode size of 7 + 9 + 7 + 1 = 24
    // bytes and the stack depth, an address of 6 bytes plus a float of 8.
    const BYTES sizes = Cat({Word(35), Word(46), Word(24), Word(14)});
    const BYTES parameters = {2, 3, 0};
    const BYTES globals = Cat({Word(6), Counted("G%"), {0}, Word(36)});
    const BYTES called = Cat({Word(4), Counted("Q%"), {1}});
    const BYTES externals = Cat({Counted("X"), {2}, Counted("Y%"), {0}, {0}});
    BYTES head = Cat({sizes, parameters, globals, called, externals, Word(0), Word(0)});
    EXPECT_EQ(ProcRecord(run.OBJECT, 0), Cat({head, qcode}));
}

// A procedure's QCode comes either from its first pass, kept and patched, or
// from a second pass: both must give the same bytes. Each body is translated
// twice, in two procedures with the same parameters and declarations: once
// alone, and once behind statements that note more operand words than the
// first pass keeps track of, so that its second pass runs. The QCode of the
// body is the same in both.
TEST(ModuleFile, KeptFirstPassAndSecondPassGiveTheSameQCode) {
    const std::vector<LINES> bodies = {
        {"l = x + n%", "q%:(p%, n%)", "g% = y% + a%(n%)"},
        {"GOTO fwd::", "back::", "n% = 1", "fwd::", "IF n% : GOTO back:: : ENDIF"},
        {"IF n% > 1", "x = 1", "ELSEIF n% < 0", "x = 2", "ELSE", "x = y", "ENDIF"},
        {"WHILE n% < 10", "n% = n% + 1", "IF n% = 5", "CONTINUE", "ENDIF", "IF l > 2.5", "BREAK",
         "ENDIF", "ENDWH"},
        {"DO", "a%(n%) = a%(a%(n%)) * 2", "n% = n% - 1", "UNTIL n% = 0 OR x"},
        // conversions opened in front of operands already written
        {"l = a%(n%) + x * y%", "l = (n% + g%) / (l + q%:(1, 2))", "s$ = s$ + q$"},
        {"ONERR err::", "VECTOR n%", "one::, err::", "two::", "ENDV",
         "one::", "two::", "err::", "ONERR OFF"},
    };
    const LINES head = {"GLOBAL g%, s$(20)", "LOCAL l, n%, a%(5)"};
    // Statements noting one word more than a first pass keeps, 30 on a line.
    LINES many;
    // A statement n% = n% notes two operand words, so a line of 30 adds 60, and lines are added
    // until the total exceeds DRAFTWORDS. n% is a local, which matters: an external here would be
    // numbered before those of the body and change its frame offsets.
    for (unsigned words = 0; words <= DRAFTWORDS;) {
        std::string line = "n% = n%";
        for (unsigned i = 1; i < 30; ++i)
            line += " : n% = n%";
        many.push_back(line);
        words += 60;
    }
    for (const LINES& body : bodies) {
        LINES lines = {"PROC f:(p%, q$)"};
        lines.insert(lines.end(), head.begin(), head.end());
        lines.insert(lines.end(), body.begin(), body.end());
        lines.push_back("ENDP");
        lines.push_back("PROC s:(p%, q$)");
        lines.insert(lines.end(), head.begin(), head.end());
        lines.insert(lines.end(), many.begin(), many.end());
        lines.insert(lines.end(), body.begin(), body.end());
        lines.push_back("ENDP");
        MODULERUN run = TranslateModule(lines);
        ASSERT_EQ(run.RESULT, 0) << body[0] << " at " << run.LINE << ":" << run.OFFSET;
        BYTES alone = ProcQCode(run.OBJECT, 0), behind = ProcQCode(run.OBJECT, 1);
        // This must stop the test on failure, since the next check steps back alone.size() bytes
        // from the end of the longer code.
        ASSERT_GT(behind.size(), alone.size());
        // The body comes last in both procedures, followed by the same implicit return, so the
        // tail of the second must equal the whole of the first. Jumps survive the move because
        // they are stored as distances.
        EXPECT_EQ(BYTES(behind.end() - static_cast<long>(alone.size()), behind.end()), alone)
            << body[0];
        // and the same body in check mode
        EXPECT_EQ(TranslateModule(lines, 2).RESULT, 0) << body[0];
    }
}

// The source name "TEST.VEL" counted: the application section starts at 29.
constexpr unsigned SECTIONAT = 29;

BYTES Section(const MODULERUN& run, std::size_t size) {
    // An object that is too short gives an empty result, so the caller's comparison fails normally
    // instead of the slice reading past the end.
    if (run.OBJECT.size() < SECTIONAT + size)
        return {};
    return BYTES(run.OBJECT.begin() + SECTIONAT,
                 run.OBJECT.begin() + SECTIONAT + static_cast<long>(size));
}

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

TEST(ApplicationBounds, SectionBytes) {
    // A path of 18 characters becomes 19 with its backslash and leaves one zero in the 20-byte
    // field. A path of 19 fits only because it already ends in a backslash and gets no second one.
    // An empty extension still leaves the dot in Ab., and an empty path turns into a single
    // backslash.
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
        // The word at 18 in the file head holds the position of the module block, which must lie
        // directly behind the section.
        EXPECT_EQ(GET16(run.OBJECT, 18), SECTIONAT + c.bytes.size());
    }
}

TEST(ApplicationBounds, IconSizeLimit) {
    TESTDIR dir;
    // The two files stand on either side of the limit: 32767 bytes is the largest icon accepted,
    // and one byte more gives EDATATOOLARGE.
    dir.Write("BIG.PIC", BYTES(32767, 0x5A));
    dir.Write("HUGE.PIC", BYTES(32768, 0x5A));
    MODULERUN run = TranslateModuleIn(dir, {"APP x", "ICON \"big\"", "ENDA", "PROC a:", "ENDP"}, 0);
    ASSERT_EQ(run.RESULT, 0);
    EXPECT_EQ(Section(run, 2 + 32767), Cat({Word(32767), BYTES(32767, 0x5A)}));
    // The two blanks in front of ICON move the reported offset from 5 to 7, which shows that
    // leading blanks are counted.
    run = TranslateModuleIn(dir, {"APP x", "  ICON \"huge\"", "ENDA", "PROC a:", "ENDP"}, 0);
    EXPECT_EQ(run.RESULT, EDATATOOLARGE);
    EXPECT_EQ(run.LINE, 2u);
    EXPECT_EQ(run.OFFSET, 7u);
    EXPECT_FALSE(run.FILEEXISTS);
}

TEST(MethodCalls, IsKeyword) {
    // The answer 1 means more than a keyword: it also covers words that cannot be a plain name,
    // such as an empty one, one with a suffix or colon, one that starts with a digit or one of
    // nine characters. ANDY gives 0, so a keyword at the start of a longer word does not count.
    const struct {
        const char* word;
        int result;
    } cases[] = {
        {"PRINT", 1},     {"print", 1},   {"and", 1},  {"GET$", 1}, {"ABCDEFGH", 0},
        {"ABCDEFGHI", 1}, {"1AB", 1},     {"A123", 0}, {"a$", 1},   {"x%", 1},
        {"", 1},          {"ANDY", 0},    {"A_B", 1},  {"p:", 1},   {"APPENDSPRITE", 1},
        {"\x82t\xe9", 0}, {"\x90LSE", 1},
    };
    // The message is sent to an owner with no source that has translated nothing, so answering it
    // must not depend on a translation under way.
    VELTESTOWNER owner({});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word);
        EXPECT_EQ(K_SEND(owner.Object(), VMISKEYWORD, c.word), c.result);
    }
}

// An object file that cannot be created: the library's number, no position.
TEST(MethodCalls, ObjectFileThatCannotBeCreated) {
    TESTDIR dir;
    VELTESTOWNER owner({"", "PROC a:", "ENDP"});
    std::string name = dir.DosName("NODIR/TEST.VEO");
    std::vector<char> veoname(name.begin(), name.end());
    veoname.resize(128, 0);
    // The sevens differ from the zeros expected afterwards, so the position can read as zero only
    // if the failing call clears it.
    OT_MODARGS args{0, 7, 7, veoname.data(), TESTSOURCEINFO()};
    EXPECT_EQ(owner.Translate(&args), -42);
    EXPECT_EQ(args.LINENUMBER, 0u);
    EXPECT_EQ(args.OFFSET, 0u);
}

// A translation sent from inside another one's callback leaves the outer
// translation's state in use when it returns.
TEST(MethodCalls, NestedTranslationRestoresTheOuterState) {
    TESTDIR dir;
    // Both variables are static so that the callback can use them without capturing anything; a
    // lambda may name static locals freely.
    static VELTSTATE* seen[2];
    static MODULERUN inner;
    VELTESTOWNER owner({"APP x", "ENDA", "PROC a%:", "ENDP"});
    owner.ONAPP = [](VELTESTOWNER*) {
        seen[0] = T;
        // The inner translation is made to fail, so the outer state has to come back on the error
        // path as well.
        inner = TranslateModule({"PROC b:", "LOCAL s$", "ENDP"}, 2);
        seen[1] = T;
    };
    std::string name = dir.DosName("OUT.VEO");
    std::vector<char> veoname(name.begin(), name.end());
    veoname.resize(128, 0);
    OT_MODARGS args{0, 0, 0, veoname.data(), TESTSOURCEINFO()};
    EXPECT_EQ(owner.Translate(&args), 0);
    EXPECT_EQ(inner.RESULT, EBADDECL);
    // Without this check the comparison below would also pass if both pointers were null.
    EXPECT_NE(seen[0], nullptr);
    EXPECT_EQ(seen[1], seen[0]);
    // The outer translation went on to the end after the callback. With an application section its
    // output carries the extension .VEA, although the name handed over ended in .VEO.
    EXPECT_TRUE(dir.Exists("OUT.VEA"));
}

} // namespace
} // namespace framing
