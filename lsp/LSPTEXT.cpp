// LSPTEXT: UTF-8, UTF-16 positions and code page 850.
#include "LSPTEXT.h"

#include "K_CP850.h"

namespace {

// Decodes the character at `i` of `s`, advancing `i`; a malformed sequence
// gives one byte as U+FFFD.
char32_t NEXTCHAR(const std::string& s, std::size_t* i) {
    // `i` must be inside the text. It advances by at least one byte whatever is found, which the
    // callers' loops need in order to end.
    unsigned char b = static_cast<unsigned char>(s[*i]);
    // The lead byte tells how many bytes follow; -1 marks a byte that cannot begin a character,
    // such as a stray continuation byte.
    int more = b < 0x80             ? 0
               : (b & 0xE0) == 0xC0 ? 1
               : (b & 0xF0) == 0xE0 ? 2
               : (b & 0xF8) == 0xF0 ? 3
                                    : -1;
    if (more < 0 || *i + static_cast<std::size_t>(more) >= s.size()) {
        ++*i;
        return more == 0 ? b : 0xFFFD;
    }
    // The mask keeps the lead byte's payload bits. For C3 A9: C3 & 1F is 3, then 3 << 6 | 29 gives
    // E9.
    char32_t ch = more == 0 ? b : b & (0x3F >> more);
    for (int k = 1; k <= more; ++k) {
        unsigned char c = static_cast<unsigned char>(s[*i + static_cast<std::size_t>(k)]);
        // Only the lead byte is given up, since the byte that broke the sequence may itself begin
        // a character.
        if ((c & 0xC0) != 0x80) {
            ++*i;
            return 0xFFFD;
        }
        ch = ch << 6 | (c & 0x3F);
    }
    *i += static_cast<std::size_t>(more) + 1;
    return ch;
}

// Characters above U+FFFF are a surrogate pair in UTF-16.
unsigned UNITSOF(char32_t ch) {
    return ch > 0xFFFF ? 2 : 1;
}

} // namespace

std::string LSPTOCP850(const std::string& utf8, std::vector<LSPBADCHAR>* bad) {
    std::string out;
    out.reserve(utf8.size());
    LSPPOS at{0, 0};
    for (std::size_t i = 0; i < utf8.size();) {
        // A run of ASCII without a line end is the same in code page 850.
        std::size_t run = i;
        // Line ends stay out of the run because they must move `at` to the next line.
        while (run < utf8.size() && static_cast<unsigned char>(utf8[run]) < 0x80 &&
               utf8[run] != '\n' && utf8[run] != '\r')
            ++run;
        if (run > i) {
            out.append(utf8, i, run - i);
            at.CHARACTER += static_cast<unsigned>(run - i);
            i = run;
            continue;
        }
        char32_t ch = NEXTCHAR(utf8, &i);
        int byte = K_UNICODECP850(ch); // U+FFFD, a malformed byte's mark, has none
        if (byte < 0) {
            // `at` is still the position before this character; it moves on only below.
            if (bad != nullptr)
                bad->push_back({at, UNITSOF(ch), ch});
            byte = '?';
        }
        out += static_cast<char>(byte);
        bool lf = ch == '\n', cr = ch == '\r';
        // CR LF keeps both its bytes but counts as one line end.
        if (cr && i < utf8.size() && utf8[i] == '\n') {
            out += '\n';
            ++i;
        }
        if (lf || cr)
            at = {at.LINE + 1, 0};
        else
            at.CHARACTER += UNITSOF(ch);
    }
    return out;
}

std::size_t LSPOFFSETOF(const std::string& utf8, LSPPOS pos) {
    std::size_t i = 0;
    for (unsigned line = 0; line < pos.LINE; ++line) {
        while (i < utf8.size() && utf8[i] != '\n' && utf8[i] != '\r')
            ++i;
        // The text has fewer lines than the position asks for.
        if (i >= utf8.size())
            return utf8.size();
        if (utf8[i] == '\r' && i + 1 < utf8.size() && utf8[i + 1] == '\n')
            ++i;
        ++i;
    }
    unsigned units = 0;
    while (i < utf8.size() && utf8[i] != '\n' && utf8[i] != '\r' && units < pos.CHARACTER) {
        // Decodes on a copy of the offset, so that `i` can stay at the character's start: for a
        // two-unit character at column 0, CHARACTER 1 gives the offset before it.
        std::size_t next = i;
        units += UNITSOF(NEXTCHAR(utf8, &next));
        if (units > pos.CHARACTER)
            break; // inside a surrogate pair: the character's start
        i = next;
    }
    return i;
}

std::vector<std::string> LSPLINES(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\n' && text[i] != '\r')
            continue;
        lines.push_back(text.substr(start, i - start));
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    // What follows the last line end is a line too, even when empty: "A\n" gives "A" and "", and
    // an empty text gives one empty line.
    lines.push_back(text.substr(start));
    return lines;
}

unsigned LSPUTF16COLUMN(const std::string& utf8line, std::size_t index) {
    unsigned units = 0;
    std::size_t i = 0, n = 0;
    for (; n < index && i < utf8line.size(); ++n)
        units += UNITSOF(NEXTCHAR(utf8line, &i));
    // A line of 3 one-unit characters and index 5 give 3 + 2 = 5.
    return units + static_cast<unsigned>(index - n); // past the end: one unit each
}

// A column inside a surrogate pair gives the index after that character, unlike LSPOFFSETOF, which
// goes back to its start. A column past the end gives the number of characters.
std::size_t LSPCHARINDEX(const std::string& utf8line, unsigned column) {
    unsigned units = 0;
    std::size_t i = 0, n = 0;
    while (i < utf8line.size() && units < column) {
        units += UNITSOF(NEXTCHAR(utf8line, &i));
        ++n;
    }
    return n;
}
