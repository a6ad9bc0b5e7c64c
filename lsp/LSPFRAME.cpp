// LSPFRAME: reading and writing framed messages.
#include "LSPFRAME.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace {
// Limits what one header line can store; LINE still reads on to the line feed, so the next line
// begins in the right place.
constexpr std::size_t MAXHEADERLINE = 4096;

// Letter case is ignored, and the colon must follow the name directly. The value keeps its leading
// blanks: "content-length: 12" gives " 12".
bool ISFIELD(const std::string& line, const char* name, std::string* value) {
    std::size_t n = std::char_traits<char>::length(name);
    if (line.size() < n + 1 || line[n] != ':')
        return false;
    for (std::size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(line[i])) != std::tolower(name[i]))
            return false;
    *value = line.substr(n + 1);
    return true;
}
} // namespace

// Reads `want` more bytes (at most a chunk): header lines a byte at a time,
// so that nothing past a message is waited for.
bool LSPREADER::FILL(std::size_t want) {
    // The buffer is emptied only when all of it has been consumed, so AT stays a valid index and
    // old messages don't pile up.
    if (AT > 0 && AT == BUF.size()) {
        BUF.clear();
        AT = 0;
    }
    std::array<char, 65536> chunk;
    std::size_t n = SOURCE(chunk.data(), std::min(want, chunk.size()));
    if (n == 0)
        return false;
    BUF.append(chunk.data(), n);
    return true;
}

// One header line without its CR LF (or LF); false at the end of input.
// An overlong line is cut: it cannot be a field this reader knows.
bool LSPREADER::LINE(std::string* line) {
    line->clear();
    for (;;) {
        while (AT < BUF.size()) {
            char c = BUF[AT++];
            if (c == '\n') {
                if (!line->empty() && line->back() == '\r')
                    line->pop_back();
                return true;
            }
            if (line->size() < MAXHEADERLINE)
                *line += c;
        }
        // Input that ends without a line feed still yields the text gathered so far; the next call
        // then returns false.
        if (!FILL(1))
            return !line->empty();
    }
}

// Returns 1 with a message in `body`, 0 when the input ends between messages, and -1 with the
// reason in `body`.
int LSPREADER::NEXT(std::string* body) {
    std::string line, value;
    long long length = -1;
    bool any = false;
    for (;;) {
        if (!LINE(&line))
            return any ? (*body = "the input ended inside a header", -1) : 0;
        if (line.empty()) {
            if (!any)
                continue; // blank lines between messages
            break;
        }
        any = true;
        if (ISFIELD(line, "Content-Length", &value)) {
            std::size_t i = value.find_first_not_of(" \t");
            long long n = 0;
            bool digits = i != std::string::npos;
            for (; digits && i < value.size() && value[i] != ' ' && value[i] != '\t'; ++i) {
                // The limit is tested before the multiplication, so n can't overflow. A sign or
                // letter makes the length -1, as does an empty value.
                digits = std::isdigit(static_cast<unsigned char>(value[i])) != 0 &&
                         n < 100000000000000LL;
                n = n * 10 + (value[i] - '0');
            }
            length = digits ? n : -1;
        }
    }
    if (length < 0) {
        *body = "a header without a Content-Length";
        return -1;
    }
    std::size_t want = static_cast<std::size_t>(length);
    // A body that is too long is still read to its end and dropped, so that the next call starts
    // at a header.
    bool keep = want <= LSPMAXBODY;
    body->clear();
    while (want > 0) {
        // Asks for no more than the rest of this body, which may take several rounds.
        if (AT == BUF.size() && !FILL(want))
            return (*body = "the input ended inside a message", -1);
        std::size_t n = std::min(want, BUF.size() - AT);
        if (keep)
            body->append(BUF, AT, n);
        AT += n;
        want -= n;
    }
    if (!keep) {
        *body = "a message longer than the server takes";
        return -1;
    }
    return 1;
}

std::string LSPFRAMED(const std::string& body) {
    // The length counts bytes, not characters: "{}" gives 2, and a two-byte UTF-8 letter counts as
    // 2.
    return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

LSPSOURCE LSPBYTESOURCE(std::string bytes) {
    return
        [bytes = std::move(bytes), at = std::size_t{0}](char* buffer, std::size_t length) mutable {
            // Once all bytes are handed out n is 0, which FILL takes as the end of input.
            std::size_t n = std::min(length, bytes.size() - at);
            bytes.copy(buffer, n, at);
            at += n;
            return n;
        };
}
