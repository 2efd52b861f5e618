// The audio device against programs that are not this client. 10 s of espeak-ng speech from
// the synthetic microphone: the encoded packets come at 25 per second, their frames decode
// with ffmpeg's own AMR-WB decoder, and the same packets written back into a play-out source
// come out of the synthetic speaker matching ffmpeg's decoding. Then the same start against a
// PulseAudio daemon of the test's own: packets at 25 per second, and a tone played into the
// null sink is what sox finds on its monitor.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <numeric>
#include <algorithm>
#include <fstream>
#include <iterator>
#include <cstring>
#include <mutex>
#include <thread>

#include "../audio/SoxSupport.h"
#include "DeviceTestSupport.h"
#include "av/avdevice/AudioDevice.h"
#include "platform/audio/PulseAudioDevice.h"
#include "support/PrivatePulseAudio.h"

namespace {

using Clock = std::chrono::steady_clock;
using WAVDevice::CAudioDevice;

const char* kText =
    "The meeting starts at nine. Please join from a quiet room, check your microphone before you "
    "speak, and keep the camera steady. Today we talk about the new schedule, the budget for the "
    "second quarter, and the plans for the trip to the north office next month.";

std::string textOf(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// Keeps each packet with its arrival time; optionally writes it back into a play-out source.
class PacketSink final : public IAudioDataSink {
public:
    void OnAudioData(uint8_t* data, uint32_t length, uint64_t) override {
        std::lock_guard<std::mutex> lock(mutex_);
        packets.emplace_back(data, data + length);
        times.push_back(Clock::now());
        if (loopTo && loopSource) loopTo->WriteSource(loopSource, data, length);
    }
    size_t count() {
        std::lock_guard<std::mutex> lock(mutex_);
        return packets.size();
    }
    // Packets per whole second after the first one, for `seconds` seconds.
    std::vector<int> perSecond(int seconds) {
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<int> n(size_t(seconds), 0);
        for (const auto& t : times) {
            const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(t - times.front()).count();
            if (ms / 1000 < seconds) ++n[size_t(ms / 1000)];
        }
        return n;
    }
    std::mutex mutex_;
    std::vector<std::vector<uint8_t>> packets;
    std::vector<Clock::time_point> times;
    CAudioDevice* loopTo = nullptr;
    uint32_t loopSource = 0;
};

// The best normalised cross-correlation of `b` against `a` for lags minLag..maxLag (samples).
double correlationPeak(const std::vector<int16_t>& a, const std::vector<int16_t>& b, size_t minLag,
                       size_t maxLag, size_t* bestLag) {
    auto at = [&](size_t lag) {
        double ab = 0, aa = 0, bb = 0;
        for (size_t i = 0; i < a.size() && i + lag < b.size(); ++i) {
            ab += double(a[i]) * b[i + lag];
            aa += double(a[i]) * a[i];
            bb += double(b[i + lag]) * b[i + lag];
        }
        return aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : 0.0;
    };
    double best = -1;
    size_t lag = minLag;
    // Coarse steps of 4 samples, then every sample around the best.
    for (size_t l = minLag; l <= maxLag; l += 4) {
        const double c = at(l);
        if (c > best) best = c, lag = l;
    }
    for (size_t l = lag > minLag + 4 ? lag - 4 : minLag; l <= lag + 4; ++l) {
        const double c = at(l);
        if (c > best) best = c, lag = l;
    }
    *bestLag = lag;
    return best;
}

// The median over one-second windows of `spoken` of each window's best correlation with
// `heard`, each searched within 100 ms of `lag`: a loaded machine that holds the device's
// thread back shifts what follows by a few blocks, which one lag for the whole would count
// as a difference in what was played.
double windowedCorrelation(const std::vector<int16_t>& spoken, const std::vector<int16_t>& heard,
                           size_t lag) {
    constexpr size_t kWindow = 16000, kSlack = 1600;
    std::vector<double> peaks;
    for (size_t start = 0; start + kWindow <= spoken.size(); start += kWindow) {
        const std::vector<int16_t> window(spoken.begin() + long(start),
                                          spoken.begin() + long(start + kWindow));
        const size_t centre = start + lag;
        if (centre >= heard.size()) break;
        const std::vector<int16_t> tail(heard.begin() + long(start), heard.end());
        size_t at = 0;
        peaks.push_back(correlationPeak(window, tail, lag > kSlack ? lag - kSlack : 0, lag + kSlack, &at));
    }
    if (peaks.empty()) return 0;
    std::sort(peaks.begin(), peaks.end());
    return peaks[peaks.size() / 2];
}

class SpeechThroughTheDevice : public devtest::SyntheticSound {
protected:
    void SetUp() override {
        espeak_ = kvtest::findProgram("espeak-ng");
        sox_ = kvtest::findProgram("sox");
        ffmpeg_ = kvtest::findProgram("ffmpeg");
        if (espeak_.empty() || sox_.empty() || ffmpeg_.empty())
            GTEST_SKIP() << "espeak-ng, sox or ffmpeg is missing";
        const std::string wav = dir_.file("speech.wav"), raw = dir_.file("speech.raw");
        ASSERT_EQ(0, audiotest::run({espeak_, "-w", wav, kText}));
        ASSERT_EQ(
            0,
            audiotest::run(
                {sox_, "-D",  wav, "-t", "raw",  "-r", "16000", "-c", "1", "-b", "16", "-e", "signed-integer",
                 raw,  "pad", "0", "10", "trim", "0",  "10"}));
        platform::SyntheticAudioSettings s;
        s.source = platform::SyntheticAudioSettings::Source::Samples;
        s.samples = audiotest::readRaw(raw);
        ASSERT_EQ(160000u, s.samples.size());
        useDevice(s);
        WAVDevice::SetModuleLog(&factory.log);
        ASSERT_NE(nullptr, makeManager());
        HRESULT hr = E_FAIL;
        device_ = static_cast<CAudioDevice*>(CAudioDevice::CreateInstance(nullptr, &factory, &hr));
        ASSERT_EQ(S_OK, hr);
        device_->NonDelegatingAddRef();
    }
    void TearDown() override {
        if (device_) device_->NonDelegatingRelease();
        SyntheticSound::TearDown();
    }
    kvtest::TempDir dir_;
    std::string espeak_, sox_, ffmpeg_;
    CAudioDevice* device_ = nullptr;
};

TEST_F(SpeechThroughTheDevice, PacketsDecodeWithFfmpegAndPlayBackAsTheyWereSpoken) {
    PacketSink sink;
    sink.loopTo = device_;
    sink.loopSource = device_->AddSource(AUDIO_SOURCE_ENCODED, nullptr);
    ASSERT_NE(0u, sink.loopSource);
    device_->AddCapDataSink(&sink, 1);
    ASSERT_EQ(S_OK, device_->StartAudioDevice(0, 0));
    // Ten seconds of speech, and the start delay of the play-out.
    ASSERT_TRUE(kvtest::waitFor([&] { return sink.count() >= 250; }, std::chrono::seconds(20)));
    ASSERT_TRUE(
        kvtest::waitFor([&] { return device->played().size() >= 16000 * 11; }, std::chrono::seconds(5)));
    device_->StopAudioDevice();
    device_->RemoveCapDataSink(&sink);

    // 40 ms packets: 25 a second. A second in which the machine held the capture thread back
    // has fewer and the next more, so the nine seconds are counted together; packets of the
    // wrong length (20 or 80 ms) would be twice or half as many.
    const std::vector<int> rate = sink.perSecond(9);
    EXPECT_NEAR(225, std::accumulate(rate.begin(), rate.end(), 0), 12);

    // Each packet: 09 28, stamp, two 33-byte frames that form the storage file, each opening
    // with 14: frame type 2 (12.65 kbit/s) and the bit of a good frame.
    std::string awb = "#!AMR-WB\n";
    for (size_t i = 0; i < sink.packets.size(); ++i) {
        const auto& p = sink.packets[i];
        ASSERT_EQ(72u, p.size()) << "packet " << i;
        ASSERT_EQ(0x09, p[0]) << "packet " << i;
        ASSERT_EQ(0x28, p[1]) << "packet " << i;
        ASSERT_EQ(0x14, p[6]) << "packet " << i;
        ASSERT_EQ(0x14, p[39]) << "packet " << i;
        awb.append(reinterpret_cast<const char*>(p.data()) + 6, 66);
    }
    const std::string awbFile = dir_.file("capture.awb"), decoded = dir_.file("decoded.raw"),
                      errors = dir_.file("ffmpeg.txt");
    std::ofstream(awbFile, std::ios::binary) << awb;
    // "amr" is ffmpeg's reader of the storage file: it checks the "#!AMR-WB\n" line and starts
    // at the first frame. Its "amrwb" reader takes raw frames and would read that line as a
    // frame header, stepping through speech bits until it happens to meet a real header again;
    // the frames it made up on the way shift all that follows by an amount that depends on what
    // was spoken.
    ASSERT_EQ(0, audiotest::run({ffmpeg_, "-hide_banner", "-loglevel", "error", "-y", "-f", "amr", "-i",
                                 awbFile, "-f", "s16le", "-ar", "16000", "-ac", "1", decoded},
                                errors));
    // Every frame read as one, and nothing ffmpeg found wrong with any of them.
    EXPECT_EQ("", textOf(errors));
    const std::vector<int16_t> reference = audiotest::readRaw(decoded);
    ASSERT_EQ(sink.packets.size() * 2 * 320, reference.size());
    ASSERT_GE(reference.size(), 16000u * 9);

    // The speaker plays ffmpeg's decoding, late by the time to the first packet and the start
    // delay of the play-out source.
    const std::vector<int16_t> speaker = device->played();
    if (const char* keep = std::getenv("KV_KEEP_AUDIO")) {
        audiotest::writeRaw(std::string(keep) + "/speaker.raw", speaker);
        audiotest::writeRaw(std::string(keep) + "/reference.raw", reference);
        std::ofstream(std::string(keep) + "/capture.awb", std::ios::binary) << awb;
    }
    // Eight seconds from the second second on, against the speaker from the same time on.
    const std::vector<int16_t> spoken(reference.begin() + 16000, reference.begin() + 16000 * 9);
    const std::vector<int16_t> heard(speaker.begin() + 16000, speaker.end());
    size_t lag = 0;
    const double whole = correlationPeak(spoken, heard, 0, 8000, &lag);
    const double peak = windowedCorrelation(spoken, heard, lag);
    RecordProperty("correlation_x1000", int(whole * 1000));
    RecordProperty("windowed_correlation_x1000", int(peak * 1000));
    RecordProperty("lag_ms", int(lag / 16));
    EXPECT_GE(peak, 0.9) << "at lag " << lag << ", whole " << whole;
}

::testing::Environment* const kPulseClientFolder =
    ::testing::AddGlobalTestEnvironment(new kvtest::PulseClientFolder);

platform::PulseAudioSettings at(const std::string& server) {
    platform::PulseAudioSettings s;
    s.server = server;
    return s;
}

TEST(PulseThroughTheDevice, PacketsAt25PerSecondAndTheToneReachesTheNullSink) {
    const std::string sox = kvtest::findProgram("sox");
    if (sox.empty()) GTEST_SKIP() << "sox is not installed";
    kvtest::PrivatePulseAudio daemon([](const std::string& server) {
        return !platform::PulseAudioDevice(at(server)).defaultOutputName().empty();
    });
    if (!daemon.ready()) GTEST_SKIP() << "no PulseAudio daemon of our own: " << daemon.why();
    platform::registerPulseAudioBackend(at(daemon.server()));
    platform::selectAudioBackend("pulseaudio");
    devtest::LogFactory factory;
    WAVDevice::SetModuleLog(&factory.log);
    HRESULT hr = E_FAIL;
    ASSERT_NE(nullptr, WAVDevice::CGlobalDeviceManager::CreateInstance(nullptr, &factory, &hr));
    ASSERT_EQ(1, WAVDevice::CGlobalDeviceManager::GetInstance()->GetAudioCapDevCount());

    kvtest::TempDir dir;
    const std::string tone = dir.file("tone.raw");
    ASSERT_EQ(0, audiotest::run({sox, "-n", "-t", "raw", "-r", "16000", "-c", "1", "-b", "16", "-e",
                                 "signed-integer", tone, "synth", "6", "sine", "1000", "gain", "-6"}));
    std::vector<int16_t> samples = audiotest::readRaw(tone);
    {
        auto* device = static_cast<CAudioDevice*>(CAudioDevice::CreateInstance(nullptr, &factory, &hr));
        ASSERT_EQ(S_OK, hr);
        device->NonDelegatingAddRef();
        PacketSink sink;
        struct Raw final : IAudioDataSink {
            void OnAudioData(uint8_t* data, uint32_t length, uint64_t) override {
                std::lock_guard<std::mutex> lock(mutex);
                pcm.insert(pcm.end(), reinterpret_cast<int16_t*>(data),
                           reinterpret_cast<int16_t*>(data + length));
            }
            std::mutex mutex;
            std::vector<int16_t> pcm;
        } monitor;
        device->AddCapDataSink(&sink, 1);
        device->AddRawCapDataSink(&monitor, 1);
        const tWAVEFORMATEX pcm{1, 1, 16000, 32000, 2, 16, 0};
        const uint32_t source = device->AddSource(AUDIO_SOURCE_RAW, &pcm);
        // The monitor carries exactly what is played: the echo canceller would take the tone
        // out of it, and the other stages would colour it.
        for (int id : {4097, 4098, 4100}) {
            int32_t off = 0;
            device->SetParam(id, &off, 4);
        }
        ASSERT_EQ(S_OK, device->StartAudioDevice(0, 0));
        ASSERT_TRUE(kvtest::waitFor([&] { return sink.count() > 0; }, std::chrono::seconds(10)));
        // The tone is handed over at its own pace, 100 ms at a time (a paced peer on purpose).
        const auto start = Clock::now();
        for (size_t at = 0; at < samples.size(); at += 1600) {
            device->WriteSource(source, reinterpret_cast<uint8_t*>(samples.data() + at), 3200);
            std::this_thread::sleep_until(start + std::chrono::milliseconds(100 * (at / 1600 + 1)));
        }
        device->StopAudioDevice();
        device->NonDelegatingRelease();

        // Counted over the five seconds together: a held capture thread moves packets between
        // seconds, it does not make or lose them.
        const std::vector<int> rate = sink.perSecond(5);
        EXPECT_NEAR(125, std::accumulate(rate.begin(), rate.end(), 0), 8);
        std::lock_guard<std::mutex> lock(monitor.mutex);
        size_t first = 0;
        while (first < monitor.pcm.size() && std::abs(monitor.pcm[first]) < 2000) ++first;
        ASSERT_LT(first + 16000 * 2 + 3200, monitor.pcm.size()) << "the tone did not reach the monitor";
        audiotest::writeRaw(dir.file("back.raw"),
                            std::vector<int16_t>(monitor.pcm.begin() + long(first), monitor.pcm.end()));
    }
    const audiotest::SoxStat back = audiotest::soxStat(dir.file("back.raw"), dir.file("back.txt"), 0.2, 2);
    ASSERT_TRUE(back.ok);
    RecordProperty("frequency_hz", std::to_string(back.frequency));
    EXPECT_NEAR(1000, back.frequency, 10);
    WAVDevice::CGlobalDeviceManager::ReleaseInstance();
    WAVDevice::SetModuleLog(nullptr);
    platform::selectAudioBackend("");
    platform::unregisterAudioBackend("pulseaudio");
}

}  // namespace
