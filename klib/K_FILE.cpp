// K_FILE: the device list, opening a handle on a name, requests on handles,
// and the file services that take names (delete, information).
#include "K_IO.h"

#include "K_CTYPE.h"
#include "K_FPARSE.h"
#include "K_HFILE.h"
#include "K_OVER.h"
#include "K_PANIC.h"

#include <cstring>

namespace {

constexpr unsigned FORMAT_MASK = 0xF0;
constexpr unsigned NEGATIVE_MODE = 0xFFFF8000u; // bit 15 and above: a negative 16-bit mode
constexpr std::size_t FULLNAME = 130;
constexpr std::uint8_t WILD = 0x01; // K_FPARSE: a wild card in name or extension
constexpr std::uint16_t ATTR_DIRECTORY = 0x10;

// The devices that only refuse: this program lists no volumes and no nodes.
int REFUSEOPEN(K_HANDLE*, char*, unsigned) {
    return -4;
}

int FILOPEN(K_HANDLE* handle, char* name, unsigned mode);

K_DENT NFL{nullptr, "NFL", nullptr, nullptr, REFUSEOPEN};
K_DENT VFL{&NFL, "VFL", nullptr, nullptr, REFUSEOPEN};
K_DENT DFL{&VFL, "DFL", nullptr, nullptr, K_DFLOPEN};
K_DENT BFL{&DFL, "BFL", K_BFLINSTALL, K_BFLREMOVE, K_BFLOPEN};

K_DENT* DEVICES = nullptr; // the installed list
K_ONEXITREC REMOVAL;

// Runs every installed device's remove routine (at exit).
void REMOVEALL() {
    for (K_DENT* d = DEVICES; d != nullptr; d = d->NEXT)
        if (d->REMOVE != nullptr)
            d->REMOVE();
    DEVICES = nullptr;
}

// The text layer on a byte stream opened with the same service and access.
int TEXTOPEN(K_HANDLE* handle, char* name, unsigned mode) {
    K_HANDLE file = nullptr;
    if (int r = K_BFLOPEN(&file, name, mode & ~FORMAT_MASK))
        return r;
    return K_TFOPEN(handle, file);
}

// FIL: hands the open to the device that serves the mode's format.
int FILOPEN(K_HANDLE* handle, char* name, unsigned mode) {
    switch (mode & FORMAT_MASK) {
    case K_FMBYTE:
    case K_FMBYTE2:
        return K_BFLOPEN(handle, name, mode);
    case K_FMTEXT:
        return TEXTOPEN(handle, name, mode);
    case K_FMDIR:
        return K_DFLOPEN(handle, name, mode);
    case 0x40:
        return -4;
    case 0x50:
        return VFL.OPEN(handle, name, mode);
    case 0x60:
        return NFL.OPEN(handle, name, mode);
    default:
        return -45;
    }
}

// The installed device named by a prefix "XXX:" (not "XXX::"), or null.
K_DENT* PREFIXDEVICE(const char* name) {
    if (std::strlen(name) < 4 || name[3] != ':' || name[4] == ':')
        return nullptr;
    for (K_DENT* d = DEVICES; d != nullptr; d = d->NEXT) {
        bool same = true;
        for (int i = 0; i < 3; ++i)
            same = same && K_TOUPPER(static_cast<unsigned char>(name[i])) == d->NAME[i];
        if (same)
            return d;
    }
    return nullptr;
}

// Completes a name that must name one file (no wild cards).
int SINGLENAME(const char* name, char* full) {
    K_FPARSEREC rec{};
    if (int r = K_FPARSE(name, nullptr, full, &rec))
        return r;
    return (rec.FLAGS & WILD) != 0 ? -38 : 0;
}

} // namespace

K_DENT K_FILE{&BFL, "FIL", nullptr, nullptr, FILOPEN};

int K_INST(K_DENT* chain, int) {
    if (DEVICES != nullptr)
        return 0; // installed once for the whole run
    for (K_DENT* d = chain; d != nullptr; d = d->NEXT)
        if (d->INSTALL != nullptr)
            if (int r = d->INSTALL())
                return r;
    DEVICES = chain;
    K_ONEXIT(&REMOVAL, REMOVEALL);
    return 0;
}

int K_OPEN(K_HANDLE* handle, char* name, unsigned mode) {
    *handle = nullptr;
    if ((mode & NEGATIVE_MODE) != 0)
        return -41;
    if (K_DENT* d = PREFIXDEVICE(name))
        return d->OPEN(handle, name + 4, mode);
    return FILOPEN(handle, name, mode);
}

int K_IOW(K_HANDLE handle, int request, void* a1, void* a2) {
    if (handle == nullptr)
        return request == K_RQCLOSE ? 0 : -2;
    return handle->REQUEST(handle, request, a1, a2);
}

int K_READ(K_HANDLE handle, void* buffer, unsigned length) {
    int r = K_IOW(handle, K_RQREAD, buffer, &length);
    return r < 0 ? r : static_cast<int>(length);
}

int K_WRITE(K_HANDLE handle, const void* buffer, unsigned length) {
    return K_IOW(handle, K_RQWRITE, const_cast<void*>(buffer), &length);
}

int K_SEEK(K_HANDLE handle, int method, std::uint32_t* position) {
    return K_IOW(handle, K_RQSEEK, &method, position);
}

int K_CLOSE(K_HANDLE handle) {
    return K_IOW(handle, K_RQCLOSE, nullptr, nullptr);
}

int K_DISCARD(K_HANDLE handle) {
    if (handle == nullptr)
        return 0;
    int r = K_IOW(handle, K_RQDISCARD, nullptr, nullptr);
    return r == -45 ? K_CLOSE(handle) : r; // a device that keeps nothing apart
}

int K_DELETE(const char* name) {
    char full[FULLNAME];
    if (int r = SINGLENAME(name, full))
        return r;
    bool held = K_OVFIND(full) != nullptr;
    K_FINFOREC info{};
    if (int r = K_HSTAT(full, &info); r != 0 && !(held && K_OVNOWRITING()))
        return r;
    if (K_OVNOWRITING())
        return 0; // the file stays as it is
    return K_HREMOVE(full, (info.ATTRIBUTES & ATTR_DIRECTORY) != 0);
}

int K_FINFO(const char* name, K_FINFOREC* info) {
    char full[FULLNAME];
    if (int r = SINGLENAME(name, full))
        return r;
    if (const std::string* held = K_OVFIND(full)) {
        *info = K_FINFOREC{2, 0, static_cast<std::uint32_t>(held->size()), 0};
        return 0;
    }
    return K_HSTAT(full, info);
}

bool K_ISDIR(const char* name) {
    char full[FULLNAME];
    K_FINFOREC info{};
    return SINGLENAME(name, full) == 0 && K_OVFIND(full) == nullptr && K_HSTAT(full, &info) == 0 &&
           (info.ATTRIBUTES & ATTR_DIRECTORY) != 0;
}
