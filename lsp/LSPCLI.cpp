// LSPCLI: zirivez-ls --check, the server's checks from the command line, with
// each diagnostic printed as compilers print theirs.
#include "LSPCLI.h"

#include "K_CP850.h"
#include "LSPCHECK.h"
#include "LSPSERVER.h"

#include <filesystem>
#include <system_error>

namespace {

const char USAGE[] = "usage: zirivez-ls --check [-ipath] [-dDefine]... FILE...\n"
                     "       zirivez-ls               (the language server, on standard input and "
                     "output)\n";

// The host path a report names: the file as the user named it for the file
// checked, else the host's path of the full name, relative to the working
// directory when it lies below it.
std::string SHOWNPATH(const LSPFINDING& f, const LSPCHECKED& checked, const std::string& given) {
    if (f.FULL.empty() || f.FULL == checked.FULL)
        return given;
    std::string path = LSPPATHOFFULL(f.FULL);
    std::error_code ec;
    std::string here = std::filesystem::current_path(ec).generic_string();
    if (!ec && !here.empty() && here != "/" && path.size() > here.size() + 1 &&
        path.compare(0, here.size(), here) == 0 && path[here.size()] == '/')
        path.erase(0, here.size() + 1);
    return path;
}

} // namespace

int LSPCHECKMAIN(const std::vector<std::string>& args, std::FILE* out, std::FILE* err) {
    LSPSETTINGS settings;
    std::vector<std::string> files;
    for (const std::string& a : args) {
        if (a.size() >= 2 && a[0] == '-' && (a[1] == 'i' || a[1] == 'I'))
            settings.IPATH = a.substr(2);
        else if (a.size() > 2 && a[0] == '-' && (a[1] == 'd' || a[1] == 'D'))
            settings.DEFINES.push_back(a.substr(2));
        else if (!a.empty() && a[0] != '-')
            files.push_back(a);
        else {
            std::fprintf(err, "zirivez-ls: unknown option '%s'\n%s", a.c_str(), USAGE);
            return 2;
        }
    }
    if (files.empty()) {
        std::fputs(USAGE, err);
        return 2;
    }
    if (settings.DEFINES.size() > 9)
        std::fprintf(err, "zirivez-ls: the translator takes at most 9 defines: the first 9 are "
                          "used\n");
    bool errors = false;
    for (const std::string& file : files) {
        LSPCHECKED checked = LSPCHECK(file, settings);
        for (const LSPFINDING& f : checked.FINDINGS) {
            if (f.MIRRORED)
                continue; // the report itself names the include file
            unsigned column = f.WHOLELINE ? 1 : f.COLUMN + 1;
            std::fprintf(out, "%s:%u:%u: %s: %s\n", SHOWNPATH(f, checked, file).c_str(),
                         f.LINE == 0 ? 1 : f.LINE, column, f.WARNING ? "warning" : "error",
                         K_CP850TOUTF8(f.MESSAGE).c_str());
            errors |= !f.WARNING;
        }
    }
    std::fflush(out);
    return errors ? 1 : 0;
}
