// K_PREPPLC: where the bytes of an output line came from: the pieces of the
// logical line (physical lines joined by continuations, comments taken
// out) and the runs of the output made from them and from macro calls.
#include "K_PREPI.h"

namespace {
bool blank(char c) {
    return PP_ISBLANK(static_cast<unsigned char>(c));
}

// Adds a run at output byte `out`, or lengthens the last one when the byte
// follows on from it; the last room left says the rest is not known.
void ADDRUN(K_PPPLACES* P, unsigned out, std::uint8_t kind, unsigned line, unsigned column) {
    if (P->COUNT > 0) {
        const K_PPRUN& last = P->RUNS[P->COUNT - 1];
        if (last.KIND == K_PPUNKNOWN)
            return;
        if (kind == K_PPCOPIED && last.KIND == K_PPCOPIED && last.LINE == line &&
            last.COLUMN + (out - last.OUT) == column)
            return;
    }
    if (P->COUNT + 1 == K_PPMAXRUNS)
        kind = K_PPUNKNOWN;
    P->RUNS[P->COUNT++] = {static_cast<std::uint16_t>(out), static_cast<std::uint16_t>(line),
                           static_cast<std::uint16_t>(column), kind};
}
} // namespace

[[gnu::cold]] void PP_SEGLINE(PPTAB* PT, unsigned LOG, unsigned LINE) {
    while (PT->NSEG > 0 && PT->SEGS[PT->NSEG - 1].LOG >= LOG)
        --PT->NSEG; // bytes read over: a continuation's backslash and what followed it
    if (PT->NSEG == PP_MAXSEGS) {
        PT->SEGLOST = true;
        return;
    }
    PT->SEGS[PT->NSEG++] = {LOG, LINE, 0};
}

[[gnu::cold]] void PP_SEGCUT(PPTAB* PT, unsigned FROM, unsigned TO) {
    if (PT->NSEG == 0 || TO <= FROM)
        return;
    // The place of the first byte kept after the cut.
    unsigned k = 0;
    while (k + 1 < PT->NSEG && PT->SEGS[k + 1].LOG <= TO)
        ++k;
    PPSEG after = {FROM, PT->SEGS[k].LINE, PT->SEGS[k].COLUMN + (TO - PT->SEGS[k].LOG)};
    // Pieces before FROM stay; those that began inside the cut go; the
    // rest move down by its length, after the new piece.
    unsigned keep = 0;
    while (keep < PT->NSEG && PT->SEGS[keep].LOG < FROM)
        ++keep;
    unsigned rest = keep;
    while (rest < PT->NSEG && PT->SEGS[rest].LOG <= TO)
        ++rest;
    unsigned tail = PT->NSEG - rest;
    if (keep + 1 + tail > PP_MAXSEGS) {
        PT->SEGLOST = true;
        return;
    }
    std::memmove(&PT->SEGS[keep + 1], &PT->SEGS[rest], tail * sizeof(PPSEG));
    PT->SEGS[keep] = after;
    for (unsigned i = keep + 1; i < keep + 1 + tail; ++i)
        PT->SEGS[i].LOG -= TO - FROM;
    PT->NSEG = keep + 1 + tail;
}

[[gnu::cold]] void PP_SEGSTART(PPTAB* PT) {
    if (!PT->SEGFRESH) {
        PT->NSEG = 1;
        PT->SEGS[0] = {0, static_cast<unsigned>(PT->PRES->CNT), 0};
        PT->SEGLOST = false;
    }
    PT->SEGFRESH = 0;
    PT->NUSES = 0;
    PT->USESLOST = false;
}

[[gnu::cold]] bool PP_SEGPLACE(const PPTAB* PT, unsigned LOG, unsigned* LINE, unsigned* COLUMN) {
    if (PT->SEGLOST || PT->NSEG == 0)
        return false;
    unsigned k = 0;
    while (k + 1 < PT->NSEG && PT->SEGS[k + 1].LOG <= LOG)
        ++k;
    *LINE = PT->SEGS[k].LINE;
    *COLUMN = PT->SEGS[k].COLUMN + (LOG - PT->SEGS[k].LOG);
    return true;
}

// The output is the logical line with its blank runs outside strings cut
// to their first byte, and each macro call replaced by its expansion: the
// two are walked together, and where they part (a call not kept) the rest
// of the line is not known. A run starts only where the walk leaves the
// run before it: at a piece's start, after a cut blank run or a call.
[[gnu::noinline]] void PP_PLACEOUTPUT(PPTAB* PT, const char* SRC, const char* OUT, int N) {
    K_PPPLACES* P = PT->PLACES;
    P->COUNT = 0;
    if (PT->SEGLOST || PT->NSEG == 0)
        return ADDRUN(P, 0, K_PPUNKNOWN, 0, 0);
    unsigned s = 0, u = 0, k = 0, line = 0, column = 0;
    unsigned nextpiece = PT->NSEG > 1 ? PT->SEGS[1].LOG : ~0u;
    bool instring = false, fresh = true;
    for (unsigned o = 0; o < static_cast<unsigned>(N);) {
        if (u < PT->NUSES && PT->USES[u].OUT == o) {
            const PPUSE& use = PT->USES[u++];
            PP_SEGPLACE(PT, use.COL, &line, &column);
            if (use.OUTLEN > 0)
                ADDRUN(P, o, K_PPMACRO, line, column);
            o += use.OUTLEN;
            s = use.COL + use.LEN;
            instring = false;
            fresh = true;
            continue;
        }
        if (u == PT->NUSES && PT->USESLOST)
            return ADDRUN(P, o, K_PPUNKNOWN, 0, 0); // calls past those kept
        char c = SRC[s];
        bool cut = !instring && PT->BLANK && blank(c);
        if (c == 0 || (c != OUT[o] && !(cut && blank(OUT[o]))))
            return ADDRUN(P, o, K_PPUNKNOWN, 0, 0);
        if (s >= nextpiece) {
            while (k + 1 < PT->NSEG && PT->SEGS[k + 1].LOG <= s)
                ++k;
            nextpiece = k + 1 < PT->NSEG ? PT->SEGS[k + 1].LOG : ~0u;
            fresh = true;
        }
        if (fresh) {
            const PPSEG& piece = PT->SEGS[k];
            ADDRUN(P, o, K_PPCOPIED, piece.LINE, piece.COLUMN + (s - piece.LOG));
            fresh = false;
        }
        ++o;
        ++s;
        if (cut) {
            unsigned from = s;
            while (blank(SRC[s]))
                ++s;
            fresh = s != from;
            continue;
        }
        if (c == '"') {
            instring = !instring;
            continue;
        }
        // The bytes that follow as they stand go on in the run, a lone blank
        // among them: up to the next call, piece, quote or blank run to be cut.
        unsigned stop = u < PT->NUSES ? PT->USES[u].OUT : static_cast<unsigned>(N);
        for (; o < stop && s < nextpiece; ++o, ++s) {
            char b = SRC[s];
            if (b != OUT[o] || b == 0 || b == '"' ||
                (!instring && PT->BLANK && blank(b) && blank(SRC[s + 1])))
                break;
        }
    }
}
