#include "appshare/rfb/connection/CMsgWriterV3.h"

#include "appshare/rdr/OutStream.h"

namespace rfb {

CMsgWriterV3::CMsgWriterV3(ConnParams* cp_, rdr::OutStream* os_) : CMsgWriter(cp_, os_) {}

void CMsgWriterV3::writeClientInit(bool shared) {
    os->writeU8(shared ? 1 : 0);
    endMsg();
}

void CMsgWriterV3::startMsg(int type) {
    os->writeU8(rdr::U8(type));
}

void CMsgWriterV3::endMsg() {
    os->flush();
}

}  // namespace rfb
