// K_DTOS: a double as the shortest text that reads back as the same double.
#pragma once

// At most this many characters: a sign, 17 digits, a point and "e-308".
constexpr int K_DTOS_MAX = 32;

// A finite double in the fewest significant digits that read back as it (the
// nearest to it when several do), written plain ("0.001", "1234.5", "100")
// or with an exponent ("1e+22", "1.5e-07"), whichever is shorter, plain on a
// tie; a whole number written plain shows every digit it holds. No
// terminating zero; returns the characters written.
int K_DTOS(char* buf, double value);
