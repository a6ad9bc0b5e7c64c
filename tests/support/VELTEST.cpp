// VELTEST: taking object files apart, byte helpers, temporary directories
// and the test heap.
#include "support/VELTEST.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

// Takes object files apart and builds them, as little-endian bytes, and gives tests their
// directories and heap. The readers rest on GET16, which throws when it would read past the end:
// ProcTable finds the entries, ProcRecord cuts out the record an entry points to, and ProcHeader
// and ProcQCode work on that copy. The builders return byte vectors that Cat joins, up to
// ModuleObject, whose layout ProcTable can read back. EnsureHeap hands the library one arena, and
// LargestFreeBlock probes the heap through K_ALLOC and K_FREE.
unsigned GET16(const BYTES& b, std::size_t at) {
    if (at + 2 > b.size())
        throw std::out_of_range("object file too short");
    return b[at] | (b[at + 1] << 8);
}

// The low word comes first: 78 56 34 12 reads as 0x12345678.
std::uint32_t GET32(const BYTES& b, std::size_t at) {
    return GET16(b, at) | (static_cast<std::uint32_t>(GET16(b, at + 2)) << 16);
}

std::vector<PROCTABLEENTRY> ProcTable(const BYTES& object) {
    // The word at 18 follows the 16 bytes of magic and the version; it locates the module block,
    // whose table offset stands 8 bytes in, after the length and two words.
    std::size_t module = GET16(object, 18);
    std::size_t at = GET32(object, module + 8);
    std::vector<PROCTABLEENTRY> table;
    // A name length of zero ends the table, and so does the end of the file.
    while (at < object.size() && object[at] != 0) {
        unsigned n = object[at];
        // An entry takes n + 7 bytes: the count, n of name, 4 of offset and 2 of line. For "P%"
        // the offset is at `at` + 3, the line at `at` + 7 and the next entry at `at` + 9.
        if (at + 1 + n + 6 > object.size())
            throw std::out_of_range("procedure table runs past the end");
        PROCTABLEENTRY e;
        e.NAME.assign(object.begin() + static_cast<long>(at) + 1,
                      object.begin() + static_cast<long>(at + 1 + n));
        e.OFFSET = GET32(object, at + 1 + n);
        e.LINE = GET16(object, at + 5 + n);
        table.push_back(e);
        at += n + 7;
    }
    return table;
}

BYTES ProcRecord(const BYTES& object, unsigned n) {
    auto table = ProcTable(object);
    if (n >= table.size())
        throw std::out_of_range("no such procedure");
    std::size_t start = table[n].OFFSET;
    // The first word counts the bytes between itself and the QCode, the third the QCode. An
    // EmptyRecord without fix-ups and with 3 bytes of QCode ends at start + 2 + 16 + 3.
    std::size_t end = start + 2 + GET16(object, start) + GET16(object, start + 4);
    if (end > object.size())
        throw std::out_of_range("procedure record runs past the end");
    return BYTES(object.begin() + static_cast<long>(start),
                 object.begin() + static_cast<long>(end));
}

PROCHEADER ProcHeader(const BYTES& object, unsigned n) {
    BYTES r = ProcRecord(object, n);
    return {GET16(r, 0), GET16(r, 2), GET16(r, 4), GET16(r, 6)};
}

BYTES ProcQCode(const BYTES& object, unsigned n) {
    BYTES r = ProcRecord(object, n);
    // Skips the first word and the bytes it counts; the rest of the record is QCode.
    return BYTES(r.begin() + 2 + GET16(r, 0), r.end());
}

// Low byte first, and bits above the 16th are dropped: 0x1234 becomes 34 12.
BYTES Word(unsigned v) {
    return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)};
}

BYTES Long(std::uint32_t v) {
    return Cat({Word(v & 0xFFFF), Word(v >> 16)});
}

// The count is a single byte, so it can express lengths up to 255.
BYTES Counted(const std::string& s) {
    BYTES b(s.size() + 1);
    b[0] = static_cast<std::uint8_t>(s.size());
    std::copy(s.begin(), s.end(), b.begin() + 1);
    return b;
}

BYTES Cat(std::initializer_list<BYTES> parts) {
    BYTES all;
    for (const BYTES& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

// `m` is stored as given and takes two bytes whatever its value, so the head's size depends on
// `source` alone.
BYTES FileHead(const std::string& source, unsigned m) {
    const BYTES magic = {'V', 'E', 'L', 'O', 'b', 'j', 'e', 'c',
                         't', 'F', 'i', 'l', 'e', '*', '*', 0};
    return Cat({magic, Word(1), Word(m), Counted(source)});
}

BYTES ModuleBlock(std::uint32_t length, std::uint32_t table) {
    return Cat({Long(length), Word(0x111F), Word(0x111F), Long(table)});
}

BYTES EmptyRecord(unsigned datasize, const BYTES& qcode, unsigned maxstack, const BYTES& strings,
                  const BYTES& arrays) {
    // 16 is the fixed part after this word: three words, a zero byte, two words, a zero byte and
    // the two words ending the lists. ProcRecord relies on this sum to find the QCode.
    auto h = static_cast<unsigned>(16 + strings.size() + arrays.size());
    return Cat({Word(h),
                Word(datasize),
                Word(static_cast<unsigned>(qcode.size())),
                Word(maxstack),
                {0},
                Word(0),
                Word(0),
                {0},
                strings,
                Word(0),
                arrays,
                Word(0),
                qcode});
}

BYTES TableEntry(const std::string& name, std::uint32_t offset, unsigned line) {
    return Cat({Counted(name), Long(offset), Word(line)});
}

BYTES ModuleObject(const std::string& source, const std::vector<MODULEPROC>& procs) {
    // A trial head with offset 0 gives the real size: "TEST.VEL" makes 20 + 9 = 29, so the first
    // record starts at 29 + 12 = 41, past the 12-byte module block.
    auto m = static_cast<unsigned>(FileHead(source, 0).size());
    BYTES records, entries;
    for (const MODULEPROC& p : procs) {
        // The entry is made before its record is appended, while records.size() is still the
        // record's start; the other order would point past it.
        entries = Cat(
            {entries, TableEntry(p.NAME, m + 12 + static_cast<unsigned>(records.size()), p.LINE)});
        records = Cat({records, p.RECORD});
    }
    // The zero that stops ProcTable.
    entries = Cat({entries, Word(0)});
    unsigned table = m + 12 + static_cast<unsigned>(records.size());
    // Offsets count from the start of the file, so this is the size of the whole file.
    unsigned length = table + static_cast<unsigned>(entries.size());
    return Cat({FileHead(source, m), ModuleBlock(length, table), records, entries});
}

// ------------------------------------------------------------ directories
#ifdef _WIN32
// The host's temporary directory, short under every Windows and wine.
TESTDIR::TESTDIR() {
    std::filesystem::path base = std::filesystem::temp_directory_path();
    for (unsigned i = 0; i < 1000; ++i) {
        std::filesystem::path dir = base / ("zv" + std::to_string(std::rand() % 100000));
        // False means that the directory exists already, so another number is tried.
        if (std::filesystem::create_directory(dir)) {
            PATH = dir.string();
            return;
        }
    }
    throw std::runtime_error("cannot create a temporary directory");
}

std::string TESTDIR::DosName(const std::string& file) const {
    return PATH + "\\" + file;
}
#else
TESTDIR::TESTDIR() {
    char name[] = "/tmp/zvXXXXXX";
    if (mkdtemp(name) == nullptr)
        throw std::runtime_error("cannot create a temporary directory");
    PATH = name;
}

// Only the name for the core gets the drive; Exists, Read and Write use the host path.
// /tmp/zvabcdef with TEST.VEO gives C:/tmp/zvabcdef/TEST.VEO.
std::string TESTDIR::DosName(const std::string& file) const {
    return "C:" + PATH + "/" + file;
}
#endif

TESTDIR::~TESTDIR() {
    // With an error code, a failed removal is ignored instead of thrown out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(PATH, ignored);
}

bool TESTDIR::Exists(const std::string& file) const {
    return std::filesystem::exists(PATH + "/" + file);
}

// A file that cannot be opened gives no bytes, so Exists is needed to tell it from an empty one.
BYTES TESTDIR::Read(const std::string& file) const {
    std::ifstream in(PATH + "/" + file, std::ios::binary);
    return BYTES(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void TESTDIR::Write(const std::string& file, const BYTES& bytes) const {
    std::ofstream out(PATH + "/" + file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

// ------------------------------------------------------------------- heap
std::size_t LargestFreeBlock(std::size_t limit) {
    // `lo` is 0 or a size that was allocated, and sizes above `hi` are ruled out; this takes it
    // that whatever is smaller than a fitting block fits too.
    std::size_t lo = 0, hi = limit;
    while (lo < hi) {
        // Rounded up so that `mid` is above `lo`: with 4 and 5 it is 5, while 4 would repeat
        // forever on success.
        std::size_t mid = lo + (hi - lo + 1) / 2;
        if (void* p = K_ALLOC(mid)) {
            // Freed at once, so that the next probe does not compete with this block.
            K_FREE(p);
            lo = mid;
        } else {
            hi = mid - 1;
        }
    }
    return lo;
}

void EnsureHeap() {
    static bool ready = false;
    if (ready)
        return;
    // Static and never resized, because the heap keeps living in these 4 MiB after the function
    // returns.
    static std::vector<unsigned char> arena(4u << 20);
    K_AINIT(arena.data(), arena.data() + arena.size());
    ready = true;
}
