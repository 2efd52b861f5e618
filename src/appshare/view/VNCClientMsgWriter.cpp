/*
 * Passes the connection parameters and output stream to the version-3 writer.
 */
#include "appshare/view/VNCClientMsgWriter.h"

CVNCClientMsgWriter::CVNCClientMsgWriter(rfb::ConnParams* cp_, rdr::OutStream* os_)
    : rfb::CMsgWriterV3(cp_, os_) {}
