// LSPFRAME: the protocol's message framing: a header part ("Content-Length:
// n", other fields ignored), an empty line, then n bytes of JSON.
#pragma once
#include <cstddef>
#include <functional>
#include <string>

// Reads bytes from wherever the messages come from: `length` bytes into
// `buffer` (fewer only when the input ends), the count read.
using LSPSOURCE = std::function<std::size_t(char* buffer, std::size_t length)>;

// A source that gives `bytes`, held in memory, and then the end of input.
LSPSOURCE LSPBYTESOURCE(std::string bytes);

// The longest message body taken; a longer one is skipped whole.
constexpr std::size_t LSPMAXBODY = 64u << 20;

class LSPREADER {
  public:
    explicit LSPREADER(LSPSOURCE source) : SOURCE(std::move(source)) {}
    // The next message: 1 with its body, 0 at the end of input, -1 for a
    // header without a usable length (its part is skipped; `body` says why).
    int NEXT(std::string* body);

  private:
    bool FILL(std::size_t want);
    bool LINE(std::string* line);
    LSPSOURCE SOURCE;
    std::string BUF;
    std::size_t AT = 0;
};

// A body with its header.
std::string LSPFRAMED(const std::string& body);
