// K_HFILE: the host side of the file layer, the only code that calls the
// operating system for files (klib/posix/K_HFILE.cpp, klib/win32/K_HFILE.cpp).
// Takes full names (LOC::C:\DIR\NAME.EXT) and answers in the library's error
// numbers; K_HOSTERR keeps the last host error (errno, or GetLastError).
#pragma once
#include "K_IO.h"

#include <cstddef>
#include <cstdint>

// A host path: a full name holds at most 130 bytes, its host path no more.
constexpr std::size_t K_HPATHMAX = 256;

// Host path of a full name. POSIX: node and drive dropped (a drive other than
// C: is -41), `\` turned into `/`, each component found in its directory
// (exact match, else the first host name in byte order equal after
// K_TOUPPER, else as written). Windows: node dropped, drive (one the host
// has, else -41), directory and name as written, `/` turned into `\`. A
// relative directory stays relative to the working directory.
int K_HRESOLVE(const char* full, char* path, std::size_t size);

// Opens the file of a full name by service (K_SVOPEN, K_SVCREATE,
// K_SVREPLACE, K_SVAPPEND); `update` asks for write access on an existing
// file (created files are always writable). Gives the host handle and size.
int K_HOPEN(const char* full, unsigned service, bool update, int* fd, std::uint32_t* size);
// Count read at `pos` (0 at the host's end) or an error number.
int K_HREAD(int fd, std::uint32_t pos, void* buffer, unsigned length);
// Count written at `pos` or an error number (-37 when nothing was written).
int K_HWRITE(int fd, std::uint32_t pos, const void* buffer, unsigned length);
int K_HSETSIZE(int fd, std::uint32_t size);
// `written`: whether the handle wrote (decides how a host I/O error maps).
int K_HCLOSE(int fd, bool written);

// File information of a full name's single entry.
int K_HSTAT(const char* full, K_FINFOREC* info);
// Removes a file or an empty directory, with the removal's own mapping of
// host errors.
int K_HREMOVE(const char* full, bool directory);

// A directory's entries in byte order of their host names, `.` and `..`
// left out, read once when the listing opens.
struct K_HDIR;
// `full`: a full name whose directory part names the directory (the name
// and extension after it are ignored).
int K_HDIROPEN(const char* full, K_HDIR** dir);
// The next entry's host name through K_TOUPPER, cut to size - 1 bytes;
// -36 after the last.
int K_HDIRNEXT(K_HDIR* dir, char* name, std::size_t size);
// File information of the entry K_HDIRNEXT gave last.
int K_HDIRINFO(K_HDIR* dir, K_FINFOREC* info);
void K_HDIRCLOSE(K_HDIR* dir);

// Host set-up of the byte-stream device: at least 50 open files where the
// host allows. Host errors are always returned, never prompted for.
void K_HINSTALL();

// Test hook, off unless set: the n-th host call of kind `op` from now fails
// with host error `err` as if the host had refused it (n 0: off). A failing
// close still releases the host handle, as a host close does.
enum class K_HFAULT { OPEN, READ, WRITE, CLOSE, DELETE };
void K_HFAILAT(K_HFAULT op, unsigned long n, int err);
// The same from a text "op:n:err": op one of open, read, write, close, delete;
// err a number or one of ENOSPC, EIO, EACCES, EDQUOT, EROFS, EPERM. False
// (and nothing set) when the text is malformed.
bool K_HFAILSPEC(const char* spec);
