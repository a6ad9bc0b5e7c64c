// K_HENTRY: the sorted listings of a directory's entries that K_HDIROPEN
// gives.
#include "K_HPOSIX.h"

#include "K_ALLOC.h"
#include "K_CTYPE.h"

#include <algorithm>
#include <cstring>
#include <new>

struct K_HDIR {
    char PATH[K_HPATHMAX];  // host directory, "" for the working directory
    std::uint32_t COUNT;    // entries held
    std::uint32_t NEXT;     // index of the entry K_HDIRNEXT gives next
    std::uint32_t* OFFSETS; // per entry, in byte order: its name's offset in NAMES
    char* NAMES;            // the host names, zero-terminated one after the other
};

unsigned long K_HDIRREADS = 0;

namespace K_HPOSIX {

namespace {

bool SKIPENTRY(const char* name) {
    return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0 || K_HTEMPNAME(name);
}

// The entries of directory `dir`, `.` and `..` left out: their names one
// after the other, each zero-terminated, and where each starts. False with
// errno set when the directory cannot be opened.
bool READENTRIES(const char* dir, std::vector<char>& names, std::vector<std::uint32_t>& offsets) {
    return EACHENTRY(dir, [&](const char* name) {
        if (!SKIPENTRY(name)) {
            offsets.push_back(static_cast<std::uint32_t>(names.size()));
            names.insert(names.end(), name, name + std::strlen(name) + 1);
        }
        return true;
    });
}

} // namespace

} // namespace K_HPOSIX

int K_HDIROPEN(const char* full, K_HDIR** out) {
    using namespace K_HPOSIX;
    const char* rest = nullptr;
    if (int r = SKIPDRIVE(full, &rest))
        return r;
    const char* slash = std::strrchr(rest, '\\');
    std::size_t length = slash != nullptr ? static_cast<std::size_t>(slash - rest) + 1 : 0;
    char path[K_HPATHMAX];
    if (int r = RESOLVEPART(rest, length, path, sizeof path))
        return r;
    std::vector<char> names;
    std::vector<std::uint32_t> offsets;
    if (!READENTRIES(path, names, offsets)) {
        int r = MAPERR(errno, HOP::OPEN, path);
        return r == -33 ? -42 : r; // the directory itself is missing
    }
    std::size_t count = offsets.size();
    void* block = K_ALLOC(sizeof(K_HDIR) + count * sizeof(std::uint32_t) + names.size());
    if (block == nullptr)
        return -10;
    K_HDIR* dir = new (block) K_HDIR{};
    std::memcpy(dir->PATH, path, std::strlen(path) + 1);
    dir->COUNT = static_cast<std::uint32_t>(count);
    dir->OFFSETS = reinterpret_cast<std::uint32_t*>(dir + 1);
    dir->NAMES = reinterpret_cast<char*>(dir->OFFSETS + count);
    if (count != 0) {
        std::memcpy(dir->OFFSETS, offsets.data(), count * sizeof(std::uint32_t));
        std::memcpy(dir->NAMES, names.data(), names.size());
    }
    const char* held = dir->NAMES;
    std::sort(dir->OFFSETS, dir->OFFSETS + count,
              [held](std::uint32_t a, std::uint32_t b) { return BYTELESS(held + a, held + b); });
    LISTINGOPENED(path);
    *out = dir;
    return 0;
}

int K_HDIRNEXT(K_HDIR* dir, char* name, std::size_t size) {
    if (dir->NEXT >= dir->COUNT)
        return -36;
    const char* host = dir->NAMES + dir->OFFSETS[dir->NEXT++];
    std::size_t i = 0;
    for (; host[i] != 0 && i + 1 < size; ++i)
        name[i] = static_cast<char>(K_TOUPPER(static_cast<unsigned char>(host[i])));
    if (size > 0)
        name[i] = 0;
    return 0;
}

int K_HDIRINFO(K_HDIR* dir, K_FINFOREC* info) {
    using namespace K_HPOSIX;
    if (dir->NEXT == 0)
        return -36;
    const char* host = dir->NAMES + dir->OFFSETS[dir->NEXT - 1];
    char path[K_HPATHMAX];
    std::size_t dn = std::strlen(dir->PATH);
    std::size_t hn = std::strlen(host);
    bool slash = dn > 0 && dir->PATH[dn - 1] != '/';
    if (dn + slash + hn + 1 > sizeof path)
        return -38;
    std::memcpy(path, dir->PATH, dn);
    if (slash)
        path[dn] = '/';
    std::memcpy(path + dn + slash, host, hn + 1);
    return STATPATH(path, info);
}

void K_HDIRCLOSE(K_HDIR* dir) {
    using namespace K_HPOSIX;
    LISTINGCLOSED(dir->PATH);
    K_FREE(dir);
}
