// The components "AudioProcessor" and "AudioGroup": created by class id from a module row,
// reached through their interfaces, their results with and without the object behind them,
// and their "Call Interface" lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "av/audiofilter/AudioFilterLog.h"
#include "av/audiofilter/AudioStreamPacket.h"
#include "av/avdevice/AudioGroupWrap.h"
#include "av/avdevice/AudioProcessWrap.h"
#include "interfaces/WaveFormat.h"
#include "keystone/framework/ComponentDll.h"
#include "keystone/framework/FrameworkIds.h"
#include "support/RecordingFrameLog.h"

namespace {

// Each test passes this table to the component creator, gets an object by class id and then works
// through its interface pointer alone. The objects start empty: until Create has succeeded, and
// again after Destroy, calls fail or return 0 instead of reaching a processor or group. The
// fixture sends the filter log into a recording, which the first two tests search at the end for
// the lines their calls wrote. The count passed along with the table must match its two rows.
const ComponentTemplate kRows[] = {
    {"AudioProcessor", &CLSID_AudioProcessor, nullptr, &WAVDevice::CAudioProcessWrap::CreateInstance},
    {"AudioGroup", &CLSID_AudioGroup, nullptr, &WAVDevice::CAudioGroupWrap::CreateInstance},
};

template <class I>
I* create(const _GUID& clsid, const _GUID& iid) {
    void* out = nullptr;
    EXPECT_EQ(S_OK, CPDllCreateComponent2(clsid, iid, nullptr, nullptr, &out, kRows, 2));
    return static_cast<I*>(out);
}

// Compares whole lines, so the expected text must include the closing newline.
bool hasLine(const std::vector<std::string>& lines, const std::string& line) {
    for (const auto& l : lines)
        if (l == line) return true;
    return false;
}

// The log function is set globally, so TearDown clears it before the recording held by this
// fixture is destroyed.
class AudioWrap : public ::testing::Test {
protected:
    void SetUp() override { WAudioFilter_SetLogFunc(&kvtest::printToFrameLog); }
    void TearDown() override { WAudioFilter_SetLogFunc(nullptr); }
    kvtest::RecordingLog log;
    const tWAVEFORMATEX format{1, 1, 16000, 32000, 2, 16, 0};
};

TEST_F(AudioWrap, ProcessorEncodesThroughTheComponent) {
    IAudioProcessor* p = create<IAudioProcessor>(CLSID_AudioProcessor, IID_IAudioProcessor);
    ASSERT_NE(nullptr, p);
    int32_t v = 9;
    // Nothing behind the interface yet.
    EXPECT_EQ(E_FAIL, p->SetParam(4102, &v, 4));
    EXPECT_EQ(E_FAIL, p->GetParam(4102, &v, 4));
    // Methods that return a number instead of a code answer 0 while there is no processor.
    EXPECT_EQ(0, p->GetEnergy());
    EXPECT_EQ(0u, p->GetInputBlockSize());
    EXPECT_EQ(E_POINTER, p->Create(nullptr));
    EXPECT_EQ(E_POINTER, p->Process(nullptr));

    ASSERT_EQ(S_OK, p->Create(&format));
    EXPECT_EQ(S_OK, p->SetParam(4102, &v, 4));
    // 640 bytes are 320 samples, 20 ms at 16 kHz.
    EXPECT_EQ(640u, p->GetInputBlockSize());
    std::vector<uint8_t> pcm(1280, 0), out(512);
    // Writes just the high byte of each sample, as PCM has the low byte first. With i even, i % 64
    // runs 0, 2 ... 62, a ramp from 0 to 62 * 256 = 15872 that repeats every 32 samples.
    for (size_t i = 0; i < pcm.size(); i += 2) pcm[i + 1] = uint8_t(i % 64);
    AudioStreamPacket packet{pcm.data(), 1280, 0, out.data(), 512, 0};
    ASSERT_EQ(S_OK, p->Process(&packet));
    // 1280 bytes are two input blocks and give one packet: 6 bytes in front and two 33-byte
    // frames, well within the 512 offered.
    EXPECT_EQ(72u, packet.dwOutLen);
    EXPECT_EQ(9, out[0]);
    v = 5;  // cannot be created here
    EXPECT_EQ(E_FAIL, p->SetParam(4102, &v, 4));
    ASSERT_EQ(S_OK, p->GetParam(4102, &v, 4));
    // A codec that cannot be created leaves the previous one in place.
    EXPECT_EQ(9, v);
    // A second Create replaces the processor: no codec until one is set.
    ASSERT_EQ(S_OK, p->Create(&format));
    EXPECT_EQ(E_FAIL, p->Process(&packet));
    EXPECT_EQ(S_OK, p->Destroy());
    // After Destroy the interface behaves as it did before the first Create.
    EXPECT_EQ(E_FAIL, p->Process(&packet));
    p->Release();

    const auto lines = log.lines();
    EXPECT_TRUE(hasLine(lines, "Call Interface CAudioProcessWrap::CreateInstance\n"));
    EXPECT_TRUE(hasLine(lines, "Call Interface CAudioProcessWrap::Create\n"));
    EXPECT_TRUE(hasLine(lines, "Call Interface CAudioProcessWrap::SetParam nParamType[4102]\n"));
    EXPECT_TRUE(hasLine(lines, "Call Interface CAudioProcessWrap::GetParam nParamType[4102]\n"));
    EXPECT_TRUE(hasLine(lines, "Call Interface CAudioProcessWrap::GetEnergy\n"));
    EXPECT_TRUE(hasLine(lines, "Call Interface CAudioProcessWrap::Destroy\n"));
}

TEST_F(AudioWrap, GroupMixesThroughTheComponent) {
    IAudioGroup* g = create<IAudioGroup>(CLSID_AudioGroup, IID_IAudioGroup);
    ASSERT_NE(nullptr, g);
    // 0 stands for no source; real ids start at 1, as the calls after Create show.
    EXPECT_EQ(0u, g->AddSource(AUDIO_SOURCE_RAW, &format));
    // Here the answer is a code, S_OK or E_FAIL, whereas the audio device's method of the same
    // name returns 1 or 0.
    EXPECT_EQ(E_FAIL, g->SourceIsExist(1));
    EXPECT_EQ(E_FAIL, g->EnableCalEnergy(1));
    EXPECT_EQ(E_POINTER, g->Create(nullptr));
    const tWAVEFORMATEX stereo{1, 2, 16000, 64000, 4, 16, 0};
    // The stereo format is consistent in itself (2 channels of 2 bytes, 64000 bytes per second),
    // but the group refuses it.
    EXPECT_EQ(E_FAIL, g->Create(&stereo));

    ASSERT_EQ(S_OK, g->Create(&format));
    const uint32_t a = g->AddSource(AUDIO_SOURCE_RAW, &format), b = g->AddSource(AUDIO_SOURCE_RAW, &format);
    ASSERT_EQ(1u, a);
    ASSERT_EQ(2u, b);
    EXPECT_EQ(S_OK, g->SourceIsExist(a));
    std::vector<int16_t> block(160, 30000);
    // Both sources get 8 blocks of 10 ms in advance, so the reads below find sound in each of
    // them.
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(S_OK, g->WriteSource(a, reinterpret_cast<uint8_t*>(block.data()), 320));
        EXPECT_EQ(S_OK, g->WriteSource(b, reinterpret_cast<uint8_t*>(block.data()), 320));
    }
    EXPECT_EQ(E_FAIL, g->WriteSource(7, reinterpret_cast<uint8_t*>(block.data()), 320));
    // A volume of 40 halves the samples: 30000 becomes 15000, as the read of this source alone
    // shows further down.
    EXPECT_EQ(S_OK, g->SetSourceVolume(b, 40));
    EXPECT_EQ(40, g->GetSourceVolume(b));
    std::vector<int16_t> mixed(160);
    EXPECT_EQ(320u, g->ReadData(reinterpret_cast<uint8_t*>(mixed.data()), 320));
    // The sum of 45000 does not fit 16 bits and is held at 32767 instead of wrapping to a negative
    // value.
    EXPECT_EQ(std::vector<int16_t>(160, 32767), mixed);  // 30000 + 15000, limited
    EXPECT_EQ(S_OK, g->RemoveSource(a));
    EXPECT_EQ(E_FAIL, g->RemoveSource(a));
    EXPECT_EQ(320u, g->ReadSource(b, reinterpret_cast<uint8_t*>(mixed.data()), 320));
    EXPECT_EQ(std::vector<int16_t>(160, 15000), mixed);
    EXPECT_EQ(S_OK, g->SetSyncTime(b, nullptr));
    EXPECT_EQ(S_OK, g->EnableSourceCalEnergy(b, 1));
    EXPECT_EQ(S_OK, g->EnableCalEnergy(1));

    int16_t x[2] = {32767, -32768}, y[2] = {1, -1}, z[2] = {};
    // 32767 + 1 is held at 32767, and -32768 - 1 at -32767: the lower limit mirrors the upper one,
    // so -32768 does not come out.
    EXPECT_EQ(S_OK, g->Mix16_2(x, y, z, 2));
    EXPECT_EQ(32767, z[0]);
    EXPECT_EQ(-32767, z[1]);
    // This form has no separate output and writes the sum over its first argument.
    EXPECT_EQ(S_OK, g->Mix16(x, y, 2));
    EXPECT_EQ(-32767, x[1]);
    EXPECT_EQ(S_OK, g->Destroy());
    // With the group destroyed, a read delivers 0 bytes.
    EXPECT_EQ(0u, g->ReadData(reinterpret_cast<uint8_t*>(mixed.data()), 320));
    g->Release();

    const auto lines = log.lines();
    EXPECT_TRUE(hasLine(lines, "Call Interface CAudioGroupWrap::CreateInstance\n"));
    EXPECT_TRUE(
        hasLine(lines, "Call Interface CAudioGroupWrap::SetSourceVolume dwSourceID[2] nVolume[40]\n"));
    EXPECT_TRUE(hasLine(lines, "Call Interface CAudioGroupWrap::RemoveSource dwSourceID[1]\n"));
    EXPECT_TRUE(hasLine(lines, "Call Interface CAudioGroupWrap::Destroy\n"));
}

TEST_F(AudioWrap, InterfacesAndIdentity) {
    IAudioProcessor* p = create<IAudioProcessor>(CLSID_AudioProcessor, IID_IAudioProcessor);
    ASSERT_NE(nullptr, p);
    void* other = nullptr;
    // An interface the object does not have is refused and leaves the output pointer null.
    EXPECT_NE(S_OK, p->QueryInterface(IID_IAudioGroup, &other));
    EXPECT_EQ(nullptr, other);
    IUnknown* unknown = nullptr;
    ASSERT_EQ(S_OK, p->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)));
    unknown->Release();
    p->Release();
    void* none = nullptr;
    // An interface id used as class id matches no row, so nothing is created.
    EXPECT_NE(S_OK,
              CPDllCreateComponent2(IID_IAudioGroup, IID_IAudioGroup, nullptr, nullptr, &none, kRows, 2));
}

}  // namespace
