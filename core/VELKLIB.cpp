// VELKLIB: the thin wrappers through which the translator core reaches the
// support library, the error exit and the texts of the translator's errors.
#include "VELT.h"

#include <cstring>
#include <iterator>

// The texts of the translator's own errors, by number from -70 down.
const char* const ERRS[26] = {
#define VELTERRORTEXT(name, number, text) text,
    VELTERRORS(VELTERRORTEXT)
#undef VELTERRORTEXT
};

namespace {
// The list holds the numbers -70 to -95, each in its place.
constexpr int ERRNUMBERS[] = {
#define VELTERRORNUMBER(name, number, text) number,
    VELTERRORS(VELTERRORNUMBER)
#undef VELTERRORNUMBER
};
// Compile-time proof that entry i holds EMISSINGQUOTE - i, which is what lets an error number be
// turned into an index by subtraction alone. A gap or a swapped pair in VELTERRORS would otherwise
// pair numbers with the wrong texts.
constexpr bool EACHINITSPLACE() {
    for (int i = 0; i < static_cast<int>(std::size(ERRNUMBERS)); ++i)
        if (ERRNUMBERS[i] != EMISSINGQUOTE - i)
            return false;
    return true;
}
// ERRS has a fixed size of 26, so a shorter VELTERRORS would leave null pointers at its end;
// comparing the sizes stops the build instead.
static_assert(std::size(ERRNUMBERS) == std::size(ERRS) && EACHINITSPLACE());
} // namespace

// Writes the text for err into buffer, whose size is not passed, so the caller must provide room
// for the longest text and its NUL. With EMISSINGQUOTE at -70, error -72 picks ERRS[2]; numbers
// outside the translator's range go to K_ERRS.
void TRANSLATORERRORTEXT(char* buffer, int err) {
    if (ISTRANSLATORERROR(err))
        std::strcpy(buffer, ERRS[EMISSINGQUOTE - err]);
    else
        K_ERRS(buffer, err);
}

// ------------------------------------------------------------------- heap
void* KHEAPALLOCATE(std::size_t size) {
    return K_ALLOC(size);
}

void KHEAPFREE(void* block) {
    K_FREE(block);
}

// A null block counts as a cell not yet allocated, so a caller can grow one from nothing with this
// call alone.
void* KHEAPREALLOCATECELL(void* block, unsigned size) {
    return block == nullptr ? K_ALLOC(size) : K_REALLOC(block, size);
}

unsigned KHEAPCELLSIZE(void* block) {
    return static_cast<unsigned>(K_ALEN(block));
}

void KHEAPFREECELL(void* block) {
    K_FREE(block);
}

// ---------------------------------------------------------------- buffers
void KBUFFERCOPY(const void* source, void* dest, unsigned count) {
    std::memmove(dest, source, count); // top down when the areas overlap upwards
}

// Orders by the shared prefix first, then by length: "AB" against "ABC" gives -1. Zero therefore
// means equal bytes and equal lengths, which FIELDREPEATED relies on.
int KBUFFERCOMPARE(const void* a, unsigned alen, const void* b, unsigned blen) {
    int r = std::memcmp(a, b, alen < blen ? alen : blen);
    if (r != 0)
        return r < 0 ? -1 : 1;
    return alen < blen ? -1 : (alen > blen ? 1 : 0);
}

void KSTRINGCOPY(const char* source, char* dest) {
    std::memmove(dest, source, std::strlen(source) + 1);
}

bool KSTRINGCOMPARE(const char* a, const char* b) {
    return std::strcmp(a, b) == 0;
}

// Copies the NUL too, as the test comes after the store. When dest equals source, that test reads
// the byte already folded, so no byte but NUL may fold to 0.
void KSTRINGCOPYFOLDED(const char* source, char* dest) {
    do
        *dest++ = static_cast<char>(K_TOFOLD(static_cast<std::uint8_t>(*source)));
    while (*source++ != 0);
}

unsigned KSTRINGLENGTH(const char* s) {
    return static_cast<unsigned>(std::strlen(s));
}

void KSTRINGCONVERTTOFOLDED(char* s) {
    KSTRINGCOPYFOLDED(s, s);
}

// --------------------------------------------------------------- characters

namespace {
// Maps two characters packed in one int, each byte on its own, and drops higher bits. If map turns
// 0x61 into 0x41 and 0x62 into 0x42, 0x6261 becomes 0x4241.
int MAPPAIR(int pair, int (*map)(int)) {
    return map(pair & 0xFF) | (map((pair >> 8) & 0xFF) << 8);
}
} // namespace

int KCHARTOFOLDEDCHAR(int pair) {
    return MAPPAIR(pair, K_TOFOLD);
}
int KCHARTOUPPERCHAR(int pair) {
    return MAPPAIR(pair, K_TOUPPER);
}

// ------------------------------------------------------------------ numbers
int KCONVSTRINGTOFLOAT(const char** text, double* value, char decpoint) {
    return K_STOD(text, value, decpoint);
}
// LEXLONGNUMBER tries this first and, on a nonzero result, tries the long conversion from the same
// cursor.
int KCONVSTRINGTOINT(const char** text, std::int16_t* value) {
    return K_STOI(text, value);
}
int KCONVSTRINGTOLONGINT(const char** text, std::int32_t* value) {
    return K_STOL(text, value);
}
int KCONVSTRINGTOUNSIGNEDINT(const char** text, std::uint16_t* value, int radix) {
    return K_STOG(text, value, radix);
}
int KCONVSTRINGTOUNSIGNEDLONGINT(const char** text, std::uint32_t* value, int radix) {
    return K_STOGL(text, value, radix);
}
int KCONVUNSIGNEDINTTOBUFFER(char* buffer, unsigned value, int radix) {
    // Only the low 16 bits are converted: 0x12345 is written as 0x2345.
    return K_GTOB(buffer, static_cast<std::uint16_t>(value), radix);
}

// -------------------------------------------------------------------- files
int KIOOPEN(K_HANDLE* handle, char* name, unsigned mode) {
    return K_OPEN(handle, name, mode);
}
int KIOWRITE(K_HANDLE handle, const void* buffer, unsigned count) {
    return K_WRITE(handle, buffer, count);
}
int KIOSEEK(K_HANDLE handle, int mode, std::uint32_t* position) {
    return K_SEEK(handle, mode, position);
}
int KIOREAD(K_HANDLE handle, void* buffer, unsigned count) {
    return K_READ(handle, buffer, count);
}
int KIOCLOSE(K_HANDLE handle) {
    return K_CLOSE(handle);
}
int KIODISCARD(K_HANDLE handle) {
    return K_DISCARD(handle);
}
int KFILDELETE(const char* name) {
    return K_DELETE(name);
}
int KFILPARSE(const char* name, const char* related, char* result, K_FPARSEREC* offsets) {
    return K_FPARSE(name, related, result, offsets);
}
int KFILSTATUSGET(const char* name, K_FINFOREC* info) {
    return K_FINFO(name, info);
}

// ------------------------------------------------------------- error exit
int KLIBENTERCALL(int (*routine)(void*), void* ctx) {
    return K_ENTERCALL(routine, ctx);
}

// Callers count on control not coming back: SUFFIXOF would otherwise go on to index SUFFIXES with
// row 0 less one.
void KLIBLEAVE(int code) {
    K_LEAVE(code);
}

// Used as a final statement where a value is due, as in ONOROFF and PARSESTATEMENT, so it must not
// return either.
void SYNTAXERROR() {
    KLIBLEAVE(ESYNTAX);
}
