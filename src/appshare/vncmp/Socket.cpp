/*
 * Destroys owned streams here because the header only forward-declares their types.
 */
#include "appshare/vncmp/Socket.h"

#include "appshare/rdr/FdInStream.h"
#include "appshare/rdr/FdOutStream.h"

namespace network {

Socket::~Socket() {
    if (ownStreams) {
        delete instream;
        delete outstream;
    }
}

}  // namespace network
