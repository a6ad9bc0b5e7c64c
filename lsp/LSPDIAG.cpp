// LSPDIAG: ranges and related places of the translator's errors.
#include "LSPDIAG.h"

#include "VELT.h"
#include "VELTAB.h"

#include <algorithm>

namespace {

constexpr int KEYWORDTOKEN(const char* name) {
    return TKKEYWORD | KEYWORDNUMBER(name);
}

bool SAMELINE(const LSPPLACE& a, const std::string& full, unsigned line) {
    return a.LINE == line && a.FULL == full;
}

// The tokens of a line with a length, in the order of their columns.
std::vector<const LSPTOKEN*> LINETOKENS(const LSPRECORDS& r, const std::string& full,
                                        unsigned line) {
    std::vector<const LSPTOKEN*> tokens;
    for (const LSPTOKEN& t : r.TOKENS)
        if (SAMELINE(t.AT, full, line) && t.AT.LENGTH > 0)
            tokens.push_back(&t);
    std::sort(tokens.begin(), tokens.end(),
              [](const LSPTOKEN* a, const LSPTOKEN* b) { return a->AT.COLUMN < b->AT.COLUMN; });
    return tokens;
}

void RANGEOF(LSPFINDING* f, const LSPTOKEN& t) {
    f->COLUMN = t.AT.COLUMN;
    f->LENGTH = t.TOK == TKARRAY ? t.AT.LENGTH + 1 : t.AT.LENGTH;
}

void TOKENRANGE(LSPFINDING* f, int err, const LSPRECORDS& r) {
    std::vector<const LSPTOKEN*> tokens = LINETOKENS(r, f->FULL, f->LINE);
    std::size_t at = 0; // the fault's token: the first at or after its column
    while (at < tokens.size() && tokens[at]->AT.COLUMN < f->COLUMN)
        ++at;
    bool onone = at < tokens.size() && tokens[at]->AT.COLUMN == f->COLUMN;
    // A statement that begins with a name not followed by "=" is a word the
    // translator does not know: the word is at fault, not what follows it.
    if (err == ESYNTAX && onone && at > 0) {
        const LSPTOKEN& word = *tokens[at - 1];
        bool first = at == 1 || tokens[at - 2]->TOK == TKEOS;
        if (first && word.CLASS == LSPCLASS::NAME && !word.DECLARES) {
            RANGEOF(f, word);
            return;
        }
    }
    if (f->LENGTH > 0)
        return;
    // Never an empty range: the token there, else the last one before it.
    if (onone)
        RANGEOF(f, *tokens[at]);
    else if (at > 0)
        RANGEOF(f, *tokens[at - 1]);
    else
        f->WHOLELINE = true;
}

bool BEFOREPLACE(const LSPPLACE& t, const LSPFINDING& f) {
    return t.FULL == f.FULL && (t.LINE < f.LINE || (t.LINE == f.LINE && t.COLUMN < f.COLUMN));
}

// The structure open where a structure error stopped the translator.
void OPENSTRUCTURE(LSPFINDING* f, const LSPRECORDS& r) {
    const LSPPROC* proc = r.PROCAT(f->FULL, f->LINE);
    int index = -1;
    for (std::size_t i = 0; i < r.PROCS.size(); ++i)
        if (&r.PROCS[i] == proc)
            index = static_cast<int>(i);
    std::vector<std::pair<const LSPTOKEN*, const LSPSTRUCTURE*>> open;
    for (const LSPTOKEN& t : r.TOKENS) {
        if ((index >= 0 && t.PROC != index) || !BEFOREPLACE(t.AT, *f))
            continue;
        bool opens = false;
        const LSPSTRUCTURE* s = LSPSTRUCTUREOF(t.TOK, &opens);
        if (s != nullptr && opens)
            open.emplace_back(&t, s);
        else if (s != nullptr && !open.empty() && open.back().second == s)
            open.pop_back();
    }
    if (open.empty())
        return;
    const auto& [token, structure] = open.back();
    f->RELATED.push_back({token->AT, std::string(structure->WORD) + " opened here is not closed"});
}

} // namespace

const LSPSTRUCTURE* LSPSTRUCTUREOF(int tok, bool* opens) {
    static constexpr LSPSTRUCTURE STRUCTURES[] = {
        {KEYWORDTOKEN("IF"), KWENDIF, "IF"},
        {KEYWORDTOKEN("WHILE"), KWENDWH, "WHILE"},
        {KEYWORDTOKEN("DO"), KWUNTIL, "DO"},
        {KEYWORDTOKEN("VECTOR"), KWENDV, "VECTOR"},
        {KWAPP, KWENDA, "APP"},
    };
    for (const LSPSTRUCTURE& s : STRUCTURES)
        if (tok == s.OPEN || tok == s.CLOSE) {
            *opens = tok == s.OPEN;
            return &s;
        }
    return nullptr;
}

void LSPREFINE(LSPFINDING* f, int err, const LSPRECORDS& records) {
    f->CODE = err;
    if (!f->WHOLELINE)
        TOKENRANGE(f, err, records);
    if (err == ESTRUCTURE || err == EUNEXPECTEDEOF || err == ENESTING)
        OPENSTRUCTURE(f, records);
}

void LSPINCLUDECHAIN(LSPFINDING* f, const std::vector<LSPPLACE>& chain, const LSPRECORDS& records) {
    std::string file = f->FULL;
    for (const LSPPLACE& by : chain) {
        LSPPLACE at = by;
        for (const LSPINCLUDE& i : records.INCLUDES)
            if (SAMELINE(i.AT, by.FULL, by.LINE))
                at = i.AT;
        std::string bare = file.substr(file.find_last_of("\\:") + 1);
        f->RELATED.push_back({at, "#include of " + bare});
        file = by.FULL;
    }
}
