// Ten seconds of 16 kHz mono speech for the audio benchmarks: espeak-ng speaking, converted
// by sox, when both are installed; else a synthetic voiced sound. Header-only.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace kvbench {

// Forks, runs argv[0] in the child and waits for it; true only for a normal exit with status 0.
// execv does not search PATH, so argv[0] must be a full path.
inline bool runProgram(std::vector<std::string> argv) {
    const pid_t pid = fork();
    if (pid == 0) {
        std::vector<char*> args;
        for (auto& a : argv) args.push_back(a.data());
        args.push_back(nullptr);
        execv(args[0], args.data());
        // Reached only when execv fails; _exit keeps the child from running the parent's exit
        // handlers or flushing its copied stdio buffers.
        _exit(127);
    }
    int st = 0;
    waitpid(pid, &st, 0);
    return WIFEXITED(st) && WEXITSTATUS(st) == 0;
}

// The first call fills the static vector and later calls return the same samples, so program
// start-up and synthesis are paid once.
inline const std::vector<int16_t>& speech() {
    static std::vector<int16_t> pcm;
    if (!pcm.empty()) return pcm;
    char dir[] = "/tmp/bench_audio_XXXXXX";
    if (mkdtemp(dir) && access("/usr/bin/espeak-ng", X_OK) == 0 && access("/usr/bin/sox", X_OK) == 0) {
        const std::string wav = std::string(dir) + "/s.wav", raw = std::string(dir) + "/s.raw";
        // Padding with 10 s of silence before trimming to 10 s gives 160000 samples however short
        // the sentence is.
        if (runProgram(
                {"/usr/bin/espeak-ng", "-w", wav,
                 "Please join the meeting from a quiet room and check your microphone before you speak. "
                 "Today we talk about the new schedule and the budget for the second quarter."}) &&
            runProgram(
                {"/usr/bin/sox",   "-D", wav,   "-t", "raw", "-r",   "16000", "-c", "1", "-b", "16", "-e",
                 "signed-integer", raw,  "pad", "0",  "10",  "trim", "0",     "10"})) {
            std::ifstream in(raw, std::ios::binary);
            std::vector<char> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            pcm.resize(b.size() / 2);
            std::memcpy(pcm.data(), b.data(), pcm.size() * 2);
        }
        // rmdir removes only an empty directory, so both files go first.
        unlink(wav.c_str());
        unlink(raw.c_str());
        rmdir(dir);
    }
    // Also replaces a short or failed conversion.
    if (pcm.size() < 160000) {
        pcm.assign(160000, 0);
        for (size_t i = 0; i < pcm.size(); ++i) {
            double x = 0;
            for (int h = 1; h < 20; ++h) x += std::sin(2 * M_PI * 140 * h * double(i) / 16000) / h;
            // The 19 harmonics sum to at most about 3.55, so the peak stays below 17800 and fits
            // int16_t.
            pcm[i] = int16_t(5000 * x);
        }
    }
    return pcm;
}

}  // namespace kvbench
