/*
 * Keeps one set of limits for audio and one for video, and counts runs of good and bad network
 * states against such a set. The sets start as built-in defaults, can be overwritten from an XML
 * file, and are handed out as copies, with one lock covering each access. InitParam belongs before
 * LoadParam, because its first call restores the defaults and would discard loaded values.
 */
#include "av/multiavmp/AVAutoAdjustParam.h"

#include <tinyxml.h>

#include <cstdlib>
#include <mutex>

#include "av/avqos/AVQosTypes.h"
#include "keystone/baselib/WDirectory.h"

namespace WMultiAVMP {
namespace {

// Values are matched to the struct's fields by position, so a reordered field shifts them
// silently. Video differs from audio in goodCpu (80 against 100), upScale, badCount and downScale.
constexpr AutoAdjustThresholds kAudioDefaults = {1, 0, 10, 0, 2, 15, 5, 100, 1.0, 25, 2, 1.0};
constexpr AutoAdjustThresholds kVideoDefaults = {1, 0, 10, 0, 2, 15, 5, 80, 1.1, 25, 1, 0.5};

std::mutex g_lock;
AutoAdjustThresholds g_audio = kAudioDefaults;
AutoAdjustThresholds g_video = kVideoDefaults;
std::once_flag g_init;

const TiXmlElement* child(const TiXmlElement* parent, const char* name) {
    // Passing null through lets a missing group, such as "goodcond", turn all reads below it into
    // no-ops.
    return parent ? parent->FirstChildElement(name) : nullptr;
}

// The element's text as a whole decimal number; anything else leaves `out` alone.
void readInt(const TiXmlElement* parent, const char* name, int32_t& out) {
    const TiXmlElement* e = child(parent, name);
    const char* text = e ? e->GetText() : nullptr;
    if (!text) return;
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    // Both tests are needed: the first refuses text without digits, the second refuses trailing
    // characters, so "12x" keeps the old value.
    if (end != text && *end == 0) out = int32_t(v);
}

void readDouble(const TiXmlElement* parent, const char* name, double& out) {
    const TiXmlElement* e = child(parent, name);
    const char* text = e ? e->GetText() : nullptr;
    if (!text) return;
    char* end = nullptr;
    const double v = std::strtod(text, &end);
    if (end != text && *end == 0) out = v;
}

void readGroup(const TiXmlElement* media, AutoAdjustThresholds& t) {
    if (!media) return;
    readInt(media, "autoadjust", t.autoadjust);
    const TiXmlElement* good = child(media, "goodcond");
    readInt(good, "fecplr", t.goodFecPlr);
    readInt(good, "plr", t.goodPlr);
    readInt(good, "bovr", t.goodBovr);
    readInt(good, "bfecplr", t.goodBFecPlr);
    readInt(good, "bplr", t.goodBPlr);
    readInt(good, "goodcount", t.goodCount);
    readInt(good, "cpu", t.goodCpu);
    readDouble(good, "upscale", t.upScale);
    const TiXmlElement* bad = child(media, "badcond");
    readInt(bad, "bovr", t.badBovr);
    readInt(bad, "badcount", t.badCount);
    readDouble(bad, "downscale", t.downScale);
}

}  // namespace

void CountQosState(const AutoAdjustThresholds& t, const AVQosState& s, uint32_t& good, uint32_t& bad) {
    // Only the low byte decides. Returning here keeps the receiver test below from clearing the
    // bad count just raised.
    if ((s.bOverload & 0xFF) != 0) {
        good = 0;
        ++bad;
        return;
    }
    const bool isGood = s.fecLossRate <= t.goodFecPlr && s.lossRate <= t.goodPlr &&
                        s.receiversOverloaded <= t.goodBovr && s.receiversFecLossRate <= t.goodBFecPlr &&
                        s.receiversLossRate <= t.goodBPlr;
    // Both counts are runs, broken by one state that does not qualify. With the defaults, 10
    // overloaded receivers are above 0 and not above 25, so both fall to 0; 30 clear good and
    // raise bad.
    good = isGood ? good + 1 : 0;
    bad = s.receiversOverloaded > t.badBovr ? bad + 1 : 0;
}

void CAVAutoAdjustParam::InitParam() {
    std::call_once(g_init, ResetParam);
}

void CAVAutoAdjustParam::ResetParam() {
    std::lock_guard<std::mutex> guard(g_lock);
    g_audio = kAudioDefaults;
    g_video = kVideoDefaults;
}

void CAVAutoAdjustParam::LoadParam() {
    // The result is dropped, so a missing file just leaves the current values. The name is
    // appended without a separator, so the path must end in one.
    LoadFile(std::string(WBASELIB::GetModulePath()) + "qos.data");
}

bool CAVAutoAdjustParam::LoadFile(const std::string& path) {
    TiXmlDocument doc;
    if (!doc.LoadFile(path.c_str())) return false;
    const TiXmlElement* root = doc.RootElement();
    if (!root || std::string(root->Value()) != "root") return false;
    // Taken only after parsing, so readers do not wait for the disk.
    std::lock_guard<std::mutex> guard(g_lock);
    // Starting from the current values rather than the defaults makes a second file add to the
    // first.
    AutoAdjustThresholds audio = g_audio;
    AutoAdjustThresholds video = g_video;
    readGroup(child(root, "audio"), audio);
    readGroup(child(root, "video"), video);
    g_audio = audio;
    g_video = video;
    return true;
}

AutoAdjustThresholds CAVAutoAdjustParam::Audio() {
    std::lock_guard<std::mutex> guard(g_lock);
    return g_audio;
}

AutoAdjustThresholds CAVAutoAdjustParam::Video() {
    std::lock_guard<std::mutex> guard(g_lock);
    return g_video;
}

}  // namespace WMultiAVMP
