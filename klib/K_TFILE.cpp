// K_TFILE: the text-line layer in front of a byte-stream file: one line per
// read, each write one line ended by carriage return and line feed.
#include "K_IO.h"

#include "K_ALLOC.h"
#include "K_COPY.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <new>

namespace {

constexpr std::size_t TBUFSIZE = 1024;
constexpr int CR = 0x0D;
constexpr int LF = 0x0A;
constexpr int CTRLZ = 0x1A;                    // the DOS end-of-file mark
constexpr std::uint64_t STOPBELOW = CTRLZ + 1; // every byte that may end a line is below this

struct K_TFILE : K_IOHANDLE {
    K_HANDLE FILE;           // the byte stream underneath
    std::uint32_t LINESTART; // file position of the line the next read starts with
    std::uint32_t FILEPOS;   // the byte stream's position: just after the buffered bytes
    std::array<unsigned char, TBUFSIZE> BUF;
    std::uint16_t RP;  // next byte to take
    std::uint16_t END; // end of the buffered bytes
};

// The file position of the next byte a read would take.
std::uint32_t TPOS(const K_TFILE* t) {
    return t->FILEPOS - static_cast<std::uint32_t>(t->END - t->RP);
}

// Refills the buffer when it is empty: 0 with bytes buffered, -36 at the
// end of the file, or the refill's error.
int FILL(K_TFILE* t) {
    if (t->RP != t->END)
        return 0;
    int n = K_READ(t->FILE, t->BUF.data(), TBUFSIZE);
    if (n < 0)
        return n;
    if (n == 0)
        return -36;
    t->FILEPOS += static_cast<std::uint32_t>(n);
    t->RP = 0;
    t->END = static_cast<std::uint16_t>(n);
    return 0;
}

// The next byte, refilling the buffer when it is empty; -36 at the end of
// the file, or the refill's error.
int NEXTBYTE(K_TFILE* t) {
    if (int r = FILL(t))
        return r;
    return t->BUF[t->RP++];
}

// Consumes the next byte if it is `c`.
void SKIPBYTE(K_TFILE* t, int c) {
    int next = NEXTBYTE(t);
    if (next >= 0 && next != c)
        --t->RP; // the byte just taken is still in the buffer
}

// Bytes that may end a line: CR, LF, and control-Z after the line's first
// character.
constexpr std::array<bool, 256> LINESTOP = [] {
    std::array<bool, 256> stop{};
    stop[CR] = stop[LF] = stop[CTRLZ] = true;
    return stop;
}();

// Eight bytes from p as one word whose low byte is p[0], on every host: one
// load where the host is little-endian, a load and a byte swap elsewhere.
std::uint64_t LOADLOWFIRST(const unsigned char* p) {
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    if constexpr (std::endian::native == std::endian::big)
        w = __builtin_bswap64(w);
    return w;
}

// The first byte from p on that may end a line, or end. Eight bytes are
// tested at a time for bytes below 0x1B (line ends and the end mark all
// are), the word read low byte first so that its bits stand in the bytes'
// order: every byte below 0x1B is flagged, and a borrow out of one may
// flag the byte after it falsely, so each flagged byte, first in the file
// first, is looked up until a stop is found or the word has none.
const unsigned char* SKIPPLAIN(const unsigned char* p, const unsigned char* end) {
    constexpr std::uint64_t ONES = 0x0101010101010101u;
    constexpr std::uint64_t HIGHS = 0x8080808080808080u;
    while (end - p >= 8) {
        std::uint64_t w = LOADLOWFIRST(p);
        for (std::uint64_t m = (w - ONES * STOPBELOW) & ~w & HIGHS; m != 0; m &= m - 1) {
            const unsigned char* c = p + (static_cast<unsigned>(std::countr_zero(m)) >> 3);
            if (LINESTOP[*c])
                return c;
        }
        p += 8;
    }
    while (p != end && !LINESTOP[*p])
        ++p;
    return p;
}

// Read (1): one line without its line end into `buffer`, at most
// min(capacity, 256) characters; the length stored into *length. The
// ordinary bytes of the buffer are taken a run at a time.
[[gnu::noinline]] int TREAD(K_TFILE* t, unsigned char* buffer, unsigned* length) {
    std::size_t limit = std::min<std::size_t>(*length, K_TLINEMAX);
    std::size_t seen = 0; // characters of the line, stored or not
    int first = -1;
    for (;;) {
        if (int r = FILL(t)) {
            if (r != -36)
                return r;
            if (seen == 0 || (seen == 1 && first == CTRLZ))
                return -36; // the end, or the end mark alone on an unfinished last line
            break;          // an unfinished last line is a line too
        }
        const unsigned char* p = t->BUF.data() + t->RP;
        const unsigned char* end = t->BUF.data() + t->END;
        if (seen == 0 && *p == CTRLZ) { // a control-Z that begins a line is a character
            if (limit > 0)
                buffer[0] = CTRLZ;
            first = CTRLZ;
            seen = 1;
            t->RP++;
            continue;
        }
        const unsigned char* q = SKIPPLAIN(p, end);
        std::size_t run = static_cast<std::size_t>(q - p);
        if (run != 0) {
            if (seen == 0)
                first = *p;
            if (seen < limit)
                K_COPYBYTES(buffer + seen, p, std::min(run, limit - seen));
            seen += run;
        }
        t->RP = static_cast<std::uint16_t>(q - t->BUF.data());
        if (q == end)
            continue; // the line goes on in the next buffer
        int c = *q;   // a line end, or a control-Z inside the line
        t->RP++;
        if (c == CR || c == LF) {
            int other = c == CR ? LF : CR;
            if (t->RP == t->END)
                SKIPBYTE(t, other);
            else if (t->BUF[t->RP] == other)
                t->RP++;
        }
        break;
    }
    t->LINESTART = TPOS(t);
    if (seen > limit)
        return -43; // positioned at the next line all the same
    *length = static_cast<unsigned>(seen);
    return 0;
}

// Read (1) of the common line: one that lies whole in the buffer, does not
// begin with control-Z, fits the capacity and whose line end is followed by
// a buffered byte (so that a CR LF or LF CR pair is told at once). Any other
// line is left to TREAD, which starts again from the same place.
int TREADLINE(K_TFILE* t, unsigned char* buffer, unsigned* length) {
    const unsigned char* p = t->BUF.data() + t->RP;
    const unsigned char* end = t->BUF.data() + t->END;
    if (p == end || *p == CTRLZ)
        return TREAD(t, buffer, length);
    const unsigned char* q = SKIPPLAIN(p, end);
    std::size_t run = static_cast<std::size_t>(q - p);
    if (end - q < 2 || run > std::min<std::size_t>(*length, K_TLINEMAX))
        return TREAD(t, buffer, length);
    K_COPYBYTES(buffer, p, run);
    unsigned c = *q++;
    if ((c == CR && *q == LF) || (c == LF && *q == CR))
        ++q;
    t->RP = static_cast<std::uint16_t>(q - t->BUF.data());
    t->LINESTART = TPOS(t);
    *length = static_cast<unsigned>(run);
    return 0;
}

// Drops the buffered bytes and takes the byte stream's position.
void TSYNC(K_TFILE* t) {
    std::uint32_t pos = 0;
    K_SEEK(t->FILE, K_SKCURRENT, &pos);
    t->FILEPOS = pos;
    t->LINESTART = pos;
    t->RP = t->END = 0;
}

// Write (2): at most 256 bytes, then carriage return and line feed.
int TWRITE(K_TFILE* t, const unsigned char* bytes, const unsigned* length) {
    if (*length > K_TLINEMAX)
        return -2;
    if (t->RP != t->END) { // write where reading stands, not after the buffer
        std::uint32_t pos = TPOS(t);
        K_SEEK(t->FILE, K_SKSTART, &pos);
        t->RP = t->END = 0;
    }
    std::array<unsigned char, K_TLINEMAX + 2> line;
    std::memcpy(line.data(), bytes, *length);
    line[*length] = CR;
    line[*length + 1] = LF;
    int r = K_WRITE(t->FILE, line.data(), *length + 2);
    TSYNC(t);
    return r;
}

// Seek (10): 4 tells the line position, 5 returns to one, 6 rewinds.
int TSEEK(K_TFILE* t, const int* method, std::uint32_t* position) {
    std::uint32_t target = 0;
    if (position == nullptr && *method != K_SKREWIND)
        return -2;
    switch (*method) {
    case K_SKSENSE:
        *position = t->LINESTART;
        return 0;
    case K_SKSET:
        target = *position;
        break;
    case K_SKREWIND:
        target = 0;
        break;
    default:
        return -45;
    }
    int r = K_SEEK(t->FILE, K_SKSTART, &target);
    TSYNC(t);
    if (position != nullptr)
        *position = t->LINESTART;
    return r;
}

int TCLOSE(K_TFILE* t) {
    int r = K_CLOSE(t->FILE);
    K_FREE(t);
    return r;
}

// The requests other than read.
[[gnu::noinline]] int TOTHER(K_TFILE* t, int request, void* a1, void* a2) {
    switch (request) {
    case K_RQWRITE:
        return TWRITE(t, static_cast<const unsigned char*>(a1), static_cast<const unsigned*>(a2));
    case K_RQCLOSE:
        return TCLOSE(t);
    case K_RQDISCARD: {
        int r = K_DISCARD(t->FILE);
        K_FREE(t);
        return r;
    }
    case K_RQSEEK:
        return TSEEK(t, static_cast<const int*>(a1), static_cast<std::uint32_t*>(a2));
    case K_RQFLUSH:
        return K_IOW(t->FILE, K_RQFLUSH, nullptr, nullptr);
    default:
        return -45;
    }
}

// Reads, line by line, are nearly every request a text file gets.
int TREQUEST(K_HANDLE self, int request, void* a1, void* a2) {
    K_TFILE* t = static_cast<K_TFILE*>(self);
    if (request == K_RQREAD)
        return TREADLINE(t, static_cast<unsigned char*>(a1), static_cast<unsigned*>(a2));
    return TOTHER(t, request, a1, a2);
}

} // namespace

int K_TFOPEN(K_HANDLE* handle, K_HANDLE file) {
    void* block = K_ALLOC(sizeof(K_TFILE));
    if (block == nullptr) {
        K_CLOSE(file);
        return -10;
    }
    K_TFILE* t = new (block) K_TFILE{};
    t->REQUEST = TREQUEST;
    t->FILE = file;
    TSYNC(t);
    *handle = t;
    return 0;
}
