// K_HDIR: the current drive and directory on the POSIX host.
//
// The only drive is C:, the root of the host's file system. The current directory is the
// host's working directory written the DOS way: `\` for `/`, upper case, a leading and a
// trailing backslash ("\" at the root). A working directory that does not fit the 64
// characters of a directory gives an empty directory, so that names completed against it
// stay relative to the working directory.
#include "K_CTYPE.h"
#include "K_ERRS.h"
#include "K_FPARSE.h"
#include "K_HFILE.h"
#include "K_HPOSIX.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {
constexpr int RQ_SET = 7;
constexpr int RQ_GET = 8;
constexpr std::size_t DIR_MAX = 64;

int getdevice(char* buf) {
    std::memcpy(buf, "C:", 3);
    return 0;
}

// "C:" or "c:" is the only drive there is.
int setdevice(const char* drive) {
    bool letter = (drive[0] >= 'A' && drive[0] <= 'Z') || (drive[0] >= 'a' && drive[0] <= 'z');
    if (!letter || drive[1] != ':' || drive[2] != '\0')
        return -2;
    return drive[0] == 'C' || drive[0] == 'c' ? 0 : -41;
}

// The working directory as a DOS directory, or "" when it would pass 64
// characters; its host path into `host` (empty when it is too long for a
// buffer).
int getdirectory(char* buf, std::string* host = nullptr) {
    std::array<char, 4096> cwd;
    if (getcwd(cwd.data(), cwd.size()) == nullptr) {
        if (errno == ERANGE) {
            buf[0] = '\0';
            return 0;
        }
        K_HOSTERR = static_cast<std::uint32_t>(errno);
        return -42;
    }
    if (host != nullptr)
        host->assign(cwd.data());
    std::size_t n = 0;
    std::array<char, DIR_MAX + 1> dos;
    for (const char* p = cwd.data(); *p != '\0'; p++) {
        if (n == DIR_MAX) {
            buf[0] = '\0';
            return 0;
        }
        dos[n++] = *p == '/' ? '\\' : static_cast<char>(K_TOUPPER(static_cast<unsigned char>(*p)));
    }
    if (n > 1) {
        if (n == DIR_MAX) {
            buf[0] = '\0';
            return 0;
        }
        dos[n++] = '\\';
    }
    std::memcpy(buf, dos.data(), n);
    buf[n] = '\0';
    return 0;
}

// Makes `path` the working directory: no colon; trailing blanks and one trailing
// backslash are dropped first.
int setdirectory(const char* path) {
    if (std::strchr(path, ':') != nullptr)
        return -42;
    std::string dos(path);
    while (!dos.empty() && dos.back() == ' ')
        dos.pop_back();
    bool dropped = !dos.empty() && (dos.back() == '\\' || dos.back() == '/');
    if (dropped)
        dos.pop_back();
    if (dos.empty() && dropped)
        dos.assign(1, '\\');
    if (dos.empty() || dos.size() > DIR_MAX)
        return -42;
    // Each component is found in its directory as a full name's would be.
    std::replace(dos.begin(), dos.end(), '/', '\\');
    std::array<char, K_HPATHMAX> host;
    if (K_HRESOLVE(dos.c_str(), host.data(), host.size()) != 0)
        return -42;
    if (chdir(*host.data() != '\0' ? host.data() : ".") != 0) {
        K_HOSTERR = static_cast<std::uint32_t>(errno);
        return errno == EACCES || errno == EPERM ? -39 : -42;
    }
    K_HPOSIX::WORKDIRMOVED();
    return 0;
}

K_HPOSIX::WORKDIR THEDIR;
bool KNOWN = false;
} // namespace

namespace K_HPOSIX {
const WORKDIR& THEWORKDIR() {
    if (!KNOWN) {
        char dos[DIR_MAX + 1];
        std::uint32_t err = K_HOSTERR;
        std::string host;
        KNOWN = getdirectory(dos, &host) == 0;
        K_HOSTERR = err;
        THEDIR.DOS = KNOWN && dos[0] == '\\' && dos[1] != 0 ? dos : "";
        THEDIR.HOST = THEDIR.DOS.empty() ? "" : host + "/";
    }
    return THEDIR;
}

void WORKDIRMOVED() {
    KNOWN = false;
    FORGETPREFIX();
}
} // namespace K_HPOSIX

int K_DEFDEV(char* buf, int request) {
    switch (request) {
    case RQ_GET:
        return getdevice(buf);
    case RQ_SET:
        return setdevice(buf);
    default:
        return -2;
    }
}

int K_DEFDIR(char* buf, int request) {
    switch (request) {
    case RQ_GET:
        return getdirectory(buf);
    case RQ_SET:
        return setdirectory(buf);
    default:
        return -2;
    }
}
