// VELTEST: a test owner of the translator core and helpers around it.
//
// VELTESTOWNER is an object of a class derived from C_VELT: its method 5
// serves the lines of a std::vector<std::string>, its method 7 counts that it
// was called (and, like the DOS owner, turns the last letter of the object
// file's name into A). TranslateModule runs method 2 over a list of lines and
// returns the result, the position and, in mode 0, the object file's bytes.
// ProcRecord / ProcHeader / ProcQCode / ProcTable take an object file apart.
//
// The owner and the translation helpers are inline so that only the tests
// that use them link the core.
#pragma once
#include "VEDUMPCHECK.h"
#include "VELT.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

// ------------------------------------------------------ object-file parsing
struct PROCHEADER {
    unsigned H;
    unsigned DATASIZE;
    unsigned Q;
    unsigned MAXSTACKSIZE;
};
struct PROCTABLEENTRY {
    std::string NAME;
    std::uint32_t OFFSET;
    unsigned LINE;
};
using BYTES = std::vector<std::uint8_t>;

unsigned GET16(const BYTES& b, std::size_t at);
std::uint32_t GET32(const BYTES& b, std::size_t at);
// The procedure table of an object file, in file order.
std::vector<PROCTABLEENTRY> ProcTable(const BYTES& object);
// The whole record of procedure n (0-based): header, tables and QCode.
BYTES ProcRecord(const BYTES& object, unsigned n);
PROCHEADER ProcHeader(const BYTES& object, unsigned n);
BYTES ProcQCode(const BYTES& object, unsigned n);
// Bytes from a list of small numbers and strings: Bytes({0x10, 0}) etc.
BYTES Word(unsigned v);
BYTES Long(std::uint32_t v);
BYTES Counted(const std::string& s);
BYTES Cat(std::initializer_list<BYTES> parts);

// Object files built from their parts. A module's first 20 bytes: the magic,
// the version and the offset `m` of the module block, then the source's name.
BYTES FileHead(const std::string& source, unsigned m);
BYTES ModuleBlock(std::uint32_t length, std::uint32_t table);
// A record with no parameters, globals, calls or externals; `strings` and
// `arrays` are the entries of its two fix-up lists, without their ends.
BYTES EmptyRecord(unsigned datasize, const BYTES& qcode, unsigned maxstack = 0,
                  const BYTES& strings = {}, const BYTES& arrays = {});
BYTES TableEntry(const std::string& name, std::uint32_t offset, unsigned line);
struct MODULEPROC {
    std::string NAME;
    unsigned LINE; // of its PROC statement, from 0
    BYTES RECORD;
};
// A whole object file of a module without an application section.
BYTES ModuleObject(const std::string& source, const std::vector<MODULEPROC>& procs);

// A fresh directory below /tmp, removed with its contents at the end.
class TESTDIR {
  public:
    TESTDIR();
    ~TESTDIR();
    TESTDIR(const TESTDIR&) = delete;
    TESTDIR& operator=(const TESTDIR&) = delete;
    const std::string& Path() const { return PATH; }
    // The name of a file in this directory as the core is given it.
    std::string DosName(const std::string& file) const;
    bool Exists(const std::string& file) const;
    BYTES Read(const std::string& file) const;
    void Write(const std::string& file, const BYTES& bytes) const;

  private:
    std::string PATH;
};

// Gives the library its heap once per test program.
void EnsureHeap();
// The largest block the heap gives now, searched up to `limit`; nothing is kept.
std::size_t LargestFreeBlock(std::size_t limit);

// ------------------------------------------------------------- test owner
class VELTESTOWNER;
struct VELTESTOBJECT {
    PR_TRAN OBJ;
    VELTESTOWNER* OWNER;
};

class VELTESTOWNER {
  public:
    explicit VELTESTOWNER(std::vector<std::string> lines) : LINES(std::move(lines)) {
        EnsureHeap();
        std::memset(static_cast<void*>(&OBJECT), 0, sizeof OBJECT);
        OBJECT.OBJ.TRLT.PC = CLASS();
        OBJECT.OWNER = this;
    }
    VELTESTOWNER(const VELTESTOWNER&) = delete;
    VELTESTOWNER& operator=(const VELTESTOWNER&) = delete;

    int Translate(OT_MODARGS* args) {
        CURRENT = args;
        int r = K_SEND(&OBJECT, VMMODULE, args);
        CURRENT = nullptr;
        return r;
    }
    void* Object() { return &OBJECT; }

    std::vector<std::string> LINES;
    unsigned GETLINECALLS = 0;
    unsigned APPCALLS = 0;
    bool RENAMEONAPP = true;
    // Called inside method 7 (for instance to look at the file system then).
    void (*ONAPP)(VELTESTOWNER*) = nullptr;
    OT_MODARGS* CURRENT = nullptr;

    static const K_CLASS* CLASS() {
        static const K_METHOD slots[] = {GETLINE, nullptr, FILEISAPP};
        static const K_CLASS c = {1, &C_VELT, sizeof(VELTESTOBJECT), VMGETLINE, K_SIGNATURE, 3,
                                  0, slots};
        return &c;
    }

  private:
    static VELTESTOWNER* OWNEROF(void* object) {
        return static_cast<VELTESTOBJECT*>(object)->OWNER;
    }
    // Method 5: line n into the core's line buffer; nonzero past the end.
    static int GETLINE(void* object, K_ARG buffer, K_ARG number, K_ARG) {
        VELTESTOWNER* o = OWNEROF(object);
        ++o->GETLINECALLS;
        auto n = static_cast<std::size_t>(number);
        if (n >= o->LINES.size())
            return -36;
        const std::string& line = o->LINES[n];
        std::size_t len = line.size() < 257 ? line.size() : 257;
        auto* dest = K_FROMARG<char*>(buffer);
        std::memcpy(dest, line.data(), len);
        dest[len] = 0;
        return 0;
    }
    // Method 7: the module is an application.
    static int FILEISAPP(void* object, K_ARG, K_ARG, K_ARG) {
        VELTESTOWNER* o = OWNEROF(object);
        ++o->APPCALLS;
        if (o->RENAMEONAPP && o->CURRENT != nullptr && o->CURRENT->VEONAME != nullptr) {
            std::size_t n = std::strlen(o->CURRENT->VEONAME);
            if (n != 0)
                o->CURRENT->VEONAME[n - 1] = 'A';
        }
        if (o->ONAPP != nullptr)
            o->ONAPP(o);
        return 0;
    }

    VELTESTOBJECT OBJECT;
};

// ------------------------------------------------------------ translation
struct MODULERUN {
    int RESULT;
    unsigned LINE;   // 1-based line where translation stopped
    unsigned OFFSET; // column of the token where it stopped
    BYTES OBJECT;    // mode 0: the object file's bytes (empty when none remains)
    bool FILEEXISTS; // mode 0: an object file exists afterwards
    unsigned APPCALLS;
};

// The counted source name the tests pass in SOURCEINFO.
inline const std::uint8_t* TESTSOURCEINFO() {
    static const std::uint8_t info[] = "\x08TEST.VEL";
    return info;
}

// Runs method 2 over `lines`. Mode 0 writes TEST.VEO (TEST.VEA for an
// application) in `dir` and reads it back.
inline MODULERUN TranslateModuleIn(const TESTDIR& dir, const std::vector<std::string>& lines,
                                   int mode) {
    VELTESTOWNER owner(lines);
    std::string name = dir.DosName("TEST.VEO");
    std::vector<char> veoname(name.begin(), name.end());
    veoname.resize(128, 0);
    OT_MODARGS args{mode, 0, 0, veoname.data(), TESTSOURCEINFO()};
    MODULERUN run{};
    run.RESULT = owner.Translate(&args);
    run.LINE = args.LINENUMBER;
    run.OFFSET = args.OFFSET;
    run.APPCALLS = owner.APPCALLS;
    const char* file = owner.APPCALLS != 0 ? "TEST.VEA" : "TEST.VEO";
    run.FILEEXISTS = dir.Exists(file);
    if (run.FILEEXISTS) {
        run.OBJECT = dir.Read(file);
        // Every object file the core writes is read back by the dumper.
        std::string msg;
        if (mode == 0 && run.RESULT == 0 && !VEDUMPVALIDATES(dir.Path() + "/" + file, &msg))
            ADD_FAILURE() << "object file does not validate: " << msg;
    }
    return run;
}

inline MODULERUN TranslateModule(const std::vector<std::string>& lines, int mode = 0) {
    TESTDIR dir;
    return TranslateModuleIn(dir, lines, mode);
}

// Mode 1: locate QCode offset `offset` of the procedure whose PROC statement
// is on 0-based line `procline`.
inline MODULERUN LocateOffset(const std::vector<std::string>& lines, unsigned procline,
                              unsigned offset) {
    VELTESTOWNER owner(lines);
    OT_MODARGS args{1, procline, offset, nullptr, nullptr};
    MODULERUN run{};
    run.RESULT = owner.Translate(&args);
    run.LINE = args.LINENUMBER;
    run.OFFSET = args.OFFSET;
    run.APPCALLS = owner.APPCALLS;
    return run;
}
