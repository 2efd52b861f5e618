// AMR-WB against programs that are not this client: 10 s of espeak-ng speech (sox to 16 kHz
// mono) is encoded by the capture processor with ids 8-11; the frames, written as an AMR-WB
// storage file ("#!AMR-WB\n" + frames), are decoded by ffmpeg's native decoder (its own code,
// independent of opencore; "-c:a amrwb", through the "amr" demuxer that reads that file: the
// "amrwb" one takes frames without the magic line) and compared with our decoder's output; sox forms the
// difference against the input, from which the segmental SNR of each mode is measured and held to a bound.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "AudioTestSupport.h"
#include "av/audiofilter/AudioCodec.h"
#include "av/audiofilter/AudioProcesser.h"
#include "support/TestSupport.h"

namespace {

const char* kText =
    "The meeting starts at nine. Please join from a quiet room, check your microphone before you "
    "speak, and keep the camera steady. Today we talk about the new schedule, the budget for the "
    "second quarter, and the plans for the trip to the north office next month.";

int run(const std::vector<std::string>& argv, const std::string& out = "") {
    kvtest::PeerProcess p(argv, out);
    if (!p.started() || !kvtest::waitFor([&] { return !p.running(); }, std::chrono::seconds(60))) return -1;
    const int st = p.stop();
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

template <class T>
std::vector<T> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<T> v(b.size() / sizeof(T));
    std::memcpy(v.data(), b.data(), v.size() * sizeof(T));
    return v;
}

void writeFile(const std::string& path, const void* data, size_t n) {
    std::ofstream out(path, std::ios::binary);
    out.write(static_cast<const char*>(data), std::streamsize(n));
}

// SNR of `test` against `ref` with test[i + lag] aligned to ref[i], over the common part.
double snrDb(const std::vector<int16_t>& ref, const std::vector<int16_t>& test, long lag = 0) {
    double s = 0, e = 0;
    for (long i = std::max(0L, -lag); i < long(ref.size()) && i + lag < long(test.size()); ++i) {
        const double r = ref[size_t(i)], t = test[size_t(i + lag)];
        s += r * r;
        e += (r - t) * (r - t);
    }
    return e == 0 ? 200 : 10 * std::log10(s / e);
}

// The two outputs are compared at the lag (within two frames) where they agree best, so that a
// decoder that emits a frame of delay still compares sample for sample.
double bestAgreementDb(const std::vector<int16_t>& ours, const std::vector<int16_t>& theirs, long* lagOut) {
    double best = -1e9;
    for (long lag = -640; lag <= 640; ++lag) {
        double c = 0;
        for (long i = std::max(0L, -lag); i < long(ours.size()) && i + lag < long(theirs.size()); i += 4)
            c += double(ours[size_t(i)]) * theirs[size_t(i + lag)];
        if (c > best) {
            best = c;
            *lagOut = lag;
        }
    }
    return snrDb(ours, theirs, *lagOut);
}

// The lag (0..800 samples) at which `decoded` best matches `input`.
size_t codecDelay(const std::vector<int16_t>& input, const std::vector<int16_t>& decoded) {
    size_t best = 0;
    double bestScore = -1e300;
    for (size_t lag = 0; lag <= 800; ++lag) {
        double c = 0;
        for (size_t i = 0; i + lag < decoded.size() && i < input.size(); i += 2)
            c += double(input[i]) * decoded[i + lag];
        if (c > bestScore) {
            bestScore = c;
            best = lag;
        }
    }
    return best;
}

struct Mode {
    uint8_t id;
    uint32_t frameBytes;
    // Measured with Debian 12's espeak-ng, sox and ffmpeg (4.94, 7.24, 7.92 and 8.16 dB), less
    // a margin of about 1 dB.
    double segSnrBound;
};

class AmrWbPeer : public ::testing::TestWithParam<Mode> {
protected:
    static void SetUpTestSuite() {
        espeak = kvtest::findProgram("espeak-ng");
        sox = kvtest::findProgram("sox");
        ffmpeg = kvtest::findProgram("ffmpeg");
        if (espeak.empty() || sox.empty() || ffmpeg.empty()) return;
        dir = new kvtest::TempDir;
        const std::string wav = dir->file("speech.wav"), raw = dir->file("speech.raw");
        if (run({espeak, "-w", wav, kText}) != 0) return;
        // -D: no dither, so that the input is the same in every run.
        if (run({sox, "-D",  wav, "-t", "raw",  "-r", "16000", "-c", "1", "-b", "16", "-e", "signed-integer",
                 raw, "pad", "0", "10", "trim", "0",  "10"}) != 0)
            return;
        input = readFile<int16_t>(raw);
    }
    static void TearDownTestSuite() {
        delete dir;
        dir = nullptr;
    }
    void SetUp() override {
        if (espeak.empty() || sox.empty() || ffmpeg.empty())
            GTEST_SKIP() << "espeak-ng, sox or ffmpeg is missing";
        ASSERT_EQ(160000u, input.size());
    }
    static std::string espeak, sox, ffmpeg;
    static kvtest::TempDir* dir;
    static std::vector<int16_t> input;
};
std::string AmrWbPeer::espeak, AmrWbPeer::sox, AmrWbPeer::ffmpeg;
kvtest::TempDir* AmrWbPeer::dir = nullptr;
std::vector<int16_t> AmrWbPeer::input;

TEST_P(AmrWbPeer, FramesDecodeAlikeInFfmpegAndKeepTheirQuality) {
    const Mode m = GetParam();
    const std::string tag = std::to_string(m.id);
    // Encode through the capture processor, 40 ms a call as the audio device does.
    HAUDIOPROCESSER proc = WAudio_Processer_Create(audiotest::pcmFormat());
    int32_t id = m.id;
    ASSERT_TRUE(WAudio_Processer_SetParam(proc, 4102, &id, 4));
    std::string awb = "#!AMR-WB\n";
    std::vector<std::vector<uint8_t>> frames;
    for (size_t at = 0; at + 640 <= input.size(); at += 640) {
        uint8_t out[512];
        AudioStreamPacket p{reinterpret_cast<uint8_t*>(&input[at]), 1280, 0, out, 512, 0};
        ASSERT_TRUE(WAudio_Processer_Process(proc, p));
        ASSERT_EQ(6 + 2 * m.frameBytes, p.dwOutLen);
        ASSERT_EQ(m.id, out[0]);
        for (int f = 0; f < 2; ++f) {
            const uint8_t* frame = out + 6 + f * m.frameBytes;
            frames.emplace_back(frame, frame + m.frameBytes);
            awb.append(reinterpret_cast<const char*>(frame), m.frameBytes);
        }
    }
    WAudio_Processer_Destroy(proc);
    ASSERT_EQ(500u, frames.size());
    const std::string awbPath = dir->file("ours" + tag + ".awb");
    writeFile(awbPath, awb.data(), awb.size());

    // Our decoder.
    std::vector<int16_t> ours;
    WAUDIOFILTER::IAudioDecoder* dec = AudioDec_Create(m.id);
    ASSERT_NE(nullptr, dec);
    for (auto& f : frames) {
        std::vector<int16_t> pcm(320);
        AudioStreamPacket p{f.data(), uint32_t(f.size()), 0, reinterpret_cast<uint8_t*>(pcm.data()), 640, 0};
        ASSERT_TRUE(AudioDec_Decode(dec, p, 0));
        ours.insert(ours.end(), pcm.begin(), pcm.end());
    }
    AudioDec_Close(dec);

    // ffmpeg's own decoder on the same frames.
    const std::string ffRaw = dir->file("ffmpeg" + tag + ".raw");
    ASSERT_EQ(0, run({ffmpeg, "-hide_banner", "-loglevel", "error", "-y", "-c:a", "amrwb", "-f", "amr", "-i",
                      awbPath, "-f", "s16le", "-ac", "1", "-ar", "16000", ffRaw}));
    const std::vector<int16_t> theirs = readFile<int16_t>(ffRaw);
    ASSERT_NEAR(double(ours.size()), double(theirs.size()), 3 * 320.0);
    long lag = 0;
    const double agreement = bestAgreementDb(ours, theirs, &lag);
    EXPECT_GE(agreement, 20.0) << "our decoder against ffmpeg's, at lag " << lag;

    // sox forms input - decoded (aligned by the codec's delay) as floating point.
    const size_t delay = codecDelay(input, ours);
    const std::vector<int16_t> aligned(ours.begin() + long(delay), ours.end());
    const std::string inRaw = dir->file("speech.raw"), alRaw = dir->file("aligned" + tag + ".raw"),
                      diffRaw = dir->file("diff" + tag + ".f32");
    writeFile(alRaw, aligned.data(), aligned.size() * 2);
    const std::vector<std::string> rawIn = {"-t", "raw", "-r", "16000", "-c",
                                            "1",  "-b",  "16", "-e",    "signed-integer"};
    std::vector<std::string> mix = {sox, "-D", "-m", "-v", "1"};
    mix.insert(mix.end(), rawIn.begin(), rawIn.end());
    mix.push_back(inRaw);
    mix.insert(mix.end(), {"-v", "-1"});
    mix.insert(mix.end(), rawIn.begin(), rawIn.end());
    mix.push_back(alRaw);
    mix.insert(mix.end(), {"-t", "raw", "-e", "floating-point", "-b", "32", diffRaw});
    ASSERT_EQ(0, run(mix));
    const std::vector<float> diff = readFile<float>(diffRaw);
    ASSERT_GE(diff.size(), aligned.size() - 1);
    // Segmental SNR over 20 ms segments that carry speech, each limited to -10..35 dB. sox's
    // floating-point output is scaled to 1.0 = full scale.
    double sum = 0;
    int segments = 0;
    for (size_t at = 0; at + 320 <= aligned.size(); at += 320) {
        double s = 0, e = 0;
        for (size_t i = at; i < at + 320; ++i) {
            s += double(input[i]) * input[i];
            const double d = double(diff[i]) * 32768.0;
            e += d * d;
        }
        if (s < 320.0 * 100 * 100) continue;  // below a mean level of about -50 dBFS
        sum += std::clamp(10 * std::log10(s / std::max(e, 1.0)), -10.0, 35.0);
        ++segments;
    }
    ASSERT_GT(segments, 100);
    const double segSnr = sum / segments;
    RecordProperty("segmental_snr_db_x100", int(segSnr * 100));
    RecordProperty("ffmpeg_agreement_db_x100", int(agreement * 100));
    std::printf(
        "id %d: delay %zu samples, segmental SNR %.2f dB over %d segments, ffmpeg agreement %.2f dB at lag "
        "%ld\n",
        m.id, delay, segSnr, segments, agreement, lag);
    EXPECT_GE(segSnr, m.segSnrBound);
}

INSTANTIATE_TEST_SUITE_P(Modes, AmrWbPeer,
                         ::testing::Values(Mode{8, 18, 3.9}, Mode{9, 33, 6.1}, Mode{10, 47, 6.9},
                                           Mode{11, 61, 7.1}),
                         [](const testing::TestParamInfo<Mode>& i) {
                             return "id" + std::to_string(i.param.id);
                         });

}  // namespace
