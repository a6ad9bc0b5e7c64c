// The core keeps no writable data but the state pointer T: everything else
// it writes hangs off T. The symbols of the core library (compiled without
// link-time optimisation, so that the objects hold machine code and its
// symbols) are listed with nm and every writable data symbol is flagged.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <memory>
#include <set>
#include <sstream>
#include <string>

namespace {

// Symbols the compiler and its runtime add beside a module's own data: the
// personality reference of exception handling (DW.ref.*), guard variables
// of local statics (whose objects are flagged themselves), and the
// sanitizers' instrumentation (__odr_asan.*, __asan_*, __ubsan_*).
bool RUNTIMESYMBOL(const std::string& name) {
    for (const char* prefix : {"DW.ref.", "_ZGV", "__odr_asan", "__asan_", "__ubsan_", ".L"})
        if (name.compare(0, std::string(prefix).size(), prefix) == 0)
            return true;
    return false;
}

// Sections a program may write after it is loaded. .data.rel.ro holds
// constant tables of pointers, read-only once relocated.
bool WRITABLESECTION(const std::string& section) {
    auto starts = [&section](const std::string& prefix) {
        return section == prefix || section.compare(0, prefix.size() + 1, prefix + ".") == 0;
    };
    if (starts(".data.rel.ro"))
        return false;
    return starts(".bss") || starts(".data") || starts(".tbss") || starts(".tdata") ||
           section == "*COM*";
}

std::string TRIM(const std::string& s) {
    std::size_t b = s.find_first_not_of(' ');
    std::size_t e = s.find_last_not_of(' ');
    return b == std::string::npos ? "" : s.substr(b, e - b + 1);
}

// The defined writable data symbols of `library` other than `allowed`, as
// nm's System V listing gives them: name | value | class | type | size | line | section.
std::set<std::string> WRITABLESYMBOLS(const std::string& library, const std::string& allowed) {
    std::string command = std::string(NM_PROGRAM) + " -f sysv " + library + " 2>&1";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    EXPECT_NE(pipe, nullptr) << command;
    std::set<std::string> found;
    if (pipe == nullptr)
        return found;
    std::string listing;
    std::array<char, 4096> buffer;
    for (std::size_t n; (n = fread(buffer.data(), 1, buffer.size(), pipe.get())) > 0;)
        listing.append(buffer.data(), n);
    EXPECT_EQ(pclose(pipe.release()), 0) << listing;
    std::istringstream in(listing);
    unsigned symbols = 0;
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> fields;
        std::istringstream row(line);
        for (std::string field; std::getline(row, field, '|');)
            fields.push_back(TRIM(field));
        if (fields.size() < 7)
            continue; // headings and blank lines
        ++symbols;
        const std::string& name = fields[0];
        const std::string& cls = fields[2];
        if (cls == "U" || cls == "w" || cls == "v")
            continue; // undefined, or a weak reference only
        if (WRITABLESECTION(fields[6]) && name != allowed && !RUNTIMESYMBOL(name))
            found.insert(name);
    }
    EXPECT_GT(symbols, 0u) << "no symbols listed by " << command << "\n" << listing;
    return found;
}

} // namespace

TEST(CoreData, OnlyTheStatePointerIsWritable) {
    EXPECT_EQ(WRITABLESYMBOLS(CORE_LIBRARY, "T"), std::set<std::string>{});
}

// The check itself, on a fixture with data of every kind: it flags exactly
// the writable objects, however they are declared, and nothing read-only.
TEST(CoreData, TheCheckFlagsEveryKindOfWritableData) {
    std::set<std::string> expected = {"ZEROED", "SET", "_ZL6HIDDEN", "_ZZ7COUNTERvE1n",
                                      "_ZZ4LAZYvE1n"};
    EXPECT_EQ(WRITABLESYMBOLS(FIXTURE_LIBRARY, "T"), expected);
}
