// LSPSYMBOLS: the document's APP section and procedures, each with its
// GLOBAL and LOCAL declarations.
#include "LSPFEAT.h"

// The records can hold places in other files than the view's, so both loops compare FULL first.
// APP entries come before procedures, whatever their lines.
std::vector<LSPDOCSYMBOL> LSPSYMBOLS(const LSPVIEW& view) {
    std::vector<LSPDOCSYMBOL> symbols;
    // From the start of `at`'s line to the end of line `endline`.
    auto symbol = [&](const std::string& name, int kind, const std::string& detail,
                      const LSPPLACE& at, unsigned endline) {
        LSPPLACE from{at.FULL, at.LINE, 0, 0};
        // Line numbers count from 1, hence the index endline - 1. An end line of 0 or past the
        // text would index outside LINES; it gets column 0 instead.
        LSPPLACE to{at.FULL, endline,
                    endline <= view.LINES.size() && endline > 0
                        ? static_cast<unsigned>(view.LINES[endline - 1].size())
                        : 0,
                    0};
        return LSPDOCSYMBOL{name, kind, detail, from, to, at, {}};
    };
    for (const LSPAPP& a : view.RECORDS->APPS)
        if (a.AT.FULL == view.FULL)
            symbols.push_back(
                symbol(LSPWRITTEN(view, a.AT), LSPSYMBOLMODULE, "APP", a.AT, a.ENDLINE));
    for (const LSPPROC& p : view.RECORDS->PROCS) {
        if (p.AT.FULL != view.FULL)
            continue;
        std::string params;
        std::vector<LSPDOCSYMBOL> children;
        for (const LSPSYMBOL& d : p.SYMBOLS) {
            // A symbol without a file has no place to show, and labels are not declarations for
            // the outline.
            if (d.AT.FULL.empty() || d.LABEL)
                continue;
            // Parameters go into the procedure's detail, as in "(A, B): " and the type, instead of
            // becoming children.
            if (d.SCOPE == VELSCOPE::PARAMETER)
                params += (params.empty() ? "" : ", ") + LSPNAMEOF(view, d.AT);
            else
                children.push_back(symbol(LSPNAMEOF(view, d.AT), LSPSYMBOLVARIABLE,
                                          std::string(LSPSCOPENAME(d.SCOPE)) + " " + LSPSHAPE(d),
                                          d.AT, d.AT.LINE));
        }
        // The recorded place may include the colons LSPNAMEOF drops; the copy's length is cut to
        // the bare name, so the selected range covers just that.
        LSPPLACE name = p.AT;
        name.LENGTH = static_cast<unsigned>(LSPNAMEOF(view, p.AT).size());
        LSPDOCSYMBOL s = symbol(LSPNAMEOF(view, p.AT), LSPSYMBOLFUNCTION,
                                "(" + params + "): " + LSPTYPENAME(p.TYPE), name, p.ENDLINE);
        s.CHILDREN = std::move(children);
        symbols.push_back(s);
    }
    return symbols;
}
