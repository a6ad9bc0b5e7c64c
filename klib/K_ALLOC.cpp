// K_ALLOC: the library's first-fit heap over one arena. Free blocks are
// chained in address order and merged with their neighbours on release, so
// a growing buffer can often be extended where it lies.
//
// Layout: every block opens with a size word, the block's total size in
// bytes, size word included; the caller's pointer follows it. A free block
// keeps the address of the next free block after its size word. The size
// word is as wide as a pointer, and block sizes are multiples of 16 with
// every caller's pointer on a 16-byte boundary, so doubles and pointers
// stored in a block are aligned. (A 16-bit heap would round to 2 bytes with
// a 2-byte word and a 4-byte least block; here the least block is 16 bytes.)
// The bytes after the last block keep the fill 0xA5 as an end marker.
#include "K_ALLOC.h"

#include "K_PANIC.h"

#include <cstdint>
#include <cstring>

namespace {

struct FREEBLK {
    std::size_t SIZE;
    FREEBLK* NEXT;
};

constexpr std::size_t WORD = sizeof(std::size_t); // the size word
constexpr std::size_t GRAIN = 16;                 // block sizes and pointer alignment
constexpr std::size_t MINBLOCK = 16;              // size word and free-chain link
constexpr std::size_t MARKER = 8;                 // end-marker bytes
constexpr unsigned char FILL = 0xA5;
static_assert(sizeof(FREEBLK) <= MINBLOCK);

constexpr unsigned PANIC_HEAP = 0x8410;
enum HEAPFAULT : int {
    HF_BADBLOCK = 1,    // pointer not at a valid block
    HF_OVERLAPNEXT = 2, // released block overlaps the next free block
    HF_OVERLAPPREV = 3, // released block overlaps the previous free block
    HF_GROWOVERLAP = 4, // grown block overlaps the next free block
    HF_MARKER = 9,      // end marker overwritten
};

// The latest allocation as it was made, while nothing else has changed the
// heap since: the block (null when there is none), the chain entry before it
// (a free block or the head), and the size word it was handed out with, its
// lowest bit set when the rest of its free block stayed in the chain right
// after it (sizes are multiples of 16).
struct TAKEN {
    unsigned char* BLOCK = nullptr;
    FREEBLK* PREV = nullptr;
    std::size_t SIZE = 0;
};
constexpr std::size_t SPLITBIT = 1;

// The heap's range and its free chain (HEAD.SIZE stays 0), with the latest
// allocation. Free blocks never touch (each release merges), so the chain is
// fixed by which blocks are in use: releasing the latest allocation before
// anything else has changed gives back exactly the chain that stood before
// it was made, and that is put back from the record.
struct HEAP {
    unsigned char* START = nullptr;
    unsigned char* MARK = nullptr; // the end marker; blocks end at or before it
    FREEBLK HEAD = {0, nullptr};
    unsigned long FAILAT = 0; // allocations until an injected failure (0: none)
    TAKEN LATEST;
};
HEAP H;

void forgetlatest() {
    H.LATEST.BLOCK = nullptr;
}

void notelatest(unsigned char* block, FREEBLK* prev, std::size_t size, bool split) {
    H.LATEST = TAKEN{block, prev, size | (split ? SPLITBIT : 0)};
}

[[noreturn]] void heapfault(int reason, void* address) {
    HEAPSTAT = reason;
    BAD_HEAP = address;
    K_PANIC(PANIC_HEAP);
}

unsigned char* bytes(void* p) {
    return static_cast<unsigned char*>(p);
}
std::size_t& sizeword(unsigned char* block) {
    return *reinterpret_cast<std::size_t*>(block);
}
unsigned char* blockof(void* p) {
    return bytes(p) - WORD;
}

// Block size for a request: size word added, rounded up to the grain;
// 0 when the request cannot be met at all.
std::size_t needed(std::size_t request) {
    if (request > SIZE_MAX - WORD - GRAIN)
        return 0;
    std::size_t n = (request + WORD + GRAIN - 1) / GRAIN * GRAIN;
    return n < MINBLOCK ? MINBLOCK : n;
}

bool injectfailure() {
    if (H.FAILAT == 0)
        return false;
    return --H.FAILAT == 0;
}

// The marker's bytes are read as one word and compared at once.
void checkmarker() {
    static_assert(MARKER == sizeof(std::uint64_t));
    std::uint64_t marker;
    std::memcpy(&marker, H.MARK, MARKER);
    if (marker != 0x0101010101010101u * FILL)
        heapfault(HF_MARKER, H.MARK);
}

// The block behind a caller's pointer, after the checks every release,
// resize and length query makes.
[[gnu::always_inline]] inline unsigned char* checkblock(void* p) {
    if (H.START == nullptr)
        heapfault(HF_BADBLOCK, p);
    checkmarker();
    unsigned char* block = blockof(p);
    if (block < H.START || block >= H.MARK || reinterpret_cast<std::uintptr_t>(p) % GRAIN != 0)
        heapfault(HF_BADBLOCK, block);
    std::size_t size = sizeword(block);
    if (size < MINBLOCK || size % GRAIN != 0 || size > static_cast<std::size_t>(H.MARK - block))
        heapfault(HF_BADBLOCK, block);
    return block;
}

// The last free block at or below `block` (or the head) in the chain.
FREEBLK* freebefore(unsigned char* block) {
    FREEBLK* prev = &H.HEAD;
    while (prev->NEXT != nullptr && bytes(prev->NEXT) <= block)
        prev = prev->NEXT;
    return prev;
}

// Puts the block of `size` bytes at `block` into the free chain, merging it
// with the free blocks that touch it. Kept inline: K_FREE, the hot caller,
// then runs without a call of its own.
[[gnu::always_inline]] inline void release(unsigned char* block, std::size_t size) {
    forgetlatest();
    FREEBLK* prev = freebefore(block);
    FREEBLK* next = prev->NEXT;
    if (next != nullptr && block + size > bytes(next))
        heapfault(HF_OVERLAPNEXT, block);
    if (prev != &H.HEAD && bytes(prev) + prev->SIZE > block)
        heapfault(HF_OVERLAPPREV, block);
    auto* freed = reinterpret_cast<FREEBLK*>(block);
    freed->SIZE = size;
    if (next != nullptr && block + size == bytes(next)) {
        freed->SIZE += next->SIZE;
        freed->NEXT = next->NEXT;
    } else {
        freed->NEXT = next;
    }
    if (prev != &H.HEAD && bytes(prev) + prev->SIZE == block) {
        prev->SIZE += freed->SIZE;
        prev->NEXT = freed->NEXT;
    } else {
        prev->NEXT = freed;
    }
}

void* allocate(std::size_t request) {
    std::size_t need = needed(request);
    if (need == 0)
        return nullptr;
    for (FREEBLK* prev = &H.HEAD; prev->NEXT != nullptr; prev = prev->NEXT) {
        FREEBLK* b = prev->NEXT;
        if (b->SIZE < need)
            continue;
        if (b->SIZE - need < MINBLOCK) {
            prev->NEXT = b->NEXT; // the whole block, size word unchanged
            notelatest(bytes(b), prev, b->SIZE, false);
        } else {
            auto* rest = reinterpret_cast<FREEBLK*>(bytes(b) + need);
            rest->SIZE = b->SIZE - need;
            rest->NEXT = b->NEXT;
            prev->NEXT = rest;
            b->SIZE = need;
            notelatest(bytes(b), prev, need, true);
        }
        return bytes(b) + WORD;
    }
    return nullptr;
}

// Grows the block in place into the free block that follows it; false when
// that block is missing or too small.
bool growinplace(unsigned char* block, std::size_t need) {
    forgetlatest();
    std::size_t size = sizeword(block);
    FREEBLK* prev = freebefore(block);
    FREEBLK* next = prev->NEXT;
    if (next == nullptr)
        return false;
    if (bytes(next) < block + size)
        heapfault(HF_GROWOVERLAP, block);
    if (bytes(next) != block + size || size + next->SIZE < need)
        return false;
    std::size_t remainder = size + next->SIZE - need;
    if (remainder >= MINBLOCK) {
        auto* rest = reinterpret_cast<FREEBLK*>(block + need);
        FREEBLK* after = next->NEXT; // read before `rest` may overwrite it
        rest->SIZE = remainder;
        rest->NEXT = after;
        prev->NEXT = rest;
        sizeword(block) = need;
    } else {
        prev->NEXT = next->NEXT;
        sizeword(block) = size + next->SIZE;
    }
    return true;
}

// Releases the latest allocation by putting back the chain it was taken
// from: the rest of its free block (as it stands now) joins it again, or the
// whole block goes back before the entry that followed it. Of the checks a
// release makes only the end marker's can fail for it; a size word changed
// since leaves the release to the ordinary path (false).
bool takeback(const TAKEN& t) {
    checkmarker();
    std::size_t size = t.SIZE & ~SPLITBIT;
    if (sizeword(t.BLOCK) != size)
        return false;
    auto* freed = reinterpret_cast<FREEBLK*>(t.BLOCK);
    if (t.SIZE & SPLITBIT) {
        const auto* rest = reinterpret_cast<const FREEBLK*>(t.BLOCK + size);
        freed->SIZE = size + rest->SIZE;
        freed->NEXT = rest->NEXT;
    } else {
        freed->NEXT = t.PREV->NEXT;
    }
    t.PREV->NEXT = freed;
    forgetlatest();
    return true;
}

} // namespace

int HEAPSTAT = 0;
void* BAD_HEAP = nullptr;

void K_AINIT(void* start, void* end) {
    unsigned char* s = bytes(start);
    unsigned char* e = bytes(end);
    H = HEAP{};
    if (s == nullptr || e <= s)
        return;
    // Only the end marker is written: the blocks' contents are undefined
    // anyway, and leaving the rest of the arena untouched keeps its pages
    // from costing memory until they are handed out.
    // The first block starts where its caller's pointer is 16-byte aligned.
    std::uintptr_t first =
        (reinterpret_cast<std::uintptr_t>(s) + WORD + GRAIN - 1) / GRAIN * GRAIN - WORD;
    std::uintptr_t limit = reinterpret_cast<std::uintptr_t>(e);
    if (first + MINBLOCK + MARKER > limit)
        return;
    std::size_t size = (limit - MARKER - first) / GRAIN * GRAIN;
    H.START = s + (first - reinterpret_cast<std::uintptr_t>(s));
    H.MARK = H.START + size;
    std::memset(H.MARK, FILL, static_cast<std::size_t>(e - H.MARK));
    auto* b = reinterpret_cast<FREEBLK*>(H.START);
    b->SIZE = size;
    b->NEXT = nullptr;
    H.HEAD.NEXT = b;
}

void* K_ALLOC(std::size_t size) {
    if (injectfailure())
        return nullptr;
    return allocate(size);
}

void K_FREE(void* p) {
    if (p == nullptr)
        return;
    if (blockof(p) == H.LATEST.BLOCK && takeback(H.LATEST))
        return;
    unsigned char* block = checkblock(p);
    release(block, sizeword(block));
}

void* K_REALLOC(void* p, std::size_t size) {
    if (injectfailure())
        return nullptr;
    if (p == nullptr)
        return allocate(size);
    unsigned char* block = checkblock(p);
    std::size_t need = needed(size);
    if (need == 0)
        return nullptr;
    std::size_t have = sizeword(block);
    if (need <= have) {
        if (have - need >= MINBLOCK) {
            sizeword(block) = need;
            release(block + need, have - need);
        }
        return p;
    }
    if (growinplace(block, need))
        return p;
    void* fresh = allocate(size);
    if (fresh == nullptr)
        return nullptr;
    std::memcpy(fresh, p, have - WORD);
    release(block, sizeword(block));
    return fresh;
}

std::size_t K_ALEN(void* p) {
    return sizeword(checkblock(p)) - WORD;
}

void K_AFAILAT(unsigned long n) {
    H.FAILAT = n;
}

bool K_AFAILPENDING() {
    return H.FAILAT != 0;
}
