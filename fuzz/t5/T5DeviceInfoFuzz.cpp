// A device-information reply comes from the relay server: whatever its bytes, parsing it and
// filling the device record from what was read must stay inside the buffer, and the record
// holds exactly the message's texts.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "T5.User.pb.h"
#include "t5/T5DeviceInfo.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    T5::User::GetT5InfoRsp rsp;
    rsp.ParsePartialFromArray(data, int(size));
    T5::T5DeviceInfo record;
    record.parse(rsp);
    if (record.name != rsp.name() || record.dns != rsp.dns() || record.t5id != rsp.t5id() ||
        record.nettype != rsp.nettype())
        std::abort();
    return 0;
}
