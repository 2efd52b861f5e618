// The subrectangle search that the RRE and Hextile coders share: the largest-looking solid
// rectangle of one colour that starts at a pixel, tried horizontally first, then vertically.
#pragma once

namespace rfb {

// For the pixel (x, y) of colour `colour` in the area `data` of `width` x `height` pixels
// (rows `width` apart), the subrectangle's width and height.
template <class T>
void findSubrect(const T* data, int width, int height, int x, int y, T colour, int* subWidth,
                 int* subHeight) {
    const T* row = data + y * width;
    // Horizontal first: the run to the right, then as many rows below as repeat it.
    int sw = 1;
    while (x + sw < width && row[x + sw] == colour) sw++;
    int sh = 1;
    for (; y + sh < height; sh++) {
        const T* next = data + (y + sh) * width + x;
        int i = 0;
        while (i < sw && next[i] == colour) i++;
        if (i < sw) break;
    }
    // Vertical alternative: the run down column x, then as many columns as repeat it, kept
    // narrower than the horizontal one.
    int vh = sh;
    while (y + vh < height && data[(y + vh) * width + x] == colour) vh++;
    if (vh != sh) {
        int vw = 1;
        for (; vw < sw - 1; vw++) {
            int j = 0;
            while (j < vh && data[(y + j) * width + x + vw] == colour) j++;
            if (j < vh) break;
        }
        if (vw * vh > sw * sh) {
            sw = vw;
            sh = vh;
        }
    }
    *subWidth = sw;
    *subHeight = sh;
}

// Every pixel of the subrectangle below its first row takes `background`, so that the scan
// does not find them again.
template <class T>
void clearSubrectBelowFirstRow(T* data, int width, int x, int y, int subWidth, int subHeight, T background) {
    for (int j = 1; j < subHeight; j++) {
        T* p = data + (y + j) * width + x;
        for (int i = 0; i < subWidth; i++) p[i] = background;
    }
}

}  // namespace rfb
