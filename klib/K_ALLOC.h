// K_ALLOC: the first-fit heap over one arena, with its block checks.
#pragma once
#include <cstddef>
#include <cstdint>

void K_AINIT(void* start, void* end);
void* K_ALLOC(std::size_t size);            // null when no block is large enough
void K_FREE(void* p);                       // null is ignored
void* K_REALLOC(void* p, std::size_t size); // null: old block untouched
std::size_t K_ALEN(void* p);

extern int HEAPSTAT;   // reason of the last heap fault
extern void* BAD_HEAP; // address concerned

// Fault injection for tests: the n-th allocation from now fails (0: never).
void K_AFAILAT(unsigned long n);
bool K_AFAILPENDING(); // the failure set by K_AFAILAT is still to come
