// K_SEG: named fixed-size memory segments reached by copying bytes in and out.
#pragma once
#include <cstddef>
#include <cstdint>

int K_SGCREATE(const char* name, unsigned paragraphs, int expanded); // handle or -10
int K_SGCLOSE(int handle);
int K_SGDELETE(const char* name); // 0, -9, -33
int K_SGCOPYTO(int handle, std::uint32_t offset, const void* source, std::size_t length);
int K_SGCOPYFR(int handle, std::uint32_t offset, void* dest, std::size_t length);

// Fault injection for tests: the n-th K_SGCREATE from now fails with -10
// (0: never).
void K_SGFAILAT(unsigned long n);
