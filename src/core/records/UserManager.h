// The participant list of one meeting room: one record per user id, the room's user tree
// and the ids of the local user, the presenter, the host and the signed-in account.
// Main thread only; no lock. Each list orders by its own local user id, so lists of the
// main room and of a group room never disturb each other's sorting.
#pragma once

#include "core/records/IUserManager.h"

#include <map>

class CUserManager : public IUserManager {
public:
    CUserManager() = default;
    CUserManager(const CUserManager&) = delete;
    CUserManager& operator=(const CUserManager&) = delete;

    int CompareUser(uint32_t a, uint32_t b) const override;
    int CompareUser(const RoomUserInfo& a, const RoomUserInfo& b) const override;
    void SortUserList(std::vector<RoomUserInfo>& users) const override;
    void SetNodeList(const std::list<DeptNodeInfo>& nodes) override;
    void SetDeptList(const std::list<DeptNodeInfo>& depts) override;
    bool GetNodeList(std::list<DeptNodeInfo>& out) const override;
    bool GetDeptList(std::list<DeptNodeInfo>& out) const override;
    void SetShowUserTree(int8_t show) override;
    int GetShowUserTree() const override;
    bool GetUserTreeNodeList(std::list<DeptNodeInfo>& out) const override;
    std::wstring GetUserTreeParentNodeID(const RoomUserInfo& user) const override;
    bool GetLocalUser(RoomUserInfo& out) const override;
    bool GetUserByUserName(const wchar_t* name, RoomUserInfo& out) const override;
    bool GetUser(uint32_t id, RoomUserInfo& out) const override;
    bool ModifyUser(uint32_t id, RoomUserInfo& user) override;
    void RemoveUser(uint32_t id) override;
    void AddUser(RoomUserInfo& user) override;
    void UserOffline(uint32_t id) override;
    uint32_t GetHostUserID() const override;
    uint32_t GetLocalUserID() const override;
    void SetLocalUserID(uint32_t id) override;
    void SetAccountUserID(uint32_t id) override;
    uint32_t GetAccountUserID() const override;
    uint32_t GetDataUserID() const override;
    uint32_t GetPresenterID() const override;
    uint32_t GetUserCount() const override;
    uint32_t GetOnlineUserCount() const override;
    void GetUserList(std::vector<RoomUserInfo>& out, uint32_t flags) const override;
    void GetUserRightList(std::vector<RoomUserInfo>& out, int right, uint32_t flags) const override;
    void SearchUser(const wchar_t* text, std::vector<RoomUserInfo>& out) const override;
    bool GetDataUser(RoomUserInfo& out) const override;
    bool HasDataUser() const override;
    void Clear() override;

    ~CUserManager() override;

    // Clears the receive flag of every video channel of every user.
    void ResetVideoRecvState();
    // Becomes a copy of `other`: its participants, user tree and every user id.
    void CopyFrom(const CUserManager& other);

private:
    static void FormatUserName(RoomUserInfo& user);
    static void ComputeLevels(std::list<DeptNodeInfo>& entries);
    void AppendSorted(std::vector<RoomUserInfo>& out, int right, uint32_t flags) const;

    int8_t m_bShowUserTree = 0;
    std::map<uint32_t, RoomUserInfo> m_mapUsers;
    std::list<DeptNodeInfo> m_lstNodes;
    std::list<DeptNodeInfo> m_lstDepts;
    uint32_t m_dwLocalUserID = 0;
    uint32_t m_dwDataUserID = 0;
    uint32_t m_dwAccountUserID = 0;
    uint32_t m_dwHostUserID = 0;
};
