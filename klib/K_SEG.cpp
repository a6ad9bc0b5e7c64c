// K_SEG: named segments, fixed-size byte areas outside the heap that are
// reached only by copying bytes in and out. Each has a handle that is never
// reused, a name (its first 14 characters, matched ignoring case) and a use
// count; all segments form one chain, newest first.
#include "K_SEG.h"

#include "K_COPY.h"
#include "K_CTYPE.h"
#include "K_PANIC.h"

#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

namespace {

constexpr std::size_t NAMELEN = 14;
constexpr std::size_t PARAGRAPH = 16;
constexpr int MAXHANDLE = 32767;
constexpr unsigned PANIC_SEGMENT = 0x8030;
constexpr int E_INUSE = -9;
constexpr int E_NOMEMORY = -10;
constexpr int E_NOTEXIST = -33;

// A segment's bytes come zeroed from the C library, which knows memory the
// system gave it fresh to be zero already and leaves those pages untouched
// until they are used.
struct FREEBYTES {
    void operator()(unsigned char* p) const { std::free(p); }
};

struct SEGMENT {
    unsigned SIZE = 0; // in paragraphs, as requested
    unsigned USES = 0;
    SEGMENT* NEXT = nullptr;
    int HANDLE = 0;
    std::array<char, NAMELEN + 1> NAME{};
    std::unique_ptr<unsigned char[], FREEBYTES> DATA;
};

SEGMENT* CHAIN = nullptr;
// Segments byhandle found, by the low bits of their handles, while they live.
constexpr int FOUNDSLOTS = 8;
std::array<SEGMENT*, FOUNDSLOTS> FOUND{};
int NEXTHANDLE = 1;
unsigned long SGFAILAT = 0;

bool injectfailure() {
    return SGFAILAT != 0 && --SGFAILAT == 0;
}

// Equal names: the first 14 characters, folded.
bool samename(const char* stored, const char* name) {
    for (std::size_t i = 0; i < NAMELEN; ++i) {
        int a = K_TOFOLD(static_cast<unsigned char>(stored[i]));
        int b = K_TOFOLD(static_cast<unsigned char>(name[i]));
        if (a != b)
            return false;
        if (a == 0)
            return true;
    }
    return true;
}

// Copies go to the same few segments in turn: those found before are tried
// first. Handles are never reused, so a live segment with the handle is the
// one the chain holds.
SEGMENT*& foundslot(int handle) {
    return FOUND[static_cast<unsigned>(handle) % FOUNDSLOTS];
}

SEGMENT* byhandle(int handle) {
    SEGMENT*& slot = foundslot(handle);
    if (slot != nullptr && slot->HANDLE == handle)
        return slot;
    for (SEGMENT* s = CHAIN; s != nullptr; s = s->NEXT) {
        if (s->HANDLE == handle) {
            slot = s;
            return s;
        }
    }
    K_PANIC(PANIC_SEGMENT);
}

void unlink(SEGMENT* seg) {
    for (SEGMENT** link = &CHAIN; *link != nullptr; link = &(*link)->NEXT) {
        if (*link == seg) {
            *link = seg->NEXT;
            if (foundslot(seg->HANDLE) == seg)
                foundslot(seg->HANDLE) = nullptr;
            delete seg;
            return;
        }
    }
}

// The segment bytes [offset, offset + length); a range past the segment's
// end is a programming error and ends the process rather than overrun.
unsigned char* range(int handle, std::uint32_t offset, std::size_t length) {
    SEGMENT* seg = byhandle(handle);
    std::size_t bytes = std::size_t{seg->SIZE} * PARAGRAPH;
    if (offset > bytes || length > bytes - offset)
        K_PANIC(PANIC_SEGMENT);
    return seg->DATA.get() + offset;
}

} // namespace

int K_SGCREATE(const char* name, unsigned paragraphs, int) {
    if (NEXTHANDLE > MAXHANDLE || injectfailure())
        return E_NOMEMORY;
    auto* seg = new (std::nothrow) SEGMENT;
    if (seg == nullptr)
        return E_NOMEMORY;
    seg->DATA.reset(
        static_cast<unsigned char*>(std::calloc(std::size_t{paragraphs} * PARAGRAPH, 1)));
    if (seg->DATA == nullptr) {
        delete seg;
        return E_NOMEMORY;
    }
    seg->SIZE = paragraphs;
    seg->USES = 1;
    seg->HANDLE = NEXTHANDLE++;
    std::strncpy(seg->NAME.data(), name, NAMELEN);
    seg->NEXT = CHAIN;
    CHAIN = seg;
    return seg->HANDLE;
}

int K_SGCLOSE(int handle) {
    SEGMENT* seg = byhandle(handle);
    if (seg->USES > 0)
        --seg->USES;
    // The segment closed is the one removed, even when a newer one shares
    // its name.
    if (seg->USES == 0)
        unlink(seg);
    return 0;
}

int K_SGDELETE(const char* name) {
    for (SEGMENT* s = CHAIN; s != nullptr; s = s->NEXT) {
        if (!samename(s->NAME.data(), name))
            continue;
        if (s->USES != 0)
            return E_INUSE;
        unlink(s);
        return 0;
    }
    return E_NOTEXIST;
}

int K_SGCOPYTO(int handle, std::uint32_t offset, const void* source, std::size_t length) {
    K_COPYBYTES(range(handle, offset, length), static_cast<const unsigned char*>(source), length);
    return 0;
}

int K_SGCOPYFR(int handle, std::uint32_t offset, void* dest, std::size_t length) {
    K_COPYBYTES(static_cast<unsigned char*>(dest), range(handle, offset, length), length);
    return 0;
}

void K_SGFAILAT(unsigned long n) {
    SGFAILAT = n;
}
