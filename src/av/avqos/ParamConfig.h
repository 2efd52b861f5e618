// The learned FEC settings of the QoS layer, kept in "QosCfg.xml" in the data folder: the loss
// burst (ms of media) that FEC is sized for and the R scale, per media type. They live in
// memory from the first load to the end of the process; every new sender client reads them
// and every destroyed one writes back what it learned. Any thread.
#pragma once

#include <cstdint>
#include <string>

namespace AVQOS_TRANSFER {

struct QosClientSParam {
    int32_t aLostDuration = 80;  // ALostDuration, ms
    double aRScale = 0.75;       // ARScale
    int32_t vLostDuration = 80;  // VLostDuration, ms
    double vRScale = 0.25;       // VRScale
};

class CParamConfig {
public:
    static constexpr const char* kFileName = "QosCfg.xml";

    // Defaults, then every element present in the file; a missing or damaged file keeps the
    // defaults.
    static void LoadParam();
    // Writes the file over the old one (a failure is ignored).
    static void SaveParam();
    static void ReadQosClientSParam(QosClientSParam& out);
    // Stores the settings and saves the file at once.
    static void WriteQosClientSParam(const QosClientSParam& in);

    // The file's path in the data folder.
    static std::string FilePath();
};

}  // namespace AVQOS_TRANSFER
