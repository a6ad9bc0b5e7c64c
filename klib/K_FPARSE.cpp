// K_FPARSE: completes a file specification into a full name LOC::C:\DIR\NAME.EXT.
//
// The specification and the related name are each split into drive, directory, name and
// extension; every field of the full name is the specification's when it has one, else
// the related name's, else the default (the current drive and directory, an empty name
// and extension). Both `\` and `/` separate directories; the full name is written with `\`.
#include "K_FPARSE.h"
#include "K_CTYPE.h"

#include <array>
#include <cstring>

namespace {
// Field limits of a full name.
constexpr std::size_t NODE_LEN = 5;  // LOC::
constexpr std::size_t DRIVE_MAX = 2; // C:
constexpr std::size_t DIR_MAX = 64;  // \WORK\ .
constexpr std::size_t NAMEPART_MAX = 8;
constexpr std::size_t EXT_MAX = 4; // dot included
constexpr std::size_t OUT_SIZE = 130;
static_assert(NODE_LEN + DRIVE_MAX + DIR_MAX + NAMEPART_MAX + EXT_MAX < OUT_SIZE);

struct FIELD {
    const char* P = "";
    std::size_t N = 0;
};

struct SPLITNAME {
    FIELD DRIVE, DIR, NAME, EXT;
};

bool isseparator(char c) {
    return c == '\\' || c == '/';
}

bool hascontrol(FIELD f) {
    for (std::size_t i = 0; i < f.N; i++)
        if (K_ISCNTRL(static_cast<unsigned char>(f.P[i])))
            return true;
    return false;
}

bool haswild(FIELD f) {
    for (std::size_t i = 0; i < f.N; i++)
        if (f.P[i] == '*' || f.P[i] == '?')
            return true;
    return false;
}

// Skips a node (three letters and two colons) at the start of `*s`; -19 unless it is LOC.
// `node` receives the node as written, or stays empty when there is none.
int skipnode(const char** s, FIELD* node) {
    const char* p = *s;
    if (std::strlen(p) <= 4 || p[3] != ':' || p[4] != ':')
        return 0;
    static constexpr char LOCAL[] = "LOC";
    for (int i = 0; i < 3; i++)
        if (K_TOFOLD(static_cast<unsigned char>(p[i])) != LOCAL[i])
            return -19;
    *node = FIELD{p, NODE_LEN};
    *s = p + NODE_LEN;
    return 0;
}

// Splits a name without node into its four fields, checking each limit.
int splitname(const char* s, SPLITNAME* out) {
    std::size_t length = std::strlen(s);
    const char* end = s + length;
    const char* colon = std::strchr(s, ':');
    const char* dir = colon != nullptr ? colon + 1 : s;
    out->DRIVE = FIELD{s, static_cast<std::size_t>(dir - s)};
    if (out->DRIVE.N > DRIVE_MAX || hascontrol(out->DRIVE))
        return -41;
    const char* name = dir;
    for (const char* p = dir; p < end; p++)
        if (isseparator(*p))
            name = p + 1;
    const char* ext = end;
    for (const char* p = name; p < end; p++)
        if (*p == '.')
            ext = p;
    out->DIR = FIELD{dir, static_cast<std::size_t>(name - dir)};
    out->NAME = FIELD{name, static_cast<std::size_t>(ext - name)};
    out->EXT = FIELD{ext, static_cast<std::size_t>(end - ext)};
    if (out->EXT.N > EXT_MAX || hascontrol(out->EXT))
        return -38;
    if (out->NAME.N > NAMEPART_MAX || hascontrol(out->NAME))
        return -38;
    if (out->DIR.N > DIR_MAX || hascontrol(out->DIR))
        return -42;
    return 0;
}

// The full name as it is built; every append stays inside the buffer.
struct FULLNAME {
    std::array<char, OUT_SIZE> TEXT{};
    std::size_t LEN = 0;

    void append(FIELD f, bool upper) {
        for (std::size_t i = 0; i < f.N && LEN + 1 < TEXT.size(); i++) {
            int c = static_cast<unsigned char>(f.P[i]);
            if (upper)
                c = isseparator(static_cast<char>(c)) ? '\\' : K_TOUPPER(c);
            TEXT[LEN++] = static_cast<char>(c);
        }
        TEXT[LEN] = '\0';
    }
};

FIELD choose(FIELD first, FIELD second) {
    return first.N != 0 ? first : second;
}

// A default field from the host: the current drive or directory, within its limit.
int hostdefault(int (*query)(char*, int), std::array<char, OUT_SIZE>& buf, std::size_t limit,
                int toolong, FIELD* field) {
    buf[0] = '\0';
    if (int rc = query(buf.data(), 8); rc != 0)
        return rc;
    const void* zero = std::memchr(buf.data(), '\0', buf.size());
    std::size_t n = zero != nullptr
                        ? static_cast<std::size_t>(static_cast<const char*>(zero) - buf.data())
                        : buf.size();
    if (n > limit)
        return toolong;
    *field = FIELD{buf.data(), n};
    return 0;
}
} // namespace

int K_FPARSE(const char* spec, const char* related, char* out, K_FPARSEREC* rec) {
    FIELD ownnode, relnode;
    if (related == nullptr)
        related = "";
    if (int rc = skipnode(&spec, &ownnode); rc != 0)
        return rc;
    if (int rc = skipnode(&related, &relnode); rc != 0)
        return rc;
    FIELD node = choose(ownnode, choose(relnode, FIELD{"LOC::", NODE_LEN}));

    SPLITNAME own, rel;
    if (int rc = splitname(spec, &own); rc != 0)
        return rc;
    if (int rc = splitname(related, &rel); rc != 0)
        return rc;

    std::array<char, OUT_SIZE> drivebuf, dirbuf;
    FIELD drive = choose(own.DRIVE, rel.DRIVE);
    if (drive.N == 0)
        if (int rc = hostdefault(K_DEFDEV, drivebuf, DRIVE_MAX, -41, &drive); rc != 0)
            return rc;
    FIELD dir = choose(own.DIR, rel.DIR);
    if (dir.N == 0)
        if (int rc = hostdefault(K_DEFDIR, dirbuf, DIR_MAX, -42, &dir); rc != 0)
            return rc;
    FIELD name = choose(own.NAME, rel.NAME);
    FIELD ext = choose(own.EXT, rel.EXT);

    FULLNAME full;
    full.append(node, false);
    full.append(drive, true);
    full.append(dir, true);
    full.append(name, true);
    full.append(ext, true);

    std::uint8_t flags = 0;
    if (haswild(name))
        flags |= 0x03;
    if (haswild(ext))
        flags |= 0x05;
    if (rec != nullptr)
        *rec = K_FPARSEREC{static_cast<std::uint8_t>(NODE_LEN), static_cast<std::uint8_t>(drive.N),
                           static_cast<std::uint8_t>(dir.N),    static_cast<std::uint8_t>(name.N),
                           static_cast<std::uint8_t>(ext.N),    flags};
    std::memcpy(out, full.TEXT.data(), full.LEN + 1);
    return 0;
}
