// Processors without a vector kernel use the table-row loop.
#include "av/avqos/GfAddMulKernel.h"

namespace AVQOS_TRANSFER {

GfAddMulKernel SelectGfAddMulKernel() {
    return &GfAddMulPortable;
}

GfDotKernel SelectGfDotKernel() {
    return &GfDotPortable;
}

}  // namespace AVQOS_TRANSFER
