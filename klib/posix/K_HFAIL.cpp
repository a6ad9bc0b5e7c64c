// K_HFAIL: the test hook of injected host failures, off unless K_HFAILAT
// sets one.
#include "K_HPOSIX.h"

#include <array>
#include <cerrno>
#include <iterator>

namespace K_HPOSIX {

namespace {

struct HFAULT {
    unsigned long COUNT; // calls until the failure (0: none)
    int ERR;             // the host error it fails with
};

struct FAULTSTATE {
    std::array<HFAULT, K_HFAULTKINDS> BYKIND{}; // by K_HFAULT
};
FAULTSTATE FAULTS;

constexpr K_HNAMEDERR HOSTERRS[] = {{"ENOSPC", ENOSPC}, {"EIO", EIO},     {"EACCES", EACCES},
                                    {"EDQUOT", EDQUOT}, {"EROFS", EROFS}, {"EPERM", EPERM}};

} // namespace

bool INJECTED(K_HFAULT op) {
    HFAULT& f = FAULTS.BYKIND[static_cast<std::size_t>(op)];
    if (f.COUNT == 0 || --f.COUNT != 0)
        return false;
    errno = f.ERR;
    return true;
}

} // namespace K_HPOSIX

void K_HFAILAT(K_HFAULT op, unsigned long n, int err) {
    K_HPOSIX::FAULTS.BYKIND[static_cast<std::size_t>(op)] = {n, err};
}

bool K_HFAILSPEC(const char* spec) {
    using K_HPOSIX::HOSTERRS;
    K_HFAULT op = K_HFAULT::OPEN;
    unsigned long n = 0;
    int err = 0;
    if (!K_HPARSEFAULT(spec, HOSTERRS, std::size(HOSTERRS), 4095, &op, &n, &err))
        return false;
    K_HFAILAT(op, n, err);
    return true;
}
