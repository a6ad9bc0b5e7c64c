// K_PPEVAL: reads #if expression text into operators and values and decides,
// by the operators' classes, when a pending operator is applied.
#include "K_PPEVAL.h"

#include <array>

#include "K_CTYPE.h"
#include "K_ENTER.h"
#include "K_STOD.h"

PPEVALREC* PP_CUR = nullptr;

namespace {
constexpr int MAXNUMBER = 32; // the longest number object read

// The blanks of the preprocessor's scanner.
bool isblank(unsigned char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r' || c == 0xFF;
}

unsigned char at(const char* p) {
    return static_cast<unsigned char>(*p);
}

// Length of the number object at p: 0x and hexadecimal digits, 0 and octal
// digits, or a decimal number.
int numberlen(const char* p) {
    int n = 1;
    if (p[0] == '0' && p[1] == 'x') {
        for (n = 2; K_ISXDIGIT(at(p + n)); ++n) {
        }
    } else if (p[0] == '0') {
        while (p[n] >= '0' && p[n] <= '7')
            ++n;
    } else {
        while (K_ISDIGIT(at(p + n)))
            ++n;
    }
    return n;
}

// Reads an operator at the position, after blanks; -1 when there is none
// (the position then rests on the character that is not one).
int readop(PPEVALREC* e) {
    while (isblank(at(e->POS)))
        ++e->POS;
    const char* p = e->POS;
    char c = p[0], d = c != 0 ? p[1] : 0;
    int code = -1, len = 1;
    switch (c) {
    case '<':
        code = d == '=' ? (len = 2, PP_LE) : PP_LT;
        break;
    case '>':
        code = d == '=' ? (len = 2, PP_GE) : PP_GT;
        break;
    case '!':
        code = d == '=' ? (len = 2, PP_NE) : PP_NOT;
        break;
    case '=':
        if (d == '=')
            code = PP_EQ, len = 2;
        break;
    case '(':
        code = PP_OPEN;
        break;
    case ')':
        code = PP_CLOSE;
        break;
    case '*':
        code = PP_MUL;
        break;
    case '/':
        code = PP_DIV;
        break;
    case '+':
        code = PP_ADD;
        break;
    case '^':
        code = PP_XOR;
        break;
    case '~':
        code = PP_COMPL;
        break;
    case '-':
        code = e->STATE == 4 ? PP_NEG : PP_SUB;
        break;
    case '&':
        code = d == '&' ? (len = 2, PP_ANDAND) : PP_AND;
        break;
    case '|':
        code = d == '|' ? (len = 2, PP_OROR) : PP_OR;
        break;
    default:
        break;
    }
    if (code >= 0)
        e->POS += len;
    return code;
}

// Reads operators and values until an operator (or the end) is the current
// token; values go straight onto the value stack.
void nexttoken(PPEVALREC* e) {
    for (;;) {
        const char* before = e->POS;
        int op = readop(e);
        if (op == PP_CLOSE && e->DEPTH == 0) {
            op = -1;
            e->POS = before;
            while (isblank(at(e->POS)))
                ++e->POS;
        }
        if (op >= 0) {
            if (op == PP_OPEN)
                ++e->DEPTH;
            if (op == PP_CLOSE)
                --e->DEPTH;
            e->TOKEN = op;
            return;
        }
        int r = PP_VALUE(&e->POS);
        if (r == -1)
            K_LEAVE(-1);
        if (r == PP_END) {
            e->TOKEN = PP_END;
            return;
        }
        if (e->NVALS >= PP_STACKSIZE)
            K_LEAVE(PP_EFULL);
        if (e->STATE == 0)
            K_LEAVE(PP_ENOOP);
        e->STATE = 0;
    }
}

int top(const PPEVALREC* e) {
    return e->OPS[e->NOPS - 1];
}

void pushop(PPEVALREC* e, int op) {
    if (e->NOPS >= PP_STACKSIZE - 1)
        K_LEAVE(PP_EFULL); // 62 pending besides the bottom
    e->OPS[e->NOPS++] = op;
    e->STATE = 4;
}

// Applies the operator on top of the stack and pops it.
void applytop(PPEVALREC* e) {
    int op = e->OPS[--e->NOPS];
    PP_OPERS[op].FN(op);
}

// One decision on the current token; true when the evaluation is complete.
bool decide(PPEVALREC* e) {
    int tok = e->TOKEN, c = PP_OPERS[tok].TOKCLASS;
    if (e->STATE == 4) {
        if (c != 0)
            K_LEAVE(tok == PP_END && e->NOPS == 1 ? PP_EEMPTY : PP_ENOARG);
        pushop(e, tok);
        return false;
    }
    if (c == 0)
        K_LEAVE(PP_ENOOP);
    if (c <= 9) {
        for (int t; (t = PP_OPERS[top(e)].STACKCLASS) >= 1 && t <= 9 && t >= c;)
            applytop(e);
        pushop(e, tok);
        return false;
    }
    if (tok == PP_CLOSE) {
        while (top(e) != PP_OPEN) {
            if (top(e) == PP_BOTTOM)
                K_LEAVE(-1);
            applytop(e);
        }
        --e->NOPS;
        return false;
    }
    while (top(e) != PP_BOTTOM) {
        if (top(e) == PP_OPEN)
            K_LEAVE(PP_EOPEN);
        applytop(e);
    }
    return true;
}

int evaluate(PPEVALREC* e) {
    do
        nexttoken(e);
    while (!decide(e));
    return 0;
}
} // namespace

void PP_PUSH(std::int32_t value) {
    PPEVALREC* e = PP_CUR;
    if (e->NVALS >= PP_STACKSIZE)
        K_LEAVE(PP_EFULL);
    e->VALS[e->NVALS++] = value;
}

std::int32_t PP_POP() {
    PPEVALREC* e = PP_CUR;
    return e->NVALS > 0 ? e->VALS[--e->NVALS] : 0;
}

int PP_VALUE(const char** ppb) {
    const char* p = *ppb;
    if (*p == 0)
        return PP_END;
    if (!K_ISDIGIT(at(p)))
        return -1;
    int len = numberlen(p);
    if (len > MAXNUMBER)
        return -1;
    std::array<char, MAXNUMBER + 1> text{};
    for (int i = 0; i < len; ++i)
        text[i] = p[i];
    const char* digits = text.data();
    int radix = 10;
    if (len >= 2 && p[1] == 'x')
        radix = 16, digits += 2;
    else if (p[0] == '0')
        radix = 8;
    if (*digits == 0)
        return -1; // 0x alone
    std::uint32_t value = 0;
    if (K_STOGL(&digits, &value, radix) != 0 || *digits != 0)
        return -1;
    p += len;
    if (*p == 'l' || *p == 'L')
        ++p;
    PP_PUSH(static_cast<std::int32_t>(value));
    *ppb = p;
    return 0;
}

int PP_EVAL(const char** pos, std::int32_t* value) {
    PPEVALREC rec{};
    rec.OPS[0] = PP_BOTTOM;
    rec.NOPS = 1;
    rec.STATE = 4;
    rec.TOKEN = PP_BOTTOM;
    rec.POS = *pos;
    PPEVALREC* saved = PP_CUR;
    PP_CUR = &rec;
    int r = K_ENTER(evaluate, &rec);
    *pos = rec.POS;
    *value = PP_POP();
    PP_CUR = saved;
    return r;
}
