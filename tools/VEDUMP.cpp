// VEDUMP: the object-file dumper. Reads each object file named on the
// command line, prints its records and its QCode disassembled, or the source
// position of a QCode offset, and ends with status 0 when every file is
// valid, 1 when one is not (or a position cannot be given), 2 for a bad
// command line.
#include "K_ALLOC.h"
#include "K_HPROC.h"
#include "VEOBJ.h"
#include "VEPRINT.h"
#include "VESRC.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr std::size_t ARENA_BYTES = 8u << 20; // the translator's heap for --where/--source

const char USAGE[] = "usage: vedump [--json] FILE...\n"
                     "       vedump --where PROC OFFSET FILE [-iPATH] [-dDEFINE]...\n"
                     "       vedump --source FILE [-iPATH] [-dDEFINE]...\n";

enum class ACTION { DUMP, JSON, WHERE, SOURCE };

struct COMMAND {
    ACTION WHAT = ACTION::DUMP;
    std::vector<std::string> FILES;
    std::string PROC;
    unsigned long OFFSET = 0;
    VESRCOPTIONS SRC;
};

void PUT(const std::string& s, FILE* to = stdout) {
    std::fwrite(s.data(), 1, s.size(), to);
}

[[noreturn]] void USAGEEXIT(const std::string& why) {
    PUT("vedump: " + why + "\n" + USAGE, stderr);
    std::exit(2);
}

// OFFSET: decimal, or hexadecimal after 0x.
bool PARSEOFFSET(const std::string& s, unsigned long* v) {
    bool hex = s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X');
    const char* digits = hex ? "0123456789abcdefABCDEF" : "0123456789";
    std::string body = hex ? s.substr(2) : s;
    if (body.empty() || body.size() > 8 || body.find_first_not_of(digits) != std::string::npos)
        return false;
    *v = std::strtoul(body.c_str(), nullptr, hex ? 16 : 10);
    return true;
}

COMMAND PARSECOMMAND(int argc, char** argv) {
    COMMAND c;
    std::vector<std::string> rest;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--json" || a == "--where" || a == "--source") {
            if (c.WHAT != ACTION::DUMP)
                USAGEEXIT("only one of --json, --where and --source");
            c.WHAT = a == "--json" ? ACTION::JSON : a == "--where" ? ACTION::WHERE : ACTION::SOURCE;
        } else if (a.size() >= 2 && a[0] == '-' && (a[1] == 'i' || a[1] == 'I') && a != "-") {
            c.SRC.IPATH = a.substr(2);
        } else if (a.size() >= 3 && a[0] == '-' && (a[1] == 'd' || a[1] == 'D')) {
            c.SRC.DEFINES.push_back(a.substr(2));
        } else if (a.size() > 1 && a[0] == '-') {
            USAGEEXIT("unknown option " + a);
        } else {
            rest.push_back(a);
        }
    }
    bool srcflags = !c.SRC.IPATH.empty() || !c.SRC.DEFINES.empty();
    if (srcflags && c.WHAT != ACTION::WHERE && c.WHAT != ACTION::SOURCE)
        USAGEEXIT("-i and -d go with --where and --source");
    if (c.SRC.DEFINES.size() > 9)
        USAGEEXIT("at most 9 defines");
    if (c.WHAT == ACTION::WHERE) {
        if (rest.size() != 3)
            USAGEEXIT("--where takes PROC OFFSET FILE");
        c.PROC = rest[0];
        if (!PARSEOFFSET(rest[1], &c.OFFSET))
            USAGEEXIT("bad offset " + rest[1]);
        rest.erase(rest.begin(), rest.begin() + 2);
    }
    if (c.WHAT == ACTION::SOURCE && rest.size() != 1)
        USAGEEXIT("--source takes one FILE");
    if (rest.empty())
        USAGEEXIT("no file");
    c.FILES = rest;
    return c;
}

bool READFILE(const std::string& name, VEBYTES* bytes) {
    std::ifstream in(name, std::ios::binary);
    if (!in)
        return false;
    bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

void GIVEHEAP() {
    void* arena = std::malloc(ARENA_BYTES);
    if (arena == nullptr) {
        PUT("vedump: no memory\n", stderr);
        std::exit(1);
    }
    K_AINIT(arena, static_cast<char*>(arena) + ARENA_BYTES);
}

// The position of one offset, or the source listing, of a valid object file.
int SOURCEACTION(const COMMAND& c, const VEOBJECT& obj) {
    GIVEHEAP();
    std::string out;
    int status = c.WHAT == ACTION::WHERE ? VEWHERE(obj, c.PROC, c.OFFSET, c.SRC, &out)
                                         : VESOURCELISTING(obj, c.SRC, &out);
    PUT(out, status == 0 ? stdout : stderr);
    return status;
}

} // namespace

int main(int argc, char** argv) {
    K_HBINARYSTDIO();
    COMMAND c = PARSECOMMAND(argc, argv);
    int status = 0;
    for (const std::string& file : c.FILES) {
        VEBYTES bytes;
        if (!READFILE(file, &bytes)) {
            PUT("vedump: " + file + ": cannot be read\n", stderr);
            status = 1;
            continue;
        }
        VEOBJECT obj = VEREADOBJECT(file, std::move(bytes));
        if (c.WHAT == ACTION::JSON) {
            PUT(VEJSON(obj));
            if (!obj.VALID)
                PUT(VEERRORLINE(obj) + "\n", stderr);
        } else if (c.WHAT == ACTION::DUMP || !obj.VALID) {
            PUT(VELISTING(obj));
        } else {
            return SOURCEACTION(c, obj);
        }
        if (!obj.VALID)
            status = 1;
    }
    return status;
}
