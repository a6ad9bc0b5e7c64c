// LSPWARN: undeclared names and calls that do not fit, from the records.
#include "LSPWARN.h"

#include "K_CTYPE.h"
#include "VELT.h"

#include <algorithm>
#include <map>
#include <string_view>
#include <tuple>
#include <unordered_map>

namespace {

// Turns what the records say about a module into warnings placed at its names and calls.
// LSPADDWARNINGS decides which kinds are silenced, builds a caching reader of the user's spelling
// and hands both to LSPWARNINGS, which runs EXTERNALS and CALLS over the tokens and sorts their
// findings. Both look names up in the folded form of the records, but show them through SPELLED.
// The lookup tables keep views and pointers into the records, so the records must not change while
// a run lasts.
std::string FOLDEDUPPER(const std::string& s) {
    std::string u = s;
    for (char& c : u)
        c = static_cast<char>(K_TOUPPER(static_cast<unsigned char>(c)));
    return u;
}

// Edits (an insertion, a deletion, a change or two neighbours swapped) that
// make `a` into `b`, letters compared without their case.
unsigned DISTANCE(const std::string& a0, const std::string& b0) {
    std::string a = FOLDEDUPPER(a0), b = FOLDEDUPPER(b0);
    // d[i][j] is the cost of making the first j letters of b from the first i of a; row and column
    // 0 are pure insertions or deletions.
    std::vector<std::vector<unsigned>> d(a.size() + 1, std::vector<unsigned>(b.size() + 1));
    for (std::size_t i = 0; i <= a.size(); ++i)
        d[i][0] = static_cast<unsigned>(i);
    for (std::size_t j = 0; j <= b.size(); ++j)
        d[0][j] = static_cast<unsigned>(j);
    for (std::size_t i = 1; i <= a.size(); ++i)
        for (std::size_t j = 1; j <= b.size(); ++j) {
            unsigned change = a[i - 1] == b[j - 1] ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + change});
            // Two swapped neighbours cost one edit, not two changes: for PRITN and PRINT, d[5][5]
            // becomes d[3][3] + 1 = 1.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    return d[a.size()][b.size()];
}

// Orders by file name, then line, then column. LENGTH takes no part, so two findings at one token
// count as equal.
bool BEFORE(const LSPPLACE& a, const LSPPLACE& b) {
    if (a.FULL != b.FULL)
        return a.FULL.STR() < b.FULL.STR();
    return a.LINE != b.LINE ? a.LINE < b.LINE : a.COLUMN < b.COLUMN;
}

// The core holds names folded: they are compared as they are. A procedure's
// symbols by name, the arrays apart.
struct BYNAME {
    std::unordered_map<std::string_view, const LSPSYMBOL*> SIMPLE, ARRAYS;
    const LSPSYMBOL* FIND(const LSPTOKEN& t) const {
        // An array and a simple variable may share a name, so the token's kind picks the table.
        const auto& in = t.TOK == TKARRAY ? ARRAYS : SIMPLE;
        auto it = in.find(t.NAME);
        return it == in.end() ? nullptr : it->second;
    }
};

// Entry i belongs to r.PROCS[i], which lets a token's PROC index the result directly. Labels are
// left out, and emplace keeps the first symbol when a name comes twice.
std::vector<BYNAME> SYMBOLSBYNAME(const LSPRECORDS& r) {
    std::vector<BYNAME> procs(r.PROCS.size());
    for (std::size_t i = 0; i < r.PROCS.size(); ++i)
        for (const LSPSYMBOL& s : r.PROCS[i].SYMBOLS)
            if (!s.LABEL)
                (s.ARRAY ? procs[i].ARRAYS : procs[i].SIMPLE).emplace(s.NAME, &s);
    return procs;
}

// The name at `at` as the user spelled it, when it is `name` there.
std::string SPELLED(const LSPSPELLING& spelling, const LSPPLACE& at, const std::string& name) {
    std::string text = at.FULL.empty() ? "" : spelling(at);
    // The text at a place may take in the colon after a name: "add:" must become "add" before it
    // is compared.
    while (!text.empty() && text.back() == ':')
        text.pop_back();
    // When the text is unreadable or is some other name, the recorded one is shown instead.
    return LSPSAMENAME(text, name) ? text : name;
}

// The names a procedure may use that the module declares.
std::vector<std::string> DECLAREDFOR(const LSPRECORDS& r, const LSPPROC& proc,
                                     const LSPSPELLING& spelling) {
    std::vector<std::string> names;
    auto add = [&](const LSPSYMBOL& s) {
        std::string n = SPELLED(spelling, s.AT, s.NAME);
        // Duplicates are found by exact spelling, so a GLOBAL written "Total" in one procedure and
        // "TOTAL" in another is listed twice.
        if (std::find(names.begin(), names.end(), n) == names.end())
            names.push_back(n);
    };
    for (const LSPSYMBOL& s : proc.SYMBOLS)
        if (s.SCOPE == VELSCOPE::PARAMETER || s.SCOPE == VELSCOPE::LOCAL)
            add(s);
    for (const LSPPROC& p : r.PROCS)
        for (const LSPSYMBOL& s : p.SYMBOLS)
            if (s.SCOPE == VELSCOPE::GLOBAL)
                add(s);
    return names;
}

std::string JOINED(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& n : names)
        text += (text.empty() ? "" : ", ") + n;
    return text;
}

std::string PROCLINE(const LSPPROC& proc, const std::vector<const LSPSYMBOL*>& params,
                     const LSPSPELLING& spelling) {
    // With parameters a% and b% the result is "PROC add:(a%, b%)"; without any it ends at the
    // colon.
    std::string text = "PROC " + SPELLED(spelling, proc.AT, proc.NAME) + ":";
    if (!params.empty()) {
        std::vector<std::string> names;
        for (const LSPSYMBOL* p : params)
            names.push_back(SPELLED(spelling, p->AT, p->NAME));
        text += "(" + JOINED(names) + ")";
    }
    return text;
}

// The type's name after its article: "an integer", "a long" ...
std::string ARTICLED(int type) {
    return std::string(type == TYINT ? "an " : "a ") + LSPTYPENAME(type);
}

LSPFINDING WARNING(const LSPPLACE& at, std::string message) {
    LSPFINDING f;
    f.FULL = at.FULL;
    f.LINE = at.LINE;
    f.COLUMN = at.COLUMN;
    f.LENGTH = at.LENGTH;
    f.WHOLELINE = false;
    f.WARNING = true;
    f.MESSAGE = std::move(message);
    return f;
}

void EXTERNALS(const LSPRECORDS& r, const LSPSPELLING& spelling, std::vector<LSPFINDING>* out) {
    std::vector<BYNAME> procs = SYMBOLSBYNAME(r);
    BYNAME globals; // every GLOBAL of the module
    for (const LSPPROC& p : r.PROCS)
        for (const LSPSYMBOL& g : p.SYMBOLS)
            if (g.SCOPE == VELSCOPE::GLOBAL)
                (g.ARRAY ? globals.ARRAYS : globals.SIMPLE).emplace(g.NAME, &g);
    for (const LSPTOKEN& t : r.TOKENS) {
        // A negative PROC means the token lies in no procedure; it must be skipped before PROC
        // serves as an index below.
        if (t.CLASS != LSPCLASS::NAME || t.DECLARES || t.PROC < 0)
            continue;
        const LSPSYMBOL* s = procs[static_cast<std::size_t>(t.PROC)].FIND(t);
        // A name is left alone when any procedure of the module declares it GLOBAL, even if it is
        // an external in this one.
        if (s == nullptr || s->SCOPE != VELSCOPE::EXTERNAL || globals.FIND(t) != nullptr)
            continue;
        const LSPPROC& proc = r.PROCS[static_cast<std::size_t>(t.PROC)];
        std::string message = "not declared in this module: an external";
        std::vector<std::string> closest = LSPCLOSESTDECLARED(r, proc, t.NAME, spelling);
        if (!closest.empty())
            message += " (closest declared: " + JOINED(closest) + ")";
        out->push_back(WARNING(t.AT, message));
        // OWN is set on the finding just pushed, since WARNING does not fill it in.
        out->back().OWN = LSPOWNEXTERNAL;
    }
}

using PLACEKEY = std::tuple<unsigned, unsigned, std::string_view>;

void CALLS(const LSPRECORDS& r, const LSPSPELLING& spelling, std::vector<LSPFINDING>* out) {
    std::unordered_map<std::string_view, const LSPPROC*> procs;
    for (const LSPPROC& p : r.PROCS)
        procs.emplace(p.NAME, &p);
    std::map<PLACEKEY, const LSPCALL*> calls;
    // A call's record and its token are joined by file, line and column, as the records hold no
    // other link between them here.
    for (const LSPCALL& c : r.CALLS)
        calls[{c.AT.LINE, c.AT.COLUMN, c.AT.FULL.STR()}] = &c;
    for (const LSPTOKEN& t : r.TOKENS) {
        if (t.CLASS != LSPCLASS::CALL)
            continue;
        auto p = procs.find(t.NAME);
        auto c = calls.find({t.AT.LINE, t.AT.COLUMN, t.AT.FULL.STR()});
        const LSPPROC* callee = p == procs.end() ? nullptr : p->second;
        const LSPCALL* call = c == calls.end() ? nullptr : c->second;
        if (callee == nullptr || call == nullptr || !call->COMPLETE)
            continue; // another module's, or a call the translator did not read to its end
        std::vector<const LSPSYMBOL*> params = LSPPARAMETERSOF(*callee);
        std::string name = SPELLED(spelling, t.AT, t.NAME);
        std::string procline = PROCLINE(*callee, params, spelling);
        // With differing counts the arguments cannot be paired with parameters, so one warning is
        // given and the types are not compared. This also keeps the loop below within ARGS.
        if (call->ARGS.size() != params.size()) {
            out->push_back(WARNING(t.AT, name + ": called with " +
                                             std::to_string(call->ARGS.size()) + " argument" +
                                             (call->ARGS.size() == 1 ? "" : "s") + ", but " +
                                             procline + " takes " + std::to_string(params.size())));
            continue;
        }
        // Types must be equal, with no allowance for conversion. Each argument that differs gets
        // its own warning, all at the call's name and numbered from 1.
        for (std::size_t i = 0; i < params.size(); ++i)
            if (call->ARGS[i] != params[i]->TYPE)
                out->push_back(WARNING(t.AT, name + ": argument " + std::to_string(i + 1) + " is " +
                                                 ARTICLED(call->ARGS[i]) + ", but " +
                                                 SPELLED(spelling, params[i]->AT, params[i]->NAME) +
                                                 " of " + procline + " is " +
                                                 ARTICLED(params[i]->TYPE)));
    }
}

bool STARTSFOLDED(const std::string& s, std::size_t at, const char* word) {
    std::size_t n = std::char_traits<char>::length(word);
    // The length is tested first so that the comparison never reads past the end of s. Only the
    // beginning has to match: "callsite" also starts with "calls".
    return s.size() >= at + n && K_SAMEFOLDED(s.data() + at, word, n);
}

} // namespace

std::vector<std::string> LSPCLOSESTDECLARED(const LSPRECORDS& records, const LSPPROC& proc,
                                            const std::string& name, const LSPSPELLING& spelling) {
    return LSPCLOSEST(name, DECLAREDFOR(records, proc, spelling));
}

// The limit grows with the length: up to 5 characters allow one edit, 6 or more allow two.
std::vector<std::string> LSPCLOSEST(const std::string& name,
                                    const std::vector<std::string>& names) {
    // A name of n characters may be misspelled by one edit in three.
    unsigned most = std::max<unsigned>(1, std::min<unsigned>(2, name.size() / 3));
    std::vector<std::pair<unsigned, std::string>> near;
    for (const std::string& n : names) {
        unsigned d = DISTANCE(name, n);
        // Distance 0 is the same name in another case, which is no misspelling.
        if (d > 0 && d <= most)
            near.emplace_back(d, n);
    }
    // Pairs sort by distance and then by text, so equally close names come in a fixed order before
    // the cut to three.
    std::sort(near.begin(), near.end());
    std::vector<std::string> closest;
    for (std::size_t i = 0; i < near.size() && i < 3; ++i)
        closest.push_back(near[i].second);
    return closest;
}

LSPQUIET LSPQUIETOF(const LSPRECORDS& records, const std::string& full,
                    const std::vector<std::string>& lines) {
    static const char MARK[] = "zirivez-ls: quiet";
    LSPQUIET quiet;
    for (const LSPPLACE& c : records.COMMENTS) {
        // LINE counts from 1, so 0 and anything past the end are refused before it indexes lines.
        if (c.FULL != full || c.LINE == 0 || c.LINE > lines.size())
            continue;
        const std::string& line = lines[c.LINE - 1];
        if (line.find_first_not_of(" \t") != c.COLUMN || c.COLUMN >= line.size())
            continue; // the line does not begin with the comment
        std::string text = line.substr(c.COLUMN, c.LENGTH);
        std::size_t mark = text.find(MARK);
        if (mark == std::string::npos)
            continue;
        // sizeof MARK counts the closing zero; less one, the search starts right behind the mark.
        std::size_t word = text.find_first_not_of(" \t", mark + sizeof MARK - 1);
        bool externals = word != std::string::npos && STARTSFOLDED(text, word, "externals");
        bool calls = word != std::string::npos && STARTSFOLDED(text, word, "calls");
        // "calls" alone leaves EXTERNALS as it was, "externals" alone leaves CALLS, and any other
        // word or none sets both. Earlier values are kept, so two comments naming one kind each
        // silence both.
        quiet.EXTERNALS = quiet.EXTERNALS || externals || !calls;
        quiet.CALLS = quiet.CALLS || calls || !externals;
    }
    return quiet;
}

std::vector<LSPFINDING> LSPWARNINGS(const LSPRECORDS& records, const LSPQUIET& quiet,
                                    const LSPSPELLING& spelling) {
    std::vector<LSPFINDING> out;
    if (!quiet.EXTERNALS)
        EXTERNALS(records, spelling, &out);
    if (!quiet.CALLS)
        CALLS(records, spelling, &out);
    // A stable sort keeps the warnings about several arguments of one call in argument order.
    std::stable_sort(out.begin(), out.end(), [](const LSPFINDING& a, const LSPFINDING& b) {
        return BEFORE({a.FULL, a.LINE, a.COLUMN, 0}, {b.FULL, b.LINE, b.COLUMN, 0});
    });
    return out;
}

void LSPADDWARNINGS(LSPCHECKED* checked, const LSPSETTINGS& settings) {
    if (checked->FULL.empty())
        return;
    LSPQUIET quiet;
    std::vector<std::string> lines;
    // If the module cannot be read, no comment can silence it, but the settings below still can.
    if (LSPREADLINES(checked->FULL, &lines))
        quiet = LSPQUIETOF(checked->RECORDS, checked->FULL, lines);
    // Without a separator find_last_of gives npos, and npos + 1 wraps to 0, so the whole name is
    // kept.
    std::string bare = checked->FULL.substr(checked->FULL.find_last_of("\\:") + 1);
    // Only the last part of an entry counts, without case: "src/main.vel" silences every module
    // named MAIN.VEL, whatever its directory.
    for (const std::string& q : settings.QUIET)
        if (FOLDEDUPPER(q.substr(q.find_last_of("/\\") + 1)) == FOLDEDUPPER(bare))
            quiet = {true, true};
    std::map<std::string, std::vector<std::string>> files;
    auto spelling = [&](const LSPPLACE& at) -> std::string {
        auto it = files.find(at.FULL);
        // Each file is read at most once; a failed read is remembered too, and its places then
        // yield "".
        if (it == files.end()) {
            std::vector<std::string> read;
            LSPREADLINES(at.FULL, &read);
            it = files.emplace(at.FULL, std::move(read)).first;
        }
        const std::vector<std::string>& l = it->second;
        if (at.LINE == 0 || at.LINE > l.size() || at.COLUMN >= l[at.LINE - 1].size())
            return "";
        return l[at.LINE - 1].substr(at.COLUMN, at.LENGTH);
    };
    // The module's lines are moved in only after LSPQUIETOF has used them, and before the first
    // spelling is asked for, which saves reading the module again.
    files.emplace(checked->FULL, std::move(lines));
    // A name the translator stopped at is told by its error alone.
    auto atanerror = [&](const LSPFINDING& w) {
        // Warnings are passed over here, so those the loop below has already appended cannot
        // suppress later ones at the same place.
        for (const LSPFINDING& e : checked->FINDINGS)
            if (!e.WARNING && !e.WHOLELINE && e.FULL == w.FULL && e.LINE == w.LINE &&
                e.COLUMN == w.COLUMN)
                return true;
        return false;
    };
    std::vector<LSPFINDING> warnings = LSPWARNINGS(checked->RECORDS, quiet, spelling);
    for (LSPFINDING& f : warnings)
        if (!atanerror(f))
            checked->FINDINGS.push_back(std::move(f));
}
