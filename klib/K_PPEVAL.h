// K_PPEVAL: the preprocessor's #if evaluator: operator precedence over 32-bit
// signed integers with a stack of pending operators and a stack of values.
#pragma once
#include <cstdint>

// Failure codes of PP_EVAL besides -1 (text that is not an expression).
enum : int {
    PP_EDIVZERO = 0x812D, // division by zero
    PP_EEMPTY = 0x812E,   // the text ended before any operand
    PP_EFULL = 0x812F,    // a stack is full
    PP_EOPEN = 0x8130,    // an open bracket without close bracket
    PP_ENOOP = 0x8131,    // a value or prefix token where an operator belongs
    PP_ENOARG = 0x8132,   // an operator or the end where an operand belongs
};

// Operator codes; the order is that of the operator table.
enum : int {
    PP_LT,
    PP_GT,
    PP_LE,
    PP_GE,
    PP_NE,
    PP_EQ,
    PP_CLOSE,
    PP_OPEN,
    PP_MUL,
    PP_DIV,
    PP_ADD,
    PP_SUB,
    PP_NEG,
    PP_ANDAND,
    PP_AND,
    PP_OROR,
    PP_OR,
    PP_NOT,
    PP_XOR,
    PP_COMPL,
    PP_BOTTOM,
    PP_END,
    PP_NOPS
};

constexpr int PP_STACKSIZE = 64;

// One running evaluation.
struct PPEVALREC {
    int OPS[PP_STACKSIZE]; // pending operator codes, OPS[0] the bottom
    int NOPS;
    std::int32_t VALS[PP_STACKSIZE]; // pending values
    int NVALS;
    int STATE;       // 4 an operand is expected, 0 an operator
    int TOKEN;       // the operator code just read
    int DEPTH;       // open brackets minus close brackets read
    const char* POS; // where reading continues
};

// An operator's classes and its routine (null for brackets and the ends).
struct PPOPER {
    int TOKCLASS;   // when read: 0 prefix, 1..9 infix, 10 close, 11 end, -1 never read
    int STACKCLASS; // on the stack: how strongly it binds; -1 never stacked
    void (*FN)(int code);
};
extern const PPOPER PP_OPERS[PP_NOPS];

extern PPEVALREC* PP_CUR; // the running evaluation

// Evaluates the text at *pos; 0 with the value in *value, else a failure code.
// *pos is moved to where evaluation stopped.
int PP_EVAL(const char** pos, std::int32_t* value);
// 0 a number was read and pushed; 21 end of the text; -1 not a number.
int PP_VALUE(const char** ppb);
void PP_PUSH(std::int32_t value);
std::int32_t PP_POP();

// Operator routines: pop the operands (right first), push the result.
void FN_CMP(int code);
void FN_LOG(int code);
void FN_BIT(int code);
void FN_MULT(int code);
void FN_DIV(int code);
void FN_ADD(int code);
void FN_SUB(int code);
void FN_NEG(int code);
