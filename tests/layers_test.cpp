// The layers of the tree: the support library (klib, its hosts included)
// builds on nothing of ours, the core on the library, the driver on both,
// the tools and the language server on all three. Every quoted include of a
// layer's sources must be found beside the including file or in a layer it
// may build on; a program that embeds the driver reaches it through its
// interface (TRANRUN.h), never through the driver's own state (TRAN.h).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {
struct LAYER {
    const char* DIR;
    std::vector<const char*> MAYINCLUDE; // layer roots, its own first
    std::vector<const char*> NEVER;      // headers of those it may not include
};

const LAYER LAYERS[] = {
    {"klib", {"klib"}, {}},
    {"core", {"core", "klib"}, {}},
    {"TRAN", {"TRAN", "core", "klib"}, {}},
    {"tools", {"tools", "TRAN", "core", "klib"}, {"TRAN.h", "TRNOBJ.h"}},
    {"lsp", {"lsp", "TRAN", "core", "klib"}, {"TRAN.h", "TRNOBJ.h"}},
};

// The quoted includes of one file.
std::vector<std::string> INCLUDES(const fs::path& file) {
    std::vector<std::string> names;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
        const std::string mark = "#include \"";
        if (line.compare(0, mark.size(), mark) != 0)
            continue;
        std::size_t end = line.find('"', mark.size());
        if (end != std::string::npos)
            names.push_back(line.substr(mark.size(), end - mark.size()));
    }
    return names;
}

// The includes of the layer's sources that it may not reach, as
// "file: name".
std::vector<std::string> BREACHES(const LAYER& layer) {
    const fs::path root = ZIRIVEZ_SOURCE_DIR;
    std::vector<std::string> found;
    unsigned files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(root / layer.DIR)) {
        const fs::path& file = entry.path();
        if (!entry.is_regular_file() || (file.extension() != ".cpp" && file.extension() != ".h"))
            continue;
        ++files;
        for (const std::string& name : INCLUDES(file)) {
            bool reachable = fs::exists(file.parent_path() / name);
            for (const char* dir : layer.MAYINCLUDE)
                reachable = reachable || fs::exists(root / dir / name);
            for (const char* never : layer.NEVER)
                reachable = reachable && name != never;
            if (!reachable)
                found.push_back(fs::relative(file, root).string() + ": " + name);
        }
    }
    EXPECT_GT(files, 0u) << layer.DIR;
    return found;
}
} // namespace

TEST(Layers, NoLayerIncludesAHigherOne) {
    for (const LAYER& layer : LAYERS) {
        SCOPED_TRACE(layer.DIR);
        EXPECT_EQ(BREACHES(layer), std::vector<std::string>{});
    }
}
