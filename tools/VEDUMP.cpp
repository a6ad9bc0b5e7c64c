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

#ifdef _WIN32
#include <filesystem>
#include <fstream>
#include <iterator>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr std::size_t ARENA_BYTES = 8u << 20; // the translator's heap for --where/--source

// No object file comes near this size: the loader holds at most 65,536 bytes
// of text, the densest code turns 3 characters into 11 bytes of QCode, and an
// application's icon is below 32 KiB, so object files stay under 300 KiB.
// A larger file is refused from its size, before it is read.
constexpr std::uint64_t MAXOBJECTBYTES = 16u << 20;

const char USAGE[] = "usage: vedump [--json] FILE...\n"
                     "       vedump --where PROC OFFSET FILE [-iPATH] [-dDEFINE]...\n"
                     "       vedump --source FILE [-iPATH] [-dDEFINE]...\n"
                     "       vedump --help\n";

const char HELP[] = "\n"
                    "  FILE...          list each object file: header, tables, QCode disassembled\n"
                    "  --json FILE...   the same as one JSON document per file\n"
                    "  --where PROC OFFSET FILE\n"
                    "                   the source file and line:column of QCode OFFSET of PROC;\n"
                    "                   OFFSET (decimal, or hexadecimal after 0x) is the one the\n"
                    "                   handheld's run time reports, just past the code that ran,\n"
                    "                   so the statement named is the one whose code reaches it\n"
                    "                   (0 names the PROC line)\n"
                    "  --source FILE    the listing with each source line before its code\n"
                    "  -iPATH, -dDEFINE the include path and defines of the translation\n";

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
        if (a == "--help") {
            PUT(std::string(USAGE) + HELP);
            std::exit(0);
        }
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

#ifdef _WIN32
// Reads a whole object file into `bytes`; "" or why it cannot be read. Only
// a regular file of at most MAXOBJECTBYTES is read (on Windows through the
// C++ library, which refuses devices as files of no regular type).
std::string READFILE(const std::string& name, VEBYTES* bytes) {
    namespace fs = std::filesystem;
    std::error_code err;
    fs::file_status st = fs::status(name, err);
    if (st.type() == fs::file_type::not_found)
        return "no such file";
    if (err)
        return err.message();
    if (st.type() == fs::file_type::directory)
        return "a directory";
    if (st.type() != fs::file_type::regular)
        return "not a regular file";
    std::uintmax_t size = fs::file_size(name, err);
    if (err)
        return err.message();
    if (size > MAXOBJECTBYTES)
        return std::to_string(size) + " bytes, more than any object file (at most " +
               std::to_string(MAXOBJECTBYTES) + " bytes are read)";
    std::ifstream in(name, std::ios::binary);
    if (!in)
        return "cannot be opened";
    bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad())
        return "a read failed";
    if (bytes->size() != size)
        return "its size changed while it was read";
    return "";
}

#else
// Why a file cannot be opened or read.
std::string HOSTERROR(int err) {
    return err == ENOENT ? "no such file" : std::strerror(err);
}

// Why the file behind `st` is no object file before it is opened or read, or "".
std::string NOTANOBJECT(const struct stat& st) {
    if (S_ISDIR(st.st_mode))
        return "a directory";
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode))
        return "a device";
    if (S_ISFIFO(st.st_mode))
        return "a FIFO";
    if (!S_ISREG(st.st_mode))
        return "not a regular file";
    if (static_cast<std::uint64_t>(st.st_size) > MAXOBJECTBYTES)
        return std::to_string(st.st_size) + " bytes, more than any object file (at most " +
               std::to_string(MAXOBJECTBYTES) + " bytes are read)";
    return "";
}

// Reads a whole object file into `bytes`; "" or why it cannot be read. Only
// a regular file of at most MAXOBJECTBYTES is read, and never more than that:
// a device or a FIFO is refused from its type (the open does not wait for a
// FIFO's writer), and a file whose size changes while it is read is refused.
std::string READFILE(const std::string& name, VEBYTES* bytes) {
    struct stat st;
    if (stat(name.c_str(), &st) != 0)
        return HOSTERROR(errno);
    std::string why = NOTANOBJECT(st);
    if (!why.empty())
        return why;
    int fd = open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return HOSTERROR(errno);
    if (fstat(fd, &st) != 0 || !(why = NOTANOBJECT(st)).empty()) {
        why = why.empty() ? HOSTERROR(errno) : why;
        close(fd);
        return why;
    }
    bytes->resize(static_cast<std::size_t>(st.st_size) + 1);
    std::size_t got = 0;
    while (got < bytes->size()) {
        ssize_t n = read(fd, bytes->data() + got, bytes->size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            why = HOSTERROR(errno);
            break;
        }
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    close(fd);
    if (why.empty() && got > static_cast<std::size_t>(st.st_size))
        why = "its size changed while it was read";
    bytes->resize(got);
    return why;
}

#endif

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
        std::string why = READFILE(file, &bytes);
        if (!why.empty()) {
            PUT("vedump: " + file + ": cannot be read: " + why + "\n", stderr);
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
