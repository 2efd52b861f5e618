// Parameter handling shared by the TCP and UDP sockets: the layer's own u32 values and the
// system options passed through to the descriptor.
#pragma once

#include <atomic>
#include <cstdint>

namespace WNET_NETWORK {

// 0x2000 to 0x2002: a null length answers 1; otherwise 4 is written into it and 1 answered
// when the value is null or the given length was below 4.
uint32_t SetU32Param(void* value, int* length, uint32_t& out);
uint32_t GetU32Param(uint32_t in, void* value, int* length);

// A socket's send or receive limit (0x2000, 0x2001) as a u32 parameter; a value set above
// 0x7fffffff is kept as 0x7fffffff.
uint32_t SetLimitParam(void* value, int* length, std::atomic<int>& limit);
uint32_t GetLimitParam(const std::atomic<int>& limit, void* value, int* length);

// The system send and receive buffer sizes (0x2007, 0x2008): setting copies 4 bytes and
// ignores the system's answer; getting passes the caller's length and answers 9 on failure.
uint32_t SetSysBufferParam(int fd, int paramId, void* value, int* length);
uint32_t GetSysBufferParam(int fd, int paramId, void* value, int* length);

// Options passed to the system unchanged (value and length): 9 when it refuses.
uint32_t SetSysOption(int fd, int level, int option, void* value, int* length);
uint32_t GetSysOption(int fd, int level, int option, void* value, int* length);

}  // namespace WNET_NETWORK
