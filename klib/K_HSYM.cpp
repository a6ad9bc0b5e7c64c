// K_HSYM: hash tables of fixed-size records with block allocation and a free
// list; every record is preceded by its bucket link.
#include "K_HSYM.h"

#include <cstring>

#include "K_ALLOC.h"

namespace {
constexpr unsigned MAXBUCKETS = 16384;
constexpr unsigned MINBUCKETS = 32;
constexpr std::size_t MAXGROWN = std::size_t{1} << 20; // buckets a table may grow to
constexpr std::size_t ALIGN = alignof(std::max_align_t);

std::size_t roundup(std::size_t n, std::size_t a) {
    return (n + a - 1) / a * a;
}

// The link in front of a record, and the record behind a link.
K_QUE* linkof(void* rec) {
    return static_cast<K_QUE*>(rec) - 1;
}
void* recof(K_QUE* link) {
    return link + 1;
}
const char* keyof(K_QUE* link) {
    return static_cast<const char*>(recof(link));
}

// Offset of the first record in a block: the block's own link, aligned.
std::size_t blockhead() {
    return roundup(sizeof(K_QUE), ALIGN);
}

// Free records are chained by NEXT alone; a null PREV marks them, since a
// record in a bucket always has one.
void pushfree(K_HTAB* t, K_QUE* l) {
    l->NEXT = t->FREE;
    l->PREV = nullptr;
    t->FREE = l;
}

// Allocates one more block and puts its records on the free list, the
// first of them on top.
bool grow(K_HTAB* t) {
    char* block = static_cast<char*>(K_ALLOC(t->BLKSIZE));
    if (block == nullptr)
        return false;
    K_QADDTAIL(&t->BLOCKS, reinterpret_cast<K_QUE*>(block));
    char* p = block + blockhead() + t->PERBLOCK * t->RECSIZE;
    for (std::size_t i = 0; i < t->PERBLOCK; ++i) {
        p -= t->RECSIZE;
        pushfree(t, reinterpret_cast<K_QUE*>(p));
    }
    return true;
}

unsigned bucketof(const K_HTAB* t, const char* key) {
    return t->WIDE ? K_HWIDE(key) & t->MASK : K_HBUCKET(key, t->MASK);
}

K_QUE* findin(K_QUE* head, const char* key) {
    for (K_QUE* l = head->NEXT; l != head; l = l->NEXT)
        if (std::strcmp(keyof(l), key) == 0)
            return l;
    return nullptr;
}

K_QUE* findlink(K_HTAB* t, const char* key) {
    return findin(&t->BUCKETS[bucketof(t, key)], key);
}

// The bucket array that follows the header.
K_QUE* firstbuckets(K_HTAB* t) {
    return reinterpret_cast<K_QUE*>(reinterpret_cast<char*>(t) + roundup(sizeof(K_HTAB), ALIGN));
}

// Doubles the buckets and moves every record to its bucket by K_HWIDE, each
// bucket keeping its records in their order. Without the memory for it the
// table stays as it is; the next try waits until the count has doubled.
void growbuckets(K_HTAB* t) {
    std::size_t n = (static_cast<std::size_t>(t->MASK) + 1) * 2;
    t->GROWAT *= 2;
    if (n > MAXGROWN)
        return;
    K_QUE* fresh = static_cast<K_QUE*>(K_ALLOC(n * sizeof(K_QUE)));
    if (fresh == nullptr)
        return;
    for (std::size_t i = 0; i < n; ++i)
        K_QINIT(&fresh[i]);
    unsigned mask = static_cast<unsigned>(n - 1);
    for (unsigned i = 0; i <= t->MASK; ++i) {
        K_QUE* head = &t->BUCKETS[i];
        while (!K_QEMPTY(head)) {
            K_QUE* l = head->NEXT;
            K_QREMOVE(l);
            K_QADDTAIL(&fresh[K_HWIDE(keyof(l)) & mask], l);
        }
    }
    if (t->BUCKETS != firstbuckets(t))
        K_FREE(t->BUCKETS);
    t->BUCKETS = fresh;
    t->MASK = mask;
    t->WIDE = true;
}

// Takes a free record, fills it from `key` (the rest of it zero) and
// appends it to the key's bucket `head`.
void* insert(K_HTAB* t, K_QUE* head, const void* key) {
    if (t->FREE == nullptr && !grow(t))
        return nullptr;
    K_QUE* l = t->FREE;
    t->FREE = l->NEXT;
    char* rec = static_cast<char*>(recof(l));
    std::memcpy(rec, key, t->RECBYTES);
    std::memset(rec + t->RECBYTES, 0, t->RECSIZE - sizeof(K_QUE) - t->RECBYTES);
    K_QADDTAIL(head, l);
    if (++t->COUNT > t->GROWAT)
        growbuckets(t);
    return rec;
}

K_QUE* headof(K_HTAB* t, const void* key) {
    return &t->BUCKETS[bucketof(t, static_cast<const char*>(key))];
}
} // namespace

unsigned K_HBUCKET(const char* key, unsigned mask) {
    const unsigned char* k = reinterpret_cast<const unsigned char*>(key);
    std::uint16_t sum = 0;
    for (; k[0] != 0; k += 2) {
        sum = static_cast<std::uint16_t>(sum + k[0] * 256 + k[1]);
        if (k[1] == 0)
            break;
    }
    return static_cast<std::uint16_t>(sum * 0x9CCFu) & mask;
}

int K_HINIT(K_HTAB** table, std::size_t recsize, unsigned buckets, unsigned perblock) {
    if (buckets > MAXBUCKETS)
        return -2;
    unsigned n = MINBUCKETS;
    while (n < buckets)
        n <<= 1;
    if (perblock == 0)
        perblock = 1;
    void* mem = K_ALLOC(roundup(sizeof(K_HTAB), ALIGN) + n * sizeof(K_QUE));
    if (mem == nullptr)
        return -1;
    K_HTAB* t = static_cast<K_HTAB*>(mem);
    t->BUCKETS = firstbuckets(t);
    for (unsigned i = 0; i < n; ++i)
        K_QINIT(&t->BUCKETS[i]);
    t->FREE = nullptr;
    K_QINIT(&t->BLOCKS);
    // The record itself starts right after its link and keeps max alignment.
    t->RECSIZE = sizeof(K_QUE) + roundup(recsize, ALIGN);
    t->RECBYTES = recsize;
    t->MASK = n - 1;
    t->PERBLOCK = perblock;
    t->BLKSIZE = blockhead() + perblock * t->RECSIZE;
    t->COUNT = 0;
    t->GROWAT = 2 * static_cast<std::size_t>(n);
    t->WIDE = false;
    *table = t;
    return 0;
}

void* K_HFIND(K_HTAB* table, const char* key) {
    K_QUE* l = findlink(table, key);
    return l != nullptr ? recof(l) : nullptr;
}

void* K_HFINDAT(K_HTAB* table, unsigned bucket, const char* key) {
    K_QUE* l = findin(&table->BUCKETS[bucket], key);
    return l != nullptr ? recof(l) : nullptr;
}

int K_HINS(K_HTAB* table, const void* key) {
    K_QUE* head = headof(table, key);
    if (findin(head, static_cast<const char*>(key)) != nullptr)
        return 1;
    return insert(table, head, key) != nullptr ? 0 : -1;
}

int K_HFINS(K_HTAB* table, const void* key, void** rec) {
    K_QUE* head = headof(table, key);
    if (K_QUE* l = findin(head, static_cast<const char*>(key))) {
        *rec = recof(l);
        return 1;
    }
    void* r = insert(table, head, key);
    if (r == nullptr)
        return -1;
    *rec = r;
    return 0;
}

void K_HDEL(K_HTAB* table, void* rec) {
    K_QUE* l = linkof(rec);
    K_QREMOVE(l);
    --table->COUNT;
    pushfree(table, l); // on top: the next insertion takes it
}

int K_HVISIT(K_HTAB* table, int (*fn)(void* rec)) {
    for (unsigned i = 0; i <= table->MASK; ++i) {
        K_QUE* head = &table->BUCKETS[i];
        for (K_QUE* l = head->NEXT; l != head;) {
            K_QUE* next = l->NEXT;
            if (int r = fn(recof(l)))
                return r;
            l = next;
        }
    }
    return 0;
}

void K_HFREE(K_HTAB* table, int (*release)(void* rec)) {
    if (table == nullptr)
        return;
    if (table->BUCKETS != firstbuckets(table))
        K_FREE(table->BUCKETS);
    while (!K_QEMPTY(&table->BLOCKS)) {
        K_QUE* b = table->BLOCKS.PREV;
        char* first = reinterpret_cast<char*>(b) + blockhead();
        for (std::size_t i = table->PERBLOCK; release != nullptr && i-- > 0;) {
            K_QUE* l = reinterpret_cast<K_QUE*>(first + i * table->RECSIZE);
            if (l->PREV != nullptr) // not a free record
                release(recof(l));
        }
        K_QREMOVE(b);
        K_FREE(b);
    }
    K_FREE(table);
}
