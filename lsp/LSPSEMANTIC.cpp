// LSPSEMANTIC: the classes of the document's tokens as the translator read
// them: statement and structure words, built-in functions, the module's
// procedures and the calls of others', names as LOCAL, GLOBAL, parameter or
// external, labels, constants, macros, and the lines an #if left out.
#include "LSPFEAT.h"

#include "VELT.h"

#include <algorithm>

namespace {
enum : unsigned { KEYWORD, FUNCTION, VARIABLE, PARAMETER, MACRO, LABEL, NUMBER, STRING, COMMENT };
enum : unsigned { DECLARATION = 1, DEFAULTLIBRARY = 2, EXTERNAL = 4, GLOBAL = 8 };

// The type and modifiers of a token; false for one without a class here.
bool CLASSOF(const LSPVIEW& view, const LSPTOKEN& t, unsigned* type, unsigned* modifiers) {
    *modifiers = t.DECLARES ? static_cast<unsigned>(DECLARATION) : 0u;
    switch (t.CLASS) {
    case LSPCLASS::STATEMENT:
    case LSPCLASS::STRUCTURE:
        *type = KEYWORD;
        return true;
    case LSPCLASS::FUNCTION:
        *type = FUNCTION;
        *modifiers |= DEFAULTLIBRARY;
        return true;
    case LSPCLASS::CALL:
        *type = FUNCTION;
        if (view.RECORDS->PROCNAMED(t.NAME) == nullptr)
            *modifiers |= EXTERNAL; // a procedure of another module
        return true;
    case LSPCLASS::PROCNAME:
        *type = FUNCTION;
        *modifiers |= DECLARATION;
        return true;
    case LSPCLASS::LABEL:
        *type = LABEL;
        return true;
    case LSPCLASS::CONSTANT:
        *type = t.TYPE == TYSTRING ? STRING : NUMBER;
        return true;
    case LSPCLASS::NAME: {
        const LSPPROC* proc = nullptr;
        const LSPSYMBOL* s = LSPSYMBOLAT(view, t, &proc);
        *type = s != nullptr && s->SCOPE == VELSCOPE::PARAMETER ? PARAMETER : VARIABLE;
        if (s != nullptr && s->SCOPE == VELSCOPE::EXTERNAL)
            *modifiers |= EXTERNAL;
        if (s != nullptr && s->SCOPE == VELSCOPE::GLOBAL)
            *modifiers |= GLOBAL;
        return true;
    }
    default:
        return false;
    }
}
} // namespace

const std::vector<std::string> LSPSEMANTICTYPES = {"keyword",   "function", "variable",
                                                   "parameter", "macro",    "label",
                                                   "number",    "string",   "comment"};
const std::vector<std::string> LSPSEMANTICMODIFIERS = {"declaration", "defaultLibrary", "external",
                                                       "global"};

std::vector<LSPSEMANTIC> LSPSEMANTICS(const LSPVIEW& view, unsigned from, unsigned to) {
    const LSPRECORDS& r = *view.RECORDS;
    std::vector<LSPSEMANTIC> out;
    auto inrange = [&](const LSPPLACE& at) {
        return at.FULL == view.FULL && at.LINE >= from && at.LINE <= to && at.LENGTH > 0;
    };
    for (const LSPTOKEN& t : r.TOKENS) {
        unsigned type, modifiers;
        if (inrange(t.AT) && CLASSOF(view, t, &type, &modifiers)) {
            // A call's or a label's colons are no part of its name.
            unsigned length = t.NAME.empty() ? t.AT.LENGTH : static_cast<unsigned>(t.NAME.size());
            out.push_back({t.AT.LINE, t.AT.COLUMN, std::min(length, t.AT.LENGTH), type, modifiers});
        }
    }
    for (const LSPMACRO& m : r.MACROS)
        if (inrange(m.AT))
            out.push_back(
                {m.AT.LINE, m.AT.COLUMN, static_cast<unsigned>(m.NAME.size()), MACRO, DECLARATION});
    for (const LSPMACROUSE& u : r.USES)
        if (inrange(u.AT))
            out.push_back({u.AT.LINE, u.AT.COLUMN, static_cast<unsigned>(u.NAME.size()), MACRO, 0});
    for (const LSPSKIPPED& k : r.SKIPPED)
        for (unsigned line = std::max(k.LINE, from);
             k.FULL == view.FULL && line <= k.ENDLINE && line <= to && line <= view.LINES.size();
             ++line)
            if (!view.LINES[line - 1].empty())
                out.push_back(
                    {line, 0, static_cast<unsigned>(view.LINES[line - 1].size()), COMMENT, 0});
    std::sort(out.begin(), out.end(), [](const LSPSEMANTIC& a, const LSPSEMANTIC& b) {
        return a.LINE != b.LINE ? a.LINE < b.LINE : a.COLUMN < b.COLUMN;
    });
    return out;
}
