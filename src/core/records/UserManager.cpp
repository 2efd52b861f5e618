/*
 * Keeps the participants of a room in a map by user id and hands out copies, so an edit to a
 * record takes effect only when it comes back through ModifyUser. Beside the map it remembers who
 * presents and who hosts, and the calls that add, change or drop a user update the presenter's id
 * as they go. Lists are built by filtering the map and sorting with CompareRecords, which puts the
 * local user first, so the local user id has to be set before a list is sorted.
 */
#include "core/records/UserManager.h"

#include <algorithm>
#include <locale.h>
#include <unordered_map>
#include <wctype.h>

namespace {

constexpr uint8_t kDataPresenter = 2;
constexpr uint8_t kRightHost = 3;
// Users with this right never appear in a search (the server's meaning of the code).
constexpr uint8_t kRightHiddenFromSearch = 1;

// Has no result for a tie, so callers compare the two keys for inequality first.
int Sign(bool before) {
    return before ? -1 : 1;
}

// Code-point order of two wide texts: negative, 0 or positive.
int CompareCodePoints(const std::wstring& a, const std::wstring& b) {
    // Only the common length is compared by character; if that part is equal the shorter text goes
    // first, so "Ann" comes before "Anna".
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        // The signedness of wchar_t depends on the platform; as unsigned values the order is the
        // same everywhere.
        uint32_t ca = static_cast<uint32_t>(a[i]);
        uint32_t cb = static_cast<uint32_t>(b[i]);
        if (ca != cb) return ca < cb ? -1 : 1;
    }
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

// Unicode lower-casing independent of the process locale, which the application may change;
// plain ASCII folding when the C.UTF-8 locale is missing.
locale_t FoldLocale() {
    // Created on the first call and kept for the life of the process. newlocale returns 0 when it
    // fails, which is what Folded tests for.
    static const locale_t loc = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    return loc;
}

// Folds character by character, so the length never changes. SearchUser must fold the query and
// the names alike, or they would not match.
std::wstring Folded(const std::wstring& text) {
    std::wstring out(text);
    locale_t loc = FoldLocale();
    for (wchar_t& c : out) {
        if (loc != static_cast<locale_t>(0)) {
            c = static_cast<wchar_t>(towlower_l(static_cast<wint_t>(c), loc));
        } else if (c >= L'A' && c <= L'Z') {
            c = static_cast<wchar_t>(c - L'A' + L'a');
        }
    }
    return out;
}

// A lexicographic comparison of keys, so it is a strict weak ordering: local user, online
// before offline, seated before unseated and by seat, higher level, higher right, name.
int CompareRecords(const RoomUserInfo& a, const RoomUserInfo& b, uint32_t localId) {
    // Both flags can be true only when the two records carry the same id; the later keys then
    // decide.
    bool aLocal = a.UserID == localId;
    bool bLocal = b.UserID == localId;
    if (aLocal != bLocal) return Sign(aLocal);

    bool aOnline = a.Offline == 0;
    bool bOnline = b.Offline == 0;
    if (aOnline != bOnline) return Sign(aOnline);

    // Seats compare as signed numbers: 0xFFFFFFFF reads as -1 and goes before seat 1.
    int32_t aSeat = static_cast<int32_t>(a.SeatList);
    int32_t bSeat = static_cast<int32_t>(b.SeatList);
    // Seat 0 means no seat. Without this step the next line would put unseated users ahead of seat
    // 1.
    if ((aSeat != 0) != (bSeat != 0)) return Sign(aSeat != 0);
    if (aSeat != bSeat) return Sign(aSeat < bSeat);

    // Level and right run the other way from seats: level 5 goes before level 2.
    if (a.UserLevel != b.UserLevel) return Sign(a.UserLevel > b.UserLevel);
    if (a.Right != b.Right) return Sign(a.Right > b.Right);

    // Two users with the same name can still tie here, which is why the sorts in this file are
    // stable ones.
    return CompareCodePoints(a.DisplayName, b.DisplayName);
}

}  // namespace

CUserManager::~CUserManager() {
    Clear();
}

// An id that is not listed goes before a listed one, and two unlisted ids count as equal.
int CUserManager::CompareUser(uint32_t a, uint32_t b) const {
    auto ia = m_mapUsers.find(a);
    auto ib = m_mapUsers.find(b);
    bool aListed = ia != m_mapUsers.end();
    bool bListed = ib != m_mapUsers.end();
    if (!aListed && !bListed) return 0;
    if (!aListed) return -1;
    if (!bListed) return 1;
    return CompareRecords(ia->second, ib->second, m_dwLocalUserID);
}

int CUserManager::CompareUser(const RoomUserInfo& a, const RoomUserInfo& b) const {
    return CompareRecords(a, b, m_dwLocalUserID);
}

void CUserManager::SortUserList(std::vector<RoomUserInfo>& users) const {
    // Read once, so the whole sort works with one local user id and the lambda needs no access to
    // the object.
    const uint32_t localId = m_dwLocalUserID;
    std::stable_sort(users.begin(), users.end(), [localId](const RoomUserInfo& a, const RoomUserInfo& b) {
        return CompareRecords(a, b, localId) < 0;
    });
}

// An entry's level is one more than that of the first earlier entry whose id is its parent
// id; an entry whose parent comes later (or never) is at level 1.
void CUserManager::ComputeLevels(std::list<DeptNodeInfo>& entries) {
    // One pass is enough because only earlier entries count as parents. Listed as A, B under A, C
    // under B, the levels are 1, 2, 3; listed as B, A, C they are 1, 1, 2.
    std::unordered_map<std::wstring, int> firstLevelById;
    for (DeptNodeInfo& entry : entries) {
        auto parent = firstLevelById.find(entry.ParentID);
        entry.Level = parent == firstLevelById.end() ? 1 : parent->second + 1;
        // emplace keeps the first level when an id occurs twice. It runs after the lookup, so an
        // entry that names itself as parent does not find itself and gets level 1.
        firstLevelById.emplace(entry.ID, entry.Level);
    }
}

void CUserManager::SetNodeList(const std::list<DeptNodeInfo>& nodes) {
    m_lstNodes = nodes;
    // Works on the stored copy: the caller's list stays as it was, and levels it carried are
    // overwritten here.
    ComputeLevels(m_lstNodes);
}

void CUserManager::SetDeptList(const std::list<DeptNodeInfo>& depts) {
    m_lstDepts = depts;
    ComputeLevels(m_lstDepts);
}

bool CUserManager::GetNodeList(std::list<DeptNodeInfo>& out) const {
    out = m_lstNodes;
    return true;
}

bool CUserManager::GetDeptList(std::list<DeptNodeInfo>& out) const {
    out = m_lstDepts;
    return true;
}

void CUserManager::SetShowUserTree(int8_t show) {
    m_bShowUserTree = show;
}

int CUserManager::GetShowUserTree() const {
    return m_bShowUserTree;
}

bool CUserManager::GetUserTreeNodeList(std::list<DeptNodeInfo>& out) const {
    // The tree is made of departments, not nodes. GetUserTreeParentNodeID answers with DeptID to
    // match, so the two must change together.
    return GetDeptList(out);
}

std::wstring CUserManager::GetUserTreeParentNodeID(const RoomUserInfo& user) const {
    return user.DeptID;
}

bool CUserManager::GetLocalUser(RoomUserInfo& out) const {
    return GetUser(m_dwLocalUserID, out);
}

bool CUserManager::GetUserByUserName(const wchar_t* name, RoomUserInfo& out) const {
    if (name == nullptr) return false;
    // An exact, case-sensitive match on the account name, not the display name. The map runs by
    // ascending id, so the lowest id wins among equal names.
    for (const auto& [id, user] : m_mapUsers) {
        if (user.Name == name) {
            out = user;
            return true;
        }
    }
    return false;
}

bool CUserManager::GetUser(uint32_t id, RoomUserInfo& out) const {
    auto it = m_mapUsers.find(id);
    if (it == m_mapUsers.end()) return false;
    out = it->second;
    return true;
}

// "First/Last" becomes "First Last", keeping the two parts; a name without a "/" before
// its last character is left alone.
void CUserManager::FormatUserName(RoomUserInfo& user) {
    const std::wstring& name = user.DisplayName;
    // The last slash divides the name: "A/B/C" gives first name "A/B", last name "C" and display
    // name "A/B C".
    size_t slash = name.rfind(L'/');
    if (name.empty() || slash == std::wstring::npos || slash + 1 == name.size()) return;
    user.FirstName = name.substr(0, slash);
    user.LastName = name.substr(slash + 1);
    // Must come last, because name refers to DisplayName and both parts are cut from it.
    user.DisplayName = user.FirstName + L' ' + user.LastName;
}

// Replaces the whole record and adds nothing for an unknown id. The caller's record gets the
// formatted name too. The record is stored under id while the presenter check reads user.UserID,
// so both must be the same.
bool CUserManager::ModifyUser(uint32_t id, RoomUserInfo& user) {
    auto it = m_mapUsers.find(id);
    if (it == m_mapUsers.end()) return false;
    FormatUserName(user);
    it->second = user;
    // If user 5 presents and arrives with another DataState, nobody presents any more; if user 7
    // arrives with DataState 2, the presenter becomes 7.
    if (user.UserID == m_dwDataUserID) {
        if (user.DataState != kDataPresenter) m_dwDataUserID = 0;
    } else if (user.DataState == kDataPresenter) {
        m_dwDataUserID = user.UserID;
    }
    return true;
}

void CUserManager::RemoveUser(uint32_t id) {
    m_mapUsers.erase(id);
    if (id == m_dwDataUserID) m_dwDataUserID = 0;
}

void CUserManager::AddUser(RoomUserInfo& user) {
    FormatUserName(user);
    // try_emplace leaves a record already listed under this id untouched; ModifyUser is the way to
    // replace one.
    m_mapUsers.try_emplace(user.UserID, user);
    if (user.DataState == kDataPresenter) m_dwDataUserID = user.UserID;
    if (user.Right == kRightHost) m_dwHostUserID = user.UserID;
}

// The record stays listed with its name, seat and rights, so GetUserCount still counts it while
// GetOnlineUserCount does not.
void CUserManager::UserOffline(uint32_t id) {
    auto it = m_mapUsers.find(id);
    if (it != m_mapUsers.end()) {
        RoomUserInfo& user = it->second;
        user.Offline = 1;
        user.DataState = 0;
        user.VNCState = 0;
        user.GroupState = 0;
        user.WBMarkState = 0;
        user.Audio.State = 0;
        user.Audio.Present = 0;
    }
    if (id == m_dwDataUserID) m_dwDataUserID = 0;
}

uint32_t CUserManager::GetHostUserID() const {
    return m_dwHostUserID;
}

uint32_t CUserManager::GetLocalUserID() const {
    return m_dwLocalUserID;
}

void CUserManager::SetLocalUserID(uint32_t id) {
    m_dwLocalUserID = id;
}

void CUserManager::SetAccountUserID(uint32_t id) {
    m_dwAccountUserID = id;
}

uint32_t CUserManager::GetAccountUserID() const {
    return m_dwAccountUserID;
}

uint32_t CUserManager::GetDataUserID() const {
    return m_dwDataUserID;
}

// Searches the records themselves, whereas GetDataUserID returns the remembered id. 0 means that
// no listed user presents.
uint32_t CUserManager::GetPresenterID() const {
    for (const auto& [id, user] : m_mapUsers) {
        if (user.DataState == kDataPresenter) return id;
    }
    return 0;
}

uint32_t CUserManager::GetUserCount() const {
    return static_cast<uint32_t>(m_mapUsers.size());
}

uint32_t CUserManager::GetOnlineUserCount() const {
    uint32_t count = 0;
    for (const auto& [id, user] : m_mapUsers) {
        if (user.Offline == 0) ++count;
    }
    return count;
}

// Sorts pointers and copies each selected record once, in its final place; the records
// the caller already had in `out` are left where they were.
void CUserManager::AppendSorted(std::vector<RoomUserInfo>& out, int right, uint32_t flags) const {
    // The pointers stay valid because nothing changes the map before the records are copied out.
    std::vector<const RoomUserInfo*> selected;
    selected.reserve(m_mapUsers.size());
    for (const auto& [id, user] : m_mapUsers) {
        // Each flag lifts one exclusion. With flags 0 only online users outside group rooms
        // remain, without the local user.
        if (!(flags & kWithOffline) && user.Offline != 0) continue;
        if (!(flags & kWithGroupRoom) && user.GroupState != 0) continue;
        if (!(flags & kWithLocal) && id == m_dwLocalUserID) continue;
        // Right 0 stands for any right, which is how GetUserList uses this method.
        if (right != 0 && user.Right != right) continue;
        selected.push_back(&user);
    }
    const uint32_t localId = m_dwLocalUserID;
    std::stable_sort(selected.begin(), selected.end(),
                     [localId](const RoomUserInfo* a, const RoomUserInfo* b) {
                         return CompareRecords(*a, *b, localId) < 0;
                     });
    out.reserve(out.size() + selected.size());
    for (const RoomUserInfo* user : selected) out.push_back(*user);
}

void CUserManager::GetUserList(std::vector<RoomUserInfo>& out, uint32_t flags) const {
    AppendSorted(out, 0, flags);
}

void CUserManager::GetUserRightList(std::vector<RoomUserInfo>& out, int right, uint32_t flags) const {
    AppendSorted(out, right, flags);
}

void CUserManager::SearchUser(const wchar_t* text, std::vector<RoomUserInfo>& out) const {
    // An empty query is turned away because find would match it in every name.
    if (text == nullptr || *text == L'\0') return;
    const std::wstring query = Folded(text);
    for (const auto& [id, user] : m_mapUsers) {
        // The cheap tests come before the folding. Hits are appended in order of user id, not in
        // list order; "an" finds both "ANDY" and "Joanna".
        if (user.DisplayName.empty() || user.Offline != 0 || user.Right == kRightHiddenFromSearch) continue;
        if (Folded(user.DisplayName).find(query) != std::wstring::npos) out.push_back(user);
    }
}

bool CUserManager::GetDataUser(RoomUserInfo& out) const {
    if (m_dwDataUserID == 0) return false;
    // Can still fail after the test above, when the remembered id has no record in the list.
    return GetUser(m_dwDataUserID, out);
}

bool CUserManager::HasDataUser() const {
    return m_dwDataUserID != 0;
}

// The local and account user ids and the tree flag survive, so the object can be filled again for
// the same user.
void CUserManager::Clear() {
    m_mapUsers.clear();
    m_lstNodes.clear();
    m_lstDepts.clear();
    m_dwDataUserID = 0;
}

void CUserManager::ResetVideoRecvState() {
    for (auto& [id, user] : m_mapUsers) {
        // GetChannelMap returns a reference, so the flags change in the stored records.
        for (auto& [channelId, channel] : user.VideoChannels.GetChannelMap()) channel.RecvVideo = 0;
    }
}

void CUserManager::CopyFrom(const CUserManager& other) {
    if (&other == this) return;
    m_bShowUserTree = other.m_bShowUserTree;
    m_mapUsers = other.m_mapUsers;
    m_lstNodes = other.m_lstNodes;
    m_lstDepts = other.m_lstDepts;
    m_dwLocalUserID = other.m_dwLocalUserID;
    m_dwDataUserID = other.m_dwDataUserID;
    m_dwAccountUserID = other.m_dwAccountUserID;
    m_dwHostUserID = other.m_dwHostUserID;
}
