// LSPSIGHELP: the signature whose arguments the cursor is in, found by the
// tokens the translator read before it on its line: the open bracket of a
// built-in function or of a procedure of the module, else the statement
// keyword that begins the statement.
#include "LSPFEAT.h"

#include "VELT.h"

#include <algorithm>

namespace {

// The arguments of a form, split at the commas outside brackets: the byte
// ranges of `label` from `from` to `to`.
std::vector<std::pair<unsigned, unsigned>> SPLIT(const std::string& label, std::size_t from,
                                                 std::size_t to) {
    // Both ends are offsets into the whole label, not into the argument text: "F(A, B)" split from
    // 2 to 6 gives {2,3} and {5,6}.
    std::vector<std::pair<unsigned, unsigned>> params;
    int depth = 0;
    std::size_t start = from;
    // Trims the blanks around the piece from `start` to `end`. A piece left empty adds nothing, so
    // "()" has no parameters.
    auto add = [&](std::size_t end) {
        while (start < end && label[start] == ' ')
            ++start;
        while (end > start && label[end - 1] == ' ')
            --end;
        if (end > start)
            params.emplace_back(static_cast<unsigned>(start), static_cast<unsigned>(end));
    };
    for (std::size_t i = from; i < to; ++i) {
        char c = label[i];
        // A comma in brackets does not split: "field [, field ...]" stays one parameter, and its
        // "..." is what ACTIVE looks for.
        depth += c == '(' || c == '[' ? 1 : c == ')' || c == ']' ? -1 : 0;
        if (c == ',' && depth == 0) {
            add(i);
            start = i + 1;
        }
    }
    // The last argument has no comma behind it.
    add(to);
    return params;
}

// Leaves `form` as it was when the word is no statement or its row has no form text.
bool STATEMENTFORM(const std::string& word, LSPSIGNATUREFORM* form) {
    const STATEMENTROW* row = STATEMENTBYNAME(word.c_str());
    if (row == nullptr || row->FORM == nullptr || *row->FORM == 0)
        return false;
    // A structure's form is its first line's.
    std::string label = row->FORM;
    // Without " / " find gives npos, and substr then keeps the whole form.
    label = label.substr(0, label.find(" / "));
    // The arguments begin after the first blank; a form of one word has none.
    std::size_t args = label.find(' ');
    form->LABEL = label;
    form->PARAMS =
        args == std::string::npos ? decltype(form->PARAMS){} : SPLIT(label, args + 1, label.size());
    form->DOC = "Statement keyword";
    return true;
}

// Expects the name in the case the function table uses; the caller passes it through LSPUPPER. A
// name without a signature gives "" and so false.
bool FUNCTIONFORM(const std::string& word, LSPSIGNATUREFORM* form) {
    std::string label = LSPSIGNATURE(word.c_str());
    std::size_t open = label.find('(');
    if (label.empty() || open == std::string::npos)
        return false;
    // Finds the bracket that matches the first one, so that neither brackets nested in the
    // arguments nor text after the list end up in a parameter. `depth` is 1 after the first step,
    // so the loop cannot stop at once.
    std::size_t close = open;
    for (int depth = 0; close < label.size(); ++close) {
        depth += label[close] == '(' ? 1 : label[close] == ')' ? -1 : 0;
        if (depth == 0)
            break;
    }
    form->LABEL = label;
    form->PARAMS = SPLIT(label, open + 1, std::min(close, label.size()));
    form->DOC = "Built-in function";
    return true;
}

// Builds the label from the names as they stand in the source. Each parameter's range is taken
// from the label's length just before its name is added: for P with A and B the label is "P:(A,
// B)" and the ranges are {3,4} and {6,7}.
bool PROCEDUREFORM(const LSPVIEW& view, const LSPPROC& proc, LSPSIGNATUREFORM* form) {
    std::string label = LSPNAMEOF(view, proc.AT) + ":(";
    form->PARAMS.clear();
    std::string doc;
    for (const LSPSYMBOL* p : LSPPARAMETERSOF(proc)) {
        if (!form->PARAMS.empty())
            label += ", ";
        std::string name = LSPNAMEOF(view, p->AT);
        form->PARAMS.emplace_back(static_cast<unsigned>(label.size()),
                                  static_cast<unsigned>(label.size() + name.size()));
        label += name;
    }
    form->LABEL = label + ")";
    form->DOC = std::string(LSPTYPENAME(proc.TYPE)) + " procedure, " + LSPWHERE(proc.AT);
    return true;
}

// The argument after `commas` commas; past the last, the last when it
// repeats ("field [, field ...]").
unsigned ACTIVE(const LSPSIGNATUREFORM& form, unsigned commas) {
    // Also keeps back() below from being called on an empty list.
    if (form.PARAMS.empty() || commas < form.PARAMS.size())
        return commas;
    const auto& [from, to] = form.PARAMS.back();
    bool repeats = form.LABEL.substr(from, to - from).find("...") != std::string::npos;
    // With the single parameter "field [, field ...]" two commas give 0, that same parameter; a
    // form that does not repeat gives the count itself, an index past its last parameter.
    return repeats ? static_cast<unsigned>(form.PARAMS.size() - 1) : commas;
}

bool IS(const LSPTOKEN& t, int tok) {
    return t.TOK == tok;
}

} // namespace

// Walks left from the cursor, counting the commas of the innermost argument list still open.
// `form` and `active` are meant for use only when it returns true.
bool LSPSIGNATUREHELP(const LSPVIEW& view, unsigned line, unsigned column, LSPSIGNATUREFORM* form,
                      unsigned* active) {
    // Only tokens that end at or before the cursor count: directly behind "(" the bracket is in,
    // while a word the cursor stands inside is not. The pointers lead into the view's records.
    std::vector<const LSPTOKEN*> before;
    for (const LSPTOKEN& t : view.RECORDS->TOKENS)
        if (t.AT.LINE == line && t.AT.FULL == view.FULL && t.AT.LENGTH > 0 &&
            t.AT.COLUMN + t.AT.LENGTH <= column)
            before.push_back(&t);
    // The walk below takes its neighbours by index, so the tokens must be in column order.
    std::sort(before.begin(), before.end(),
              [](const LSPTOKEN* a, const LSPTOKEN* b) { return a->AT.COLUMN < b->AT.COLUMN; });
    // Brackets closed left of the cursor whose opening one has not been met yet. While it is above
    // 0, commas and keywords belong to a finished list and are passed over.
    int depth = 0;
    unsigned commas = 0;
    for (std::size_t i = before.size(); i-- > 0;) {
        const LSPTOKEN& t = *before[i];
        if (IS(t, OPCLOSE)) {
            ++depth;
        } else if (IS(t, OPOPEN) && depth > 0) {
            --depth;
        } else if (IS(t, OPOPEN)) {
            // What stands directly before the open bracket decides whether it begins an argument
            // list.
            const LSPTOKEN* callee = i > 0 ? before[i - 1] : nullptr;
            bool found = false;
            if (callee != nullptr && callee->CLASS == LSPCLASS::FUNCTION)
                found = FUNCTIONFORM(LSPUPPER(LSPWRITTEN(view, callee->AT)), form);
            else if (callee != nullptr && callee->CLASS == LSPCLASS::CALL)
                if (const LSPPROC* p = view.RECORDS->PROCNAMED(callee->NAME))
                    found = PROCEDUREFORM(view, *p, form);
            if (found) {
                *active = ACTIVE(*form, commas);
                return true;
            }
            // In "F(A, (B" the inner bracket has no callee: the count starts again, the comma
            // before it makes 1, and F's second argument is the active one.
            commas = 0; // a bracket of an expression or a subscript: the argument it is in
        } else if (depth == 0 && IS(t, TKCOMMA)) {
            ++commas;
        } else if (depth == 0 && IS(t, TKEOS)) {
            // The statement keyword further left belongs to a statement that has ended, so it must
            // not be used.
            return false;
        } else if (depth == 0 && t.CLASS == LSPCLASS::STATEMENT) {
            // Reached only outside all brackets met so far: for a keyword followed by "A, B" one
            // comma was counted, so the second argument is active. The search ends here even if
            // the keyword has no form.
            bool found = STATEMENTFORM(LSPUPPER(LSPWRITTEN(view, t.AT)), form);
            *active = ACTIVE(*form, commas);
            return found;
        }
    }
    return false;
}
