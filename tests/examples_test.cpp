// The bundled examples translate end to end; the smallest one is compared
// byte for byte with an object file worked out by hand, and together their
// object files use every statement keyword.
#include "support/RUNPROG.h"
#include "support/VEDUMPCHECK.h"

#include "VELTAB.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <set>
#include <sstream>

namespace {
void PUT16(std::string& s, unsigned v) {
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>((v >> 8) & 0xFF);
}
void PUT32(std::string& s, std::uint32_t v) {
    PUT16(s, v & 0xFFFF);
    PUT16(s, v >> 16);
}
std::string BYTES(std::initializer_list<int> b) {
    std::string s;
    for (int v : b)
        s += static_cast<char>(v);
    return s;
}

struct EXAMPLE {
    const char* NAME;
    std::vector<const char*> FILES; // the main source first, then what it includes
    const char* OBJECT;
};
const EXAMPLE EXAMPLES[] = {
    {"HELLO", {"HELLO.VEL"}, "HELLO.VEO"},       {"GAME", {"GAME.VEL", "GAME.INC"}, "GAME.VEO"},
    {"FILES", {"FILES.VEL"}, "FILES.VEO"},       {"DIALOG", {"DIALOG.VEL"}, "DIALOG.VEO"},
    {"APPDEMO", {"APPDEMO.VEL"}, "APPDEMO.VEA"}, {"SPRITES", {"SPRITES.VEL"}, "SPRITES.VEO"},
    {"DEVICE", {"DEVICE.VEL"}, "DEVICE.VEO"},
};

// Copies an example's files into `dir` and translates it there.
PROGRESULT TRANSLATEEXAMPLE(const SCRATCHDIR& dir, const EXAMPLE& e) {
    for (const char* f : e.FILES)
        dir.WRITE(f, EXAMPLESOURCE(f));
    return RUNPROGRAM(ZIRIVEZ_BINARY, {e.NAME}, dir.PATH());
}

// One disassembled instruction as vedump's JSON gives it.
struct INSN {
    long OFFSET;
    std::string MNEMONIC;
    long TARGET; // the first operand when it is a branch target, else -1
};
using PROCCODE = std::vector<INSN>;

// The QCode of every procedure record in vedump's JSON document.
std::vector<PROCCODE> QCODEOFJSON(const std::string& json) {
    std::vector<PROCCODE> procs;
    const nlohmann::json doc = nlohmann::json::parse(json);
    for (const nlohmann::json& record : doc["records"]) {
        procs.emplace_back();
        for (const nlohmann::json& i : record["qcode"]) {
            const nlohmann::json& ops = i["operands"];
            bool branch = !ops.empty() && ops[0]["kind"] == "target";
            procs.back().push_back({i["offset"].get<long>(), i["mnemonic"],
                                    branch ? ops[0]["value"].get<long>() : -1});
        }
    }
    return procs;
}

// What a branch of a procedure was compiled from. DO, WHILE, IF, BREAK and
// CONTINUE have no opcode of their own and GOTO shares its opcode with the
// jumps they generate, so each branch is told by its shape:
//   DO        a conditional branch backwards (the UNTIL test)
//   WHILE     a conditional branch forwards that is the first branch after the
//             target of a backward jump and leaves to just behind that jump
//   ENDWH     that backward jump
//   IF        any other conditional branch (the test of IF or ELSEIF)
//   BREAK     a jump from inside a loop to just behind the innermost loop
//   CONTINUE  a jump from inside a WHILE back to its test
//   ELSE      a forward jump just before the place an IF test skips to (the
//             end of a part that ELSE or ELSEIF follows)
//   GOTO      any other jump
// A CONTINUE inside DO jumps to the UNTIL test and looks like ELSE or GOTO, and
// a GOTO shaped like one of the others is taken for it: the examples avoid both.
// Returns one name per branch, in the order of the code.
std::vector<std::string> BRANCHKINDS(const PROCCODE& code) {
    struct LOOP {
        long TOP, END;
        bool ISWHILE;
    };
    std::vector<const INSN*> branches;
    for (const INSN& i : code)
        if (i.MNEMONIC == "BRFALSE" || i.MNEMONIC == "GOTO")
            branches.push_back(&i);
    std::vector<std::string> kinds(branches.size());
    std::vector<LOOP> loops;
    for (std::size_t b = 0; b < branches.size(); ++b) {
        const INSN& i = *branches[b];
        if (i.MNEMONIC == "BRFALSE" && i.TARGET <= i.OFFSET) {
            kinds[b] = "DO";
            loops.push_back({i.TARGET, i.OFFSET + 3, false});
        } else if (i.MNEMONIC == "GOTO" && i.TARGET < i.OFFSET) {
            auto first = std::find_if(branches.begin(), branches.end(),
                                      [&](const INSN* x) { return x->OFFSET >= i.TARGET; });
            if ((*first)->MNEMONIC == "BRFALSE" && (*first)->TARGET == i.OFFSET + 3) {
                kinds[b] = "ENDWH";
                kinds[static_cast<std::size_t>(first - branches.begin())] = "WHILE";
                loops.push_back({i.TARGET, i.OFFSET + 3, true});
            }
        }
    }
    for (std::size_t b = 0; b < branches.size(); ++b) {
        const INSN& i = *branches[b];
        if (!kinds[b].empty())
            continue;
        if (i.MNEMONIC == "BRFALSE") {
            kinds[b] = "IF";
            continue;
        }
        const LOOP* inner = nullptr;
        for (const LOOP& l : loops)
            if (l.TOP <= i.OFFSET && i.OFFSET < l.END &&
                (inner == nullptr || l.END - l.TOP < inner->END - inner->TOP))
                inner = &l;
        bool endsapart = std::any_of(branches.begin(), branches.end(), [&](const INSN* x) {
            return x->MNEMONIC == "BRFALSE" && x->OFFSET < i.OFFSET && x->TARGET == i.OFFSET + 3;
        });
        if (inner != nullptr && i.TARGET == inner->END)
            kinds[b] = "BREAK";
        else if (inner != nullptr && inner->ISWHILE && i.TARGET == inner->TOP)
            kinds[b] = "CONTINUE";
        else if (i.TARGET > i.OFFSET && endsapart)
            kinds[b] = "ELSE";
        else
            kinds[b] = "GOTO";
    }
    return kinds;
}

// The statement keyword a mnemonic stands for: a typed or variant form
// (PRINT.I, OFF.N, SCREEN.4) and the separator and line-end instructions of
// the print statements count as their statement.
std::string KEYWORDOFMNEMONIC(const std::string& m) {
    static const struct {
        const char* MNEMONIC;
        const char* KEYWORD;
    } aliases[] = {
        {"PRINTSEP", "PRINT"},  {"PRINTNL", "PRINT"},    {"LPRINTSEP", "LPRINT"},
        {"LPRINTNL", "LPRINT"}, {"GPRINTSEP", "GPRINT"}, {"RETZERO", "RETURN"},
    };
    std::string base = m.substr(0, m.find('.'));
    for (const auto& a : aliases)
        if (base == a.MNEMONIC)
            return a.KEYWORD;
    return base;
}

// Everything that `code` names: the statements of its instructions and the
// kinds of its branches.
void COLLECTKEYWORDS(const PROCCODE& code, std::set<std::string>* names) {
    for (const INSN& i : code)
        if (i.MNEMONIC != "BRFALSE" && i.MNEMONIC != "GOTO")
            names->insert(KEYWORDOFMNEMONIC(i.MNEMONIC));
    for (const std::string& k : BRANCHKINDS(code))
        names->insert(k);
}
} // namespace

TEST(Examples, EveryExampleTranslates) {
    for (const EXAMPLE& e : EXAMPLES) {
        SCRATCHDIR dir;
        PROGRESULT r = TRANSLATEEXAMPLE(dir, e);
        const std::string full = dir.DOSDIR() + e.NAME + ".VEL";
        EXPECT_NE(r.OUT.find(full + " translated ok\r\n"), std::string::npos) << r.OUT;
        EXPECT_EQ(r.STATUS, 0) << e.NAME;
        EXPECT_TRUE(dir.EXISTS(e.OBJECT)) << e.NAME;
        std::string msg;
        EXPECT_TRUE(VEDUMPVALIDATES(dir.PATH() + "/" + e.OBJECT, &msg)) << msg;
    }
}

// The shapes the branch reader tells apart, one of each, read back from a
// translated procedure.
TEST(Examples, BranchesAreToldByTheirShape) {
    SCRATCHDIR dir;
    dir.WRITE("B.VEL", "PROC b:\n"
                       "  LOCAL a%\n"
                       "  IF a% : a% = 1 : ELSEIF a% > 1 : a% = 2 : ELSE : a% = 3 : ENDIF\n"
                       "  WHILE a%\n"
                       "    IF a% = 3 : BREAK : ENDIF\n"
                       "    a% = a% - 1\n"
                       "    IF a% = 2 : CONTINUE : ENDIF\n"
                       "  ENDWH\n"
                       "  DO : a% = a% + 1 : IF a% = 5 : BREAK : ENDIF : UNTIL a% > 9\n"
                       "again::\n"
                       "  a% = a% - 1\n"
                       "  IF a% > 0 : PRINT a% : ENDIF\n"
                       "  GOTO again\n"
                       "ENDP\n");
    ASSERT_EQ(RUNPROGRAM(ZIRIVEZ_BINARY, {"b"}, dir.PATH()).STATUS, 0);
    VEDUMPRESULT d = VEDUMPRUN({"--json", "B.VEO"}, dir.PATH());
    ASSERT_EQ(d.STATUS, 0) << d.ERR;
    std::vector<PROCCODE> procs = QCODEOFJSON(d.OUT);
    ASSERT_EQ(procs.size(), 1u);
    const std::vector<std::string> expected = {
        "IF",    "ELSE",  "IF",    "ELSE",                      // IF, ELSEIF, ELSE
        "WHILE", "IF",    "BREAK", "IF",   "CONTINUE", "ENDWH", // WHILE
        "IF",    "BREAK", "DO",                                 // DO
        "IF",    "GOTO",                                        // GOTO
    };
    EXPECT_EQ(BRANCHKINDS(procs[0]), expected);
}

// Read back from their object files, the examples together use every
// statement keyword of the keyword table, and an IF with more than one part.
TEST(Examples, TogetherTheyUseEveryStatementKeyword) {
    std::set<std::string> used;
    for (const EXAMPLE& e : EXAMPLES) {
        SCRATCHDIR dir;
        ASSERT_EQ(TRANSLATEEXAMPLE(dir, e).STATUS, 0) << e.NAME;
        VEDUMPRESULT d = VEDUMPRUN({"--json", e.OBJECT}, dir.PATH());
        ASSERT_EQ(d.STATUS, 0) << e.NAME << ": " << d.ERR;
        std::vector<PROCCODE> procs = QCODEOFJSON(d.OUT);
        EXPECT_FALSE(procs.empty()) << e.NAME;
        for (const PROCCODE& p : procs)
            COLLECTKEYWORDS(p, &used);
    }
    std::string missing;
    int statements = 0;
    for (int code = 0; code < 0x84; ++code) {
        RESERVEDENTRY k;
        ASSERT_TRUE(KEYWORDBYCODE(code, &k)) << code;
        ++statements;
        if (!used.contains(k.NAME))
            missing += std::string(missing.empty() ? "" : " ") + k.NAME;
    }
    EXPECT_EQ(statements, 132);
    EXPECT_EQ(missing, "");
    EXPECT_TRUE(used.contains("ELSE"));
}

// HELLO.VEL, one float procedure with LOCAL name$(20), n%:
//   frame: NAME$ block at 18 (maximum-length byte, then 21 bytes), so its
//   offset is 19; N% at 40; DATASIZE 42.
TEST(Examples, HelloObjectFileWorkedOutByHand) {
    SCRATCHDIR dir;
    dir.WRITE("HELLO.VEL", EXAMPLESOURCE("HELLO.VEL"));
    PROGRESULT r = RUNPROGRAM(ZIRIVEZ_BINARY, {"hello"}, dir.PATH());
    ASSERT_EQ(r.STATUS, 0) << r.OUT;

    const std::string qcode =
        BYTES({0x07, 0x13, 0x00, 0x2B, 0x05}) + "world" + BYTES({0x87}) // name$ = "world"
        + BYTES({0x04, 0x28, 0x00, 0x4F, 0x03, 0x84})                   // n% = 3
        + BYTES({0x00, 0x28, 0x00, 0x4F, 0x00, 0x38})                   // 17: WHILE n% > 0
        + BYTES({0x5B, 0x22, 0x00})                                     // 23: to 57 when false
        + BYTES({0x2B, 0x06}) + "Hello," + BYTES({0x8B})                // PRINT "Hello,";
        + BYTES({0x03, 0x13, 0x00, 0x8B})                               //   name$;
        + BYTES({0x2B, 0x01, '!', 0x8B, 0x92})                          //   "!"
        + BYTES({0x04, 0x28, 0x00, 0x00, 0x28, 0x00, 0x4F, 0x01, 0x4C, 0x84}) // n% = n% - 1
        + BYTES({0xBF, 0xDB, 0xFF}) // 54: ENDWH, back to 17
        + BYTES({0x57, 0x0A, 0x80}) // 57: GET, result dropped
        + BYTES({0x76});            // implicit return (float)
    ASSERT_EQ(qcode.size(), 61u);

    std::string record;
    PUT16(record, 19);    // H: header bytes after this word
    PUT16(record, 42);    // DATASIZE
    PUT16(record, 61);    // Q
    PUT16(record, 10);    // MAXSTACKSIZE: n% = n% - 1 holds a reference and two integers
    record += BYTES({0}); // no parameters
    PUT16(record, 0);     // global table
    PUT16(record, 0);     // called procedures
    record += BYTES({0}); // no externals
    PUT16(record, 18);    // string table: NAME$'s maximum-length byte
    record += BYTES({20});
    PUT16(record, 0);
    PUT16(record, 0); // no arrays
    record += qcode;

    const std::string source = dir.DOSDIR() + "HELLO.VEL";
    const unsigned m = 20 + 1 + static_cast<unsigned>(source.size());
    const unsigned t = m + 12 + static_cast<unsigned>(record.size());
    const unsigned length = t + 1 + 5 + 4 + 2 + 2;
    std::string file("VELObjectFile**\0", 16);
    PUT16(file, 1);
    PUT16(file, m);
    file += static_cast<char>(source.size());
    file += source;
    PUT32(file, length);
    PUT16(file, 0x111F);
    PUT16(file, 0x111F);
    PUT32(file, t);
    file += record;
    file += BYTES({5}) + "HELLO";
    PUT32(file, m + 12);
    PUT16(file, 0); // PROC on the first loaded line (the comment line is dropped)
    PUT16(file, 0);
    EXPECT_EQ(dir.READ("HELLO.VEO"), file);
}
