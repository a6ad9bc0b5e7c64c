// K_OBJECT: classes as records of numbered method slots, and message sending.
#pragma once
#include <cstdint>
#include <type_traits>

// A message argument: an integer or a pointer, passed as a machine word.
using K_ARG = std::intptr_t;
// A method slot: the object first, then up to three message arguments.
using K_METHOD = int (*)(void* object, K_ARG a1, K_ARG a2, K_ARG a3);

constexpr std::uint8_t K_SIGNATURE = 0x6B;

// A class record; SLOTS holds NUM entries, slot i serving method BASE + i.
struct K_CLASS {
    std::uint16_t CAT;
    const K_CLASS* SUPER;
    std::uint16_t LEN; // size of an object, all superclass parts included
    std::uint8_t BASE;
    std::uint8_t SIG_6B;
    std::uint8_t NUM;
    std::uint8_t NCOMP;
    const K_METHOD* SLOTS;
};

// A category table: class records picked by index.
using K_CATTAB = const K_CLASS* const*;

// Every object opens with the pointer to its class.
struct K_OBJHEAD {
    const K_CLASS* PC;
};

template <class T> inline K_ARG K_TOARG(T v) {
    if constexpr (std::is_pointer_v<T>)
        return reinterpret_cast<K_ARG>(v);
    else
        return static_cast<K_ARG>(v);
}
template <class T> inline T K_FROMARG(K_ARG a) {
    if constexpr (std::is_pointer_v<T>)
        return reinterpret_cast<T>(a);
    else
        return static_cast<T>(a);
}

// The class in whose slots the running method was found (null at top level).
const K_CLASS* K_RUNNINGCLASS();
void K_SETRUNNINGCLASS(const K_CLASS* c);

// Method search from class `start` (only the low 8 bits of `method` count);
// sets *found to the class that holds it. Panics 0x8012 / 0x8013.
K_METHOD K_FINDMETHOD(const K_CLASS* start, int method, const K_CLASS** found);

int K_SENDARGS(void* object, int method, K_ARG a1, K_ARG a2, K_ARG a3);
int K_SUPERSENDARGS(void* object, int method, K_ARG a1, K_ARG a2, K_ARG a3);
int K_EXACTSENDARGS(K_CATTAB table, int index, void* object, int method, K_ARG a1, K_ARG a2,
                    K_ARG a3);

// K_SEND(object, method, arguments...): up to three arguments.
template <class... A> inline int K_SEND(void* object, int method, A... args) {
    static_assert(sizeof...(A) <= 3, "at most three message arguments");
    K_ARG v[3] = {K_TOARG(args)...};
    return K_SENDARGS(object, method, v[0], v[1], v[2]);
}
template <class... A> inline int K_SUPERSEND(void* object, int method, A... args) {
    static_assert(sizeof...(A) <= 3, "at most three message arguments");
    K_ARG v[3] = {K_TOARG(args)...};
    return K_SUPERSENDARGS(object, method, v[0], v[1], v[2]);
}
template <class... A>
inline int K_EXACTSEND(K_CATTAB table, int index, void* object, int method, A... args) {
    static_assert(sizeof...(A) <= 3, "at most three message arguments");
    K_ARG v[3] = {K_TOARG(args)...};
    return K_EXACTSENDARGS(table, index, object, method, v[0], v[1], v[2]);
}
#define K_SEND2 K_SEND
#define K_SEND3 K_SEND
#define K_SEND4 K_SEND
#define K_SEND5 K_SEND
#define K_SUPERSEND2 K_SUPERSEND
#define K_SUPERSEND3 K_SUPERSEND
#define K_SUPERSEND4 K_SUPERSEND
#define K_SUPERSEND5 K_SUPERSEND

// Allocate LEN zeroed bytes from the heap with the class pointer in front;
// null when the heap is exhausted.
void* K_CREATE(const K_CLASS* c);
K_CATTAB K_GETLIBH(K_CATTAB table);
void* K_NEWLIBH(K_CATTAB handle, int index);
void* K_NEW(K_CATTAB table, int index);
void K_LINKLIB(K_CATTAB table);

// Create an object and send it `method` inside a trap: leaves with -10 when
// the object cannot be created; when the method leaves with a negative code
// the object is destroyed and that code is passed on. Returns the object.
void* F_NEWSENDARGS(K_CATTAB table, int index, int method, K_ARG a1, K_ARG a2, K_ARG a3);
void* F_NEWLIBHSENDARGS(K_CATTAB handle, int index, int method, K_ARG a1, K_ARG a2, K_ARG a3);
template <class... A> inline void* F_NEWSEND(K_CATTAB table, int index, int method, A... args) {
    static_assert(sizeof...(A) <= 3, "at most three message arguments");
    K_ARG v[3] = {K_TOARG(args)...};
    return F_NEWSENDARGS(table, index, method, v[0], v[1], v[2]);
}
template <class... A>
inline void* F_NEWLIBHSEND(K_CATTAB handle, int index, int method, A... args) {
    static_assert(sizeof...(A) <= 3, "at most three message arguments");
    K_ARG v[3] = {K_TOARG(args)...};
    return F_NEWLIBHSENDARGS(handle, index, method, v[0], v[1], v[2]);
}

// Method 0 of the root class: destroy components, release the record.
int ROOT_DESTROY(void* object, K_ARG, K_ARG, K_ARG);
// A method that returns at once.
int K_DUMMY(void* object, K_ARG, K_ARG, K_ARG);
