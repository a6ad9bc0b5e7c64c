// K_HFILE: full names to Windows paths, and the host's file services in the
// library's error numbers. The host finds names whatever their case, so a
// full name is used as it is: drive, directory and name, through code page
// 850 into UTF-16.
#include "K_HFILE.h"

#include "K_ALLOC.h"
#include "K_CTYPE.h"
#include "K_ERRS.h"
#include "win32/K_HWIN.h"

#include <windows.h>
#undef DELETE // an access right of winnt.h, and a kind of K_HFAULT here

#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>
#include <mutex>
#include <new>
#include <string>
#include <vector>

namespace {
constexpr std::uint16_t FINFO_VERSION = 2;
constexpr std::uint16_t ATTR_WRITABLE = 0x01;
constexpr std::uint16_t ATTR_HIDDEN = 0x02;
constexpr std::uint16_t ATTR_DIRECTORY = 0x10;
constexpr std::uint16_t ATTR_ALWAYS = 0x500;
// Seconds from 1601 (Windows file times) to 1970.
constexpr unsigned long long EPOCHGAP = 11644473600ULL;

// ---- the library's small handles for the host's.
constexpr std::size_t MOSTHANDLES = 512;
std::array<HANDLE, MOSTHANDLES> HANDLES{};

int NEWHANDLE(HANDLE h) {
    for (std::size_t i = 0; i < MOSTHANDLES; ++i)
        if (HANDLES[i] == nullptr) {
            HANDLES[i] = h;
            return static_cast<int>(i);
        }
    return -1;
}

HANDLE HOSTHANDLE(int fd) {
    return fd >= 0 && static_cast<std::size_t>(fd) < MOSTHANDLES
               ? HANDLES[static_cast<std::size_t>(fd)]
               : INVALID_HANDLE_VALUE;
}

// ---- test hook: injected host failures, off unless K_HFAILAT sets one.
// Host error IOFAULT stands for the I/O fault of the call that fails:
// a read fault on a read or the close of a read file, else a write fault.
constexpr int IOFAULT = -1;
struct HFAULT {
    unsigned long COUNT; // calls until the failure (0: none)
    int ERR;
};
std::array<HFAULT, K_HFAULTKINDS> FAULTS{};

// Whether this host call of kind `op` is the one to fail; sets the last
// error then. `reading`: the call reads (or closes a file only read).
bool INJECTED(K_HFAULT op, bool reading = false) {
    HFAULT& f = FAULTS[static_cast<std::size_t>(op)];
    if (f.COUNT == 0 || --f.COUNT != 0)
        return false;
    int err = f.ERR != IOFAULT ? f.ERR : reading ? ERROR_READ_FAULT : ERROR_WRITE_FAULT;
    SetLastError(static_cast<DWORD>(err));
    return true;
}

// The names the POSIX host's faults are given by, as the Windows errors that
// map to the same library numbers, and the Windows names.
constexpr K_HNAMEDERR HOSTERRS[] = {{"ENOSPC", ERROR_DISK_FULL},
                                    {"EDQUOT", ERROR_HANDLE_DISK_FULL},
                                    {"EIO", IOFAULT},
                                    {"EACCES", ERROR_ACCESS_DENIED},
                                    {"EPERM", ERROR_ACCESS_DENIED},
                                    {"EROFS", ERROR_WRITE_PROTECT},
                                    {"ERROR_DISK_FULL", ERROR_DISK_FULL},
                                    {"ERROR_ACCESS_DENIED", ERROR_ACCESS_DENIED},
                                    {"ERROR_SHARING_VIOLATION", ERROR_SHARING_VIOLATION},
                                    {"ERROR_WRITE_PROTECT", ERROR_WRITE_PROTECT},
                                    {"ERROR_WRITE_FAULT", ERROR_WRITE_FAULT},
                                    {"ERROR_READ_FAULT", ERROR_READ_FAULT}};

// ---- names.
// Skips the node and checks the drive: a drive letter names a drive only
// when the host has it. Gives where the drive (or, without one, the
// directory) starts.
int SKIPNODE(const char* full, const char** rest) {
    if (std::strlen(full) > 4 && full[3] == ':' && full[4] == ':')
        full += 5;
    if (const char* colon = std::strchr(full, ':')) {
        int letter = K_TOUPPER(static_cast<unsigned char>(full[0]));
        if (colon - full != 1 || letter < 'A' || letter > 'Z' ||
            (GetLogicalDrives() & (1u << (letter - 'A'))) == 0) {
            K_HOSTERR = ERROR_INVALID_DRIVE;
            return -41;
        }
    }
    *rest = full;
    return 0;
}

// The host path of the first `length` bytes of a name without its node:
// `/` as `\`, the bytes through code page 850.
std::wstring WIDEPATH(const char* p, std::size_t length) {
    std::wstring path = K_HWIDE(p, length);
    std::replace(path.begin(), path.end(), L'/', L'\\');
    return path;
}

int HOSTPATH(const char* full, std::wstring* path, bool dironly = false) {
    const char* rest = nullptr;
    if (int r = SKIPNODE(full, &rest))
        return r;
    std::size_t n = std::strlen(rest);
    if (dironly) {
        while (n > 0 && rest[n - 1] != '\\' && rest[n - 1] != '/' && rest[n - 1] != ':')
            --n;
    }
    if (n >= K_HPATHMAX)
        return -38;
    *path = WIDEPATH(rest, n);
    return 0;
}

// A path the host reads as the working directory when it is empty.
const wchar_t* OPENPATH(const std::wstring& path) {
    return path.empty() ? L"." : path.c_str();
}

std::uint32_t UNIXTIME(const FILETIME& t) {
    unsigned long long ticks =
        (static_cast<unsigned long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
    unsigned long long seconds = ticks / 10000000ULL;
    return seconds < EPOCHGAP ? 0 : static_cast<std::uint32_t>(seconds - EPOCHGAP);
}

// The information record of an entry: its name (after the last separator)
// and what the host says of it.
void FILLINFO(K_FINFOREC* info, const char* name, DWORD attributes, unsigned long long size,
              const FILETIME& modified) {
    std::uint16_t a = ATTR_ALWAYS;
    if ((attributes & FILE_ATTRIBUTE_READONLY) == 0)
        a |= ATTR_WRITABLE;
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        a |= ATTR_DIRECTORY;
    if ((attributes & FILE_ATTRIBUTE_HIDDEN) != 0 || name[0] == '.')
        a |= ATTR_HIDDEN;
    info->VERSION = FINFO_VERSION;
    info->ATTRIBUTES = a;
    info->SIZE = size > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<std::uint32_t>(size);
    info->MODIFIED = UNIXTIME(modified);
}

// The last component of a full name (after its last separator).
const char* LASTPART(const char* full) {
    const char* name = full;
    for (const char* p = full; *p != 0; ++p)
        if (*p == '\\' || *p == '/' || *p == ':')
            name = p + 1;
    return name;
}

// The file of `path` opened with `access` and `disposition`; every sharing
// allowed, as on a POSIX host.
HANDLE OPENHOST(const std::wstring& path, DWORD access, DWORD disposition) {
    return CreateFileW(OPENPATH(path), access,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, disposition,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

DWORD DISPOSITION(unsigned service) {
    return service == K_SVCREATE    ? CREATE_NEW
           : service == K_SVREPLACE ? CREATE_ALWAYS
                                    : OPEN_EXISTING;
}

OVERLAPPED AT(std::uint32_t pos) {
    OVERLAPPED o{};
    o.Offset = pos;
    return o;
}
} // namespace

// ---- listings: every entry read when the listing opens, with what the
// host says of it, sorted by the code page 850 name after K_TOUPPER.
struct K_HDIRENTRY {
    std::uint32_t NAME; // offset in the listing's names
    DWORD ATTRIBUTES;
    unsigned long long SIZE;
    FILETIME MODIFIED;
};
struct K_HDIR {
    std::uint32_t COUNT;
    std::uint32_t NEXT;
    K_HDIRENTRY* ENTRIES;
    char* NAMES;
};

namespace {
// Reads the entries of directory `dir` (empty: the working directory).
// Gives 0 or the Windows error that stopped the reading.
DWORD READENTRIES(const std::wstring& dir, std::vector<K_HDIRENTRY>& entries, std::string& names) {
    // "D:" alone is the working directory of drive D:, as "" is the current one's.
    bool bare = dir.empty() || dir.back() == L'\\' || dir.back() == L':';
    std::wstring pattern = dir + (bare ? L"*" : L"\\*");
    WIN32_FIND_DATAW found;
    HANDLE h = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch,
                                nullptr, 0);
    if (h == INVALID_HANDLE_VALUE) {
        DWORD err = GetLastError();
        return err == ERROR_FILE_NOT_FOUND || err == ERROR_NO_MORE_FILES ? 0 : err;
    }
    std::string name;
    do {
        // A name the code page cannot hold is no name of this program's; a
        // temporary name is none of a file.
        if (std::wcscmp(found.cFileName, L".") == 0 || std::wcscmp(found.cFileName, L"..") == 0 ||
            !K_HNARROW(found.cFileName, &name) || K_HTEMPNAME(name.c_str()))
            continue;
        for (char& c : name)
            c = static_cast<char>(K_TOUPPER(static_cast<unsigned char>(c)));
        unsigned long long size =
            (static_cast<unsigned long long>(found.nFileSizeHigh) << 32) | found.nFileSizeLow;
        entries.push_back({static_cast<std::uint32_t>(names.size()), found.dwFileAttributes, size,
                           found.ftLastWriteTime});
        names.append(name.c_str(), name.size() + 1);
    } while (FindNextFileW(h, &found));
    DWORD err = GetLastError();
    FindClose(h);
    return err == ERROR_NO_MORE_FILES ? 0 : err;
}

// A directory's entries in one block of the heap; null when it has no room.
K_HDIR* HOLDLISTING(const std::vector<K_HDIRENTRY>& entries, const std::string& names) {
    std::size_t count = entries.size();
    void* block = K_ALLOC(sizeof(K_HDIR) + count * sizeof(K_HDIRENTRY) + names.size());
    if (block == nullptr)
        return nullptr;
    K_HDIR* dir = new (block) K_HDIR{};
    dir->COUNT = static_cast<std::uint32_t>(count);
    dir->ENTRIES = reinterpret_cast<K_HDIRENTRY*>(dir + 1);
    dir->NAMES = reinterpret_cast<char*>(dir->ENTRIES + count);
    std::copy(entries.begin(), entries.end(), dir->ENTRIES);
    std::memcpy(dir->NAMES, names.data(), names.size());
    const char* held = dir->NAMES;
    std::sort(dir->ENTRIES, dir->ENTRIES + count,
              [held](const K_HDIRENTRY& a, const K_HDIRENTRY& b) {
                  return std::strcmp(held + a.NAME, held + b.NAME) < 0;
              });
    return dir;
}
} // namespace

// ---- replacements written whole: the temporary file of each open one, and
// the file that stood under its name when it was opened.
namespace {
constexpr std::size_t TEMPRANDOM = 6; // characters after the prefix
constexpr int TEMPTRIES = 64;

// A file's identity while it stands under a name: its volume, its index on
// the volume and when it was last written.
struct FILEIDENTITY {
    DWORD VOLUME = 0;
    DWORD HIGH = 0;
    DWORD LOW = 0;
    FILETIME WRITTEN{};
};

bool SAMEFILE(const FILEIDENTITY& a, const FILEIDENTITY& b) {
    return a.VOLUME == b.VOLUME && a.HIGH == b.HIGH && a.LOW == b.LOW &&
           CompareFileTime(&a.WRITTEN, &b.WRITTEN) == 0;
}

// The identity of the file under `path`; false when none stands there.
bool IDENTITY(const std::wstring& path, FILEIDENTITY* id) {
    HANDLE h = OPENHOST(path, 0, OPEN_EXISTING);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    BY_HANDLE_FILE_INFORMATION info;
    bool known = GetFileInformationByHandle(h, &info) != 0;
    CloseHandle(h);
    if (known)
        *id = {info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow,
               info.ftLastWriteTime};
    return known;
}

struct WHOLEFILE {
    int FD = -1; // its handle, -1 when the slot is free
    std::wstring TARGET;
    std::wstring TEMP;
    bool EXISTED = false; // a file stood under the name when it was opened
    FILEIDENTITY OLD;     // and which
};
std::array<WHOLEFILE, 8> WHOLEFILES;
// Held while the replacements change, and for good by an interrupt, which
// the console's handler thread takes while the program goes on.
std::mutex WHOLELOCK;
constexpr DWORD DELETEACCESS = 0x00010000; // the DELETE right (its macro is undone for K_HFAULT)
std::vector<std::wstring> SWEPT;           // directories cleared of stale temporaries

WHOLEFILE* WHOLEOF(int fd) {
    for (WHOLEFILE& w : WHOLEFILES)
        if (w.FD == fd)
            return &w;
    return nullptr;
}

// The directory part of host path `path`, its last separator included.
std::wstring DIRPART(const std::wstring& path) {
    std::size_t sep = path.find_last_of(L"\\:");
    return sep == std::wstring::npos ? std::wstring() : path.substr(0, sep + 1);
}

// A temporary name's random part: differs from run to run and call to call.
std::wstring RANDOMPART() {
    static unsigned long long state = 0;
    if (state == 0) {
        LARGE_INTEGER now{};
        QueryPerformanceCounter(&now);
        state = static_cast<unsigned long long>(GetCurrentProcessId()) << 32 ^
                static_cast<unsigned long long>(now.QuadPart);
    }
    state += 0x9E3779B97F4A7C15ULL; // splitmix64
    unsigned long long z = state;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    z ^= z >> 31;
    static const wchar_t letters[] = L"abcdefghijklmnopqrstuvwxyz0123456789";
    std::wstring part;
    for (std::size_t i = 0; i < TEMPRANDOM; ++i, z /= 36)
        part += letters[z % 36];
    return part;
}

// Creates a new temporary file in directory `dir`: its handle, or
// INVALID_HANDLE_VALUE with the last error set.
HANDLE CREATETEMP(const std::wstring& dir, std::wstring& temp) {
    for (int i = 0; i < TEMPTRIES; ++i) {
        temp = dir + K_HWIDE(K_HTEMPPREFIX, sizeof K_HTEMPPREFIX - 1) + RANDOMPART();
        if (INJECTED(K_HFAULT::OPEN))
            return INVALID_HANDLE_VALUE;
        // No sharing for deletion: no other run can remove a live
        // temporary, while this one may mark it to go at its close.
        HANDLE h = CreateFileW(OPENPATH(temp), GENERIC_READ | GENERIC_WRITE | DELETEACCESS,
                               FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h != INVALID_HANDLE_VALUE ||
            (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS))
            return h;
    }
    SetLastError(ERROR_FILE_EXISTS);
    return INVALID_HANDLE_VALUE;
}

// Removes the file that stood under the replacement's name when it was
// opened, if it still stands there unchanged. It is first moved aside under
// the (removed) temporary name, so that no file that another program puts in
// its place can be removed instead; one that came in just before the move is
// put back unless a newer one stands there already.
void DROPOLD(const WHOLEFILE& w) {
    FILEIDENTITY now;
    if (!w.EXISTED || !IDENTITY(w.TARGET, &now) || !SAMEFILE(now, w.OLD))
        return;
    if (INJECTED(K_HFAULT::DELETE) || !MoveFileExW(w.TARGET.c_str(), w.TEMP.c_str(), 0))
        return;
    if (IDENTITY(w.TEMP, &now) && !SAMEFILE(now, w.OLD))
        MoveFileExW(w.TEMP.c_str(), w.TARGET.c_str(), 0); // not over a newer one
    DeleteFileW(w.TEMP.c_str());
}

// The path of an existing file under the name the host keeps for it, so
// that the rename over it leaves that name as it was.
std::wstring HOSTNAMED(const std::wstring& path) {
    WIN32_FIND_DATAW found;
    HANDLE h =
        FindFirstFileExW(path.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
    if (h == INVALID_HANDLE_VALUE)
        return path;
    FindClose(h);
    return DIRPART(path) + found.cFileName;
}

// Whether an existing file may be replaced: a regular file that may be
// written. 0, or the error number that refuses it.
int MAYREPLACE(const std::wstring& target, bool* existed) {
    DWORD attributes = GetFileAttributesW(target.c_str());
    *existed = attributes != INVALID_FILE_ATTRIBUTES;
    if (!*existed)
        return 0;
    // A read-only file is one whatever the rights of the one who writes.
    if ((attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) != 0)
        return K_HWINERR(ERROR_ACCESS_DENIED, K_HOP::OPEN);
    // Its protection holds for the rename too.
    if (INJECTED(K_HFAULT::OPEN))
        return K_HWINERR(GetLastError(), K_HOP::OPEN);
    HANDLE h = OPENHOST(target, GENERIC_WRITE, OPEN_EXISTING);
    if (h == INVALID_HANDLE_VALUE)
        return K_HWINERR(GetLastError(), K_HOP::OPEN);
    bool disk = GetFileType(h) == FILE_TYPE_DISK;
    CloseHandle(h);
    return disk ? 0 : K_HWINERR(ERROR_ACCESS_DENIED, K_HOP::OPEN);
}
} // namespace

namespace {
// Renames the file open on `h` (with the right to delete it) to `target`,
// over a file that stands there.
bool RENAMEOPEN(HANDLE h, const std::wstring& target) {
    wchar_t full[MAX_PATH];
    DWORD n = GetFullPathNameW(OPENPATH(target), MAX_PATH, full, nullptr);
    if (n == 0 || n >= MAX_PATH) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return false;
    }
    std::vector<unsigned char> bytes(sizeof(FILE_RENAME_INFO) + n * sizeof(wchar_t));
    auto* info = reinterpret_cast<FILE_RENAME_INFO*>(bytes.data());
    info->ReplaceIfExists = TRUE;
    info->RootDirectory = nullptr;
    info->FileNameLength = n * sizeof(wchar_t);
    std::memcpy(info->FileName, full, (n + 1) * sizeof(wchar_t));
    return SetFileInformationByHandle(h, FileRenameInfo, info, static_cast<DWORD>(bytes.size())) !=
           0;
}

// Marks every temporary file open to go when its handle closes (as the
// process ends), and the replacements to remove nothing more.
void DROPTEMPS() {
    for (WHOLEFILE& w : WHOLEFILES)
        if (w.FD >= 0 && !w.TEMP.empty()) {
            FILE_DISPOSITION_INFO gone{TRUE};
            SetFileInformationByHandle(HOSTHANDLE(w.FD), FileDispositionInfo, &gone, sizeof gone);
            w.EXISTED = false;
        }
}

// Removes, once a process, the temporary files in directory `dir` that runs
// ended outright left behind; a live run's cannot be removed, since it is
// open without sharing for deletion.
void SWEEPSTALE(const std::wstring& dir) {
    wchar_t full[MAX_PATH];
    DWORD n = GetFullPathNameW(OPENPATH(dir), MAX_PATH, full, nullptr);
    std::wstring key =
        n > 0 && n < MAX_PATH ? std::wstring(full, n) : dir; // the working directory may move
    if (std::find(SWEPT.begin(), SWEPT.end(), key) != SWEPT.end())
        return;
    SWEPT.push_back(key);
    WIN32_FIND_DATAW found;
    std::wstring pattern = dir + K_HWIDE(K_HTEMPPREFIX, sizeof K_HTEMPPREFIX - 1) + L"*";
    HANDLE find = FindFirstFileW(OPENPATH(pattern), &found);
    if (find == INVALID_HANDLE_VALUE)
        return;
    do
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
            DeleteFileW(OPENPATH(dir + found.cFileName));
    while (FindNextFileW(find, &found));
    FindClose(find);
}
} // namespace

void K_HWHOLEDROPALL() {
    std::lock_guard<std::mutex> hold(WHOLELOCK);
    DROPTEMPS();
}

void K_HWHOLEINTERRUPTED() {
    WHOLELOCK.lock(); // for good: no replacement is made or put in place any more
    DROPTEMPS();
}

int K_HWHOLEOPEN(const char* full, int* fd) {
    WHOLEFILE* w = WHOLEOF(-1);
    if (w == nullptr)
        return -10;
    std::wstring target;
    if (int r = HOSTPATH(full, &target))
        return r;
    bool existed = false;
    if (int r = MAYREPLACE(target, &existed))
        return r;
    if (existed)
        target = HOSTNAMED(target);
    FILEIDENTITY old;
    existed = existed && IDENTITY(target, &old);
    std::lock_guard<std::mutex> hold(WHOLELOCK);
    SWEEPSTALE(DIRPART(target));
    std::wstring temp;
    HANDLE h = CREATETEMP(DIRPART(target), temp);
    if (h == INVALID_HANDLE_VALUE)
        return K_HWINERR(GetLastError(), K_HOP::OPEN);
    int small = NEWHANDLE(h);
    if (small < 0) {
        CloseHandle(h);
        DeleteFileW(temp.c_str());
        return K_HWINERR(ERROR_TOO_MANY_OPEN_FILES, K_HOP::OPEN);
    }
    *w = WHOLEFILE{small, std::move(target), std::move(temp), existed, old};
    *fd = small;
    return 0;
}

int K_HWHOLEEND(int fd, bool written, bool keep) {
    std::lock_guard<std::mutex> hold(WHOLELOCK);
    WHOLEFILE* w = WHOLEOF(fd);
    if (fd < 0 || w == nullptr)
        return K_HCLOSE(fd, written);
    w->FD = -1;
    // Put in place through its own handle, while it is open: closed first,
    // it could be taken for a stale temporary by another run meanwhile.
    int r = 0;
    bool placed = false;
    if (keep) {
        placed = !INJECTED(K_HFAULT::RENAME) && RENAMEOPEN(HOSTHANDLE(fd), w->TARGET);
        if (!placed)
            r = K_HWINERR(GetLastError(), K_HOP::WRITE);
    }
    int closed = K_HCLOSE(fd, written);
    if (r == 0)
        r = closed;
    if (placed) {
        if (r != 0) // a file whose last bytes may be missing is no object file
            DeleteFileW(w->TARGET.c_str());
        return r;
    }
    std::uint32_t err = r != 0 ? K_HOSTERR : 0; // the first error's
    if (!INJECTED(K_HFAULT::DELETE) && !DeleteFileW(w->TEMP.c_str()) && r == 0)
        r = K_HWINERR(GetLastError(), K_HOP::WRITE);
    DROPOLD(*w);
    if (err != 0)
        K_HOSTERR = err;
    return r;
}

void K_HFAILAT(K_HFAULT op, unsigned long n, int err) {
    FAULTS[static_cast<std::size_t>(op)] = {n, err};
}

bool K_HFAILSPEC(const char* spec) {
    K_HFAULT op = K_HFAULT::OPEN;
    unsigned long n = 0;
    int err = 0;
    if (!K_HPARSEFAULT(spec, HOSTERRS, std::size(HOSTERRS), 0xFFFF, &op, &n, &err))
        return false;
    K_HFAILAT(op, n, err);
    return true;
}

int K_HRESOLVE(const char* full, char* path, std::size_t size) {
    const char* rest = nullptr;
    if (int r = SKIPNODE(full, &rest))
        return r;
    std::size_t n = std::strlen(rest);
    if (n + 1 > size)
        return -38;
    for (std::size_t i = 0; i <= n; ++i)
        path[i] = rest[i] == '/' ? '\\' : rest[i];
    return 0;
}

int K_HOPEN(const char* full, unsigned service, bool update, int* fd, std::uint32_t* size) {
    std::wstring path;
    if (int r = HOSTPATH(full, &path))
        return r;
    bool creates = service == K_SVCREATE || service == K_SVREPLACE;
    DWORD access = GENERIC_READ | (update || creates ? GENERIC_WRITE : 0);
    if (INJECTED(K_HFAULT::OPEN))
        return K_HWINERR(GetLastError(), K_HOP::OPEN);
    HANDLE h = OPENHOST(path, access, DISPOSITION(service));
    if (h == INVALID_HANDLE_VALUE)
        return K_HWINERR(GetLastError(), K_HOP::OPEN);
    LARGE_INTEGER bytes{};
    // Only files on a disk are read and written: a device (CON, NUL, a
    // pipe) is refused before any read.
    if (GetFileType(h) != FILE_TYPE_DISK || !GetFileSizeEx(h, &bytes)) {
        CloseHandle(h);
        K_HOSTERR = ERROR_ACCESS_DENIED;
        return -39;
    }
    if (bytes.QuadPart > 0xFFFFFFFFLL) { // past what a 32-bit position reaches
        CloseHandle(h);
        K_HOSTERR = ERROR_FILE_TOO_LARGE;
        return -6;
    }
    int small = NEWHANDLE(h);
    if (small < 0) {
        CloseHandle(h);
        return K_HWINERR(ERROR_TOO_MANY_OPEN_FILES, K_HOP::OPEN);
    }
    *fd = small;
    *size = static_cast<std::uint32_t>(bytes.QuadPart);
    return 0;
}

int K_HREAD(int fd, std::uint32_t pos, void* buffer, unsigned length) {
    if (INJECTED(K_HFAULT::READ, true))
        return K_HWINERR(GetLastError(), K_HOP::READ);
    OVERLAPPED at = AT(pos);
    DWORD got = 0;
    if (!ReadFile(HOSTHANDLE(fd), buffer, length, &got, &at)) {
        DWORD err = GetLastError();
        if (err == ERROR_HANDLE_EOF)
            return 0;
        return K_HWINERR(err, K_HOP::READ);
    }
    return static_cast<int>(got);
}

int K_HWRITE(int fd, std::uint32_t pos, const void* buffer, unsigned length) {
    if (INJECTED(K_HFAULT::WRITE))
        return K_HWINERR(GetLastError(), K_HOP::WRITE);
    OVERLAPPED at = AT(pos);
    DWORD put = 0;
    if (!WriteFile(HOSTHANDLE(fd), buffer, length, &put, &at))
        return K_HWINERR(GetLastError(), K_HOP::WRITE);
    if (put == 0 && length != 0)
        return -37;
    return static_cast<int>(put);
}

int K_HSETSIZE(int fd, std::uint32_t size) {
    HANDLE h = HOSTHANDLE(fd);
    LARGE_INTEGER at{};
    at.QuadPart = size;
    if (!SetFilePointerEx(h, at, nullptr, FILE_BEGIN) || !SetEndOfFile(h))
        return K_HWINERR(GetLastError(), K_HOP::WRITE);
    return 0;
}

int K_HCLOSE(int fd, bool written) {
    HANDLE h = HOSTHANDLE(fd);
    if (fd >= 0 && static_cast<std::size_t>(fd) < MOSTHANDLES)
        HANDLES[static_cast<std::size_t>(fd)] = nullptr;
    bool failed = !CloseHandle(h);
    if (INJECTED(K_HFAULT::CLOSE, !written))
        failed = true;
    if (failed)
        return K_HWINERR(GetLastError(), written ? K_HOP::WRITE : K_HOP::READ);
    return 0;
}

int K_HSTAT(const char* full, K_FINFOREC* info) {
    std::wstring path;
    if (int r = HOSTPATH(full, &path))
        return r;
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(OPENPATH(path), GetFileExInfoStandard, &data))
        return K_HWINERR(GetLastError(), K_HOP::OPEN);
    unsigned long long size =
        (static_cast<unsigned long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    FILLINFO(info, LASTPART(full), data.dwFileAttributes, size, data.ftLastWriteTime);
    return 0;
}

int K_HREMOVE(const char* full, bool directory) {
    std::wstring path;
    if (int r = HOSTPATH(full, &path))
        return r;
    if (!INJECTED(K_HFAULT::DELETE) &&
        (directory ? RemoveDirectoryW(OPENPATH(path)) : DeleteFileW(OPENPATH(path))))
        return 0;
    DWORD err = GetLastError();
    K_HOSTERR = static_cast<std::uint32_t>(err);
    switch (err) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_DIRECTORY:
        return directory ? -42 : -38;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
        return directory ? -32 : -39;
    case ERROR_DIR_NOT_EMPTY:
        return directory ? -32 : -3;
    default:
        return -3;
    }
}

int K_HDIROPEN(const char* full, K_HDIR** out) {
    std::wstring dir;
    if (int r = HOSTPATH(full, &dir, true))
        return r;
    std::vector<K_HDIRENTRY> entries;
    std::string names;
    if (DWORD err = READENTRIES(dir, entries, names)) {
        int r = K_HWINERR(err, K_HOP::OPEN);
        return r == -33 ? -42 : r; // the directory itself is missing
    }
    K_HDIR* held = HOLDLISTING(entries, names);
    if (held == nullptr)
        return -10;
    *out = held;
    return 0;
}

int K_HDIRNEXT(K_HDIR* dir, char* name, std::size_t size) {
    if (dir->NEXT >= dir->COUNT)
        return -36;
    const char* held = dir->NAMES + dir->ENTRIES[dir->NEXT++].NAME;
    std::size_t n = std::min(std::strlen(held), size > 0 ? size - 1 : 0);
    std::memcpy(name, held, n);
    if (size > 0)
        name[n] = 0;
    return 0;
}

int K_HDIRINFO(K_HDIR* dir, K_FINFOREC* info) {
    if (dir->NEXT == 0)
        return -36;
    const K_HDIRENTRY& e = dir->ENTRIES[dir->NEXT - 1];
    FILLINFO(info, dir->NAMES + e.NAME, e.ATTRIBUTES, e.SIZE, e.MODIFIED);
    return 0;
}

void K_HDIRCLOSE(K_HDIR* dir) {
    K_FREE(dir);
}

void K_HINSTALL() {} // the host gives every process more handles than the library uses
