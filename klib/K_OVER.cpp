// K_OVER: files in memory in front of the host's files.
#include "K_OVER.h"

#include "K_ALLOC.h"
#include "K_CTYPE.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <new>

namespace {

// Full names folded to upper case, as the host finds names whatever their case.
std::string KEYOF(const char* full) {
    std::string key(full);
    for (char& c : key)
        c = static_cast<char>(K_TOUPPER(static_cast<unsigned char>(c)));
    return key;
}

// A function-local static is built on first use, so a call made during another file's static
// initialisation finds a ready map.
std::map<std::string, std::string>& HELD() {
    static std::map<std::string, std::string> held;
    return held;
}

bool NOWRITE = false;

// An open file in memory: the held bytes (read only), or bytes being written
// that nobody keeps.
struct K_OVFILE : K_IOHANDLE {
    // For a reading handle this points straight into the HELD map, not at a copy, so the entry
    // must stay in the map until the handle is closed.
    const std::string* DATA; // the bytes read or written
    std::string* OWN;        // set for a written file: DATA's owner
    std::uint32_t POS;
};

int OVREAD(K_OVFILE* f, void* buffer, unsigned* length) {
    if (*length > K_BREADMAX)
        return -2;
    // This test also keeps the unsigned subtraction below from wrapping. With 10 bytes held and
    // POS 8, a read of 4 copies 2 and sets *length to 2; the next read returns -36.
    if (f->POS >= f->DATA->size())
        return -36;
    std::size_t n = std::min<std::size_t>(*length, f->DATA->size() - f->POS);
    std::memcpy(buffer, f->DATA->data() + f->POS, n);
    f->POS += static_cast<std::uint32_t>(n);
    *length = static_cast<unsigned>(n);
    return 0;
}

int OVWRITE(K_OVFILE* f, const void* buffer, const unsigned* length) {
    if (f->OWN == nullptr)
        return -44;
    if (f->POS > f->OWN->size())
        f->OWN->resize(f->POS);
    // Overwrites what overlaps and appends the rest: with 10 bytes, POS 8 and a length of 5, the
    // last 2 bytes give way to 5 and the size becomes 13.
    f->OWN->replace(f->POS, std::min<std::size_t>(*length, f->OWN->size() - f->POS),
                    static_cast<const char*>(buffer), *length);
    f->POS += *length;
    return 0;
}

int OVSEEK(K_OVFILE* f, const int* method, std::uint32_t* position) {
    return K_BSEEKPOS(method, position, static_cast<std::uint32_t>(f->DATA->size()), &f->POS);
}

int OVCLOSE(K_OVFILE* f) {
    // OWN is null for a reading handle, which makes this a no-op; the held text stays with the
    // map.
    delete f->OWN;
    K_FREE(f);
    return 0;
}

int OVREQUEST(K_HANDLE self, int request, void* a1, void* a2) {
    K_OVFILE* f = static_cast<K_OVFILE*>(self);
    switch (request) {
    case K_RQREAD:
        return OVREAD(f, a1, static_cast<unsigned*>(a2));
    case K_RQWRITE:
        return OVWRITE(f, a1, static_cast<const unsigned*>(a2));
    case K_RQCLOSE:
    case K_RQDISCARD: // nothing of it is kept either way
        return OVCLOSE(f);
    case K_RQFLUSH:
        return f->OWN != nullptr ? 0 : -44;
    case K_RQSEEK:
        return OVSEEK(f, static_cast<const int*>(a1), static_cast<std::uint32_t*>(a2));
    case K_RQSETSIZE:
        if (f->OWN == nullptr)
            return -44;
        f->OWN->resize(*static_cast<const std::uint32_t*>(a1));
        // Cutting the file pulls the position back to the new end: cut from 10 bytes to 4, a POS
        // of 8 becomes 4. Growing leaves it alone.
        f->POS = std::min(f->POS, static_cast<std::uint32_t>(f->OWN->size()));
        return 0;
    default:
        return -45;
    }
}

} // namespace

void K_OVSET(const char* full, std::string bytes) {
    HELD()[KEYOF(full)] = std::move(bytes);
}

void K_OVDROP(const char* full) {
    HELD().erase(KEYOF(full));
}

void K_OVCLEAR() {
    HELD().clear();
}

const std::string* K_OVFIND(const char* full) {
    auto it = HELD().find(KEYOF(full));
    // Map nodes do not move, so the pointer outlasts insertions of other names and ends only when
    // this entry is erased.
    return it == HELD().end() ? nullptr : &it->second;
}

void K_OVNOWRITE(bool on) {
    NOWRITE = on;
}

bool K_OVNOWRITING() {
    return NOWRITE;
}

int K_OVOPEN(K_HANDLE* handle, const char* full, unsigned service, bool update) {
    bool writing = service != K_SVOPEN || update;
    const std::string* held = K_OVFIND(full);
    // The two modes pass to the host on different grounds: a write whenever NOWRITE is off, even
    // for a held name, and a read when nothing is held.
    if (writing ? !NOWRITE : held == nullptr)
        return K_OVPASS;
    void* block = K_ALLOC(sizeof(K_OVFILE));
    if (block == nullptr)
        return -10;
    std::string* own = nullptr;
    if (writing) {
        // An update or append starts from the bytes that stand there.
        bool keep = service == K_SVAPPEND || (service == K_SVOPEN && held != nullptr);
        // Writes go to a private copy, so the held text stays unchanged for later opens.
        own = new (std::nothrow) std::string(keep && held != nullptr ? *held : std::string());
        if (own == nullptr) {
            K_FREE(block);
            return -10;
        }
    }
    K_OVFILE* f = new (block) K_OVFILE{};
    f->REQUEST = OVREQUEST;
    // When writing, DATA and OWN are the same string, so reads, seeks and the size follow each
    // write.
    f->DATA = own != nullptr ? own : held;
    f->OWN = own;
    f->POS = service == K_SVAPPEND ? static_cast<std::uint32_t>(f->DATA->size()) : 0;
    *handle = f;
    return 0;
}
