// A standard RFB server for the viewer's tests: libvncserver serving one fixed framebuffer
// (colour bands, a few-colour dot pattern and a gradient) on a loopback port, with its own
// encodings (Raw, Hextile, ZRLE, Tight and the rest libvncserver has). The framebuffer's
// bytes, as libvncserver holds them (32 bits, red at 0, green at 8, blue at 16), are written
// to a file for the test to compare with.
//
// usage: FixedVncServer --ready FILE --frame FILE [--width W] [--height H] [--duration S]
// The ready file gets "rfb 127.0.0.1 PORT" once the server listens (written under another
// name and renamed). The server ends after S seconds (default 60).
#include <arpa/inet.h>
#include <unistd.h>
#include <rfb/rfb.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Red, green, blue at 0, 8 and 16, as libvncserver's default format puts them.
uint32_t rgb(int r, int g, int b) {
    return uint32_t(r & 255) | uint32_t(g & 255) << 8 | uint32_t(b & 255) << 16;
}

void paint(std::vector<uint32_t>& fb, int w, int h) {
    static const uint32_t dots[4] = {rgb(20, 20, 20), rgb(230, 230, 230), rgb(200, 40, 40), rgb(40, 40, 200)};
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            uint32_t p;
            if (y < h / 3)
                p = rgb(x * 8 / w * 32, 255 - x * 8 / w * 32, 90);  // eight bands
            else if (y < 2 * h / 3)
                p = (x % 5 == 0 || y % 7 == 0) ? dots[(x / 5 + y / 7) % 4] : rgb(250, 250, 240);
            else
                p = rgb(x * 255 / w, y * 255 / h, (x + y) & 255);  // a gradient
            fb[size_t(y) * size_t(w) + size_t(x)] = p;
        }
}

// A free loopback port, from the kernel.
int freePort() {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    int port = 0;
    if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    close(s);
    return port;
}

}  // namespace

int main(int argc, char** argv) {
    std::string ready, frame;
    int w = 320, h = 240;
    double duration = 60;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string k = argv[i];
        if (k == "--ready") ready = argv[i + 1];
        if (k == "--frame") frame = argv[i + 1];
        if (k == "--width") w = std::atoi(argv[i + 1]);
        if (k == "--height") h = std::atoi(argv[i + 1]);
        if (k == "--duration") duration = std::atof(argv[i + 1]);
    }
    if (ready.empty() || frame.empty() || w <= 0 || h <= 0 || w > 4096 || h > 4096) {
        std::fprintf(stderr, "usage: %s --ready FILE --frame FILE [--width W] [--height H] [--duration S]\n",
                     argv[0]);
        return 2;
    }
    std::vector<uint32_t> fb(size_t(w) * size_t(h));
    paint(fb, w, h);
    if (FILE* f = std::fopen(frame.c_str(), "wb")) {
        std::fwrite(fb.data(), 4, fb.size(), f);
        std::fclose(f);
    }
    rfbLogEnable(0);
    int one = 1;
    char* args[] = {argv[0], nullptr};
    rfbScreenInfoPtr screen = rfbGetScreen(&one, args, w, h, 8, 3, 4);
    screen->frameBuffer = reinterpret_cast<char*>(fb.data());
    screen->desktopName = "fixed";
    rfbSetCursor(screen, nullptr);  // no cursor drawn into the pixels
    const int port = freePort();
    screen->port = port;
    screen->ipv6port = 0;
    screen->listenInterface = htonl(INADDR_LOOPBACK);
    rfbInitServer(screen);
    const std::string tmp = ready + ".tmp";
    if (FILE* f = std::fopen(tmp.c_str(), "w")) {
        std::fprintf(f, "rfb 127.0.0.1 %d\n", port);
        std::fclose(f);
        std::rename(tmp.c_str(), ready.c_str());
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(duration);
    while (std::chrono::steady_clock::now() < until) rfbProcessEvents(screen, 20000);
    rfbShutdownServer(screen, TRUE);
    screen->frameBuffer = nullptr;
    rfbScreenCleanup(screen);
    return 0;
}
