// VESRC: loading the source of an object file as the translator does, the
// check that it still matches, and the core's locate mode per QCode offset.
#include "VESRC.h"

#include "K_CTYPE.h"
#include "TRANRUN.h"
#include "VELT.h"
#include "VEPRINT.h"

#include <array>
#include <cstring>
#include <map>

namespace {

// The driver's object and work segments for one loaded source.
class LOADEDSOURCE {
  public:
    ~LOADEDSOURCE() { TRANCLOSESESSION(); }
    // Loads the source named in `obj`; "" or the reason it failed.
    std::string LOAD(const VEOBJECT& obj, const VESRCOPTIONS& opts);
    // Checks the loaded source against `obj`; "" or what differs.
    std::string MATCH(const VEOBJECT& obj);
    // Mode 1: the position of the token whose QCode makes the count of the
    // procedure whose PROC statement is on loaded line `procline` (0-based)
    // reach `offset`.
    bool LOCATE(unsigned procline, unsigned offset, VESRCPOS* pos);

  private:
    std::string NAME;
    std::vector<std::uint8_t> COUNTED;
};

std::string ERRTEXT(int err) {
    char text[64];
    TRANSLATORERRORTEXT(text, err);
    return text;
}

std::string LOADEDLINE(unsigned index) {
    TRANLINE line;
    return TRANLOADEDLINE(index + 1, &line) ? line.TEXT : "";
}

std::string LOADEDLOCATION(unsigned line1) {
    TRANLINE line;
    if (!TRANLOADEDLINE(line1, &line))
        return "";
    return std::string(line.FILE) + " " + std::to_string(line.LINE);
}

std::string LOADEDSOURCE::LOAD(const VEOBJECT& obj, const VESRCOPTIONS& opts) {
    NAME = *obj.SOURCE;
    COUNTED.assign(1, static_cast<std::uint8_t>(NAME.size()));
    COUNTED.insert(COUNTED.end(), NAME.begin(), NAME.end());
    COUNTED.push_back(0);
    if (TRANOPENRUN() != 0)
        return obj.FILE + ": no memory for the translator";
    std::vector<const char*> defines;
    for (const std::string& d : opts.DEFINES)
        defines.push_back(d.c_str());
    static TRANSETTINGS settings;
    TRANSETTINGSOF(&settings, opts.IPATH.c_str(), defines.data(),
                   static_cast<unsigned>(defines.size()));
    int err = TRANLOAD(NAME.c_str(), settings);
    if (err != 0)
        return obj.FILE + ": cannot load the source " + NAME + ": " + ERRTEXT(err);
    return "";
}

std::string LOADEDSOURCE::MATCH(const VEOBJECT& obj) {
    std::string stale = obj.FILE + ": the source " + NAME + " no longer matches the object file: ";
    const std::uint16_t* starts = nullptr;
    std::size_t noted = TRANPROCSTARTS(&starts);
    // The core reads APP only when it writes an object file; an application's
    // procedures are checked from the first one, as the driver checks a
    // module's later procedures.
    unsigned from = obj.APP && noted > 0 ? starts[0] : 0;
    OT_MODARGS args{2, 0, 0, nullptr, COUNTED.data()};
    int r = TRANMODULE(&args, from);
    if (r != 0)
        return stale + "it does not translate (Error " +
               (args.LINENUMBER ? LOADEDLOCATION(args.LINENUMBER + from) : NAME) + ": " +
               ERRTEXT(r) + ")";
    if (noted < TRANMAXPROCSTARTS ? noted != obj.TABLE.size() : obj.TABLE.size() < noted)
        return stale + "it has " + std::to_string(noted) + " procedures, the object " +
               std::to_string(obj.TABLE.size());
    for (std::size_t i = 0; i < obj.TABLE.size(); ++i) {
        const VETABLEENTRY& e = obj.TABLE[i];
        if (i < noted && starts[i] != e.LINE)
            return stale + "procedure " + e.NAME + " starts on loaded line " +
                   std::to_string(starts[i]) + ", not " + std::to_string(e.LINE);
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
    TRANLINE line;
    TRANLOADEDLINE(line1, &line);
    return {line.FILE, line.LINE, column + 1, line.TEXT, line1};
}

bool LOADEDSOURCE::LOCATE(unsigned procline, unsigned offset, VESRCPOS* pos) {
    OT_MODARGS args{1, procline, offset, nullptr, nullptr};
    if (TRANMODULE(&args) != 0 || args.LINENUMBER == 0 || args.LINENUMBER > TRANLOADEDLINES())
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

} // namespace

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
    // The physical line and column the preprocessor took the token from
    // (a continued line's own line; a macro's call).
    unsigned column = pos.COLUMN - 1, line = pos.LINE;
    if (TRANUSERPLACE(pos.LOADED, column, &line, &column))
        pos.LINE = line;
    pos.COLUMN = column + 1;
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
            VESRCPOS pos{"", 0, 0, "", 0};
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
