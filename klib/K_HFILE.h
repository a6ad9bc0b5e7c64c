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
// A directory is refused with -39 by every service; K_SVOPEN opens only a
// regular file, and refuses any other (a FIFO, a device, a socket) with -39
// without waiting for it (a FIFO without a writer) and before any read.
int K_HOPEN(const char* full, unsigned service, bool update, int* fd, std::uint32_t* size);
// Count read at `pos` (0 at the host's end) or an error number.
int K_HREAD(int fd, std::uint32_t pos, void* buffer, unsigned length);
// Count written at `pos` or an error number (-37 when nothing was written).
int K_HWRITE(int fd, std::uint32_t pos, const void* buffer, unsigned length);
int K_HSETSIZE(int fd, std::uint32_t size);
// `written`: whether the handle wrote (decides how a host I/O error maps).
int K_HCLOSE(int fd, bool written);

// ---- files replaced whole. A replacement is written under a temporary name
// in the directory of the file it replaces (of a symbolic link's last
// target: links are followed), a name that directory listings and name
// lookups leave out, and is put in place by one rename, so that a reader
// never meets half a file and two writers never mix their bytes.
//
// Opens an empty replacement for the file of full name `full`, for reading
// and writing, and gives its host handle. The file that stands under the
// name now, if any, is recorded so that K_HWHOLEEND can recognise it later,
// and its permissions pass to the new file. An existing file that may not be
// written is refused as opening it for writing would be (-39, or -65 on a
// read-only file system), and so is one that is no regular file (-39); a new
// file's name is found as K_HOPEN finds it. Nothing under the name changes.
int K_HWHOLEOPEN(const char* full, int* fd);
// Ends the replacement open on `fd`: closes the handle (`written` as for
// K_HCLOSE) and, with `keep`, puts the new file in place of the old one by
// one rename. Without `keep`, and when the close or the rename fails, the new
// file is removed, and so is the file that stood under the name when
// K_HWHOLEOPEN recorded it, if it still stands there unchanged: a file that
// another program put there since is never removed. 0 or the first error.
int K_HWHOLEEND(int fd, bool written, bool keep);
// At the end of the process, before the replacements still open were
// ended: removes their temporary files and leaves the files they were to
// replace as they are. A later K_HWHOLEEND of one of them removes nothing
// more.
void K_HWHOLEDROPALL();
// Temporary names begin with this, which no 8.3 name can: listings and
// lookups leave them out.
inline constexpr char K_HTEMPPREFIX[] = ".zvtmp.";
// Whether host name `name` (no directory) is one of the temporary names.
bool K_HTEMPNAME(const char* name);

// File information of a full name's single entry.
int K_HSTAT(const char* full, K_FINFOREC* info);
// Removes a file or an empty directory, with the removal's own mapping of
// host errors.
int K_HREMOVE(const char* full, bool directory);

// A directory's entries in byte order of their host names, `.` and `..`
// and temporary names left out, read once when the listing opens.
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

// ---- the worker processes of one side-by-side batch (the POSIX host, the
// one that keeps listings to find names by hand). K_HBATCHBEGIN, in
// the parent before the workers are started, sets up a log in memory that
// every worker shares: each notes there the entries it creates, renames and
// removes, and each brings its kept listings up to date from its siblings'
// notes instead of reading the directory again. K_HBATCHEND, in the parent
// once every worker has ended, releases it. Without it (one file at a time)
// nothing is shared.
void K_HBATCHBEGIN();
void K_HBATCHEND();

// Test hook: how many times a directory has been read whole for a name
// lookup (a listing read to be kept, or a lookup read straight from it).
extern unsigned long K_HDIRREADS;

// Host set-up of the byte-stream device: at least 50 open files where the
// host allows. Host errors are always returned, never prompted for.
void K_HINSTALL();

// Test hook, off unless set: the n-th host call of kind `op` from now fails
// with host error `err` as if the host had refused it (n 0: off). A failing
// close still releases the host handle, as a host close does.
// Opens, status checks that stand for an open, and the creation of a
// temporary file are OPEN; the rename that puts a replacement in place is
// RENAME; removals of files (temporary or replaced) are DELETE; the POSIX
// host's status query of a file just opened is STAT.
enum class K_HFAULT { OPEN, READ, WRITE, CLOSE, DELETE, RENAME, STAT };
constexpr std::size_t K_HFAULTKINDS = 7;
void K_HFAILAT(K_HFAULT op, unsigned long n, int err);
// The same from a text "op:n:err": op one of open, read, write, close, delete, rename, stat;
// err a number or one of ENOSPC, EIO, EACCES, EDQUOT, EROFS, EPERM. False
// (and nothing set) when the text is malformed.
bool K_HFAILSPEC(const char* spec);
// A host error by the name a fault text gives it.
struct K_HNAMEDERR {
    const char* NAME;
    int ERR;
};
// Reads a fault text "op:n:err" for K_HFAILSPEC: err is a number from 1 to
// `most` or one of `names` (`count` of them, whose values are taken as they
// are). False when it is malformed.
bool K_HPARSEFAULT(const char* spec, const K_HNAMEDERR* names, std::size_t count, int most,
                   K_HFAULT* op, unsigned long* n, int* err);
