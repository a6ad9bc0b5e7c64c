// VELDRAFT: the first pass's QCode kept as a draft of the second.
//
// Both passes over a procedure emit the same bytes but for the operand words
// that only the end of the procedure settles: a variable's or a called
// procedure's frame offset, which the header's fix-ups give, and a label's
// distance, which is 0 while the label may still lie ahead. In mode 0 the
// first pass stores its QCode (WRITEENABLED from the start) and notes where
// each such word lands; in mode 2 it notes only the labels. Between the
// passes the labels are looked up, and once the header has given every
// symbol its place the words are patched: the draft is then the QCode the
// second pass would write, and that pass is left out.
//
// The draft answers only for what it has seen whole. Whatever it cannot
// answer for sends the procedure through the second pass as before, which
// then raises what it raised before, where it raised it: a label that is
// missing, a header and QCode together over a cell's 65,535 bytes, room
// that could not be had for the draft, more words than the table holds, a
// word whose buffer was given back unwritten.
//
// A variable's or a procedure's word is noted once its operand buffer has
// gone into the QCode. A label's distance is taken while its operand buffer
// is being filled: that word waits, tied to its buffer, until WRITEBYTES
// appends the buffer and so tells where the word lands. Words land in the
// order of the QCode, so the table of landed words stays sorted by position,
// which lets a byte opened at an earlier offset (INSERTQCODEBYTE) move the
// words behind it without a search.
#include "VELT.h"

#include <array>
#include <cstring>

namespace {

constexpr unsigned WAITINGWORDS = 64; // words noted in buffers not yet appended

enum : std::uint8_t {
    WORDOFSYMBOL, // WHAT: the symbol's number; the word is its final offset
    WORDOFLABEL,  // WHAT: QCode position when the distance was taken; NAME: the label
    WORDREADY,    // WHAT: the word itself
};

struct DRAFTWORD {
    std::uint16_t AT; // offset of the word in the QCode
    std::uint16_t WHAT;
    std::uint8_t KIND;
    char NAME[sizeof(SYMBOL::NAME)];
    std::uint8_t SPARE;
};
static_assert(sizeof(DRAFTWORD) == 16);

struct WAITINGWORD {
    const K_QUE* LINK;      // the operand buffer that holds the word
    const std::uint8_t* IN; // where in it
    DRAFTWORD WORD;
};

} // namespace

// The draft's table of one translation, taken from the heap with the other memos.
struct DRAFTMEMO {
    unsigned COUNT;                                // words landed
    std::array<WAITINGWORD, WAITINGWORDS> WAITING; // T->DRAFTWAITING of them
    std::array<DRAFTWORD, DRAFTWORDS> WORDS;
};

const std::size_t DRAFTMEMOBYTES = sizeof(DRAFTMEMO);

DRAFTMEMO* STARTDRAFTMEMO(void* block) {
    auto* memo = static_cast<DRAFTMEMO*>(block);
    memo->COUNT = 0;
    return memo;
}

// The draft gives up: the first pass goes on only counting, and the second
// pass will run.
void LOSEDRAFT() {
    T->DRAFTING = 0;
    T->DRAFTWAITING = 0;
    T->WRITEENABLED = 0;
}

namespace {

void LAND(const DRAFTWORD& word) {
    DRAFTMEMO* memo = T->DRAFTMEMO;
    if (memo->COUNT == DRAFTWORDS) {
        LOSEDRAFT();
        return;
    }
    memo->WORDS[memo->COUNT++] = word;
}

// A word noted at `in`, in the newest operand buffer.
void NOTEWORD(std::uint8_t* in, const DRAFTWORD& word) {
    if (T->DRAFTING == DRAFTLABELS) { // no QCode kept: where it lands does not matter
        LAND(word);
        return;
    }
    if (T->DRAFTWAITING == WAITINGWORDS) {
        LOSEDRAFT();
        return;
    }
    WAITINGWORD& w = T->DRAFTMEMO->WAITING[T->DRAFTWAITING++];
    w.LINK = T->WRITECELLS.PREV;
    w.IN = in;
    w.WORD = word;
}

} // namespace

void STARTDRAFT() {
    DRAFTMEMO* memo = T->DRAFTMEMO;
    T->DRAFTING = 0;
    T->DRAFTWAITING = 0;
    if (memo == nullptr || T->ERRORPOSITION >= 0)
        return;
    memo->COUNT = 0;
    T->DRAFTING = T->WRITINGALLOWED ? DRAFTQCODE : DRAFTLABELS;
    if (T->DRAFTING == DRAFTQCODE)
        T->WRITEENABLED = 1;
}

void NOTESYMBOLWORD(unsigned at, unsigned number) {
    DRAFTWORD word{};
    word.AT = static_cast<std::uint16_t>(at);
    word.WHAT = static_cast<std::uint16_t>(number);
    word.KIND = WORDOFSYMBOL;
    LAND(word);
}

namespace {

DRAFTWORD LABELWORD(unsigned from, const SYMBOL* wanted) {
    DRAFTWORD word{};
    word.KIND = WORDOFLABEL;
    word.WHAT = static_cast<std::uint16_t>(from);
    std::memcpy(word.NAME, wanted->NAME, sizeof word.NAME);
    return word;
}

} // namespace

void NOTELABELWORD(std::uint8_t* in, const SYMBOL* wanted) {
    NOTEWORD(in, LABELWORD(QCODEPOSITION(), wanted));
}

void NOTELANDEDLABELWORD(unsigned at, unsigned from, const SYMBOL* wanted) {
    DRAFTWORD word = LABELWORD(from, wanted);
    word.AT = static_cast<std::uint16_t>(at);
    LAND(word);
}

void LANDWAITINGWORDS(const K_QUE* link, const std::uint8_t* data, const std::uint8_t* end) {
    DRAFTMEMO* memo = T->DRAFTMEMO;
    unsigned position = QCODEPOSITION();
    unsigned i = 0;
    while (i < T->DRAFTWAITING) {
        WAITINGWORD& w = memo->WAITING[i];
        if (w.LINK != link) {
            ++i;
            continue;
        }
        if (w.IN < data || w.IN + 2 > end) { // not among the bytes appended
            LOSEDRAFT();
            return;
        }
        DRAFTWORD word = w.WORD;
        word.AT = static_cast<std::uint16_t>(position + (w.IN - data));
        w = memo->WAITING[--T->DRAFTWAITING];
        LAND(word);
        if (T->DRAFTING == 0)
            return;
    }
}

void DROPWAITINGWORDS(const K_QUE* link) {
    for (unsigned i = 0; i < T->DRAFTWAITING; ++i)
        if (T->DRAFTMEMO->WAITING[i].LINK == link) {
            LOSEDRAFT();
            return;
        }
}

void MOVELANDEDWORDS(unsigned position) {
    DRAFTMEMO* memo = T->DRAFTMEMO;
    for (unsigned i = memo->COUNT; i-- > 0 && memo->WORDS[i].AT >= position;)
        ++memo->WORDS[i].AT;
}

bool FINISHDRAFT() {
    DRAFTMEMO* memo = T->DRAFTMEMO;
    bool usable = T->DRAFTING != 0 && T->DRAFTWAITING == 0;
    T->DRAFTING = 0;
    if (!usable)
        return false;
    for (unsigned i = 0; i < memo->COUNT; ++i) {
        DRAFTWORD& word = memo->WORDS[i];
        if (word.KIND != WORDOFLABEL)
            continue;
        SYMBOL wanted; // only the kind and the name are looked at
        std::memcpy(wanted.NAME, word.NAME, sizeof wanted.NAME);
        wanted.KIND = TKLABEL;
        const SYMBOL* label = FINDPADDEDSYMBOL(&wanted);
        if (label == nullptr)
            return false; // the second pass names the reference
        word.WHAT = static_cast<std::uint16_t>(label->OFFSET - word.WHAT);
        word.KIND = WORDREADY;
    }
    return true;
}

void PATCHDRAFT(std::uint8_t* qcode) {
    const DRAFTMEMO* memo = T->DRAFTMEMO;
    const auto* symbols = reinterpret_cast<const SYMBOL*>(T->SYMBOLCELL.BASE);
    for (unsigned i = 0; i < memo->COUNT; ++i) {
        const DRAFTWORD& word = memo->WORDS[i];
        PUT16(qcode + word.AT, word.KIND == WORDREADY ? word.WHAT : symbols[word.WHAT].OFFSET);
    }
}
