// K_HPOSIX: host errors in the library's numbers, host paths and the clock,
// for the POSIX host's file modules.
#include "K_HPOSIX.h"

#include "K_CTYPE.h"
#include "K_PANIC.h"

#include <cerrno>
#include <cstring>

namespace K_HPOSIX {

namespace {

constexpr unsigned PANIC_BADHANDLE = 0x8020;

// Whether the directory that holds `path` exists.
bool PARENTEXISTS(const char* path) {
    char parent[K_HPATHMAX];
    std::size_t n = std::strlen(path);
    // Trailing slashes go first, so "a/b/" is judged by "a" and not by "a/b"; stopping at 1 keeps
    // a path of "/" whole.
    while (n > 1 && path[n - 1] == '/')
        --n;
    while (n > 0 && path[n - 1] != '/')
        --n;
    // Drops the separators too: "a//b" ends as "a", while "/b" keeps its one slash and gives the
    // root.
    while (n > 1 && path[n - 1] == '/')
        --n;
    // A bare name such as "b" has no directory part; HOSTPATH turns the empty string into ".".
    if (n == 0) {
        parent[0] = 0;
    } else {
        std::memcpy(parent, path, n);
        parent[n] = 0;
    }
    struct stat st;
    return stat(HOSTPATH(parent), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

int MAPERR(int err, HOP op, const char* path) {
    int result = -3;
    switch (err) {
    case ENOENT:
        // With a null path the parent cannot be checked, so the result is -33.
        result = path != nullptr && !PARENTEXISTS(path) ? -42 : -33;
        break;
    case ENOTDIR:
        result = -42;
        break;
    case EACCES:
    case EPERM:
    case EISDIR:
        result = -39;
        break;
    case EEXIST:
        result = -32;
        break;
    case EMFILE:
    case ENFILE:
    case ENOMEM:
        result = -10;
        break;
    case EROFS:
        result = -65;
        break;
    case ENOSPC:
    case EDQUOT:
        result = -37;
        break;
    case EIO:
        result = op == HOP::WRITE ? -34 : op == HOP::READ ? -35 : -3;
        break;
    case ELOOP: // symbolic links that lead round in a loop: the name names nothing
        result = -38;
        break;
    case EBADF:
        K_PANIC(PANIC_BADHANDLE);
    default:
        break;
    }
    // Takes `err`, not errno, which the stat in PARENTEXISTS may have overwritten by now.
    K_HOSTERR = static_cast<std::uint32_t>(err);
    return result;
}

bool BYTELESS(const char* a, const char* b) {
    return std::strcmp(a, b) < 0;
}

std::string UPPERKEY(const char* name, std::size_t n) {
    std::string key(name, n);
    for (char& c : key)
        c = static_cast<char>(K_TOUPPER(static_cast<unsigned char>(c)));
    return key;
}

bool DIRSTAT(const char* dir, struct stat& st) {
    // `st` is also filled when `dir` names something other than a directory, though the result is
    // false.
    return stat(HOSTPATH(dir), &st) == 0 && S_ISDIR(st.st_mode);
}

timespec NOW() {
    timespec now{};
    // Wall-clock time, on the same scale as file times, so it can step backwards when the system
    // clock is set.
    clock_gettime(CLOCK_REALTIME, &now);
    return now;
}

} // namespace K_HPOSIX
