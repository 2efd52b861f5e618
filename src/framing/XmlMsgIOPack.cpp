/*
 * Turns a TinyXML element into a flagged payload ready to send, and a received payload back into
 * readable text. Init with mode 1 has to come first, since it makes the two buffers. Pack prints
 * into m_outputText and then compresses or copies into the send buffer, while Unpack inflates or
 * copies into the receive buffer. One lock covers both directions, and results are pointers into
 * the buffers, not copies. A call that returns false leaves the caller's output arguments
 * untouched.
 */
#include "framing/XmlMsgIOPack.h"

#include <tinyxml.h>
#include <zlib.h>

#include <cstring>

#include "keystone/framework/PNLogChannel.h"

CXmlMsgIOPack::CXmlMsgIOPack() = default;
CXmlMsgIOPack::~CXmlMsgIOPack() = default;

void CXmlMsgIOPack::SetLog(Plenova::ILogMgr* logMgr, int64_t loggerId) {
    m_logMgr = logMgr;
    m_loggerId = loggerId;
}

// A repeated call with mode 1 keeps existing buffers but zeroes them, which wipes any payload or
// text still pointed to. Another mode makes no buffers, and does not turn compression off again
// after an earlier mode 1.
bool CXmlMsgIOPack::Init(ISessionManager2* sessionManager, int mode) {
    if (!sessionManager) return false;
    WBASELIB::WAutoLock guard(&m_lock);
    m_sessionManager = sessionManager;
    // The swap gives up the old storage, and the fresh reservation of 65536 bytes holds the
    // longest text Pack accepts without growing.
    std::string().swap(m_outputText);
    m_outputText.reserve(kBufferSize);
    if (mode == 1) {
        if (!m_sendBuffer) m_sendBuffer.reset(new uint8_t[kBufferSize]);
        if (!m_recvBuffer) m_recvBuffer.reset(new uint8_t[kBufferSize]);
        std::memset(m_sendBuffer.get(), 0, kBufferSize);
        std::memset(m_recvBuffer.get(), 0, kBufferSize);
        m_mode = 1;
    }
    return true;
}

void CXmlMsgIOPack::Release() {
    WBASELIB::WAutoLock guard(&m_lock);
    m_sendBuffer.reset();
    m_recvBuffer.reset();
}

bool CXmlMsgIOPack::Pack(TiXmlElement& element, unsigned char*& data, unsigned int& length) {
    // The owner already holds this lock around Pack and its Send, so it is taken a second time on
    // the same thread and has to allow that.
    WBASELIB::WAutoLock guard(&m_lock);
    const PNLogChannel log{m_logMgr, m_loggerId};
    if (!m_sendBuffer) {
        PN_CHANNEL_LOG(log, Plenova::LEVEL_WARNING, "Pack: command %s not sent, the framer has no buffers",
                 element.Attribute("id") ? element.Attribute("id") : "?");
        return false;
    }
    // Printing appends to the string, so the previous command must be cleared first; clearing
    // keeps the reserved storage.
    m_outputText.clear();
    m_outputText << element;
    const size_t textLength = m_outputText.size();
    if (textLength > kMaxTextLength) {
        PN_CHANNEL_LOG(log, Plenova::LEVEL_ERROR, "Pack: command %s not sent, its text of %zu bytes exceeds %u",
                 element.Attribute("id") ? element.Attribute("id") : "?", textLength, kMaxTextLength);
        return false;
    }
    uint8_t* const payload = m_sendBuffer.get() + 1;
    // A text of 256 bytes goes out plain, one of 257 is compressed. streamLength goes in as the
    // room behind the flag byte (65536 - 1) and comes back as the stream's real length.
    if (m_mode == 1 && textLength > kCompressAbove) {
        uLongf streamLength = kMaxStreamLength;
        if (compress(payload, &streamLength, reinterpret_cast<const Bytef*>(m_outputText.data()),
                     static_cast<uLong>(textLength)) == Z_OK) {
            m_sendBuffer[0] = kFlagZlib;
            data = m_sendBuffer.get();
            length = static_cast<unsigned int>(1 + streamLength);
            return true;
        }
        // A stream that does not fit goes out as plain text, which always fits.
    }
    m_sendBuffer[0] = kFlagPlain;
    std::memcpy(payload, m_outputText.data(), textLength);
    data = m_sendBuffer.get();
    length = static_cast<unsigned int>(1 + textLength);
    return true;
}

bool CXmlMsgIOPack::Unpack(const uint8_t* data, uint32_t length, const char*& text, uint32_t& textLength) {
    WBASELIB::WAutoLock guard(&m_lock);
    const PNLogChannel log{m_logMgr, m_loggerId};
    if (!m_recvBuffer || !data || length < 2) return false;
    const uint8_t* const payload = data + 1;
    const uint32_t payloadLength = length - 1;
    uint8_t* const out = m_recvBuffer.get();
    switch (data[0]) {
        case kFlagPlain:
            if (payloadLength > kMaxTextLength) {
                PN_CHANNEL_LOG(log, Plenova::LEVEL_WARNING, "Unpack: plain text of %u bytes exceeds %u, dropped",
                         payloadLength, kMaxTextLength);
                return false;
            }
            std::memcpy(out, payload, payloadLength);
            textLength = payloadLength;
            break;
        case kFlagZlib: {
            // Room for one byte more than a text may have: a result that fills it is too long.
            uLongf inflated = kBufferSize;
            // A result of 65535 bytes passes, and its terminating NUL lands on the last index,
            // 65535. A result of 65536 is refused because no byte would be left for the NUL.
            const int result = uncompress(out, &inflated, payload, payloadLength);
            if (result == Z_BUF_ERROR || (result == Z_OK && inflated > kMaxTextLength)) {
                PN_CHANNEL_LOG(log, Plenova::LEVEL_WARNING,
                         "Unpack: compressed payload inflates beyond %u bytes, dropped", kMaxTextLength);
                return false;
            }
            if (result != Z_OK) {
                PN_CHANNEL_LOG(log, Plenova::LEVEL_WARNING,
                         "Unpack: compressed payload of %u bytes is no zlib stream (%d)", payloadLength,
                         result);
                return false;
            }
            textLength = static_cast<uint32_t>(inflated);
            break;
        }
        default:
            PN_CHANNEL_LOG(log, Plenova::LEVEL_WARNING, "Unpack: unknown flag %u, payload dropped", data[0]);
            return false;
    }
    out[textLength] = 0;
    text = reinterpret_cast<const char*>(out);
    return true;
}
