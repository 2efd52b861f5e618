// Payload security of SessionData packets: type 0 leaves the payload as it is, type 1
// scrambles every whole 4-byte group with a 32-bit key shared by both ends. The objects are
// stateless; the factory hands out one shared instance per type, which callers never destroy.
// Every operation may be called from any thread.
#pragma once

#include <atomic>
#include <cstdint>

namespace SESSIONMGR {

class ISessionSecurity {
public:
    // The security type the object implements (0 or 1).
    virtual uint8_t GetSecurityType() = 0;
    // Always true: the shared objects need no preparation.
    virtual bool IsReady() = 0;
    // Nothing to reset; kept for the interface's shape.
    virtual void Reset() = 0;
    // Writes the scrambled `source` to `target` (which may be `source` itself). False, with
    // nothing written, when a pointer is null or `targetCapacity` is below `sourceLength`;
    // otherwise `used` and `produced` become `sourceLength`.
    virtual bool Encrypt(uint8_t* source, uint32_t sourceLength, uint32_t& used, uint8_t* target,
                         uint32_t targetCapacity, uint32_t& produced) = 0;
    // The reverse of Encrypt, with the same checks.
    virtual bool Decrypt(uint8_t* source, uint32_t sourceLength, uint32_t& used, uint8_t* target,
                         uint32_t targetCapacity, uint32_t& produced) = 0;

protected:
    ~ISessionSecurity() = default;
};

class CSessionSecurityNone final : public ISessionSecurity {
public:
    uint8_t GetSecurityType() override { return 0; }
    bool IsReady() override { return true; }
    void Reset() override {}
    bool Encrypt(uint8_t* source, uint32_t sourceLength, uint32_t& used, uint8_t* target,
                 uint32_t targetCapacity, uint32_t& produced) override;
    bool Decrypt(uint8_t* source, uint32_t sourceLength, uint32_t& used, uint8_t* target,
                 uint32_t targetCapacity, uint32_t& produced) override;
};

// The key is a process-wide setting: both ends of every session must hold the same value,
// so the start-up code sets it from the configuration before sessions exist.
class CSessionSecurityXor final : public ISessionSecurity {
public:
    static constexpr uint32_t kDefaultKey = 0x6B767331;

    static void SetKey(uint32_t key) { m_dwKey.store(key, std::memory_order_relaxed); }
    static uint32_t GetKey() { return m_dwKey.load(std::memory_order_relaxed); }

    uint8_t GetSecurityType() override { return 1; }
    bool IsReady() override { return true; }
    void Reset() override {}
    // Each whole 4-byte group from the start of the payload is XORed with the key's bytes,
    // most significant first; the last 1 to 3 bytes of a length not divisible by 4 stay as
    // they are.
    bool Encrypt(uint8_t* source, uint32_t sourceLength, uint32_t& used, uint8_t* target,
                 uint32_t targetCapacity, uint32_t& produced) override;
    // XOR undoes itself: the same operation as Encrypt.
    bool Decrypt(uint8_t* source, uint32_t sourceLength, uint32_t& used, uint8_t* target,
                 uint32_t targetCapacity, uint32_t& produced) override;

private:
    static std::atomic<uint32_t> m_dwKey;
};

class CSessionSecurityFacroty {
public:
    // The shared object of `type`, null for a type this implementation does not know.
    static ISessionSecurity* CreateSecurity(uint8_t type);
    // Destroys `security` unless it is one of the shared objects (which all of them are).
    static void FreeSecurity(ISessionSecurity* security);
    static bool IsSupported(uint8_t type) { return type < 2; }
    static uint32_t GetSupportCount() { return 2; }
    // Writes the supported types 0 and 1, in this order, as far as `capacity` allows; the
    // number written (0 for a null buffer or no capacity).
    static uint32_t GetSecuritys(uint8_t* types, uint32_t capacity);
};

}  // namespace SESSIONMGR
