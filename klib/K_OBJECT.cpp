// K_OBJECT: objects whose first field points to their class, and messages
// sent by method number to the nearest class in the chain that defines them.
#include "K_OBJECT.h"

#include "K_ALLOC.h"
#include "K_ENTER.h"
#include "K_PANIC.h"

#include <cstring>

namespace {

constexpr unsigned PANIC_NOMETHOD = 0x8012;
constexpr unsigned PANIC_BADCLASS = 0x8013;
constexpr int E_NOMEMORY = -10;

// The class in whose slots the running method was found.
const K_CLASS* RUNNING = nullptr;

// Calls the method found in class `found`, with that class running for the
// duration of the call. A K_LEAVE out of the method skips the restore; the
// K_ENTER it returns to puts back the running class of its own.
int callmethod(const K_CLASS* found, K_METHOD m, void* object, K_ARG a1, K_ARG a2, K_ARG a3) {
    const K_CLASS* previous = RUNNING;
    RUNNING = found;
    int result = m(object, a1, a2, a3);
    RUNNING = previous;
    return result;
}

int sendfrom(const K_CLASS* start, void* object, int method, K_ARG a1, K_ARG a2, K_ARG a3) {
    const K_CLASS* found = nullptr;
    K_METHOD m = K_FINDMETHOD(start, method, &found);
    return callmethod(found, m, object, a1, a2, a3);
}

// Arguments of a send made inside a trap (F_NEWSEND).
struct SENDCALL {
    void* OBJECT;
    int METHOD;
    K_ARG A1, A2, A3;
};

int sendthunk(void* p) {
    auto* s = static_cast<SENDCALL*>(p);
    return K_SENDARGS(s->OBJECT, s->METHOD, s->A1, s->A2, s->A3);
}

} // namespace

const K_CLASS* K_RUNNINGCLASS() {
    return RUNNING;
}

void K_SETRUNNINGCLASS(const K_CLASS* c) {
    RUNNING = c;
}

K_METHOD K_FINDMETHOD(const K_CLASS* start, int method, const K_CLASS** found) {
    const unsigned m = static_cast<unsigned>(method) & 0xFFu;
    for (const K_CLASS* c = start;; c = c->SUPER) {
        if (c == nullptr)
            K_PANIC(PANIC_NOMETHOD);
        if (c->SIG_6B != K_SIGNATURE)
            K_PANIC(PANIC_BADCLASS);
        // A number below BASE wraps to a large slot index and passes on.
        const unsigned i = (m - c->BASE) & 0xFFu;
        if (i < c->NUM && c->SLOTS[i] != nullptr) {
            *found = c;
            return c->SLOTS[i];
        }
    }
}

int K_SENDARGS(void* object, int method, K_ARG a1, K_ARG a2, K_ARG a3) {
    if (object == nullptr)
        K_PANIC(PANIC_NOMETHOD);
    const K_CLASS* c = static_cast<K_OBJHEAD*>(object)->PC;
    if (c == nullptr)
        K_PANIC(PANIC_NOMETHOD);
    return sendfrom(c, object, method, a1, a2, a3);
}

int K_SUPERSENDARGS(void* object, int method, K_ARG a1, K_ARG a2, K_ARG a3) {
    const K_CLASS* start = RUNNING != nullptr ? RUNNING->SUPER : nullptr;
    return sendfrom(start, object, method, a1, a2, a3);
}

int K_EXACTSENDARGS(K_CATTAB table, int index, void* object, int method, K_ARG a1, K_ARG a2,
                    K_ARG a3) {
    return sendfrom(table[index], object, method, a1, a2, a3);
}

void* K_CREATE(const K_CLASS* c) {
    void* object = K_ALLOC(c->LEN);
    if (object == nullptr)
        return nullptr;
    std::memset(object, 0, c->LEN);
    static_cast<K_OBJHEAD*>(object)->PC = c;
    return object;
}

K_CATTAB K_GETLIBH(K_CATTAB table) {
    return table;
}

void* K_NEWLIBH(K_CATTAB handle, int index) {
    return K_CREATE(handle[index]);
}

void* K_NEW(K_CATTAB table, int index) {
    return K_NEWLIBH(K_GETLIBH(table), index);
}

void K_LINKLIB(K_CATTAB) {}

void* F_NEWLIBHSENDARGS(K_CATTAB handle, int index, int method, K_ARG a1, K_ARG a2, K_ARG a3) {
    void* object = K_NEWLIBH(handle, index);
    if (object == nullptr)
        K_LEAVE(E_NOMEMORY);
    SENDCALL call{object, method, a1, a2, a3};
    int result = K_ENTERCALL(sendthunk, &call);
    if (result < 0) {
        K_SENDARGS(object, 0, 0, 0, 0);
        K_LEAVE(result);
    }
    return object;
}

void* F_NEWSENDARGS(K_CATTAB table, int index, int method, K_ARG a1, K_ARG a2, K_ARG a3) {
    return F_NEWLIBHSENDARGS(K_GETLIBH(table), index, method, a1, a2, a3);
}

int ROOT_DESTROY(void* object, K_ARG, K_ARG, K_ARG) {
    auto* bytes = static_cast<unsigned char*>(object);
    for (const K_CLASS* c = static_cast<K_OBJHEAD*>(object)->PC; c->SUPER != nullptr;
         c = c->SUPER) {
        // This class's own part opens with NCOMP pointers to component objects.
        void** components = reinterpret_cast<void**>(bytes + c->SUPER->LEN);
        for (unsigned i = 0; i < c->NCOMP; ++i) {
            if (components[i] != nullptr) {
                K_SENDARGS(components[i], 0, 0, 0, 0);
                components[i] = nullptr;
            }
        }
    }
    K_FREE(object);
    return 0;
}

int K_DUMMY(void*, K_ARG, K_ARG, K_ARG) {
    return 0;
}
