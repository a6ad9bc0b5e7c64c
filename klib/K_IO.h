// K_IO: handles, devices and requests of the I/O layer.
#pragma once
#include <cstdint>

struct K_IOHANDLE; // a device's state behind an open handle
using K_HANDLE = K_IOHANDLE*;

// Mode word of K_OPEN.
enum : unsigned {
    K_SVOPEN = 0,
    K_SVCREATE = 1,
    K_SVREPLACE = 2,
    K_SVAPPEND = 3,
    K_SVUNIQUE = 4,
    K_FMBYTE = 0x00,
    K_FMBYTE2 = 0x10,
    K_FMTEXT = 0x20,
    K_FMDIR = 0x30,
    K_UPDATE = 0x100,
    K_RANDOM = 0x200,
    K_SHARE = 0x400,
    // With K_SVREPLACE on a byte stream: the file is replaced whole. What is
    // written goes to a new file that K_CLOSE puts in place of the old one
    // at once; until then the old file stands as it was. K_DISCARD drops
    // the new file instead, and so does a K_CLOSE that fails.
    K_WHOLE = 0x800,
};
// Requests of K_IOW.
enum : int {
    K_RQREAD = 1,
    K_RQWRITE = 2,
    K_RQCLOSE = 3,
    K_RQFLUSH = 9,
    K_RQSEEK = 10,
    K_RQSETSIZE = 11,
    K_RQDISCARD = 12
};
// Seek methods: byte streams 1 to 3, text files 4 to 6.
enum : int {
    K_SKSTART = 1,
    K_SKEND = 2,
    K_SKCURRENT = 3,
    K_SKSENSE = 4,
    K_SKSET = 5,
    K_SKREWIND = 6
};

// A byte-stream seek (K_RQSEEK) on a stream of `size` bytes whose position
// is `*pos`: moves it by `*position` from the start, the end or the position
// (a negative distance wraps past the end), clamped to the size, and gives
// the new position back in `*position`. -2 without a position, -45 for
// another method.
int K_BSEEKPOS(const int* method, std::uint32_t* position, std::uint32_t size, std::uint32_t* pos);

// Limits of the requests.
constexpr unsigned K_BREADMAX = 16384; // longest byte-stream read
constexpr unsigned K_TLINEMAX = 256;   // longest text line read or written
constexpr unsigned K_DIRNAME = 128;    // a directory read's name buffer, zero included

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
// Arguments of the requests:
//   read, write: a1 the buffer, a2 an unsigned* holding the length; a read
//     stores there the count read (the line length on a text handle);
//   read of a directory listing: a1 the name buffer (K_DIRNAME bytes), a2 a
//     K_FINFOREC* to fill, or null;
//   seek: a1 an int* method, a2 the std::uint32_t* position, written back;
//   set size: a1 the std::uint32_t* size; close, discard and flush: none.
int K_IOW(K_HANDLE handle, int request, void* a1, void* a2);
int K_READ(K_HANDLE handle, void* buffer, unsigned length);
int K_WRITE(K_HANDLE handle, const void* buffer, unsigned length);
int K_SEEK(K_HANDLE handle, int method, std::uint32_t* position);
int K_CLOSE(K_HANDLE handle);
// Closes a handle without keeping what it wrote (request 12, released like a
// close). A file opened with K_SVREPLACE | K_WHOLE leaves nothing of its own
// behind: the new file is dropped, and the file that stood under the name
// when it was opened is removed if it still stands there (one that another
// program put there since is left alone). Any other handle is closed as by
// K_CLOSE. A null handle returns 0.
int K_DISCARD(K_HANDLE handle);
int K_DELETE(const char* name);
int K_FINFO(const char* name, K_FINFOREC* info);
// Whether `name` names an existing directory (an open document never does).
bool K_ISDIR(const char* name);

// Device side. Every handle's state begins with this record; the device's
// request routine serves every request made on the handle, the close
// included (which releases the state).
struct K_IOHANDLE {
    int (*REQUEST)(K_HANDLE self, int request, void* a1, void* a2);
};

// The open routines of the devices behind FIL.
int K_BFLOPEN(K_HANDLE* handle, char* name, unsigned mode); // byte streams
int K_BFLINSTALL();
// Test hook: the writes of a file replaced whole each go to the host at once,
// as every other file's do, instead of being held back and written together.
void K_BWRITETHROUGH();
void K_BFLREMOVE();
int K_DFLOPEN(K_HANDLE* handle, char* name, unsigned mode); // directory listings
// Places the text-line layer in front of the byte stream `file`; without
// memory for it the file is closed and -10 returned.
int K_TFOPEN(K_HANDLE* handle, K_HANDLE file);
