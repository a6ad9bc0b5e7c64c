// K_PPOPER: the #if evaluator's operator table and routines. Arithmetic is
// on 32-bit signed values and wraps.
#include <cstdint>

#include "K_ENTER.h"
#include "K_PPEVAL.h"

namespace {
std::int32_t wrap(std::uint32_t v) {
    return static_cast<std::int32_t>(v);
}
std::uint32_t bits(std::int32_t v) {
    return static_cast<std::uint32_t>(v);
}
} // namespace

// Token class decides what happens when the operator is read, stack class how
// strongly it binds once pending; prefix operators bind at 9 on the stack.
const PPOPER PP_OPERS[PP_NOPS] = {
    {7, 7, FN_CMP},    // PP_LT      <
    {7, 7, FN_CMP},    // PP_GT      >
    {7, 7, FN_CMP},    // PP_LE      <=
    {7, 7, FN_CMP},    // PP_GE      >=
    {6, 6, FN_CMP},    // PP_NE      !=
    {6, 6, FN_CMP},    // PP_EQ      ==
    {10, -1, nullptr}, // PP_CLOSE   )
    {0, 0, nullptr},   // PP_OPEN    (
    {9, 9, FN_MULT},   // PP_MUL     *
    {9, 9, FN_DIV},    // PP_DIV     /
    {8, 8, FN_ADD},    // PP_ADD     +
    {8, 8, FN_SUB},    // PP_SUB     infix -
    {0, 9, FN_NEG},    // PP_NEG     unary -
    {2, 2, FN_LOG},    // PP_ANDAND  &&
    {5, 5, FN_BIT},    // PP_AND     &
    {1, 1, FN_LOG},    // PP_OROR    ||
    {3, 3, FN_BIT},    // PP_OR      |
    {0, 9, FN_LOG},    // PP_NOT     !
    {4, 4, FN_BIT},    // PP_XOR     ^
    {0, 9, FN_LOG},    // PP_COMPL   ~
    {-1, 10, nullptr}, // PP_BOTTOM  bottom of the operator stack
    {11, -1, nullptr}, // PP_END     end of the text
};

// a < b, a > b, a <= b, a >= b, a != b, a == b: true is -1, false 0
void FN_CMP(int code) {
    std::int32_t b = PP_POP(), a = PP_POP();
    bool r = false;
    switch (code) {
    case PP_LT:
        r = a < b;
        break;
    case PP_GT:
        r = a > b;
        break;
    case PP_LE:
        r = a <= b;
        break;
    case PP_GE:
        r = a >= b;
        break;
    case PP_NE:
        r = a != b;
        break;
    default:
        r = a == b;
        break;
    }
    PP_PUSH(r ? -1 : 0);
}

// a && b, a || b (both always evaluated), !a, ~a
void FN_LOG(int code) {
    std::int32_t b = PP_POP();
    switch (code) {
    case PP_NOT:
        PP_PUSH(b == 0 ? 1 : 0);
        return;
    case PP_COMPL:
        PP_PUSH(wrap(~bits(b)));
        return;
    default:
        break;
    }
    std::int32_t a = PP_POP();
    if (code == PP_ANDAND)
        PP_PUSH(a != 0 && b != 0 ? 1 : 0);
    else
        PP_PUSH(a != 0 || b != 0 ? 1 : 0);
}

// a & b, a | b, a ^ b
void FN_BIT(int code) {
    std::uint32_t b = bits(PP_POP()), a = bits(PP_POP());
    PP_PUSH(wrap(code == PP_AND ? a & b : code == PP_OR ? a | b : a ^ b));
}

// a * b: the low 32 bits of the product
void FN_MULT(int) {
    std::uint32_t b = bits(PP_POP()), a = bits(PP_POP());
    PP_PUSH(wrap(a * b));
}

// a / b: truncated toward zero; a zero divisor fails the evaluation
void FN_DIV(int) {
    std::int32_t b = PP_POP(), a = PP_POP();
    if (b == 0)
        K_LEAVE(PP_EDIVZERO);
    if (b == -1)
        PP_PUSH(wrap(0u - bits(a))); // the one quotient that wraps
    else
        PP_PUSH(a / b);
}

// a + b
void FN_ADD(int) {
    std::uint32_t b = bits(PP_POP()), a = bits(PP_POP());
    PP_PUSH(wrap(a + b));
}

// a - b
void FN_SUB(int) {
    std::uint32_t b = bits(PP_POP()), a = bits(PP_POP());
    PP_PUSH(wrap(a - b));
}

// -a
void FN_NEG(int) {
    PP_PUSH(wrap(0u - bits(PP_POP())));
}
