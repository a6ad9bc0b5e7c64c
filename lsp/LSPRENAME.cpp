// LSPRENAME: a new name for a name, a label, a procedure or a macro, at every
// place that names it, refused where the translator would not take it.
#include "LSPFEAT.h"

#include "K_CTYPE.h"

#include <algorithm>

namespace {

constexpr std::size_t NAMELENGTH = 8; // a name with its suffix, without colons

bool ISSUFFIX(char c) {
    return c == '%' || c == '&' || c == '$';
}

std::string SUFFIXOF(const std::string& name) {
    return !name.empty() && ISSUFFIX(name.back()) ? name.substr(name.size() - 1) : "";
}

// Why the translator would not take `name` for the name `old`, "" when it would.
std::string BADNAME(const std::string& name, const std::string& old, LSPREFKIND kind) {
    if (kind == LSPREFKIND::MACRO) {
        // An empty name is caught before its first character is read. The casts keep bytes above
        // 127 from becoming negative where char is signed.
        bool ok =
            !name.empty() && (K_ISALPHA(static_cast<unsigned char>(name[0])) || name[0] == '_');
        for (char c : name)
            ok = ok && (K_ISALNUM(static_cast<unsigned char>(c)) || c == '_');
        return ok ? "" : "a macro's name is a letter or _ followed by letters, digits and _";
    }
    std::string suffix = SUFFIXOF(old);
    // The suffix carries the type, so COUNT% may become TOTAL% but neither TOTAL nor TOTAL$.
    if (SUFFIXOF(name) != suffix)
        return suffix.empty() ? "the name must keep its type: no suffix"
                              : "the name must keep its type: the suffix " + suffix;
    // One suffix at most is cut off, so in A%% the base is A% and fails the test below.
    std::string base = name.substr(0, name.size() - suffix.size());
    bool ok = !base.empty() && K_ISALPHA(static_cast<unsigned char>(base[0]));
    for (char c : base)
        ok = ok && K_ISALNUM(static_cast<unsigned char>(c));
    if (!ok)
        return "a name is a letter followed by letters and digits";
    // The suffix counts: QUANTITY fits with 8 characters, QUANTITY% has 9 and is refused. The
    // message repeats the number in NAMELENGTH, so the two must change together.
    if (name.size() > NAMELENGTH)
        return "a name has at most 8 characters with its suffix";
    // The whole name is looked up in upper case, suffix included, so the case in which it was
    // typed does not matter.
    std::string upper = LSPUPPER(name);
    const LSPRESERVED& words = LSPRESERVEDWORDS();
    if (words.KEYWORDS.count(upper) != 0 || words.FUNCTIONS.count(upper) != 0 ||
        words.OPERATORS.count(upper) != 0)
        return upper + " is a reserved word";
    return "";
}

// The procedures that hold a place of `refs`.
std::vector<const LSPPROC*> PROCSOF(const LSPVIEW& view, const LSPREFERENCES& refs) {
    std::vector<const LSPPROC*> procs;
    for (const LSPREFERENCE& r : refs.PLACES)
        if (const LSPTOKEN* t = view.RECORDS->TOKENAT(r.AT.FULL, r.AT.LINE, r.AT.COLUMN))
            if (t->PROC >= 0) {
                const LSPPROC* p = &view.RECORDS->PROCS[static_cast<std::size_t>(t->PROC)];
                // A procedure with several places is listed once. The pointers lead into PROCS of
                // the view's records.
                if (std::find(procs.begin(), procs.end(), p) == procs.end())
                    procs.push_back(p);
            }
    return procs;
}

// What already bears `name` where the renamed one lives; "" nothing.
std::string CLASH(const LSPVIEW& view, const LSPREFERENCES& refs, const std::string& name) {
    const LSPRECORDS& r = *view.RECORDS;
    switch (refs.KIND) {
    case LSPREFKIND::MACRO:
        return r.MACRONAMED(name) != nullptr ? "a macro " + name + " is defined already" : "";
    case LSPREFKIND::PROCEDURE:
        if (r.PROCNAMED(name) != nullptr)
            return "the module has a procedure " + name + " already";
        // A call by this name so far means a procedure that the module does not have. After the
        // renaming it would name the renamed one, so it is refused.
        for (const LSPTOKEN& t : r.TOKENS)
            if (t.CLASS == LSPCLASS::CALL && LSPSAMENAME(t.NAME, name))
                return "the module calls a procedure " + name + " already";
        return "";
    default:
        break;
    }
    // Labels and names are kept apart: a variable may take the name of a label in the same
    // procedure.
    bool label = refs.KIND == LSPREFKIND::LABEL;
    std::vector<const LSPPROC*> procs = PROCSOF(view, refs);
    // A GLOBAL is seen by every procedure of the module that it may reach.
    if (refs.KIND == LSPREFKIND::GLOBAL || refs.KIND == LSPREFKIND::EXTERNAL)
        for (const LSPPROC& p : r.PROCS)
            for (const LSPSYMBOL& s : p.SYMBOLS)
                if (s.SCOPE == VELSCOPE::GLOBAL && LSPSAMENAME(s.NAME, name))
                    return "a GLOBAL " + name + " is declared in " + LSPNAMEOF(view, p.AT) +
                           " already";
    // Only the procedures that hold a renamed place are searched. Their symbols include the
    // externals they use, so a LOCAL cannot take the name of one of those.
    for (const LSPPROC* p : procs)
        for (const LSPSYMBOL& s : p->SYMBOLS)
            if (s.LABEL == label && LSPSAMENAME(s.NAME, name))
                return std::string(label ? "a label " : "a name ") + name + " is in " +
                       LSPNAMEOF(view, p->AT) + " already";
    return "";
}

const char* WARNINGOF(LSPREFKIND kind) {
    switch (kind) {
    case LSPREFKIND::GLOBAL:
        return "a GLOBAL";
    case LSPREFKIND::EXTERNAL:
        return "an external";
    case LSPREFKIND::PROCEDURE:
        return "a procedure";
    default:
        return nullptr;
    }
}

} // namespace

bool LSPRENAMEABLE(const LSPVIEW& view, unsigned line, unsigned column, LSPPLACE* at) {
    LSPREFERENCES refs;
    if (!LSPFINDREFERENCES(view, line, column, &refs))
        return false;
    // The search can start from a cursor just past a token's colon, but a place covers the name
    // alone. For a call FOO: at column 0, columns 0 to 3 are accepted and 4 is not. `at` is
    // written only on success.
    for (const LSPREFERENCE& r : refs.PLACES)
        if (r.AT.FULL == view.FULL && r.AT.LINE == line && column >= r.AT.COLUMN &&
            column <= r.AT.COLUMN + r.AT.LENGTH) {
            *at = r.AT;
            return true;
        }
    return false;
}

bool LSPRENAME(const LSPVIEW& view, unsigned line, unsigned column, const std::string& name,
               LSPRENAMING* out) {
    LSPREFERENCES refs;
    // False means that nothing at the cursor can be renamed, and `out` is left as it was. A
    // refusal returns true, with the reason in REFUSED and PLACES empty.
    if (!LSPFINDREFERENCES(view, line, column, &refs))
        return false;
    out->PLACES.clear();
    out->REFUSED = BADNAME(name, refs.NAME, refs.KIND);
    // When only the case of letters changes, the clash test is skipped: a procedure COUNT renamed
    // to Count would find itself.
    if (out->REFUSED.empty() && !LSPSAMENAME(name, refs.NAME))
        out->REFUSED = CLASH(view, refs, name);
    if (!out->REFUSED.empty())
        return true;
    for (const LSPREFERENCE& r : refs.PLACES)
        out->PLACES.push_back(r.AT);
    LSPPLACE here;
    // The warning quotes the name as it stands at the cursor. The recorded name, which is folded,
    // serves when no place there is found.
    std::string old = LSPRENAMEABLE(view, line, column, &here) ? LSPWRITTEN(view, here) : refs.NAME;
    if (const char* what = WARNINGOF(refs.KIND))
        out->WARNING =
            old + " is " + what + ": other modules that use it by name at run time are not changed";
    return true;
}
