// The participants of one meeting room as the core and the meeting window see them.
// Records are copied in and out whole: read a record with GetUser, change the copy and hand
// it back with ModifyUser. Main thread only.
#pragma once

#include <cstdint>
#include <list>
#include <string>
#include <vector>

#include "core/records/RoomRecords.h"

class IUserManager {
public:
    // Flags of GetUserList and GetUserRightList; a clear bit leaves those users out.
    static constexpr uint32_t kWithOffline = 1;
    static constexpr uint32_t kWithGroupRoom = 2;
    static constexpr uint32_t kWithLocal = 4;

    // By id: a missing a sorts first, a missing b after a listed a; two missing ids are equal.
    virtual int CompareUser(uint32_t a, uint32_t b) const = 0;
    // Negative when a sorts before b, positive when after, 0 when they are equivalent.
    virtual int CompareUser(const RoomUserInfo& a, const RoomUserInfo& b) const = 0;
    virtual void SortUserList(std::vector<RoomUserInfo>& users) const = 0;
    // Replace the list and compute each entry's level.
    virtual void SetNodeList(const std::list<DeptNodeInfo>& nodes) = 0;
    virtual void SetDeptList(const std::list<DeptNodeInfo>& depts) = 0;
    virtual bool GetNodeList(std::list<DeptNodeInfo>& out) const = 0;
    virtual bool GetDeptList(std::list<DeptNodeInfo>& out) const = 0;
    virtual void SetShowUserTree(int8_t show) = 0;
    virtual int GetShowUserTree() const = 0;
    // The user tree is the department tree.
    virtual bool GetUserTreeNodeList(std::list<DeptNodeInfo>& out) const = 0;
    virtual std::wstring GetUserTreeParentNodeID(const RoomUserInfo& user) const = 0;
    virtual bool GetLocalUser(RoomUserInfo& out) const = 0;
    // The first user, in ascending id, whose account name is exactly `name`.
    virtual bool GetUserByUserName(const wchar_t* name, RoomUserInfo& out) const = 0;
    virtual bool GetUser(uint32_t id, RoomUserInfo& out) const = 0;
    // Formats `user`'s display name, then copies it over the stored record; false when absent.
    virtual bool ModifyUser(uint32_t id, RoomUserInfo& user) = 0;
    virtual void RemoveUser(uint32_t id) = 0;
    // Formats `user`'s display name and stores a copy unless the id is already listed.
    virtual void AddUser(RoomUserInfo& user) = 0;
    // Keeps the record but marks it offline and clears its sharing states.
    virtual void UserOffline(uint32_t id) = 0;
    virtual uint32_t GetHostUserID() const = 0;
    virtual uint32_t GetLocalUserID() const = 0;
    virtual void SetLocalUserID(uint32_t id) = 0;
    virtual void SetAccountUserID(uint32_t id) = 0;
    virtual uint32_t GetAccountUserID() const = 0;
    virtual uint32_t GetDataUserID() const = 0;
    // The first user, in ascending id, who presents (DataState 2); 0 when none.
    virtual uint32_t GetPresenterID() const = 0;
    virtual uint32_t GetUserCount() const = 0;
    virtual uint32_t GetOnlineUserCount() const = 0;
    // Appends the users the flags select, sorted; what `out` held before stays as it was.
    virtual void GetUserList(std::vector<RoomUserInfo>& out, uint32_t flags) const = 0;
    // As GetUserList, limited to users with that Right when `right` is not 0.
    virtual void GetUserRightList(std::vector<RoomUserInfo>& out, int right, uint32_t flags) const = 0;
    // Appends, in ascending id, the online users whose display name contains `text`
    // (ignoring case) and whose Right is not 1.
    virtual void SearchUser(const wchar_t* text, std::vector<RoomUserInfo>& out) const = 0;
    virtual bool GetDataUser(RoomUserInfo& out) const = 0;
    virtual bool HasDataUser() const = 0;
    // Removes the users and the user tree; the local, account and host ids stay.
    virtual void Clear() = 0;

    virtual ~IUserManager() = default;
};
