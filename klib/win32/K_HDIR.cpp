// K_HDIR: the current drive and directory on the Windows host.
//
// Drives are the host's. The current directory is the working directory of
// the current drive, upper case, with a leading and a trailing backslash
// ("\" at the root). One that does not fit the 64 characters of a directory,
// that code page 850 cannot write, or that has no drive letter (a
// \\server\share path) gives an empty directory, so that names completed
// against it stay relative to the working directory; such a working
// directory gives an empty drive as well.
#include "K_CTYPE.h"
#include "K_ERRS.h"
#include "K_FPARSE.h"
#include "K_HFILE.h"
#include "win32/K_HWIN.h"

#include <windows.h>

#include <cstring>
#include <string>

namespace {
constexpr int RQ_SET = 7;
constexpr int RQ_GET = 8;
constexpr std::size_t DIR_MAX = 64;

// The working directory in code page 850; false when the host cannot give
// it or the code page cannot write it.
bool WORKINGDIR(std::string* dir) {
    wchar_t wide[MAX_PATH + 1];
    DWORD n = GetCurrentDirectoryW(MAX_PATH + 1, wide);
    return n > 0 && n <= MAX_PATH && K_HNARROW(wide, dir);
}

bool HASDRIVE(const std::string& dir) {
    return dir.size() >= 2 && dir[1] == ':' && K_ISALPHA(static_cast<unsigned char>(dir[0]));
}

int getdevice(char* buf) {
    std::string dir;
    if (!WORKINGDIR(&dir) || !HASDRIVE(dir)) {
        buf[0] = '\0';
        return 0;
    }
    buf[0] = static_cast<char>(K_TOUPPER(static_cast<unsigned char>(dir[0])));
    buf[1] = ':';
    buf[2] = '\0';
    return 0;
}

// Makes the drive the current one; -41 when the host has no such drive.
int setdevice(const char* drive) {
    if (!K_ISALPHA(static_cast<unsigned char>(drive[0])) || drive[1] != ':' || drive[2] != '\0')
        return -2;
    int letter = K_TOUPPER(static_cast<unsigned char>(drive[0]));
    if (letter < 'A' || letter > 'Z' || (GetLogicalDrives() & (1u << (letter - 'A'))) == 0)
        return -41;
    wchar_t path[3] = {static_cast<wchar_t>(letter), L':', 0};
    if (!SetCurrentDirectoryW(path)) {
        K_HWINERR(GetLastError(), K_HOP::OPEN);
        return -41;
    }
    return 0;
}

int getdirectory(char* buf) {
    std::string dir;
    buf[0] = '\0';
    if (!WORKINGDIR(&dir) || !HASDRIVE(dir))
        return 0;
    std::string dos = dir.substr(2);
    if (dos.empty() || dos.back() != '\\')
        dos += '\\';
    if (dos.size() > DIR_MAX)
        return 0;
    for (std::size_t i = 0; i < dos.size(); ++i)
        buf[i] = static_cast<char>(K_TOUPPER(static_cast<unsigned char>(dos[i])));
    buf[dos.size()] = '\0';
    return 0;
}

// Makes `path` the working directory: no colon; trailing blanks and one
// trailing backslash are dropped first.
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
    std::wstring wide = K_HWIDE(dos.data(), dos.size());
    for (wchar_t& c : wide)
        if (c == L'/')
            c = L'\\';
    if (!SetCurrentDirectoryW(wide.c_str())) {
        int r = K_HWINERR(GetLastError(), K_HOP::OPEN);
        return r == -39 ? -39 : -42;
    }
    return 0;
}
} // namespace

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
