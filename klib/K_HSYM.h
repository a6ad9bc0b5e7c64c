// K_HSYM: hash tables of fixed-size records keyed by a zero-terminated string
// at the start of each record.
#pragma once
#include <cstddef>
#include <cstdint>

#include "K_TYPES.h"

// The table header; its first bucket array follows it in the same block.
// A table starts with the buckets it was made with and picks a key's bucket
// from the key's pair sum (K_HBUCKET). Once it holds more than twice as many
// records as buckets it doubles them, and from then on it picks buckets by
// K_HWIDE: a pair sum has only 16 bits, and names that differ only in their
// digits give few distinct sums. A doubling that cannot have its memory is
// left out; the table goes on with the buckets it has.
struct K_HTAB {
    K_QUE* BUCKETS;       // BUCKETS[MASK + 1] list heads
    K_QUE* FREE;          // deleted or not yet used records, chained by NEXT; their PREV is null
    K_QUE BLOCKS;         // allocated record blocks, oldest first
    std::size_t RECSIZE;  // record size plus its link, rounded for alignment
    std::size_t RECBYTES; // record size as given: the bytes copied from a key
    unsigned MASK;        // bucket count minus 1
    std::size_t BLKSIZE;  // bytes of one record block
    std::size_t PERBLOCK;
    std::size_t COUNT;  // records in the buckets
    std::size_t GROWAT; // the count past which the buckets are doubled
    bool WIDE;          // buckets picked by K_HWIDE
};

// table out, record size, bucket count (raised to 32, rounded up to a power of
// two), records per block. 0; -2 more than 16384 buckets; -1 memory short.
int K_HINIT(K_HTAB** table, std::size_t recsize, unsigned buckets, unsigned perblock);
// The record whose key equals `key`, or null.
void* K_HFIND(K_HTAB* table, const char* key);
// 0 inserted, 1 already present, -1 memory short. The new record is filled
// with the record size's bytes from `key`, which must be that long.
int K_HINS(K_HTAB* table, const void* key);
// 1 found (existing record in *rec), 0 inserted (new record in *rec), -1.
int K_HFINS(K_HTAB* table, const void* key, void** rec);
// Unlinks the record; its memory serves later insertions.
void K_HDEL(K_HTAB* table, void* rec);
// Calls fn on every record, bucket 0 first; stops at and returns the first
// nonzero result, else 0. fn must not delete the record it is given.
int K_HVISIT(K_HTAB* table, int (*fn)(void* rec));
// Releases every record block and the table (null is ignored). With
// `release`, each record is first handed to it (its result is not used) to
// release what the record holds: the newest block first, each from its last
// record, and each block is released right after its records. Without
// deletions that is the reverse of the order of insertion, so the memory of
// the records and of what they hold goes back about in the reverse of the
// order it was taken, and each release meets a short free chain.
void K_HFREE(K_HTAB* table, int (*release)(void* rec) = nullptr);
// The bucket of a key in a table with `mask` (bucket count minus 1).
unsigned K_HBUCKET(const char* key, unsigned mask);
// The bucket from a key's pair sum: the key's bytes taken two at a time as
// the words first * 256 + second (an odd last byte pairs with the zero),
// added in any width; only the low 16 bits count. Equals K_HBUCKET of the key.
inline unsigned K_HBUCKETOF(unsigned sum, unsigned mask) {
    return (sum * 0x9CCFu) & 0xFFFFu & mask;
}
// The bucket hash of a grown table: FNV-1a over the key's bytes.
inline std::uint32_t K_HWIDE(const char* key) {
    std::uint32_t h = 2166136261u;
    for (const unsigned char* k = reinterpret_cast<const unsigned char*>(key); *k != 0; ++k)
        h = (h ^ *k) * 16777619u;
    return h;
}
// The record whose key equals `key` in bucket `bucket`, or null.
void* K_HFINDAT(K_HTAB* table, unsigned bucket, const char* key);
// K_HFIND for a key whose pair sum a scanner has already formed; the usual
// miss, an empty bucket, costs no call.
inline void* K_HFINDSUM(K_HTAB* table, const char* key, unsigned sum) {
    unsigned bucket = table->WIDE ? K_HWIDE(key) & table->MASK : K_HBUCKETOF(sum, table->MASK);
    const K_QUE* head = &table->BUCKETS[bucket];
    return head->NEXT == head ? nullptr : K_HFINDAT(table, bucket, key);
}
