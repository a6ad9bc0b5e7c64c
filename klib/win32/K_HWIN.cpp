// K_HWIN: Windows errors in the library's numbers, and names between code
// page 850 and UTF-16.
#include "win32/K_HWIN.h"

#include "K_CP850.h"
#include "K_ERRS.h"

#include <windows.h>

// The raw code goes into K_HOSTERR before the switch, so it stays readable even where several
// Windows errors share one library number. `op` matters only for write, read and CRC faults.
int K_HWINERR(unsigned long err, K_HOP op) {
    K_HOSTERR = static_cast<std::uint32_t>(err);
    switch (err) {
    case ERROR_FILE_NOT_FOUND:
        return -33;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_DIRECTORY:
        return -42;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        return -39;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        return -32;
    case ERROR_TOO_MANY_OPEN_FILES:
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
        return -10;
    case ERROR_WRITE_PROTECT:
        return -65;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return -37;
    case ERROR_INVALID_DRIVE:
    case ERROR_NOT_READY:
        return -41;
    case ERROR_CANT_RESOLVE_FILENAME: // a loop of symbolic links: the name names nothing
        return -38;
    case ERROR_WRITE_FAULT:
        // A write fault gives -34 only while writing; met during an open or a read it falls to -3,
        // the number of every unlisted error.
        return op == K_HOP::WRITE ? -34 : -3;
    case ERROR_READ_FAULT:
    case ERROR_CRC:
        return op == K_HOP::READ ? -35 : -3;
    default:
        return -3;
    }
}

// Works by count, not by terminator, so zero bytes inside the name are converted too.
std::wstring K_HWIDE(const char* bytes, std::size_t length) {
    std::wstring wide(length, L'\0');
    // Going through unsigned char keeps bytes from 0x80 up at 128 to 255 where plain char is
    // signed.
    for (std::size_t i = 0; i < length; ++i)
        wide[i] = static_cast<wchar_t>(K_CP850UNICODE(static_cast<unsigned char>(bytes[i])));
    return wide;
}

// On false, `bytes` still holds the characters converted before the failing one; an empty text
// gives true and an empty string.
bool K_HNARROW(const wchar_t* text, std::string* bytes) {
    bytes->clear();
    for (const wchar_t* p = text; *p != 0; ++p) {
        char32_t ch = static_cast<char16_t>(*p);
        if (ch >= 0xD800 && ch < 0xE000)
            return false; // a surrogate: beyond the one plane the code page draws from
        int byte = K_UNICODECP850(ch);
        if (byte < 0)
            return false;
        bytes->push_back(static_cast<char>(byte));
    }
    return true;
}
