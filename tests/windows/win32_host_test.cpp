// The Windows host of the library (klib/win32), built for Windows only and
// run under wine: drives and the working directory, names found whatever
// their case, listings through code page 850, devices refused, and the
// mapping of Windows errors.
#include "K_ALLOC.h"
#include "K_ERRS.h"
#include "K_FPARSE.h"
#include "K_IO.h"
#include "win32/K_HWIN.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {
namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

// A fresh directory below the host's temporary one, the working directory
// for the test.
class Win32Host : public ::testing::Test {
  protected:
    void SetUp() override {
        static bool installed = false;
        if (!installed) {
            static std::vector<char> arena(1 << 20);
            K_AINIT(arena.data(), arena.data() + arena.size());
            ASSERT_EQ(K_INST(&K_FILE, 0), 0);
            installed = true;
        }
        old_ = fs::current_path();
        for (unsigned i = 0; dir_.empty(); ++i) {
            fs::path d = fs::temp_directory_path() / ("zvw" + std::to_string(i));
            if (fs::create_directory(d))
                dir_ = d;
        }
        fs::current_path(dir_);
    }
    void TearDown() override {
        fs::current_path(old_);
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }
    static void Put(const fs::path& name, const std::string& bytes) {
        std::ofstream(name, std::ios::binary) << bytes;
    }
    static std::string Get(const fs::path& name) {
        std::ifstream in(name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    static int OpenResult(const std::string& name, unsigned mode, K_HANDLE* h) {
        char buf[130] = {};
        std::strncpy(buf, name.c_str(), sizeof buf - 1);
        return K_OPEN(h, buf, mode);
    }
    // Every read of a listing until -36.
    static Lines ListAll(const std::string& pattern) {
        K_HANDLE h = nullptr;
        int r = OpenResult(pattern, 0x31, &h);
        if (r != 0)
            return {"#" + std::to_string(r)};
        Lines out;
        char name[K_DIRNAME];
        while ((r = K_IOW(h, K_RQREAD, name, nullptr)) == 0)
            out.emplace_back(name);
        out.push_back("#" + std::to_string(r));
        EXPECT_EQ(K_CLOSE(h), 0);
        return out;
    }
    // A drive letter the machine does not have.
    static char MissingDrive() {
        DWORD drives = GetLogicalDrives();
        for (char letter = 'Q'; letter <= 'Y'; ++letter)
            if ((drives & (1u << (letter - 'A'))) == 0)
                return letter;
        return 0;
    }
    fs::path old_, dir_;
};

TEST_F(Win32Host, TheDriveAndDirectoryAreTheWorkingDirectorys) {
    std::string cwd = fs::current_path().string();
    char drive[8] = {};
    ASSERT_EQ(K_DEFDEV(drive, 8), 0);
    EXPECT_EQ(std::string(drive), std::string(1, static_cast<char>(std::toupper(cwd[0]))) + ":");
    std::string dos = cwd.substr(2) + "\\";
    for (char& c : dos)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    char dir[80] = {};
    ASSERT_EQ(K_DEFDIR(dir, 8), 0);
    EXPECT_EQ(std::string(dir), dos);
    char full[130] = {};
    ASSERT_EQ(K_FPARSE("hello", ".VEL", full, nullptr), 0);
    EXPECT_EQ(std::string(full), "LOC::" + std::string(drive) + dos + "HELLO.VEL");

    // Past 64 characters the directory is left out: names stay relative.
    fs::path deep = dir_ / std::string(40, 'd') / std::string(40, 'e');
    fs::create_directories(deep);
    fs::current_path(deep);
    ASSERT_EQ(K_DEFDIR(dir, 8), 0);
    EXPECT_STREQ(dir, "");
    ASSERT_EQ(K_FPARSE("hello", ".VEL", full, nullptr), 0);
    EXPECT_EQ(std::string(full), "LOC::" + std::string(drive) + "HELLO.VEL");
    Put("HELLO.VEL", "here");
    K_HANDLE h = nullptr;
    ASSERT_EQ(OpenResult("hello.vel", K_SVOPEN, &h), 0);
    char bytes[8] = {};
    EXPECT_EQ(K_READ(h, bytes, sizeof bytes), 4);
    EXPECT_EQ(K_CLOSE(h), 0);
    EXPECT_EQ(ListAll("*.VEL"), (Lines{"HELLO.VEL", "#-36"}));
}

TEST_F(Win32Host, AMissingDriveIsRefused) {
    char letter = MissingDrive();
    ASSERT_NE(letter, 0);
    std::string drive = std::string(1, letter) + ":";
    K_HANDLE h = nullptr;
    EXPECT_EQ(OpenResult(drive + "\\HELLO.VEL", K_SVOPEN, &h), -41);
    EXPECT_EQ(OpenResult(drive + "HELLO.VEO", K_SVREPLACE, &h), -41);
    EXPECT_EQ(ListAll(drive + "*.VEL"), Lines{"#-41"});
    char set[4] = {};
    std::memcpy(set, drive.c_str(), 3);
    EXPECT_EQ(K_DEFDEV(set, 7), -41);
}

// A file is found whatever the case of its name, keeps its host name when
// it is replaced, and a new file gets the upper-case name.
TEST_F(Win32Host, NamesAreFoundWhateverTheirCase) {
    Put("hello.veo", "old bytes");
    Put("Mixed.Vel", "source");
    K_HANDLE h = nullptr;
    ASSERT_EQ(OpenResult("MIXED.VEL", K_SVOPEN, &h), 0);
    char bytes[16] = {};
    EXPECT_EQ(K_READ(h, bytes, sizeof bytes), 6);
    EXPECT_EQ(K_CLOSE(h), 0);
    ASSERT_EQ(OpenResult("hello.VEO", K_SVREPLACE | K_UPDATE, &h), 0);
    EXPECT_EQ(K_WRITE(h, "new", 3), 0);
    EXPECT_EQ(K_CLOSE(h), 0);
    ASSERT_EQ(OpenResult("new.veo", K_SVCREATE, &h), 0);
    EXPECT_EQ(K_CLOSE(h), 0);
    EXPECT_EQ(OpenResult("NEW.VEO", K_SVCREATE, &h), -32);
    Lines host;
    for (const auto& e : fs::directory_iterator(dir_))
        host.push_back(e.path().filename().string());
    std::sort(host.begin(), host.end());
    EXPECT_EQ(host, (Lines{"Mixed.Vel", "NEW.VEO", "hello.veo"}));
    EXPECT_EQ(Get("hello.veo"), "new");
}

// Every entry comes, hidden and directories included, in byte order of its
// code page 850 name in upper case; one code page 850 cannot write is left out.
TEST_F(Win32Host, ListingsGoThroughCodePage850) {
    for (const wchar_t* name :
         {L"b.vel", L"A.VEL", L"c.txt", L".dot.vel", L"h.vel", L"\u00e9t\u00e9.vel", L"\u4e2d.vel"})
        Put(name, "12345");
    SetFileAttributesW(L"h.vel", FILE_ATTRIBUTE_HIDDEN);
    fs::create_directory("d.vel");
    fs::create_directory("sub");
    Put("sub/in.vel", "");
    // e-acute is 0x82 in code page 850, E-acute 0x90.
    EXPECT_EQ(ListAll("*.VEL"),
              (Lines{".DOT.VEL", "A.VEL", "B.VEL", "D.VEL", "H.VEL", "\x90T\x90.VEL", "#-36"}));
    EXPECT_EQ(ListAll("SUB\\*.*"), (Lines{"IN.VEL", "#-36"}));
    EXPECT_EQ(ListAll("sub/*.vel"), (Lines{"IN.VEL", "#-36"}));
    EXPECT_EQ(ListAll("NODIR\\*.VEL"), Lines{"#-42"});

    K_HANDLE h = nullptr;
    ASSERT_EQ(OpenResult("*.VEL", 0x31, &h), 0);
    char name[K_DIRNAME];
    K_FINFOREC info{};
    ASSERT_EQ(K_IOW(h, K_RQREAD, name, &info), 0); // .DOT.VEL: hidden by its name
    EXPECT_EQ(info.ATTRIBUTES, 0x503);
    EXPECT_EQ(info.SIZE, 5u);
    ASSERT_EQ(K_IOW(h, K_RQREAD, name, &info), 0); // A.VEL
    EXPECT_EQ(info.ATTRIBUTES, 0x501);
    ASSERT_EQ(K_IOW(h, K_RQREAD, name, &info), 0); // B.VEL
    ASSERT_EQ(K_IOW(h, K_RQREAD, name, &info), 0); // D.VEL, a directory
    EXPECT_EQ(info.ATTRIBUTES & 0x10, 0x10);
    ASSERT_EQ(K_IOW(h, K_RQREAD, name, &info), 0); // H.VEL, hidden by the host
    EXPECT_EQ(info.ATTRIBUTES, 0x503);
    EXPECT_EQ(K_CLOSE(h), 0);

    // The name as code page 850 writes it opens the file.
    ASSERT_EQ(OpenResult("\x82t\x82.vel", K_SVOPEN, &h), 0);
    EXPECT_EQ(K_CLOSE(h), 0);
}

// A replacement written whole: a temporary file beside the old one, which
// listings leave out, put in place at the close under the old file's host
// name; a discarded one leaves nothing, the old file gone with it; a file
// that may not be written is refused and left as it was.
TEST_F(Win32Host, ReplacementsGoInPlaceWhole) {
    Put("hello.veo", "old");
    K_HANDLE h = nullptr;
    ASSERT_EQ(OpenResult("HELLO.VEO", K_SVREPLACE | K_WHOLE | K_UPDATE, &h), 0);
    EXPECT_EQ(K_WRITE(h, "new bytes", 9), 0);
    Lines host;
    for (const auto& e : fs::directory_iterator(dir_))
        host.push_back(e.path().filename().string());
    std::sort(host.begin(), host.end());
    ASSERT_EQ(host.size(), 2u);
    EXPECT_EQ(host[0].compare(0, 7, ".zvtmp."), 0) << host[0];
    EXPECT_EQ(host[1], "hello.veo");
    EXPECT_EQ(Get("hello.veo"), "old");
    EXPECT_EQ(ListAll("*.*"), (Lines{"HELLO.VEO", "#-36"}));
    EXPECT_EQ(K_CLOSE(h), 0);
    host.clear();
    for (const auto& e : fs::directory_iterator(dir_))
        host.push_back(e.path().filename().string());
    EXPECT_EQ(host, Lines{"hello.veo"});
    EXPECT_EQ(Get("hello.veo"), "new bytes");

    ASSERT_EQ(OpenResult("HELLO.VEO", K_SVREPLACE | K_WHOLE | K_UPDATE, &h), 0);
    EXPECT_EQ(K_WRITE(h, "half", 4), 0);
    EXPECT_EQ(K_DISCARD(h), 0);
    EXPECT_TRUE(fs::is_empty(dir_));

    Put("KEEP.VEO", "kept");
    SetFileAttributesW(L"KEEP.VEO", FILE_ATTRIBUTE_READONLY);
    EXPECT_EQ(OpenResult("KEEP.VEO", K_SVREPLACE | K_WHOLE | K_UPDATE, &h), -39);
    EXPECT_EQ(Get("KEEP.VEO"), "kept");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
    SetFileAttributesW(L"KEEP.VEO", FILE_ATTRIBUTE_NORMAL);
}

// A temporary file left by a run that was ended outright goes when a run
// next writes in its directory; a live run's stays, and so does this run's
// own: each is open without sharing for deletion.
TEST_F(Win32Host, StaleTemporariesGoLiveOnesStay) {
    // A directory no other test writes in: a process clears each once.
    fs::create_directory("STALE");
    Put("STALE/.zvtmp.stale1", "left");
    HANDLE live = CreateFileW(L"STALE\\.zvtmp.live01", GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(live, INVALID_HANDLE_VALUE);
    K_HANDLE h = nullptr;
    ASSERT_EQ(OpenResult("STALE\\NEW.VEO", K_SVREPLACE | K_WHOLE | K_UPDATE, &h), 0);
    std::vector<fs::path> own; // every entry but the live one and the new file
    bool livestays = false;
    for (const auto& e : fs::directory_iterator("STALE")) {
        if (e.path().filename() == ".zvtmp.live01")
            livestays = true;
        else
            own.push_back(e.path());
    }
    EXPECT_TRUE(livestays);
    ASSERT_EQ(own.size(), 1u) << "the stale one went";
    EXPECT_EQ(own[0].filename().string().compare(0, 7, ".zvtmp."), 0);
    EXPECT_FALSE(DeleteFileW(own[0].wstring().c_str())) << "this run's own";
    EXPECT_EQ(K_WRITE(h, "new", 3), 0);
    EXPECT_EQ(K_CLOSE(h), 0);
    EXPECT_EQ(Get("STALE/NEW.VEO"), "new");
    CloseHandle(live);
    EXPECT_TRUE(fs::exists("STALE/.zvtmp.live01"));
}

// Devices and directories are no files: refused before any read.
TEST_F(Win32Host, OnlyFilesOnADiskAreOpened) {
    fs::create_directory("DIR.VEL");
    K_HANDLE h = nullptr;
    EXPECT_EQ(OpenResult("NUL.VEL", K_SVOPEN, &h), -39);
    EXPECT_EQ(OpenResult("DIR.VEL", K_SVOPEN, &h), -39);
    EXPECT_EQ(OpenResult("MISSING.VEL", K_SVOPEN, &h), -33);
    EXPECT_EQ(OpenResult("NODIR\\MISSING.VEL", K_SVOPEN, &h), -42);
}

TEST(Win32HostErrors, WindowsErrorsMapToTheLibrarysNumbers) {
    struct CASE {
        unsigned long ERR;
        K_HOP OP;
        int NUMBER;
    };
    const CASE cases[] = {
        {ERROR_FILE_NOT_FOUND, K_HOP::OPEN, -33},
        {ERROR_PATH_NOT_FOUND, K_HOP::OPEN, -42},
        {ERROR_DIRECTORY, K_HOP::OPEN, -42},
        {ERROR_ACCESS_DENIED, K_HOP::OPEN, -39},
        {ERROR_SHARING_VIOLATION, K_HOP::OPEN, -39},
        {ERROR_LOCK_VIOLATION, K_HOP::READ, -39},
        {ERROR_FILE_EXISTS, K_HOP::OPEN, -32},
        {ERROR_ALREADY_EXISTS, K_HOP::OPEN, -32},
        {ERROR_TOO_MANY_OPEN_FILES, K_HOP::OPEN, -10},
        {ERROR_NOT_ENOUGH_MEMORY, K_HOP::OPEN, -10},
        {ERROR_OUTOFMEMORY, K_HOP::WRITE, -10},
        {ERROR_WRITE_PROTECT, K_HOP::WRITE, -65},
        {ERROR_DISK_FULL, K_HOP::WRITE, -37},
        {ERROR_HANDLE_DISK_FULL, K_HOP::WRITE, -37},
        {ERROR_INVALID_DRIVE, K_HOP::OPEN, -41},
        {ERROR_NOT_READY, K_HOP::OPEN, -41},
        {ERROR_WRITE_FAULT, K_HOP::WRITE, -34},
        {ERROR_WRITE_FAULT, K_HOP::READ, -3},
        {ERROR_READ_FAULT, K_HOP::READ, -35},
        {ERROR_CRC, K_HOP::READ, -35},
        {ERROR_READ_FAULT, K_HOP::WRITE, -3},
        {ERROR_BAD_NETPATH, K_HOP::OPEN, -3},
        {ERROR_CANT_RESOLVE_FILENAME, K_HOP::OPEN, -38},
    };
    for (const CASE& c : cases) {
        EXPECT_EQ(K_HWINERR(c.ERR, c.OP), c.NUMBER) << c.ERR;
        EXPECT_EQ(K_HOSTERR, c.ERR);
    }
    char text[64];
    K_HWINERR(ERROR_BAD_NETPATH, K_HOP::OPEN);
    K_ERRS(text, -3);
    EXPECT_STREQ(text, "operating system error [35]");
}
} // namespace
