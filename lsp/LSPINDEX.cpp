// LSPINDEX: procedures, declarations, labels and includes of a module.
#include "LSPINDEX.h"

#include "K_CTYPE.h"
#include "LSPCHECK.h"

#include <algorithm>

namespace {

// Scans a module line by line into an LSPMODULE. LSPSCAN starts SCANNER::FILE on the module, and
// FILE calls itself for an include file at the point where it is named. A line is first blanked of
// C comments, then goes one of three ways: to an include, to DEFINE for a "#" line, or to
// STATEMENTS, which works on the words from LSPWORDS. PROC and APP hold the open procedure and
// section across lines and files, so the lines must be read in order for names to land in the
// right procedure.
bool ISNAMESTART(unsigned char c) {
    return K_ISALPHA(c) || c == '_';
}
bool ISNAMEBYTE(unsigned char c) {
    return K_ISALNUM(c) || c == '_';
}

bool ISWORD(const LSPWORD& w, const char* text) {
    return w.KIND == LSPWORD::NAME && w.COLONS == 0 && LSPSAMENAME(w.TEXT, text);
}

std::string TRIMMED(const std::string& s) {
    std::size_t a = s.find_first_not_of(" \t");
    if (a == std::string::npos)
        return "";
    std::size_t b = s.find_last_not_of(" \t");
    return s.substr(a, b - a + 1);
}

// Drops the parts of a line inside C comments; `incomment` carries an open
// comment from line to line. Blanks keep the columns of what is left.
std::string UNCOMMENTED(const std::string& line, bool* incomment) {
    std::string out = line;
    // Starts afresh on each line, so a quote left open does not hide a comment on the next one.
    bool instring = false;
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (*incomment) {
            if (out.compare(i, 2, "*/") == 0) {
                out[i] = out[i + 1] = ' ';
                ++i;
                *incomment = false;
            } else {
                out[i] = ' ';
            }
        } else if (out[i] == '"') {
            instring = !instring;
        } else if (!instring && out.compare(i, 2, "/*") == 0) {
            out[i] = out[i + 1] = ' ';
            ++i;
            *incomment = true;
        }
    }
    return out;
}

struct SCANNER {
    LSPMODULE* MOD;
    std::string MAINFULL;
    std::string IPATH;
    LSPPROC* PROC = nullptr; // the procedure being read
    LSPAPP* APP = nullptr;

    LSPDECL DECL(const LSPWORD& w, const char* kind, const std::string& full, unsigned line) {
        LSPDECL d;
        d.NAME = w.TEXT;
        d.KIND = kind;
        d.ARRAY = w.CALLBRACKET;
        // The length is that of the name with its suffix; colons after it are not counted.
        d.AT = {full, line, w.START, static_cast<unsigned>(w.TEXT.size())};
        return d;
    }

    // PROC name:[(param, ...)]
    void PROCLINE(const std::vector<LSPWORD>& w, std::size_t i, const std::string& full,
                  unsigned line, const std::string& text) {
        if (i + 1 >= w.size() || w[i + 1].KIND != LSPWORD::NAME)
            return;
        // PROCS is a deque, so PROC stays valid while later procedures are added at its end.
        MOD->PROCS.emplace_back();
        PROC = &MOD->PROCS.back();
        PROC->NAME = w[i + 1].TEXT;
        PROC->AT = {full, line, w[i + 1].START, static_cast<unsigned>(w[i + 1].TEXT.size())};
        PROC->HEADER = TRIMMED(text);
        // A first value, the PROC line itself; it stands if another PROC comes before an ENDP.
        PROC->ENDLINE = line;
        for (std::size_t k = i + 2;
             k < w.size() && !(w[k].KIND == LSPWORD::OTHER && w[k].TEXT == ")"); ++k)
            if (w[k].KIND == LSPWORD::NAME)
                PROC->PARAMS.push_back(DECL(w[k], "parameter", full, line));
    }

    // GLOBAL name [(dims)] [, ...] and LOCAL alike
    std::size_t DECLARATIONS(const std::vector<LSPWORD>& w, std::size_t i, const char* kind,
                             const std::string& full, unsigned line) {
        // Bracket depth: names inside dimensions are not declarations. "GLOBAL A%(N%), B$" yields
        // A% and B$, since N% is met at depth 1.
        int depth = 0;
        std::size_t k = i + 1;
        for (; k < w.size(); ++k) {
            const LSPWORD& x = w[k];
            if (x.KIND == LSPWORD::OTHER && x.TEXT == ":" && depth == 0)
                break;
            depth += x.TEXT == "(" ? 1 : x.TEXT == ")" ? -1 : 0;
            // Outside a procedure the words are still passed over, but nothing is recorded.
            if (x.KIND == LSPWORD::NAME && depth == 0 && PROC != nullptr)
                PROC->DECLS.push_back(DECL(x, kind, full, line));
        }
        return k;
    }

    void STATEMENTS(const std::string& text, const std::string& clean, const std::string& full,
                    unsigned line) {
        std::vector<LSPWORD> w = LSPWORDS(clean);
        // True where a statement may begin. Keywords and labels count only there, so a GLOBAL
        // further inside a statement is ignored.
        bool start = true;
        for (std::size_t i = 0; i < w.size(); ++i) {
            const LSPWORD& x = w[i];
            // Only a colon that is a word of its own gets here; LSPWORDS joins up to two colons to
            // the name directly before them.
            if (x.KIND == LSPWORD::OTHER && x.TEXT == ":") {
                start = true;
                continue;
            }
            if (!start)
                continue;
            start = false;
            if (ISWORD(x, "PROC")) {
                PROCLINE(w, i, full, line, text);
                return;
            } else if (ISWORD(x, "ENDP")) {
                if (PROC != nullptr)
                    PROC->ENDLINE = line;
                PROC = nullptr;
            } else if (ISWORD(x, "GLOBAL") || ISWORD(x, "LOCAL")) {
                // DECLARATIONS returns the index of the ending colon, or w.size(). One less lets
                // the loop's ++i land on that colon, which then opens the next statement.
                i = DECLARATIONS(w, i, LSPSAMENAME(x.TEXT, "GLOBAL") ? "GLOBAL" : "LOCAL", full,
                                 line) -
                    1;
            } else if (ISWORD(x, "APP") && i + 1 < w.size()) {
                // ENDLINE begins as the APP line and is replaced when ENDA is met. The rest of the
                // line after the name is not looked at.
                MOD->APPS.push_back(
                    {w[i + 1].TEXT, {full, line, w[i + 1].START, w[i + 1].LENGTH}, line});
                APP = &MOD->APPS.back();
                return;
            } else if (ISWORD(x, "ENDA")) {
                if (APP != nullptr)
                    APP->ENDLINE = line;
                APP = nullptr;
            } else if (x.KIND == LSPWORD::NAME && x.COLONS == 2 && PROC != nullptr) {
                LSPDECL d = DECL(x, "label", full, line);
                PROC->LABELS.push_back(d);
                // A statement may follow a label on the same line, so the next word counts as a
                // start again.
                start = true;
            }
        }
    }

    // #define name[(params)] body
    void DEFINE(const std::string& text, const std::string& clean, const std::string& full,
                unsigned line) {
        // The caller has seen that "#" is the first non-blank byte, so the search finds it. Blanks
        // between "#" and "define" are allowed.
        std::size_t i = clean.find('#');
        i = clean.find_first_not_of(" \t", i + 1);
        if (i == std::string::npos || clean.compare(i, 6, "define") != 0)
            return;
        std::size_t a = clean.find_first_not_of(" \t", i + 6);
        if (a == std::string::npos || !ISNAMESTART(static_cast<unsigned char>(clean[a])))
            return;
        std::size_t b = a;
        while (b < clean.size() && ISNAMEBYTE(static_cast<unsigned char>(clean[b])))
            ++b;
        // For "#define MAX 10" a is 8 and b is 11: name MAX, column 8, length 3. The text comes
        // from the line as written, so its comments are kept.
        MOD->MACROS.push_back(
            {clean.substr(a, b - a),
             TRIMMED(text),
             {full, line, static_cast<unsigned>(a), static_cast<unsigned>(b - a)}});
    }

    void FILE(const std::string& full, int depth) {
        // A file already listed is not read again, which ends include cycles and keeps its names
        // from being entered twice. The depth limit bounds long chains: the module is 0 and the
        // deepest file read is 8.
        if (depth > 8 || std::count(MOD->FILES.begin(), MOD->FILES.end(), full) > 0)
            return;
        // Listed before it is read, so a file that cannot be read is in FILES too, and a file that
        // includes itself is caught.
        MOD->FILES.push_back(full);
        std::vector<std::string> lines;
        if (!LSPREADLINES(full, &lines))
            return;
        bool incomment = false;
        for (std::size_t n = 0; n < lines.size(); ++n) {
            std::string clean = UNCOMMENTED(lines[n], &incomment);
            std::string name;
            bool quoted;
            unsigned a, b;
            if (LSPINCLUDENAME(clean, &name, &quoted, &a, &b)) {
                std::string target = LSPINCLUDETARGET(name, quoted, MAINFULL, IPATH);
                // The include is scanned here, before the next line, with PROC unchanged:
                // declarations in it go to the procedure that is open around the include line.
                if (!target.empty())
                    FILE(target, depth + 1);
                continue;
            }
            if (TRIMMED(clean).rfind('#', 0) == 0) {
                DEFINE(lines[n], clean, full, static_cast<unsigned>(n + 1));
                continue;
            }
            STATEMENTS(lines[n], clean, full, static_cast<unsigned>(n + 1));
        }
        // Only the module's own end closes an open procedure; the end of an include file leaves it
        // open for the lines that follow.
        if (PROC != nullptr && depth == 0)
            PROC->ENDLINE = static_cast<unsigned>(lines.size());
    }
};

} // namespace

bool LSPSAMENAME(const std::string& a, const std::string& b) {
    // The sizes are compared first because the folded comparison reads a.size() bytes from both.
    // The suffix takes part, so A% and A$ differ.
    return a.size() == b.size() && K_SAMEFOLDED(a.data(), b.data(), a.size());
}

const char* LSPTYPEOF(const std::string& name) {
    // An empty name has no last byte to read and counts as float, like a name without a suffix.
    switch (name.empty() ? 0 : name.back()) {
    case '%':
        return "integer";
    case '&':
        return "long";
    case '$':
        return "string";
    default:
        return "float";
    }
}

std::vector<LSPWORD> LSPWORDS(const std::string& line) {
    std::vector<LSPWORD> words;
    std::size_t i = 0;
    // Reads as 0 past the end, which is no name byte, digit or quote, so the loops below stop
    // there and may look one byte ahead.
    auto c = [&](std::size_t k) {
        return k < line.size() ? static_cast<unsigned char>(line[k]) : 0;
    };
    while (i < line.size()) {
        if (c(i) == ' ' || c(i) == '\t') {
            ++i;
            continue;
        }
        std::size_t start = i;
        LSPWORD w{LSPWORD::OTHER, static_cast<unsigned>(start), 0, "", 0, false};
        if (ISNAMESTART(c(i))) {
            while (ISNAMEBYTE(c(i)))
                ++i;
            if (c(i) == '$' || c(i) == '%' || c(i) == '&')
                ++i;
            w.KIND = LSPWORD::NAME;
            w.TEXT = line.substr(start, i - start);
            // Tested on the whole word, so REMARK is an ordinary name. The REM word itself is not
            // returned.
            if (ISWORD(w, "REM"))
                break;
            while (w.COLONS < 2 && c(i) == ':') {
                ++w.COLONS;
                ++i;
            }
            // Looked at after suffix and colons: "A%(" and "F:(" set it, "A% (" does not.
            w.CALLBRACKET = c(i) == '(';
        } else if (K_ISDIGIT(c(i)) || (c(i) == '.' && K_ISDIGIT(c(i + 1)))) {
            // Letters are taken along, so the E of "1E5" does not turn up as a name.
            while (K_ISALNUM(c(i)) || c(i) == '.')
                ++i;
            w.KIND = LSPWORD::NUMBER;
        } else if (c(i) == '"') {
            // A doubled quote stays inside the string: in "a""b" the scan passes the pair and
            // stops after the last quote, six bytes further if a is one letter and b another, plus
            // the outer quotes. An unclosed string runs to the line's end.
            for (++i; i < line.size(); ++i)
                if (c(i) == '"' && c(++i) != '"')
                    break;
            w.KIND = LSPWORD::STRING;
        } else {
            ++i;
        }
        i = std::min(i, line.size());
        // Counts a name's colons as well, so for a name LENGTH can exceed TEXT.size().
        w.LENGTH = static_cast<unsigned>(i - start);
        if (w.KIND != LSPWORD::NAME)
            w.TEXT = line.substr(start, i - start);
        words.push_back(w);
    }
    return words;
}

LSPMODULE LSPSCAN(const std::string& full, const std::string& ipath) {
    LSPMODULE mod;
    SCANNER s{&mod, full, ipath};
    s.FILE(full, 0);
    return mod;
}
