// VESRC: loading the source of an object file as the translator does, the
// check that it still matches, and the core's locate mode per QCode offset.
#include "VESRC.h"

#include "K_CTYPE.h"
#include "K_GETCOM.h"
#include "K_IO.h"
#include "TRAN.h"
#include "VELT.h"
#include "VEPRINT.h"

#include <array>
#include <cstring>
#include <map>

namespace {

// The driver's object and work segments for one loaded source.
class LOADEDSOURCE {
  public:
    ~LOADEDSOURCE() { CLOSESESSION(); }
    // Loads the source named in `obj`; "" or the reason it failed.
    std::string LOAD(const VEOBJECT& obj, const VESRCOPTIONS& opts);
    // Checks the loaded source against `obj`; "" or what differs.
    std::string MATCH(const VEOBJECT& obj);
    // Mode 1: the position of the token whose QCode makes the count of the
    // procedure whose PROC statement is on loaded line `procline` (0-based)
    // reach `offset`.
    bool LOCATE(unsigned procline, unsigned offset, VESRCPOS* pos);

  private:
    int SEND(OT_MODARGS* args) {
        BASELINE = 0;
        return K_SEND(TRAN, 2, args);
    }
    std::string NAME;
    std::vector<std::uint8_t> COUNTED;
};

std::string ERRTEXT(int err) {
    char text[64];
    TRANSLATORERRORTEXT(text, err);
    return text;
}

// The driver folds its command tail; the settings given again are folded alike.
std::string FOLDED(const std::string& s) {
    std::vector<char> b(s.begin(), s.end());
    b.push_back(0);
    K_SCONF(b.data());
    return b.data();
}

std::string LOADEDLINE(unsigned index) {
    LOOKUP here, next;
    READLOOKUPPAIR(index, &here, &next);
    unsigned len = static_cast<std::uint16_t>(next.ADDR - here.ADDR);
    std::vector<char> buf(len + 1, 0);
    K_SGCOPYFR(PLT, here.ADDR, buf.data(), len);
    return buf.data();
}

std::string LOADEDLOCATION(unsigned line1) {
    LOOKUP record;
    READLOOKUP(line1 - 1, &record);
    return std::string(PINCLS + record.INCLUDEFILE) + " " + std::to_string(record.LINENUMBER);
}

std::string LOADEDSOURCE::LOAD(const VEOBJECT& obj, const VESRCOPTIONS& opts) {
    NAME = *obj.SOURCE;
    COUNTED.assign(1, static_cast<std::uint8_t>(NAME.size()));
    COUNTED.insert(COUNTED.end(), NAME.begin(), NAME.end());
    COUNTED.push_back(0);
    if (OPENSESSION() != SESSIONOPEN)
        return obj.FILE + ": no memory for the translator";
    DOPREP = 0;
    std::string ipath = FOLDED(opts.IPATH);
    std::vector<std::string> defines;
    for (const std::string& d : opts.DEFINES)
        defines.push_back(FOLDED(d));
    std::vector<char*> dptr;
    for (std::string& d : defines)
        dptr.push_back(d.data());
    dptr.push_back(nullptr);
    int err = LOADFILE(NAME.c_str(), ipath.c_str(), dptr.data());
    if (err != 0)
        return obj.FILE + ": cannot load the source " + NAME + ": " + ERRTEXT(err);
    return "";
}

std::string LOADEDSOURCE::MATCH(const VEOBJECT& obj) {
    std::string stale = obj.FILE + ": the source " + NAME + " no longer matches the object file: ";
    OT_MODARGS args{2, 0, 0, nullptr, COUNTED.data()};
    int r = SEND(&args);
    if (r != 0)
        return stale + "it does not translate (Error " +
               (args.LINENUMBER ? LOADEDLOCATION(args.LINENUMBER) : NAME) + ": " + ERRTEXT(r) + ")";
    std::size_t noted = static_cast<std::size_t>(PLASTPROC - PROCSTARTS);
    if (noted < MAXPROCSTARTS ? noted != obj.TABLE.size() : obj.TABLE.size() < noted)
        return stale + "it has " + std::to_string(noted) + " procedures, the object " +
               std::to_string(obj.TABLE.size());
    for (std::size_t i = 0; i < obj.TABLE.size(); ++i) {
        const VETABLEENTRY& e = obj.TABLE[i];
        if (i < noted && PROCSTARTS[i] != e.LINE)
            return stale + "procedure " + e.NAME + " starts on loaded line " +
                   std::to_string(PROCSTARTS[i]) + ", not " + std::to_string(e.LINE);
        // Counting the procedure's QCode reaches Q bytes and no more.
        VESRCPOS pos;
        if (!LOCATE(e.LINE, obj.PROCS[i].Q, &pos) || LOCATE(e.LINE, obj.PROCS[i].Q + 1, &pos))
            return stale + "the QCode of " + e.NAME + " is no longer " +
                   std::to_string(obj.PROCS[i].Q) + " bytes long";
    }
    return "";
}

// Loaded line `line1` (from 1) and the 0-based column `column` in it.
VESRCPOS LOADEDPOSITION(unsigned line1, unsigned column) {
    LOOKUP record;
    READLOOKUP(line1 - 1, &record);
    return {PINCLS + record.INCLUDEFILE, record.LINENUMBER, column + 1, LOADEDLINE(line1 - 1)};
}

bool LOADEDSOURCE::LOCATE(unsigned procline, unsigned offset, VESRCPOS* pos) {
    OT_MODARGS args{1, procline, offset, nullptr, nullptr};
    if (SEND(&args) != 0 || args.LINENUMBER == 0 || args.LINENUMBER > LCNT)
        return false;
    *pos = LOADEDPOSITION(args.LINENUMBER, args.OFFSET);
    return true;
}

// Offset 0 lies before any code: mode 1 answers it without looking at the
// procedure, so it is the procedure's own PROC statement, at its first token.
VESRCPOS PROCPOSITION(unsigned procline) {
    std::string text = LOADEDLINE(procline);
    std::size_t first = text.find_first_not_of(" \t");
    return LOADEDPOSITION(procline + 1, first == std::string::npos ? 0 : first);
}

// Line `number` (from 1) of the source file `name` as the user wrote it;
// false when it cannot be read.
bool USERLINE(const std::string& name, unsigned number, std::string* line) {
    std::array<char, 130> full{};
    std::strncpy(full.data(), name.c_str(), full.size() - 1);
    K_HANDLE h = nullptr;
    if (number == 0 || K_OPEN(&h, full.data(), K_SVOPEN | K_FMTEXT) != 0)
        return false;
    std::array<char, 258> buf{};
    int len = 0;
    for (unsigned n = 1; n <= number; ++n) {
        len = K_READ(h, buf.data(), 256);
        if (len < 0 && len != -43)
            break;
    }
    K_CLOSE(h);
    if (len < 0)
        return false;
    line->assign(buf.data(), static_cast<std::size_t>(len));
    return true;
}

bool ISBLANKBYTE(char c) {
    return c == ' ' || c == '\t';
}

} // namespace

unsigned USERCOLUMN(const std::string& user, const std::string& loaded, unsigned column) {
    std::size_t i = 0, j = 0, want = column - 1;
    bool instring = false;
    while (j < want) {
        if (j >= loaded.size() || i >= user.size())
            return column;
        char u = user[i], l = loaded[j];
        if (!instring && ISBLANKBYTE(u) && ISBLANKBYTE(l)) {
            while (i < user.size() && ISBLANKBYTE(user[i]))
                ++i;
            ++j;
            continue;
        }
        if (u != l)
            return column;
        if (u == '"')
            instring = !instring;
        ++i;
        ++j;
    }
    if (j < loaded.size() && (i >= user.size() || user[i] != loaded[j]))
        return column;
    return static_cast<unsigned>(i) + 1;
}

namespace {

bool SAMENAME(const std::string& a, const std::string& b) {
    return a.size() == b.size() && K_SAMEFOLDED(a.data(), b.data(), a.size());
}

} // namespace

int VEWHERE(const VEOBJECT& obj, const std::string& proc, unsigned long offset,
            const VESRCOPTIONS& opts, std::string* out) {
    std::size_t n = 0;
    while (n < obj.TABLE.size() && !SAMENAME(obj.TABLE[n].NAME, proc))
        ++n;
    if (n == obj.TABLE.size()) {
        *out = obj.FILE + ": no procedure " + proc + " in the procedure table\n";
        return 1;
    }
    const VEPROC& p = obj.PROCS[n];
    if (offset > p.Q) {
        *out = obj.FILE + ": offset " + std::to_string(offset) + " lies past the end of the " +
               std::to_string(p.Q) + " QCode bytes of " + obj.TABLE[n].NAME + "\n";
        return 1;
    }
    LOADEDSOURCE src;
    std::string fault = src.LOAD(obj, opts);
    if (fault.empty())
        fault = src.MATCH(obj);
    // The run time reports the offset just past the code that ran: the
    // statement named is the one whose code reaches that offset.
    VESRCPOS pos;
    if (fault.empty() && offset == 0)
        pos = PROCPOSITION(obj.TABLE[n].LINE);
    else if (fault.empty() && !src.LOCATE(obj.TABLE[n].LINE, static_cast<unsigned>(offset), &pos))
        fault = obj.FILE + ": the translator does not reach offset " + std::to_string(offset) +
                " of " + obj.TABLE[n].NAME;
    if (!fault.empty()) {
        *out = fault + "\n";
        return 1;
    }
    std::string user;
    if (USERLINE(pos.FILE, pos.LINE, &user))
        pos.COLUMN = USERCOLUMN(user, pos.TEXT, pos.COLUMN);
    *out = pos.FILE + " " + std::to_string(pos.LINE) + ":" + std::to_string(pos.COLUMN) + "\n";
    return 0;
}

int VESOURCELISTING(const VEOBJECT& obj, const VESRCOPTIONS& opts, std::string* out) {
    LOADEDSOURCE src;
    std::string fault = src.LOAD(obj, opts);
    if (fault.empty())
        fault = src.MATCH(obj);
    if (!fault.empty()) {
        *out = fault + "\n";
        return 1;
    }
    // Each instruction's source line; a heading wherever the line changes.
    std::map<std::pair<std::size_t, std::uint32_t>, VESRCPOS> where;
    for (std::size_t n = 0; n < obj.PROCS.size(); ++n)
        for (const VEINSN& i : obj.PROCS[n].CODE) {
            VESRCPOS pos{"", 0, 0, ""};
            src.LOCATE(obj.TABLE[n].LINE, i.OFFSET + 1, &pos);
            where[{n, i.OFFSET}] = pos;
        }
    std::string lastfile;
    unsigned lastline = 0;
    std::size_t lastproc = SIZE_MAX;
    *out = VELISTING(obj, [&](std::size_t n, const VEINSN& i) -> std::string {
        const VESRCPOS& pos = where[{n, i.OFFSET}];
        if (n == lastproc && pos.FILE == lastfile && pos.LINE == lastline)
            return "";
        lastproc = n;
        lastfile = pos.FILE;
        lastline = pos.LINE;
        if (pos.FILE.empty())
            return "  (no source position)\n";
        return "  " + pos.FILE + " " + std::to_string(pos.LINE) + ": " + pos.TEXT + "\n";
    });
    return 0;
}
