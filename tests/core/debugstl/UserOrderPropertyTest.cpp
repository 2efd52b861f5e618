// The participant order must be a strict weak ordering, or sorting is undefined (the
// standard library may read past the range). This binary is built in the library's debug
// mode, whose sort rejects a comparator that finds an element less than itself, and the
// axioms are checked directly on random records drawn from small value sets so ties are common.
#include "core/records/UserManager.h"

#include <gtest/gtest.h>

#include <random>

namespace {

constexpr uint32_t kLocal = 3;
constexpr int kRounds = 200;
constexpr int kMaxListSize = 60;
constexpr int kTriples = 20000;

RoomUserInfo RandomUser(std::mt19937& rng) {
    static const std::wstring kNames[] = {L"", L"a", L"b", L"ab", L"B", L"\u00e4", L"a/b"};
    static const uint32_t kSeats[] = {0, 1, 2, 0xFFFFFFFFu};
    auto pick = [&rng](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    RoomUserInfo u;
    u.UserID = 1 + pick(6);  // includes the local id 3, and duplicates
    u.Offline = static_cast<uint8_t>(pick(2));
    u.SeatList = kSeats[pick(4)];
    u.UserLevel = static_cast<uint8_t>(pick(3));
    u.Right = static_cast<uint8_t>(pick(2) * 3);
    u.DisplayName = kNames[pick(7)];
    return u;
}

int Sign(int v) {
    return (v > 0) - (v < 0);
}

class UserOrderProperty : public ::testing::Test {
protected:
    void SetUp() override { users.SetLocalUserID(kLocal); }
    CUserManager users;
    std::mt19937 rng{20240613};  // fixed seed: a failure repeats
};

TEST_F(UserOrderProperty, ComparisonIsAStrictWeakOrdering) {
    for (int i = 0; i < kTriples; ++i) {
        RoomUserInfo a = RandomUser(rng), b = RandomUser(rng), c = RandomUser(rng);
        ASSERT_EQ(users.CompareUser(a, a), 0) << "irreflexive, user " << a.UserID;
        ASSERT_EQ(Sign(users.CompareUser(a, b)), -Sign(users.CompareUser(b, a))) << "antisymmetric";
        int ab = Sign(users.CompareUser(a, b));
        int bc = Sign(users.CompareUser(b, c));
        int ac = Sign(users.CompareUser(a, c));
        if (ab < 0 && bc < 0) {
            ASSERT_LT(ac, 0) << "transitive";
        }
        if (ab == 0 && bc == 0) {
            ASSERT_EQ(ac, 0) << "equivalence is transitive";
        }
    }
}

TEST_F(UserOrderProperty, LocalUserComparesEqualToItself) {
    RoomUserInfo local;
    local.UserID = kLocal;
    local.DisplayName = L"me";
    EXPECT_EQ(users.CompareUser(local, local), 0);
    users.AddUser(local);
    EXPECT_EQ(users.CompareUser(kLocal, kLocal), 0);
}

TEST_F(UserOrderProperty, SortedListsAreOrdered) {
    for (int round = 0; round < kRounds; ++round) {
        std::vector<RoomUserInfo> list;
        int n = static_cast<int>(rng() % kMaxListSize);
        for (int i = 0; i < n; ++i) list.push_back(RandomUser(rng));
        // The debug sort checks the first element against itself: put the local user there.
        if (!list.empty()) list.front().UserID = kLocal;
        users.SortUserList(list);
        for (size_t i = 1; i < list.size(); ++i) {
            ASSERT_LE(users.CompareUser(list[i - 1], list[i]), 0) << "round " << round << " index " << i;
        }
    }
}

TEST_F(UserOrderProperty, UserListsAreOrdered) {
    for (int round = 0; round < kRounds / 10; ++round) {
        users.Clear();
        for (uint32_t id = 1; id <= 40; ++id) {
            RoomUserInfo u = RandomUser(rng);
            u.UserID = id;
            users.AddUser(u);
        }
        std::vector<RoomUserInfo> list;
        users.GetUserList(
            list, IUserManager::kWithOffline | IUserManager::kWithGroupRoom | IUserManager::kWithLocal);
        ASSERT_EQ(list.size(), 40u);
        EXPECT_EQ(list.front().UserID, kLocal);
        for (size_t i = 1; i < list.size(); ++i) ASSERT_LE(users.CompareUser(list[i - 1], list[i]), 0);
    }
}

}  // namespace
