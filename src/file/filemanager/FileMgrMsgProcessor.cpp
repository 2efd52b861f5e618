/*
 * Turns document-server requests into framed XML commands, and received payloads back into calls
 * on the reader. Each writer builds a local "cmd" element and ends in Send, which packs and sends
 * it. ProcessMsg goes the other way: it unpacks and parses, then dispatches on the command id. The
 * helpers read fields by name and leave the target alone when a field is absent, so callers preset
 * their defaults. Init has to succeed before either direction carries anything.
 */
#include "file/filemanager/FileMgrMsgProcessor.h"

#include <tinyxml.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

#include "keystone/baselib/WIPHelper.h"
#include "keystone/baselib/WStringConvert.h"
#include "keystone/baselib/WXmlParser.h"
#include "keystone/sessionmanager/ISessionManager2.h"

namespace {

// A time text this long or longer is not looked at.
constexpr size_t kMaxTimeText = 50;
// The braced text form: 32 hex digits, 4 hyphens and 2 braces.
constexpr size_t kGuidTextLength = 38;

// The "val" text of the first child `name` of `element`, null when absent.
const char* Val(TiXmlElement* element, const char* name) {
    // With no buffer to fill, callers work from the returned pointer alone, and they use it only
    // while the element is alive.
    return WXmlParser_GetFieldValue(element, name, static_cast<char*>(nullptr), 0);
}

// Presets stay when the field is absent.
bool ReadInt(TiXmlElement* element, const char* name, int& value) {
    return WXmlParser_GetFieldValue(element, name, value) != nullptr;
}

// The GUID form of the field: a text of another length than 38 gives the zero GUID, hex digits
// of either case are the same.
bool ReadGuid(TiXmlElement* element, const char* name, _GUID& guid) {
    const char* text = Val(element, name);
    // The return value tells only whether the field is present. A malformed text still returns
    // true with the zero GUID, so ProcessMsg passes it on, while a missing field makes it drop the
    // message or list entry.
    if (!text) return false;
    guid = _GUID{};
    if (std::strlen(text) != kGuidTextLength) return true;
    wchar_t wide[kGuidTextLength + 1] = {};
    // Widened through unsigned char so that a byte of 0x80 or more is not sign-extended. The spare
    // last element stays zero and ends the text.
    for (size_t i = 0; i < kGuidTextLength; ++i) wide[i] = static_cast<unsigned char>(text[i]);
    _GUID parsed{};
    // Parsed into a separate value, so a failed parse leaves the zero GUID and not a half-filled
    // one.
    if (WBASELIB::GUIDFromString(wide, &parsed) == 0) guid = parsed;
    return true;
}

// Decodes one UTF-8 character at `p`; 0 bytes for an invalid sequence (overlong forms,
// surrogates and values above U+10FFFF included).
size_t DecodeUtf8(const unsigned char* p, wchar_t& out) {
    const unsigned char c = p[0];
    size_t n;
    uint32_t v;
    if (c < 0x80) {
        out = wchar_t(c);
        return 1;
    } else if ((c & 0xE0) == 0xC0) {
        n = 2, v = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
        n = 3, v = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
        n = 4, v = c & 0x07;
    } else {
        // A continuation byte in lead position, or a byte of 0xF8 and above, starts no character.
        return 0;
    }
    // Each continuation byte adds six bits. For E2 82 AC, n is 3 and v starts as 2, then becomes
    // 0x82 and finally 0x20AC, the euro sign.
    for (size_t i = 1; i < n; ++i) {
        // The terminating zero fails this test too, so a sequence cut short by the end of the text
        // is refused without reading past the terminator.
        if ((p[i] & 0xC0) != 0x80) return 0;
        v = v << 6 | (p[i] & 0x3F);
    }
    // Indexed by sequence length: the smallest value that needs that many bytes. C0 80 decodes to
    // 0, which is below 0x80 and so refused, and an encoded zero cannot end a field early.
    static const uint32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (v < kMin[n] || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return 0;
    // One wchar_t takes the whole character, so values above 0xFFFF need a 32-bit wchar_t, as on
    // Linux.
    out = wchar_t(v);
    return n;
}

// The UTF-8 text converted to wide characters and cut to `capacity` - 1 of them, terminated:
// a longer text from the server never runs past its field. A text that is not UTF-8 leaves
// the field empty. Decoded here rather than through a converter per field: a list carries
// thousands of texts.
bool ReadWide(TiXmlElement* element, const char* name, wchar_t* out, size_t capacity) {
    const char* text = Val(element, name);
    if (!text || capacity == 0) return false;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    size_t n = 0;
    // One element is kept for the terminator: a capacity of 64 stores at most 63 characters.
    while (*p && n + 1 < capacity) {
        wchar_t c;
        const size_t used = DecodeUtf8(p, c);
        if (used == 0) {
            // Zero empties the field and also keeps the checking loop below from running.
            n = 0;
            break;
        }
        out[n++] = c;
        p += used;
    }
    // A text cut at the field's end is checked on to its end, so a bad tail empties it as well.
    while (*p && n) {
        wchar_t c;
        const size_t used = DecodeUtf8(p, c);
        if (used == 0) n = 0;
        p += used ? used : 1;
    }
    // An invalid text gets here and stores an empty field, whereas an absent one returned earlier
    // and left `out` untouched.
    out[n] = 0;
    return true;
}

// The bytes cut to `capacity` - 1 at a UTF-8 character boundary, terminated.
bool ReadBytes(TiXmlElement* element, const char* name, char* out, size_t capacity) {
    const char* text = Val(element, name);
    if (!text || capacity == 0) return false;
    // Unlike ReadWide this does not validate: bytes that are not UTF-8 are copied as they come.
    FileMgrCopyUtf8(out, capacity, text);
    return true;
}

// "%Y-%m-%d %H:%M:%S" read as UTC; 0 for a text that does not match.
int64_t ParseUtcTime(const char* text) {
    struct tm tm {};
    const char* end = strptime(text, "%Y-%m-%d %H:%M:%S", &tm);
    // strptime returns the place where it stopped, so anything left after the seconds, such as a
    // fraction or a zone letter, also gives 0.
    if (!end || *end) return 0;
    // timegm takes the fields as UTC, where mktime would apply the machine's time zone.
    return int64_t(timegm(&tm));
}

// Expects a zeroed record whose Guid the caller has already read; a field missing from the entry
// then stays zero. The capacities given to ReadWide count wide characters and must match the
// arrays in WFILELISTITEM.
void ReadFileEntry(TiXmlElement* element, WFILELISTITEM& item) {
    int v = 0;
    ReadGuid(element, "GuidParent", item.GuidParent);
    ReadWide(element, "FileDisplayName", item.FileDisplayName, 64);
    ReadWide(element, "FileName", item.FileName, 64);
    ReadWide(element, "FileExName", item.FileExName, 16);
    // `v` is shared by these reads, so each assignment has to depend on ReadInt finding its field;
    // otherwise the previous field's number would be carried over.
    if (ReadInt(element, "FileSize", v)) item.FileSize = uint32_t(v);
    if (ReadInt(element, "CreatorID", v)) item.CreatorID = uint32_t(v);
    if (ReadInt(element, "FileType", v)) item.FileType = uint16_t(v);
    if (ReadInt(element, "FileWidth", v)) item.FileWidth = uint16_t(v);
    if (ReadInt(element, "FileHeight", v)) item.FileHeight = uint16_t(v);
    if (ReadInt(element, "SubFileCount", v)) item.SubFileCount = uint16_t(v);
    if (ReadInt(element, "CheckCode", v)) item.CheckCode = uint32_t(v);
    ReadWide(element, "FileUrl", item.FileUrl, 256);
    if (ReadInt(element, "ServerAppID", v)) item.ServerAppID = uint16_t(v);
    // This field is a char array, so sizeof is its capacity; for the wide texts sizeof would give
    // four times too many on Linux.
    ReadBytes(element, "ServerAddrLink", item.ServerAddrLink, sizeof item.ServerAddrLink);
    if (const char* time = Val(element, "FileCreateTime"))
        if (std::strlen(time) < kMaxTimeText) item.FileCreateTime = ParseUtcTime(time);
}

// Folders take only these fields from their entry. The rest of the record, such as FileName and
// FileSize, reaches OnAddDir as the caller zeroed it.
void ReadDirEntry(TiXmlElement* element, WFILELISTITEM& item) {
    int v = 0;
    ReadGuid(element, "GuidParent", item.GuidParent);
    ReadWide(element, "FileDisplayName", item.FileDisplayName, 64);
    if (ReadInt(element, "CreatorID", v)) item.CreatorID = uint32_t(v);
    if (ReadInt(element, "FileType", v)) item.FileType = uint16_t(v);
}

// Result, check code, application id and address link of a send-file or receive-file reply.
struct ServerReply {
    uint16_t result;
    uint32_t checkCode;
    uint16_t appId;
    char addrLink[512];
    // Tells an absent SrvAddrLink from an empty one: ProcessMsg passes null to the reader only
    // when the field was absent.
    bool hasAddrLink;
};

ServerReply ReadServerReply(TiXmlElement* command) {
    ServerReply r{};
    // A reply without Result must not look like success, which is 0. The preset -1 becomes 65535
    // in the uint16_t, and ProtocolErrorToLocalError turns that into FILEMGR_ERROR_UNKNOWN.
    int result = -1, check = 0, app = 0;
    ReadInt(command, "Result", result);
    ReadInt(command, "CheckCode", check);
    ReadInt(command, "SrvAppID", app);
    r.result = uint16_t(result);
    r.checkCode = uint32_t(check);
    r.appId = uint16_t(app);
    r.hasAddrLink = ReadBytes(command, "SrvAddrLink", r.addrLink, sizeof r.addrLink);
    return r;
}

uint16_t ReadResult(TiXmlElement* command) {
    // The same preset as in ReadServerReply: a missing Result is reported as 65535.
    int result = -1;
    ReadInt(command, "Result", result);
    return uint16_t(result);
}

void StartCommand(TiXmlElement& command, uint16_t id) {
    WXmlParser_SetCommand(&command, id);
}

}  // namespace

size_t FileMgrUtf8Prefix(const char* text, size_t length, size_t limit) {
    // Also protects the read of text[n] below: past this line `limit` is less than `length`, so
    // the index lies inside the text.
    if (length <= limit) return length;
    // text[n] is the first byte left out. While it is a continuation byte the cut lies inside a
    // character, so n moves back to that character's lead byte. For 61 E2 82 AC with a limit of 3,
    // n goes from 3 over 2 to 1, and only the "a" is kept.
    size_t n = limit;
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    return n;
}

void FileMgrCopyUtf8(char* out, size_t capacity, const char* text) {
    // With a capacity of 0 there is no room even for the terminator, and `capacity - 1` would wrap
    // to a huge limit.
    if (capacity == 0) return;
    const size_t n = FileMgrUtf8Prefix(text, std::strlen(text), capacity - 1);
    std::memcpy(out, text, n);
    out[n] = 0;
}

bool CFileMgrMsgProcessor::Init(ISessionManager2* sessionManager, IFileMgrMsgReader* reader) {
    if (!sessionManager || !reader) return false;
    // The pointers are stored only once the framer is ready, so a failed first Init leaves
    // m_reader null and ProcessMsg refuses every payload. No reference is taken on either object
    // here, so both must outlive their use by the processor.
    if (!m_pack.Init(sessionManager, 1)) return false;
    WBASELIB::WAutoLock guard(&m_pack.GetLock());
    m_sessionManager = sessionManager;
    m_reader = reader;
    return true;
}

void CFileMgrMsgProcessor::Release() {
    // Both pointers stay set. What stops traffic afterwards is the framer, which packs and unpacks
    // nothing until the next Init.
    m_pack.Release();
}

// Several server codes fold into one local code, so the translation cannot be reversed.
// kFileMgrResultNothingToSend (8200) has no case and would come out as FILEMGR_ERROR_UNKNOWN, so a
// caller that treats it specially has to test for it before translating.
uint32_t CFileMgrMsgProcessor::ProtocolErrorToLocalError(uint16_t result) {
    switch (result) {
        case 0: return FILEMGR_ERROR_NONE;
        case 4099:
        case 8197: return FILEMGR_ERROR_SERVER;
        case 4101: return FILEMGR_ERROR_NO_USER;
        case 4103: return FILEMGR_ERROR_DENIED;
        case 8193: return FILEMGR_ERROR_NOT_FOUND;
        case 8198: return FILEMGR_ERROR_TOO_LARGE;
        case 8449:
        case 8450:
        case 8451:
        case 8452:
        case 8455:
        case 8456:
        case 8458:
        case 8459:
        case 8460: return FILEMGR_ERROR_LOGIN_REFUSED;
        default: return FILEMGR_ERROR_UNKNOWN;
    }
}

HRESULT CFileMgrMsgProcessor::Send(TiXmlElement& command, uint16_t session) {
    // Held over both the packing and the session call, because `data` refers to the framer's
    // buffer and another writer's Pack could overwrite it before it is sent.
    WBASELIB::WAutoLock guard(&m_pack.GetLock());
    unsigned char* data = nullptr;
    unsigned int length = 0;
    if (!m_sessionManager || !m_pack.Pack(command, data, length)) return E_FAIL;
    return m_sessionManager->Send(session, reinterpret_cast<char*>(data), length);
}

HRESULT CFileMgrMsgProcessor::WriteLoginReq(const char* roomNodeId, uint32_t roomId, uint8_t loginNameType,
                                            const char* userNodeId, const wchar_t* userName,
                                            const char* userPassword, const char* roomPassword,
                                            uint16_t session) {
    TiXmlElement command("cmd");
    StartCommand(command, FILEMGR_LOGIN_REQ);
    // Of the requests written here, only the login carries a version.
    WXmlParser_SetVersion(&command, "0");
    WXmlParser_AddFieldValue(&command, "RoomNodeID", roomNodeId);
    WXmlParser_AddFieldValue(&command, "RoomID", int(roomId));
    WXmlParser_AddFieldValue(&command, "LoginNameType", int(loginNameType));
    WXmlParser_AddFieldValue(&command, "UserNodeID", userNodeId);
    WXmlParser_AddFieldValue(&command, "UserName", userName);
    WXmlParser_AddFieldValue(&command, "UserPassword", userPassword ? userPassword : "");
    WXmlParser_AddFieldValue(&command, "RoomPassword", roomPassword ? roomPassword : "");
    SESSIONINFO info{};
    ISessionManager2* sm = m_sessionManager;
    // The server address is optional: when the session layer cannot describe the session, the
    // field is left out and the login is still sent.
    if (sm && sm->GetSessionInfo(session, &info) == S_OK) {
        char ip[32] = {};
        WBASELIB::IPToString(info.remoteIp, ip);
        char addr[64];
        // The form is address, colon, port. An address that fits its 32 bytes, the colon and the
        // longest int stay under 64 bytes, so nothing is cut.
        std::snprintf(addr, sizeof addr, "%s:%d", ip, int(info.remotePort));
        WXmlParser_AddFieldValue(&command, "LoginServerAddr", addr);
    }
    return Send(command, session);
}

HRESULT CFileMgrMsgProcessor::WriteLogoutReq(uint16_t session) {
    TiXmlElement command("cmd");
    StartCommand(command, FILEMGR_LOGOUT_REQ);
    return Send(command, session);
}

HRESULT CFileMgrMsgProcessor::WriteSendFileReq(const _GUID& id, uint8_t saveInServer, uint16_t session) {
    TiXmlElement command("cmd");
    StartCommand(command, FILEMGR_SENDFILE_REQ);
    WXmlParser_AddFieldValue(&command, "Guid", id);
    WXmlParser_AddFieldValue(&command, "SaveInServer", int(saveInServer));
    return Send(command, session);
}

// Add-file and add-folder requests share this body and differ only in the command id, so a folder
// request carries the file fields too. FileCreateTime is not sent.
HRESULT CFileMgrMsgProcessor::WriteItem(uint16_t id, const WFILELISTITEM& item, uint16_t session) {
    // The record's texts are terminated here, whatever the caller left in them.
    WFILELISTITEM copy = item;
    // Each index is the last element of its array, so an unterminated text loses its final
    // character instead of running on into the next field. These numbers have to follow the array
    // sizes in WFILELISTITEM.
    copy.FileDisplayName[63] = copy.FileName[63] = copy.FileExName[15] = copy.FileUrl[255] = 0;
    copy.ServerAddrLink[511] = 0;
    TiXmlElement command("cmd");
    StartCommand(command, id);
    WXmlParser_AddFieldValue(&command, "Guid", copy.Guid);
    WXmlParser_AddFieldValue(&command, "GuidParent", copy.GuidParent);
    WXmlParser_AddFieldValue(&command, "FileDisplayName", copy.FileDisplayName);
    WXmlParser_AddFieldValue(&command, "FileName", copy.FileName);
    WXmlParser_AddFieldValue(&command, "FileExName", copy.FileExName);
    // Sizes above 2147483647 go out as negative numbers: 3000000000 is written as -1294967296, and
    // the uint32_t cast in ReadFileEntry turns that back into 3000000000.
    WXmlParser_AddFieldValue(&command, "FileSize", int(copy.FileSize));
    WXmlParser_AddFieldValue(&command, "CreatorID", int(copy.CreatorID));
    WXmlParser_AddFieldValue(&command, "FileType", int(copy.FileType));
    WXmlParser_AddFieldValue(&command, "FileWidth", int(copy.FileWidth));
    WXmlParser_AddFieldValue(&command, "FileHeight", int(copy.FileHeight));
    WXmlParser_AddFieldValue(&command, "SubFileCount", int(copy.SubFileCount));
    WXmlParser_AddFieldValue(&command, "CheckCode", int(copy.CheckCode));
    WXmlParser_AddFieldValue(&command, "FileUrl", copy.FileUrl);
    WXmlParser_AddFieldValue(&command, "ServerAppID", int(copy.ServerAppID));
    WXmlParser_AddFieldValue(&command, "ServerAddrLink", copy.ServerAddrLink);
    return Send(command, session);
}

HRESULT CFileMgrMsgProcessor::WriteAddFileReq(const WFILELISTITEM& item, uint16_t session) {
    return WriteItem(FILEMGR_ADDFILE_REQ, item, session);
}

HRESULT CFileMgrMsgProcessor::WriteRefreshReq(uint16_t session) {
    TiXmlElement command("cmd");
    StartCommand(command, FILEMGR_REFRESH_REQ);
    return Send(command, session);
}

HRESULT CFileMgrMsgProcessor::WriteDelFileReq(const _GUID& id, uint16_t session) {
    TiXmlElement command("cmd");
    StartCommand(command, FILEMGR_DELFILE_REQ);
    WXmlParser_AddFieldValue(&command, "Guid", id);
    return Send(command, session);
}

HRESULT CFileMgrMsgProcessor::WriteAddDirReq(const WFILELISTITEM& item, uint16_t session) {
    return WriteItem(FILEMGR_ADDDIR_REQ, item, session);
}

HRESULT CFileMgrMsgProcessor::WriteDelDirReq(const _GUID& id, uint16_t session) {
    TiXmlElement command("cmd");
    StartCommand(command, FILEMGR_DELDIR_REQ);
    WXmlParser_AddFieldValue(&command, "Guid", id);
    return Send(command, session);
}

HRESULT CFileMgrMsgProcessor::WriteRenameReq(const _GUID& id, const wchar_t* name, uint16_t session) {
    TiXmlElement command("cmd");
    StartCommand(command, FILEMGR_RENAME_REQ);
    WXmlParser_AddFieldValue(&command, "Guid", id);
    WXmlParser_AddFieldValue(&command, "FileDisplayName", name);
    return Send(command, session);
}

HRESULT CFileMgrMsgProcessor::WriteMoveReq(const _GUID& id, const _GUID& parent, uint16_t session) {
    TiXmlElement command("cmd");
    StartCommand(command, FILEMGR_MOVE_REQ);
    WXmlParser_AddFieldValue(&command, "Guid", id);
    // Move requests and replies spell this field "ParentGuid", while items and list entries use
    // "GuidParent". The two names are not interchangeable.
    WXmlParser_AddFieldValue(&command, "ParentGuid", parent);
    return Send(command, session);
}

HRESULT CFileMgrMsgProcessor::WriteRecvFileReq(const _GUID& id, uint32_t checkCode, uint16_t appId,
                                               const char* addrLink, uint16_t session) {
    TiXmlElement command("cmd");
    StartCommand(command, FILEMGR_RECVFILE_REQ);
    WXmlParser_AddFieldValue(&command, "Guid", id);
    WXmlParser_AddFieldValue(&command, "CheckCode", int(checkCode));
    // The names here are the ones ReadServerReply reads, "SrvAppID" and "SrvAddrLink", not the
    // "ServerAppID" and "ServerAddrLink" of an item.
    WXmlParser_AddFieldValue(&command, "SrvAppID", int(appId));
    WXmlParser_AddFieldValue(&command, "SrvAddrLink", addrLink);
    return Send(command, session);
}

bool CFileMgrMsgProcessor::ProcessMsg(const uint8_t* data, uint32_t length) {
    IFileMgrMsgReader* reader = m_reader;
    if (!reader) return false;
    TiXmlElement command("cmd");
    {
        // Covers the parsing as well as Unpack, since `text` refers to the framer's buffer until
        // LoadCommand has built `command` from it. The block ends before the dispatch so that a
        // reader callback can call a writer, which takes this lock again in Send.
        WBASELIB::WAutoLock guard(&m_pack.GetLock());
        const char* text = nullptr;
        uint32_t textLength = 0;
        if (!m_pack.Unpack(data, length, text, textLength)) return false;
        if (!WXmlParser_LoadCommand(command, text, int(textLength))) return false;
    }
    unsigned short id = 0;
    if (!WXmlParser_GetCommand(&command, id)) return false;

    _GUID guid{};
    switch (id) {
        case FILEMGR_LOGIN_REP: {
            // Missing numbers are reported as 0, so a login reply without "Right" grants a right
            // of 0.
            int user = 0, right = 0, enable = 0;
            const uint16_t result = ReadResult(&command);
            ReadInt(&command, "UserID", user);
            ReadInt(&command, "Right", right);
            ReadInt(&command, "EnableSaveFile", enable);
            return reader->OnLoginRep(uint32_t(user), result, uint8_t(right), int8_t(enable));
        }
        case FILEMGR_SENDFILE_REP:
        case FILEMGR_RECVFILE_REP: {
            // The Guid ties a reply to its item, so here and in the cases below a message without
            // one is dropped before the reader hears of it.
            if (!ReadGuid(&command, "Guid", guid)) return false;
            const ServerReply r = ReadServerReply(&command);
            // Points into the local `r`, so the reader has to copy the link if it needs it after
            // the call.
            const char* link = r.hasAddrLink ? r.addrLink : nullptr;
            return id == FILEMGR_SENDFILE_REP ? reader->OnSendFileRep(guid, r.result, r.checkCode, r.appId, link)
                                              : reader->OnRecvFileRep(guid, r.result, r.checkCode, r.appId, link);
        }
        case FILEMGR_ADDFILE_REP:
            if (!ReadGuid(&command, "Guid", guid)) return false;
            return reader->OnAddFileRep(guid, ReadResult(&command));
        case FILEMGR_DELFILE_REP:
            if (!ReadGuid(&command, "Guid", guid)) return false;
            return reader->OnDelFileRep(guid, ReadResult(&command));
        case FILEMGR_ADDDIR_REP:
            if (!ReadGuid(&command, "Guid", guid)) return false;
            return reader->OnAddDirRep(guid, ReadResult(&command));
        case FILEMGR_DELDIR_REP:
            if (!ReadGuid(&command, "Guid", guid)) return false;
            return reader->OnDelDirRep(guid, ReadResult(&command));
        // A deletion notice has no result to read, unlike FILEMGR_DELFILE_REP; only the id is
        // passed on. The folder notice below works the same way.
        case FILEMGR_FILE_DELETED:
            if (!ReadGuid(&command, "Guid", guid)) return false;
            return reader->OnDelFile(guid);
        case FILEMGR_DIR_DELETED:
            if (!ReadGuid(&command, "Guid", guid)) return false;
            return reader->OnDelDir(guid);
        case FILEMGR_FILE_LIST:
        case FILEMGR_DIR_LIST: {
            const bool files = id == FILEMGR_FILE_LIST;
            const char* childName = files ? "File" : "FileDir";
            // Overwritten by each entry, not combined: if the reader answers true and then false,
            // the list returns false. A list with no usable entry returns false as well.
            bool last = false;
            for (TiXmlElement* e = command.FirstChildElement(childName); e; e = e->NextSiblingElement(childName)) {
                // A new zeroed record for each entry, so a field missing from one cannot inherit
                // the value of the entry before it.
                WFILELISTITEM item{};
                // Skips only this entry; the rest of the list is still delivered.
                if (!ReadGuid(e, "Guid", item.Guid)) continue;
                if (files) {
                    ReadFileEntry(e, item);
                    last = reader->OnAddFile(item);
                } else {
                    ReadDirEntry(e, item);
                    last = reader->OnAddDir(item);
                }
            }
            return last;
        }
        case FILEMGR_RENAME_REP: {
            if (!ReadGuid(&command, "Guid", guid)) return false;
            // Holds 255 characters, more than the 63 a list record keeps for the same field. If
            // the reply has no name, the reader gets an empty text along with the result.
            wchar_t name[256] = {};
            ReadWide(&command, "FileDisplayName", name, 256);
            return reader->OnRenameRep(guid, name, ReadResult(&command));
        }
        case FILEMGR_MOVE_REP: {
            _GUID parent{};
            // Both ids must be present, but a malformed one still passes as the zero GUID.
            if (!ReadGuid(&command, "Guid", guid) || !ReadGuid(&command, "ParentGuid", parent)) return false;
            return reader->OnMoveFileRep(guid, parent, ReadResult(&command));
        }
        // FILEMGR_LOGOUT_REP has no case, so it ends here like an unknown id and the reader is not
        // told.
        default:
            return false;
    }
}
