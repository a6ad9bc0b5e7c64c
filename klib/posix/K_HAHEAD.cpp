// K_HAHEAD: reads ahead. A read that goes to the host also brings the next
// WINDOWBYTES of the file into a window of its handle; later reads that
// fall inside it are answered from it.
//
// Every write or size change drops the windows of the file written (by
// device and inode, so that another handle or name of the same file sees the
// new bytes), a close the window of its handle.
#include "K_HPOSIX.h"

#include <array>
#include <cerrno>
#include <cstring>

namespace K_HPOSIX {

namespace {

constexpr std::size_t WINDOWS = 4;
constexpr std::size_t WINDOWBYTES = 16384;

struct FILEID {
    bool KNOWN = false;
    dev_t DEV = 0;
    ino_t INO = 0;
};

struct WINDOW {
    int FD = -1;           // the handle it serves, -1 when free
    FILEID FILE;           // the file it holds bytes of
    std::uint32_t POS = 0; // file position of its first byte
    std::uint32_t LENGTH = 0;
    std::array<unsigned char, WINDOWBYTES> BYTES;
};

struct AHEAD {
    std::array<FILEID, KNOWNHANDLES> OPENFILES; // by host handle, set as it opens
    std::array<WINDOW, WINDOWS> SET;
    std::size_t NEXT = 0; // the window a new handle takes over when none is free
    bool HELD = false;    // false when no window serves a handle
};
AHEAD WINDOWSTATE;

// The window that serves handle `fd`, or null.
WINDOW* WINDOWOF(int fd) {
    for (WINDOW& w : WINDOWSTATE.SET)
        if (w.FD == fd)
            return &w;
    return nullptr;
}

// A window for handle `fd` to fill: its own, a free one, or the next in turn.
WINDOW* TAKEWINDOW(int fd) {
    if (WINDOW* w = WINDOWOF(fd))
        return w;
    if (WINDOW* w = WINDOWOF(-1))
        return w;
    WINDOW* w = &WINDOWSTATE.SET[WINDOWSTATE.NEXT];
    WINDOWSTATE.NEXT = (WINDOWSTATE.NEXT + 1) % WINDOWS;
    return w;
}

} // namespace

void HANDLEOPENED(int fd, const struct stat& st) {
    if (fd < KNOWNHANDLES)
        WINDOWSTATE.OPENFILES[static_cast<std::size_t>(fd)] = {true, st.st_dev, st.st_ino};
}

void HANDLECLOSED(int fd) {
    if (WINDOW* w = WINDOWOF(fd))
        w->FD = -1;
    if (fd >= 0 && fd < KNOWNHANDLES)
        WINDOWSTATE.OPENFILES[static_cast<std::size_t>(fd)].KNOWN = false;
}

// All of them when the handle's file is not known.
void DROPWINDOWS(int fd) {
    AHEAD& a = WINDOWSTATE;
    if (!a.HELD)
        return;
    bool known = fd >= 0 && fd < KNOWNHANDLES && a.OPENFILES[static_cast<std::size_t>(fd)].KNOWN;
    const FILEID& file = known ? a.OPENFILES[static_cast<std::size_t>(fd)] : FILEID{};
    a.HELD = false;
    for (WINDOW& w : a.SET) {
        if (!known || (w.FILE.DEV == file.DEV && w.FILE.INO == file.INO))
            w.FD = -1;
        a.HELD = a.HELD || w.FD != -1;
    }
}

int FROMWINDOW(int fd, std::uint32_t pos, void* buffer, unsigned length) {
    const WINDOW* w = WINDOWOF(fd);
    if (w == nullptr || pos < w->POS || pos - w->POS >= w->LENGTH)
        return -1;
    std::uint32_t at = pos - w->POS;
    // A read the window holds only part of goes to the host: a short read
    // is no proof of the file's end (a read error past it shows as one), so
    // the host answers every read at or near the end itself.
    if (w->LENGTH - at < length)
        return -1;
    std::memcpy(buffer, w->BYTES.data() + at, length);
    return static_cast<int>(length);
}

int THROUGHWINDOW(int fd, std::uint32_t pos, void* buffer, unsigned length) {
    AHEAD& a = WINDOWSTATE;
    if (fd < 0 || fd >= KNOWNHANDLES || !a.OPENFILES[static_cast<std::size_t>(fd)].KNOWN)
        return -2;
    WINDOW* w = TAKEWINDOW(fd);
    w->FD = -1;
    ssize_t n;
    do {
        n = READTWO(fd, buffer, length, w->BYTES.data(), WINDOWBYTES, static_cast<off_t>(pos));
    } while (n < 0 && errno == EINTR);
    if (n < 0)
        return -1;
    std::size_t got = static_cast<std::size_t>(n);
    w->FD = fd;
    w->FILE = a.OPENFILES[static_cast<std::size_t>(fd)];
    w->POS = pos + length;
    w->LENGTH = got > length ? static_cast<std::uint32_t>(got - length) : 0;
    a.HELD = true;
    return static_cast<int>(got < length ? got : length);
}

} // namespace K_HPOSIX
