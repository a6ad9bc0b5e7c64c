// K_ERRS: the texts of the library's error numbers.
#include "K_ERRS.h"
#include "K_PRINTF.h"

#include <array>
#include <cstring>

// Turns an error number into a line of text in the caller's buffer. The host error number is tried
// first and is the one text that reports K_HOSTERR, so it must be formatted before another host
// call changes that value. Other numbers are looked up by position in two tables, and a number in
// neither is printed in decimal.
std::uint32_t K_HOSTERR = 0;

namespace {
// Numbers -1 to -23, in order.
constexpr std::array<const char*, 23> GENERAL_ERRORS = {
    "General failure",
    "Invalid arguments",
    "Operating system error",
    "Service not supported",
    "Underflow",
    "Overflow",
    "Argument out of range",
    "Divide by zero",
    "In use",
    "No system memory left",
    "Segment table full",
    "Semaphore table full",
    "Maximum number of processes reached",
    "Resource already open",
    "Resource not open",
    "Invalid program file",
    "No message receiver",
    "Device table full",
    "Filing system not found",
    "Failed to start",
    "Font not loaded",
    "Too wide",
    "Too many items",
};

// Numbers -32 to -69, in order.
constexpr int FILE_ERRORS_FIRST = -32;
// Position alone ties a text to its number, so an entry put in the middle renumbers those after
// it.
constexpr std::array<const char*, 38> FILE_ERRORS = {
    "File already exists",
    "File does not exist",
    "Write to file failed",
    "Read from file failed",
    "Read past end of file",
    "Disk full",
    "Invalid file name",
    "Access to file denied",
    "Resource locked",
    "Device does not exist",
    "Directory does not exist",
    "Record too large",
    "Read only file",
    "Invalid I/O operation requested",
    "I/O operation pending",
    "Corrupt disk",
    "I/O cancelled",
    "Task has exceeded memory quota",
    "Disconnected",
    "Connected",
    "Too many retries",
    "Line failure",
    "Inactivity timeout",
    "Incorrect parity",
    "Character received in error (frame)",
    "Character received in error (overrun)",
    "Cannot connect to remote modem",
    "Remote modem is busy",
    "No answer from remote modem",
    "Phone number is black listed",
    "Not ready",
    "Unrecognised disk in drive",
    "Root directory full",
    "Disk is write protected",
    "Media is corrupt",
    "User aborted operation",
    "Erase pack failure",
    "Invalid file",
};

constexpr std::size_t ERRS_SIZE = 64; // every text fits
constexpr int OS_ERROR = -3;

// Gives null for zero, for positive numbers and for the gap from -24 to -31.
const char* tabletext(int number) {
    if (number < 0 && number >= -static_cast<int>(GENERAL_ERRORS.size()))
        return GENERAL_ERRORS[static_cast<std::size_t>(-number - 1)];
    // Counts downwards from -32: -38 gives index 6, "Invalid file name", while -24 gives -8 and is
    // rejected below.
    int index = FILE_ERRORS_FIRST - number;
    if (index >= 0 && index < static_cast<int>(FILE_ERRORS.size()))
        return FILE_ERRORS[static_cast<std::size_t>(index)];
    return nullptr;
}
} // namespace

void K_ERRS(char* buffer, int number) {
    // Must come before the table lookup, which also has a text for -3 but without the host's
    // number.
    if (number == OS_ERROR) {
        K_ATOS(buffer, ERRS_SIZE, "operating system error [%lx]", K_HOSTERR);
        return;
    }
    if (const char* text = tabletext(number)) {
        // This copy has no bound of its own and relies on each table text, with its zero, fitting
        // in 64 bytes.
        std::strcpy(buffer, text);
        return;
    }
    K_ATOS(buffer, ERRS_SIZE, "unknown error [%d]", number);
}
