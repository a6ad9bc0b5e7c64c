// K_IO: handles, devices and requests of the I/O layer.
#pragma once
#include <cstdint>

struct K_IOHANDLE; // a device's state behind an open handle
using K_HANDLE = K_IOHANDLE*;

// Mode word of K_OPEN.
enum : unsigned {
    K_SVOPEN = 0, K_SVCREATE = 1, K_SVREPLACE = 2, K_SVAPPEND = 3, K_SVUNIQUE = 4,
    K_FMBYTE = 0x00, K_FMBYTE2 = 0x10, K_FMTEXT = 0x20, K_FMDIR = 0x30,
    K_UPDATE = 0x100, K_RANDOM = 0x200, K_SHARE = 0x400,
};
// Requests of K_IOW.
enum : int { K_RQREAD = 1, K_RQWRITE = 2, K_RQCLOSE = 3, K_RQFLUSH = 9, K_RQSEEK = 10,
             K_RQSETSIZE = 11 };

// A device entry; the installed devices form a list.
struct K_DENT {
    K_DENT* NEXT;
    char NAME[4];
    int (*INSTALL)();
    void (*REMOVE)();
    // open: handle out, name (may be rewritten, 130 bytes), mode
    int (*OPEN)(K_HANDLE* handle, char* name, unsigned mode);
};
extern K_DENT K_FILE; // head of the chain FIL, BFL, DFL, VFL, NFL

struct K_FINFOREC {
    std::uint16_t VERSION; // 2
    std::uint16_t ATTRIBUTES;
    std::uint32_t SIZE;
    std::uint32_t MODIFIED; // seconds
};

int K_INST(K_DENT* chain, int);
int K_OPEN(K_HANDLE* handle, char* name, unsigned mode);
int K_IOW(K_HANDLE handle, int request, void* a1, void* a2);
int K_READ(K_HANDLE handle, void* buffer, unsigned length);
int K_WRITE(K_HANDLE handle, const void* buffer, unsigned length);
int K_SEEK(K_HANDLE handle, int method, std::uint32_t* position);
int K_CLOSE(K_HANDLE handle);
int K_DELETE(const char* name);
int K_FINFO(const char* name, K_FINFOREC* info);
