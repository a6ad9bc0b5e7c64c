// LSPWORKSPACE: the symbols of a module and its include files whose names
// hold the words asked for: procedures, GLOBALs, the APP section, macros.
#include "LSPFEAT.h"

// Gathers the view's APP sections, procedures, GLOBALs and macros in that order, unsorted, passing
// each through one filter that compares upper-cased names with the upper-cased query.
std::vector<LSPWORKSYMBOL> LSPWORKSPACESYMBOLS(const LSPVIEW& view, const std::string& query) {
    const LSPRECORDS& r = *view.RECORDS;
    std::string wanted = LSPUPPER(query);
    std::vector<LSPWORKSYMBOL> out;
    auto add = [&](const std::string& name, int kind, const LSPPLACE& at,
                   const std::string& container) {
        // An empty query is found in every name, so it lists all symbols that have one.
        if (!name.empty() && LSPUPPER(name).find(wanted) != std::string::npos)
            out.push_back({name, kind, at, container});
    };
    for (const LSPAPP& a : r.APPS)
        add(LSPWRITTEN(view, a.AT), LSPSYMBOLMODULE, a.AT, "");
    for (const LSPPROC& p : r.PROCS) {
        std::string proc = LSPNAMEOF(view, p.AT);
        // The length is taken from the name as shown, not from the recorded place.
        add(proc, LSPSYMBOLFUNCTION,
            {p.AT.FULL, p.AT.LINE, p.AT.COLUMN, static_cast<unsigned>(proc.size())}, "");
        // A GLOBAL with no file has nowhere to point to and is left out.
        for (const LSPSYMBOL& s : p.SYMBOLS)
            if (s.SCOPE == VELSCOPE::GLOBAL && !s.AT.FULL.empty())
                add(LSPNAMEOF(view, s.AT), LSPSYMBOLVARIABLE, s.AT, proc);
    }
    for (const LSPMACRO& m : r.MACROS)
        add(m.NAME, LSPSYMBOLCONSTANT,
            {m.AT.FULL, m.AT.LINE, m.AT.COLUMN, static_cast<unsigned>(m.NAME.size())}, "");
    return out;
}
