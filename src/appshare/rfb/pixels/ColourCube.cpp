/*
 * Turns cube indices into evenly spaced 16-bit colours, with blue varying fastest, then green,
 * then red.
 */
#include "appshare/rfb/pixels/ColourCube.h"

namespace rfb {

namespace {

// A level of a component with `n` levels, scaled to 16 bits.
int scaledLevel(int level, int n) {
    // Adding half the divisor rounds to nearest: with n = 4, level 1 gives (65535 + 1) / 3 =
    // 21845.
    return (level * 65535 + (n - 1) / 2) / (n - 1);
}

}  // namespace

ColourCube::ColourCube(int nr, int ng, int nb, Pixel* table_)
    : nRed(nr), nGreen(ng), nBlue(nb), table(table_), deleteTable(false) {
    if (!table) {
        table = new Pixel[size_t(size())];
        for (int i = 0; i < size(); i++) table[i] = Pixel(i);
        deleteTable = true;
    }
}

ColourCube::~ColourCube() {
    if (deleteTable) delete[] table;
}

void ColourCube::lookup(int i, int* r, int* g, int* b) {
    if (i < 0 || i >= size()) return;
    *b = scaledLevel(i % nBlue, nBlue);
    *g = scaledLevel((i / nBlue) % nGreen, nGreen);
    *r = scaledLevel(i / (nBlue * nGreen), nRed);
}

}  // namespace rfb
