// RUNPROG: scratch directories and child processes for end-to-end tests.
#include "RUNPROG.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// Gives the end-to-end tests a private directory, runs a program in it and hands back its standard
// output and exit status. A test fills the directory, passes its path as the child's working
// directory, then reads what the run left; the destructor removes the tree. Command lines are
// built in one place, which puts wine or an emulator in front when the program needs one, so
// direct runs and shell commands start it alike.
SCRATCHDIR::SCRATCHDIR() {
    char tmpl[] = "/tmp/zvXXXXXX";
    char* made = mkdtemp(tmpl);
    path = made ? made : "/tmp";
}

SCRATCHDIR::~SCRATCHDIR() {
    // The constructor falls back to /tmp itself when no directory could be made, and that shared
    // directory must survive.
    if (path != "/tmp") {
        std::string cmd = "rm -rf '" + path + "'";
        (void)!std::system(cmd.c_str());
    }
}

std::string SCRATCHDIR::DOSDIR() const {
    std::string d = "LOC::C:";
    for (char c : path)
        d += c == '/' ? '\\' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return d + "\\";
}

void SCRATCHDIR::WRITE(const std::string& name, const std::string& bytes) const {
    std::string full = path + "/" + name;
    // A slash is always found, since one was just put before the name; a name such as sub/A.VEL
    // gets its subdirectory made first.
    auto slash = full.rfind('/');
    std::string cmd = "mkdir -p '" + full.substr(0, slash) + "'";
    (void)!std::system(cmd.c_str());
    std::ofstream(full, std::ios::binary) << bytes;
}

// A missing file reads as an empty string, the same as an empty one; EXISTS tells them apart.
std::string SCRATCHDIR::READ(const std::string& name) const {
    std::ifstream in(path + "/" + name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string SCRATCHDIR::COPYPROGRAM(const std::string& program, const std::string& name) const {
    std::ifstream in(program, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    WRITE(name, bytes.str());
    const std::string copy = path + "/" + name;
    chmod(copy.c_str(), 0755);
    return copy;
}

bool SCRATCHDIR::EXISTS(const std::string& name) const {
    struct stat st;
    return stat((path + "/" + name).c_str(), &st) == 0;
}

std::vector<std::string> SCRATCHDIR::LIST() const {
    std::vector<std::string> names;
    if (DIR* d = opendir(path.c_str())) {
        while (dirent* e = readdir(d)) {
            std::string n = e->d_name;
            if (n != "." && n != "..")
                names.push_back(n);
        }
        closedir(d);
    }
    // readdir promises no order, so sorting lets tests compare the list with a fixed one.
    std::sort(names.begin(), names.end());
    return names;
}

PROGRESULT RUNPROGRAM(const std::string& program, const std::vector<std::string>& args,
                      const std::string& cwd, const RUNHOW& how) {
    int fds[2];
    if (pipe(fds) != 0)
        return {"", -1};
    pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], 1);
        if (how.ERRFD >= 0)
            dup2(how.ERRFD, 2);
        close(fds[0]);
        close(fds[1]);
        // The group changes first: once the user is no longer root, setgid would be refused.
        if (chdir(cwd.c_str()) != 0 ||
            (how.ASUSER != 0 && (setgid(how.ASUSER) != 0 || setuid(how.ASUSER) != 0)))
            _exit(127);
        // The alarm outlives exec, and a child ended by its signal is reported as -1.
        if (how.SECONDS != 0)
            alarm(how.SECONDS); // a run that blocks ends by the signal
        EXECPROGRAM(program, args);
        _exit(127);
    }
    // While the parent held this write end open, the read loop would never see end of file.
    close(fds[1]);
    std::string out;
    char buf[4096];
    ssize_t n;
    // Reading to the end comes before waitpid, as a child blocked on a full pipe would never exit.
    while ((n = read(fds[0], buf, sizeof buf)) > 0)
        out.append(buf, static_cast<std::size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return {out, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

#ifdef ZIRIVEZ_EMULATOR
// The class, byte order and machine of an ELF file's header (empty for a
// file that is none): the bytes that say which processor runs it.
static std::string ELFMACHINE(const char* path) {
    std::ifstream in(path, std::ios::binary);
    std::array<char, 20> head{};
    // The literal is split because E is a hex digit and would be taken into the \x7f escape.
    if (!in.read(head.data(), head.size()) || std::string(head.data(), 4) != "\x7f"
                                                                             "ELF")
        return "";
    return {head[4], head[5], head[18], head[19]};
}
#endif

// The program that runs another: wine for a Windows program (ZIRIVEZ_WINE,
// else the wine on PATH); in a cross-build, the emulator (qemu-user) for a
// program of the same machine as the test itself (the emulated test sees
// itself as /proc/self/exe); nothing for a program of this machine.
static const char* RUNNER(const std::string& program) {
    if (program.size() > 4 && program.compare(program.size() - 4, 4, ".exe") == 0)
        return std::getenv("ZIRIVEZ_WINE") != nullptr ? std::getenv("ZIRIVEZ_WINE") : "wine";
#ifdef ZIRIVEZ_EMULATOR
    static const std::string self = ELFMACHINE("/proc/self/exe");
    // Without the check for empty, two files that are not ELF would compare equal and go to the
    // emulator.
    if (!self.empty() && ELFMACHINE(program.c_str()) == self)
        return ZIRIVEZ_EMULATOR;
#endif
    return nullptr;
}

std::vector<std::string> PROGRAMWORDS(const std::string& program) {
    const char* runner = RUNNER(program);
    if (runner != nullptr)
        return {runner, program};
    return {program};
}

void EXECPROGRAM(const std::string& program, const std::vector<std::string>& args) {
    std::vector<std::string> words = PROGRAMWORDS(program);
    words.insert(words.end(), args.begin(), args.end());
    // These pointers reach into the strings of words, which must not change from here until exec.
    std::vector<char*> argv;
    for (auto& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    // A runner makes two words before the arguments, a direct start only one.
    if (words.size() > args.size() + 1) // through a runner, found on PATH
        execvp(argv[0], argv.data());
    else
        execv(argv[0], argv.data());
}

std::string PROGRAMCOMMAND(const std::string& program) {
    std::string command;
    for (const std::string& w : PROGRAMWORDS(program))
        command += (command.empty() ? "'" : " '") + w + "'";
    return command;
}

std::string TESTEDPROGRAM() {
    if (const char* program = std::getenv("ZIRIVEZ_TEST_PROGRAM"))
        return program;
    return ZIRIVEZ_BINARY;
}

std::string EXAMPLESOURCE(const std::string& name) {
    std::ifstream in(std::string(ZIRIVEZ_SOURCE_DIR) + "/examples/" + name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string CRLF(const std::vector<std::string>& lines) {
    std::string s;
    for (const auto& l : lines)
        s += l + "\r\n";
    return s;
}
