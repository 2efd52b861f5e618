/*
 * Finds a synthetic camera's picture in grabbed pixels and reads its ramp colour and frame number.
 * The picture's rectangle is found first, and every later sample is placed relative to it, so
 * position and scale may vary. An unclear ramp or cell leaves -1 in its own field while the
 * picture still counts as found.
 */
#include "CameraPicture.h"

#include <cstdlib>
#include <functional>
#include <sstream>
#include <utility>

namespace e2e {

namespace {

// The frame number's cells across the top eighth.
constexpr int kCounterBits = 16;
// How far from the background a picture's pixel is in some channel, somewhere in each row.
constexpr int kFromBackground = 6;

// The longest run of indices in [0, n) that `lit` takes: {first, length}.
std::pair<int, int> longestRun(int n, const std::function<bool(int)>& lit) {
    std::pair<int, int> best{0, 0};
    // The extra pass at i == n closes a run that reaches the last index; of equally long runs the
    // first is kept.
    for (int i = 0, start = 0; i <= n; ++i) {
        if (i < n && lit(i)) continue;
        if (i - start > best.second) best = {start, i - start};
        start = i + 1;
    }
    return best;
}

}  // namespace

Rect pictureIn(const Pixels& area) {
    if (area.width <= 0 || area.height <= 0) return {};
    const unsigned char* background = area.at(0, 0);
    auto lit = [&](int x, int y) {
        const unsigned char* p = area.at(x, y);
        for (int c = 0; c < 3; ++c)
            if (std::abs(int(p[c]) - int(background[c])) > kFromBackground) return true;
        return false;
    };
    const auto columns = longestRun(area.width, [&](int x) {
        int n = 0;
        for (int y = 0; y < area.height; ++y) n += lit(x, y);
        return n * 2 >= area.height;
    });
    if (columns.second == 0) return {};
    // Rows are judged only within the columns found, so wide margins cannot outvote a narrow
    // picture: one 100 wide in an area of 400 needs 50 differing pixels, not 200.
    const auto rows = longestRun(area.height, [&](int y) {
        int n = 0;
        for (int x = columns.first; x < columns.first + columns.second; ++x) n += lit(x, y);
        return n * 2 >= columns.second;
    });
    if (rows.second == 0) return {};
    return {columns.first, rows.first, columns.second, rows.second};
}

CameraPicture readCamera(const Pixels& area) {
    CameraPicture seen;
    const Rect r = pictureIn(area);
    if (r.width < 64 || r.height < 48) return seen;
    seen.found = true;
    auto rowMean = [&](int y, int channel) {
        double sum = 0;
        for (int x = r.x; x < r.x + r.width; ++x) sum += area.at(x, y)[channel];
        return sum / r.width;
    };
    // Red is channel 0 of the grab, blue channel 2; the ramp climbs from the band down.
    const int upper = r.y + r.height * 3 / 10, lower = r.y + r.height * 9 / 10;
    const double redRise = rowMean(lower, 0) - rowMean(upper, 0),
                 blueRise = rowMean(lower, 2) - rowMean(upper, 2);
    // The lead of 40 over the other channel keeps a grey brightening, where both rise alike, from
    // passing as a pattern.
    if (redRise > 60 && redRise > blueRise + 40) seen.pattern = 0;
    if (blueRise > 60 && blueRise > redRise + 40) seen.pattern = 1;
    seen.number = readNumber(area, r);
    return seen;
}

long readNumber(const Pixels& area, const Rect& r) {
    long number = 0;
    const int y = r.y + r.height / 16;
    for (int bit = 0; bit < kCounterBits; ++bit) {
        // The middle of the cell, away from blurred edges: at width 320 the cells are 20 wide and
        // x is 10, 30, 50 and so on.
        const int x = r.x + (2 * bit + 1) * r.width / (2 * kCounterBits);
        const unsigned char* p = area.at(x, y);
        const int level = (p[0] + p[1] + p[2]) / 3;
        if (level > 60 && level < 170) return -1;
        // The leftmost cell is the highest bit, so cells ending in white, black, white give 5.
        number = number * 2 + (level >= 170);
    }
    return number;
}

std::string describe(const CameraPicture& c) {
    std::ostringstream out;
    out << "found " << c.found << " pattern " << c.pattern << " number " << c.number;
    return out.str();
}

}  // namespace e2e
