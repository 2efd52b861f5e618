/*
 * Moves socket parameters between a caller's untyped buffer and either the layer's own values or
 * the system's socket options. The limit functions build on the u32 pair, and GetSysBufferParam on
 * GetSysOption.
 */
#include "keystone/wnetwork/SockParams.h"

#include <algorithm>
#include <cstring>
#include <sys/socket.h>

#include "keystone/wnetwork/WNetwork.h"

namespace WNET_NETWORK {

uint32_t SetU32Param(void* value, int* length, uint32_t& out) {
    if (!length) return WNET_FAILED;
    // The given size is saved before 4 replaces it, so a caller passing 2 gets a failure but
    // learns the needed size; `out` then stays unchanged.
    int given = *length;
    *length = 4;
    if (!value || given < 4) return WNET_FAILED;
    std::memcpy(&out, value, 4);
    return WNET_OK;
}

uint32_t GetU32Param(uint32_t in, void* value, int* length) {
    if (!length) return WNET_FAILED;
    int given = *length;
    *length = 4;
    if (!value || given < 4) return WNET_FAILED;
    std::memcpy(value, &in, 4);
    return WNET_OK;
}

uint32_t SetLimitParam(void* value, int* length, std::atomic<int>& limit) {
    uint32_t v = 0;
    uint32_t rc = SetU32Param(value, length, v);
    // Without the cap, 0xffffffff would become -1 as an int; it is stored as 2147483647. A failed
    // copy leaves the limit alone.
    if (rc == WNET_OK) limit = static_cast<int>(std::min<uint32_t>(v, 0x7fffffff));
    return rc;
}

uint32_t GetLimitParam(const std::atomic<int>& limit, void* value, int* length) {
    return GetU32Param(static_cast<uint32_t>(limit.load()), value, length);
}

uint32_t SetSysBufferParam(int fd, int paramId, void* value, int* length) {
    if (!value || !length || *length < 4) return WNET_FAILED;
    int size = 0;
    std::memcpy(&size, value, 4);
    // Any paramId other than WNET_PARAM_SYS_SEND_BUF selects the receive buffer.
    setsockopt(fd, SOL_SOCKET, paramId == WNET_PARAM_SYS_SEND_BUF ? SO_SNDBUF : SO_RCVBUF, &size,
               sizeof size);
    return WNET_OK;
}

uint32_t GetSysBufferParam(int fd, int paramId, void* value, int* length) {
    return GetSysOption(fd, SOL_SOCKET, paramId == WNET_PARAM_SYS_SEND_BUF ? SO_SNDBUF : SO_RCVBUF, value,
                        length);
}

uint32_t SetSysOption(int fd, int level, int option, void* value, int* length) {
    if (!length || *length < 0) return WNET_FAILED;
    if (setsockopt(fd, level, option, value, static_cast<socklen_t>(*length)) != 0) return WNET_SOCKET_ERROR;
    return WNET_OK;
}

uint32_t GetSysOption(int fd, int level, int option, void* value, int* length) {
    // A negative length would turn into a huge unsigned socklen_t.
    if (!length || *length < 0) return WNET_FAILED;
    socklen_t len = static_cast<socklen_t>(*length);
    // getsockopt puts the size it wrote into len; on failure the caller's length stays as given.
    if (getsockopt(fd, level, option, value, &len) != 0) return WNET_SOCKET_ERROR;
    *length = static_cast<int>(len);
    return WNET_OK;
}

}  // namespace WNET_NETWORK
