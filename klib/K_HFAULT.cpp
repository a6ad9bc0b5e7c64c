// K_HFAULT: what both hosts share of their test hooks and temporary names:
// the reading of a fault text, and the test for a temporary name.
#include "K_HFILE.h"

#include <cstring>
#include <iterator>

namespace {
constexpr const char* FAULTNAMES[] = {"open", "read", "write", "close", "delete", "rename", "stat"};
static_assert(std::size(FAULTNAMES) == K_HFAULTKINDS);

// A decimal number up to `stop` (or the end); false when there is none.
bool DECIMAL(const char*& p, char stop, unsigned long* value) {
    unsigned long v = 0;
    const char* start = p;
    for (; *p != stop && *p != 0; ++p) {
        if (*p < '0' || *p > '9' || v > 0xFFFFFFFFul)
            return false;
        v = v * 10 + static_cast<unsigned long>(*p - '0');
    }
    *value = v;
    return p != start;
}
} // namespace

bool K_HPARSEFAULT(const char* spec, const K_HNAMEDERR* names, std::size_t count, int most,
                   K_HFAULT* op, unsigned long* n, int* err) {
    const char* colon = std::strchr(spec, ':');
    if (colon == nullptr)
        return false;
    std::size_t kind = 0;
    while (kind < std::size(FAULTNAMES) &&
           (std::strncmp(spec, FAULTNAMES[kind], static_cast<std::size_t>(colon - spec)) != 0 ||
            FAULTNAMES[kind][colon - spec] != 0))
        ++kind;
    const char* p = colon + 1;
    if (kind == std::size(FAULTNAMES) || !DECIMAL(p, ':', n) || *p != ':')
        return false;
    ++p;
    unsigned long number = 0;
    int e = 0;
    if (const char* text = p; DECIMAL(p, 0, &number)) {
        e = number <= static_cast<unsigned long>(most) ? static_cast<int>(number) : 0;
    } else { // a name stands for whatever value the host gives it
        for (std::size_t i = 0; i < count; ++i)
            if (std::strcmp(text, names[i].NAME) == 0)
                e = names[i].ERR;
    }
    if (e == 0)
        return false;
    *op = static_cast<K_HFAULT>(kind);
    *err = e;
    return true;
}

bool K_HTEMPNAME(const char* name) {
    return std::strncmp(name, K_HTEMPPREFIX, sizeof K_HTEMPPREFIX - 1) == 0;
}
