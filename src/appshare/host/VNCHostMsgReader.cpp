/*
 * Passes one borrowed stream to the base reader and keeps it under its own type.
 */
#include "appshare/host/VNCHostMsgReader.h"

#include "appshare/vncmp/VNCHostInStream.h"

namespace VNCHOST {

CVNCHostMsgReader::CVNCHostMsgReader(rfb::SMsgHandler* handler, CVNCHostInStream* is)
    : rfb::SMsgReaderV3(handler, is), m_pHostInStream(is) {}

}  // namespace VNCHOST
