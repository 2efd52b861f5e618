/*
 * Exercises CUserManager through its public calls: the ordering of room users, name splitting on
 * add, flag-filtered lists, text search, the remembered presenter and host, and the levels of the
 * department tree. Tests build records with the helpers below, store them with AddUser and read
 * the outcome back as records or id lists. Records go to AddUser as named variables because it
 * also formats the caller's own copy. Rule tables run as parameterised suites, while the fixtures
 * hold one manager that googletest builds afresh for each test, so no state carries over.
 */
#include "core/records/UserManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace {

using Users = std::vector<RoomUserInfo>;

// Gives a record with just enough set to be listed. Fields not set here keep the defaults of
// RoomUserInfo, and the tests overwrite the ones they are about.
RoomUserInfo User(uint32_t id, const std::wstring& displayName = L"") {
    RoomUserInfo u;
    u.UserID = id;
    u.DisplayName = displayName;
    u.TerminalType = 1;
    u.EnableChat = 1;
    return u;
}

// Keeps the list order, so comparing the result with a vector checks the sorting as well as the
// selection.
std::vector<uint32_t> Ids(const Users& users) {
    std::vector<uint32_t> ids;
    for (const auto& u : users) ids.push_back(u.UserID);
    return ids;
}

// ---- order -------------------------------------------------------------------------------

constexpr uint32_t kLocal = 7;

// In each case the second user wins on the criteria ranked below the one under test, so the first
// can lead only through that one rule.
struct OrderCase {
    const char* what;
    RoomUserInfo first;  // expected to sort first
    RoomUserInfo second;
};

// Takes the record by value and returns it, so a call can wrap User(...) directly inside a table.
// Seat 0 stands for having no seat.
RoomUserInfo With(RoomUserInfo u, uint8_t offline, uint32_t seat, uint8_t level, uint8_t right) {
    u.Offline = offline;
    u.SeatList = seat;
    u.UserLevel = level;
    u.Right = right;
    return u;
}

void PrintTo(const OrderCase& c, std::ostream* os) {
    *os << c.what;
}

class UserOrder : public ::testing::TestWithParam<OrderCase> {};

// Both directions are checked because a sort needs them to agree: a comparison that answered
// "less" whichever way round it was asked would pass the first check and fail the second.
TEST_P(UserOrder, FirstSortsBeforeSecond) {
    CUserManager users;
    users.SetLocalUserID(kLocal);
    const OrderCase& c = GetParam();
    EXPECT_LT(users.CompareUser(c.first, c.second), 0);
    EXPECT_GT(users.CompareUser(c.second, c.first), 0);
}

// The criteria rank as local user, online, seat, level, right, then name. Seat 0xFFFFFFFF reads as
// -1 when signed and so precedes seat 1, where an unsigned comparison would put it last. Names
// compare without case folding: 'B' (0x42) comes before 'a' (0x61), although a dictionary order
// would put anna first.
INSTANTIATE_TEST_SUITE_P(
    Rules, UserOrder,
    ::testing::Values(
        OrderCase{"local user even when offline", With(User(kLocal, L"Z"), 1, 0, 0, 0),
                  With(User(1, L"A"), 0, 1, 9, 3)},
        OrderCase{"online before offline", With(User(2, L"Z"), 0, 0, 0, 0), With(User(1, L"A"), 1, 1, 9, 3)},
        OrderCase{"seat 3 before seat 5", With(User(2, L"Z"), 0, 3, 0, 0), With(User(1, L"A"), 0, 5, 9, 3)},
        OrderCase{"seat 5 before no seat", With(User(2, L"Z"), 0, 5, 0, 0), With(User(1, L"A"), 0, 0, 9, 3)},
        OrderCase{"seats compare signed", With(User(2, L"Z"), 0, 0xFFFFFFFFu, 0, 0),
                  With(User(1, L"A"), 0, 1, 9, 3)},
        OrderCase{"level 4 before level 2", With(User(2, L"Z"), 0, 3, 4, 0), With(User(1, L"A"), 0, 3, 2, 3)},
        OrderCase{"right 3 before right 1", With(User(2, L"Z"), 0, 3, 4, 3), With(User(1, L"A"), 0, 3, 4, 1)},
        OrderCase{"then A before B", With(User(2, L"Anna"), 0, 3, 4, 3), With(User(1, L"Bert"), 0, 3, 4, 3)},
        OrderCase{"names by code point", With(User(2, L"Bert"), 0, 0, 0, 0),
                  With(User(1, L"anna"), 0, 0, 0, 0)},
        OrderCase{"shorter prefix first", With(User(2, L"Ann"), 0, 0, 0, 0),
                  With(User(1, L"Anna"), 0, 0, 0, 0)}),
    [](const auto& info) {
        // googletest accepts only letters, digits and underscores in a test name, so "seat 3
        // before seat 5" becomes "seat_3_before_seat_5". The labels must stay distinct after this
        // replacement, since duplicate names are rejected.
        std::string name = info.param.what;
        std::replace_if(
            name.begin(), name.end(), [](char ch) { return !isalnum(static_cast<unsigned char>(ch)); }, '_');
        return name;
    });

// Combines the rules in one list. User 7 leads although offline; 2 and 1 tie up to the name, Anna
// before Bert; 3 drops behind them on right 1, 4 on level 2, 5 on seat 5, 6 for having no seat,
// and 8 for being offline.
TEST(UserOrder, SortsTheWholeListInRuleOrder) {
    CUserManager users;
    users.SetLocalUserID(kLocal);
    Users list = {
        With(User(1, L"Bert"), 0, 3, 4, 3), With(User(2, L"Anna"), 0, 3, 4, 3),
        With(User(3, L"Zed"), 0, 3, 4, 1),  With(User(4, L"Yan"), 0, 3, 2, 3),
        With(User(5, L"Xia"), 0, 5, 9, 3),  With(User(6, L"Wim"), 0, 0, 9, 3),
        With(User(8, L"Abe"), 1, 1, 9, 3),  With(User(kLocal, L"Me"), 1, 0, 0, 0),
    };
    // The literal above is almost in the expected order, so it is turned round to make sure that
    // the sort has to move records.
    std::reverse(list.begin(), list.end());
    users.SortUserList(list);
    EXPECT_EQ(Ids(list), (std::vector<uint32_t>{kLocal, 2, 1, 3, 4, 5, 6, 8}));
}

// Sorting requires that an element is never less than itself. A local-user rule that looked at
// only one of the two sides would break this.
TEST(UserOrder, LocalUserComparesEqualToItself) {
    CUserManager users;
    users.SetLocalUserID(kLocal);
    RoomUserInfo me = User(kLocal, L"Me");
    EXPECT_EQ(users.CompareUser(me, me), 0);
}

// By name user 2 would come first, so the result from mainRoom can come only from its own local id
// 1. A local id shared between managers would make both give the same answer.
TEST(UserOrder, EachListUsesItsOwnLocalUser) {
    CUserManager mainRoom, groupRoom;
    mainRoom.SetLocalUserID(1);
    groupRoom.SetLocalUserID(2);
    RoomUserInfo a = User(1, L"B"), b = User(2, L"A");
    EXPECT_LT(mainRoom.CompareUser(a, b), 0);
    EXPECT_GT(groupRoom.CompareUser(a, b), 0);
}

struct ByIdCase {
    const char* what;
    uint32_t a, b;
    int expected;  // sign
};

void PrintTo(const ByIdCase& c, std::ostream* os) {
    *os << c.what;
}

class CompareById : public ::testing::TestWithParam<ByIdCase> {};

// This overload takes ids and compares the stored records behind them. The local id 7 is not added
// and appears in no case, so the results rest on the names and on whether an id is listed.
TEST_P(CompareById, ListedUsersByRecordMissingOnesFirst) {
    CUserManager users;
    users.SetLocalUserID(kLocal);
    RoomUserInfo anna = User(1, L"Anna"), bert = User(2, L"Bert");
    users.AddUser(anna);
    users.AddUser(bert);
    const ByIdCase& c = GetParam();
    int r = users.CompareUser(c.a, c.b);
    // Reduces the result to -1, 0 or 1, because only the sign matters: a result of -5 gives 0 - 1
    // = -1.
    EXPECT_EQ((r > 0) - (r < 0), c.expected) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Cases, CompareById,
                         ::testing::Values(ByIdCase{"a missing", 9, 1, -1}, ByIdCase{"b missing", 1, 9, 1},
                                           // Two missing ids are equivalent, so an id sort stays valid.
                                           ByIdCase{"both missing", 9, 10, 0},
                                           ByIdCase{"same missing", 9, 9, 0},
                                           ByIdCase{"both listed", 1, 2, -1},
                                           ByIdCase{"both listed, swapped", 2, 1, 1},
                                           ByIdCase{"same listed", 1, 1, 0}));

// ---- display names -----------------------------------------------------------------------

struct NameCase {
    // The text passed in, followed by the three fields expected afterwards. An expected "keep"
    // means that the first and last name were left alone.
    std::wstring given;
    std::wstring display, first, last;
};

void PrintTo(const NameCase& c, std::ostream* os) {
    *os << ::testing::PrintToString(c.given);
}

class FormatUserName : public ::testing::TestWithParam<NameCase> {};

TEST_P(FormatUserName, AddAndModifySplitAtTheLastSlash) {
    const NameCase& c = GetParam();
    CUserManager users;
    RoomUserInfo u = User(1, c.given);
    // A non-empty marker shows the difference between a name that was not touched and one set to
    // empty, as happens to the first name of "/zw".
    u.FirstName = L"keep";
    u.LastName = L"keep";
    users.AddUser(u);
    RoomUserInfo stored;
    ASSERT_TRUE(users.GetUser(1, stored));
    for (const RoomUserInfo* r : {&u, &stored}) {  // the caller's record is formatted too
        EXPECT_EQ(r->DisplayName, c.display);
        EXPECT_EQ(r->FirstName, c.first);
        EXPECT_EQ(r->LastName, c.last);
    }

    // Starts from the unsplit text again, because AddUser has already rewritten u and its display
    // name may no longer contain the slash.
    RoomUserInfo changed = User(1, c.given);
    ASSERT_TRUE(users.ModifyUser(1, changed));
    ASSERT_TRUE(users.GetUser(1, stored));
    EXPECT_EQ(stored.DisplayName, c.display);
}

// The last slash becomes a space and the parts on either side become first and last name, so
// "a/b/c" gives "a/b" and "c". A slash at the very end does not split, but one at the start does,
// which leaves an empty first name and a leading space.
INSTANTIATE_TEST_SUITE_P(
    Names, FormatUserName,
    ::testing::Values(NameCase{L"xy/zw", L"xy zw", L"xy", L"zw"}, NameCase{L"xy/", L"xy/", L"keep", L"keep"},
                      NameCase{L"a/b/c", L"a/b c", L"a/b", L"c"}, NameCase{L"/zw", L" zw", L"", L"zw"},
                      NameCase{L"plain", L"plain", L"keep", L"keep"}, NameCase{L"", L"", L"keep", L"keep"},
                      NameCase{L"\u674e/\u96f7", L"\u674e \u96f7", L"\u674e", L"\u96f7"}));

// ---- lists -------------------------------------------------------------------------------

// Users 1 local, 2 online, 3 offline, 4 in a group room, 5 offline in a group room.
class UserLists : public ::testing::Test {
protected:
    // Names run from B for user 1 to F for user 5, and the even ids 2 and 4 get right 3. The tests
    // below depend on these values for both filtering and order.
    void SetUp() override {
        users.SetLocalUserID(1);
        for (uint32_t id = 1; id <= 5; ++id) {
            RoomUserInfo u = User(id, std::wstring(1, static_cast<wchar_t>(L'A' + id)));
            u.Offline = (id == 3 || id == 5) ? 1 : 0;
            u.GroupState = (id == 4 || id == 5) ? 1 : 0;
            u.Right = (id % 2 == 0) ? 3 : 0;
            users.AddUser(u);
        }
    }
    CUserManager users;
};

struct FlagCase {
    uint32_t flags;
    std::set<uint32_t> ids;
};

void PrintTo(const FlagCase& c, std::ostream* os) {
    *os << "flags " << c.flags;
}

class UserListFlags : public UserLists, public ::testing::WithParamInterface<FlagCase> {};

// The flag cases concern selection alone, so the ids are compared as sets. The size check is still
// needed, because a set would hide a user listed twice.
TEST_P(UserListFlags, SelectByFlags) {
    Users out;
    users.GetUserList(out, GetParam().flags);
    std::vector<uint32_t> ids = Ids(out);
    EXPECT_EQ(std::set<uint32_t>(ids.begin(), ids.end()), GetParam().ids);
    EXPECT_EQ(ids.size(), GetParam().ids.size());
}

// Flag 1 admits offline users, 2 those in a group room and 4 the local user, while user 2 needs no
// flag. A user must pass every condition that applies: user 5 is both offline and in a group room,
// so it is absent for 5 (1 + 4) and 6 (2 + 4) and present for 3 and 7.
INSTANTIATE_TEST_SUITE_P(AllCombinations, UserListFlags,
                         ::testing::Values(FlagCase{0, {2}}, FlagCase{1, {2, 3}}, FlagCase{2, {2, 4}},
                                           FlagCase{3, {2, 3, 4, 5}}, FlagCase{4, {1, 2}},
                                           FlagCase{5, {1, 2, 3}}, FlagCase{6, {1, 2, 4}},
                                           FlagCase{7, {1, 2, 3, 4, 5}}));

TEST_F(UserLists, ResultIsSortedAndLocalFirst) {
    Users out;
    users.GetUserList(out, 7);
    // local, then online users (2 and 4 hold right 3: by name C, E), then offline ones (D, F).
    EXPECT_EQ(Ids(out), (std::vector<uint32_t>{1, 2, 4, 3, 5}));
}

// Results are added behind what the caller's list already holds, and the sort starts at the first
// new record. Nothing is merged either: user 1 is in the list beforehand and appears again, giving
// 99, 1, 1, 2.
TEST_F(UserLists, OnlyTheAppendedRecordsAreSorted) {
    Users out = {User(99, L"zz"), User(1, L"aa")};  // out of order on purpose
    users.GetUserList(out, 4);
    EXPECT_EQ(Ids(out), (std::vector<uint32_t>{99, 1, 1, 2}));
}

// A right of 0 switches the filter off instead of selecting users whose right is 0, of whom there
// are three. The flags still apply alongside it: with right 3 and flags 0, user 4 drops out
// because it is in a group room.
TEST_F(UserLists, RightListFiltersByRightWhenGiven) {
    Users hosts, everyone, onlineHosts;
    users.GetUserRightList(hosts, 3, 7);
    users.GetUserRightList(everyone, 0, 7);
    users.GetUserRightList(onlineHosts, 3, 0);
    EXPECT_EQ(Ids(hosts), (std::vector<uint32_t>{2, 4}));
    EXPECT_EQ(everyone.size(), 5u);
    EXPECT_EQ(Ids(onlineHosts), (std::vector<uint32_t>{2}));
}

// The online count ignores the list flags. It includes the local user and the one in a group room,
// so users 1, 2 and 4 make 3.
TEST_F(UserLists, CountsAndLookups) {
    EXPECT_EQ(users.GetUserCount(), 5u);
    EXPECT_EQ(users.GetOnlineUserCount(), 3u);
    RoomUserInfo u;
    EXPECT_TRUE(users.GetLocalUser(u));
    EXPECT_EQ(u.UserID, 1u);
    EXPECT_FALSE(users.GetUser(42, u));
}

// User 5 is added before user 3 under the same name, yet 3 is found, so the lowest id decides and
// not the order of adding. Case counts here, unlike in SearchUser, and a null name simply finds
// nobody.
TEST(UserLookup, ByAccountNameExactlyFirstInIdOrder) {
    CUserManager users;
    RoomUserInfo a = User(5), b = User(3), c = User(4);
    a.Name = L"ann";
    b.Name = L"ann";
    c.Name = L"Ann";
    users.AddUser(a);
    users.AddUser(b);
    users.AddUser(c);
    RoomUserInfo out;
    ASSERT_TRUE(users.GetUserByUserName(L"ann", out));
    EXPECT_EQ(out.UserID, 3u);
    ASSERT_TRUE(users.GetUserByUserName(L"Ann", out));
    EXPECT_EQ(out.UserID, 4u);
    EXPECT_FALSE(users.GetUserByUserName(L"an", out));
    EXPECT_FALSE(users.GetUserByUserName(nullptr, out));
}

// ---- search ------------------------------------------------------------------------------

struct SearchCase {
    const wchar_t* text;
    std::vector<uint32_t> ids;
};

// The null case needs its own branch, because building a std::wstring from a null pointer is
// undefined.
void PrintTo(const SearchCase& c, std::ostream* os) {
    *os << (c.text ? ::testing::PrintToString(std::wstring(c.text)) : std::string("null"));
}

class SearchUser : public ::testing::TestWithParam<SearchCase> {
protected:
    void SetUp() override {
        Add(1, L"Alice", 0, 0);
        Add(2, L"Bob", 0, 0);
        Add(3, L"\u00c5sa Lind", 0, 0);
        Add(4, L"Carla", 1, 0);    // offline
        Add(5, L"Dave Li", 0, 1);  // right 1 is never found
        Add(6, L"", 0, 0);
        Add(7, L"Malin", 0, 3);
    }
    void Add(uint32_t id, const wchar_t* name, uint8_t offline, uint8_t right) {
        RoomUserInfo u = User(id, name);
        u.Offline = offline;
        u.Right = right;
        users.AddUser(u);
    }
    CUserManager users;
};

// The expected ids are compared in order. For "li" they are 1, 3, 7, in ascending id; by the list
// ordering rules user 7 would come ahead of both because of right 3. Results are therefore not in
// display order.
TEST_P(SearchUser, FindsTheTextAsASubstringIgnoringCase) {
    Users out;
    users.SearchUser(GetParam().text, out);
    EXPECT_EQ(Ids(out), GetParam().ids);
}

// The empty text finds nobody, even though it is a substring of every name. Spaces are not
// trimmed, so "ob " misses Bob.
INSTANTIATE_TEST_SUITE_P(
    Texts, SearchUser,
    ::testing::Values(SearchCase{L"li", {1, 3, 7}}, SearchCase{L"LI", {1, 3, 7}}, SearchCase{L"lice", {1}},
                      SearchCase{L"\u00e5SA", {3}},  // non-ASCII letters fold too
                      SearchCase{L"ob", {2}}, SearchCase{L"bo", {2}}, SearchCase{L"ob ", {}},
                      SearchCase{L"ae", {}},     // shares letters with many names, contains none
                      SearchCase{L"il", {}},     // order matters
                      SearchCase{L"carla", {}},  // offline
                      SearchCase{L"dave", {}},   // right 1
                      SearchCase{L"", {}}, SearchCase{nullptr, {}}));

TEST(SearchUserAppend, KeepsWhatOutHeld) {
    CUserManager users;
    RoomUserInfo u = User(1, L"Alice");
    users.AddUser(u);
    Users out = {User(9, L"x")};
    users.SearchUser(L"al", out);
    EXPECT_EQ(Ids(out), (std::vector<uint32_t>{9, 1}));
}

// ---- presenter, host, offline ------------------------------------------------------------

class Roles : public ::testing::Test {
protected:
    // A DataState of 2 is what marks a user as presenting; other values, such as the 1 used
    // further down, do not.
    RoomUserInfo Presenter(uint32_t id) {
        RoomUserInfo u = User(id, L"p");
        u.DataState = 2;
        return u;
    }
    CUserManager users;
};

// AddUser picks up both roles from the record itself: DataState 2 sets the data user id and right
// 3 sets the host id. No separate call assigns them.
TEST_F(Roles, AddRecordsPresenterAndHost) {
    RoomUserInfo p = Presenter(2), h = User(3, L"h");
    h.Right = 3;
    users.AddUser(p);
    users.AddUser(h);
    EXPECT_EQ(users.GetDataUserID(), 2u);
    EXPECT_TRUE(users.HasDataUser());
    EXPECT_EQ(users.GetPresenterID(), 2u);
    EXPECT_EQ(users.GetHostUserID(), 3u);
    RoomUserInfo out;
    ASSERT_TRUE(users.GetDataUser(out));
    EXPECT_EQ(out.UserID, 2u);
}

// Adding a listed id does not update its record; ModifyUser is the call for that. The role ids are
// still taken from the rejected record, so GetDataUserID names user 2 while the scan in
// GetPresenterID finds nobody.
TEST_F(Roles, AddOfAListedIdKeepsTheRecordButTakesItsRoles) {
    RoomUserInfo first = User(2, L"first");
    users.AddUser(first);
    RoomUserInfo again = Presenter(2);
    again.DisplayName = L"second";
    again.Right = 3;
    users.AddUser(again);
    RoomUserInfo out;
    ASSERT_TRUE(users.GetUser(2, out));
    EXPECT_EQ(out.DisplayName, L"first");
    EXPECT_EQ(out.DataState, 0);
    EXPECT_EQ(users.GetDataUserID(), 2u);
    EXPECT_EQ(users.GetHostUserID(), 2u);
    EXPECT_EQ(users.GetPresenterID(), 0u);  // no stored record presents
}

// The host id is remembered from the add and survives both the loss of right 3 and the removal of
// the user. It can thus name someone who is no longer listed, so a caller must be ready for a
// failed lookup.
TEST_F(Roles, HostIsTheLastAddedWithRightThreeAndModifyLeavesIt) {
    RoomUserInfo a = User(1), b = User(2);
    a.Right = b.Right = 3;
    users.AddUser(a);
    users.AddUser(b);
    EXPECT_EQ(users.GetHostUserID(), 2u);
    RoomUserInfo demoted = b;
    demoted.Right = 0;
    ASSERT_TRUE(users.ModifyUser(2, demoted));
    EXPECT_EQ(users.GetHostUserID(), 2u);
    users.RemoveUser(2);
    EXPECT_EQ(users.GetHostUserID(), 2u);
}

// Users 2 and 3 both present, and the later add decides the data user. Taking user 2 out of state
// 2 resets the id to 0 and does not hand it on to user 3, although GetPresenterID still finds 3.
TEST_F(Roles, ModifyMovesThePresenter) {
    RoomUserInfo p2 = Presenter(2), p3 = Presenter(3), u4 = User(4);
    users.AddUser(p3);
    users.AddUser(p2);
    users.AddUser(u4);
    ASSERT_EQ(users.GetDataUserID(), 2u);

    RoomUserInfo applying = Presenter(2);
    applying.DataState = 1;
    ASSERT_TRUE(users.ModifyUser(2, applying));
    EXPECT_EQ(users.GetDataUserID(), 0u);
    EXPECT_EQ(users.GetPresenterID(), 3u);  // a scan, independent of the data user id

    RoomUserInfo presenting = Presenter(4);
    ASSERT_TRUE(users.ModifyUser(4, presenting));
    EXPECT_EQ(users.GetDataUserID(), 4u);

    // A failed modify must have no side effects: the unlisted user neither takes over the
    // presenter role nor gets added.
    RoomUserInfo absent = Presenter(9);
    EXPECT_FALSE(users.ModifyUser(9, absent));
    EXPECT_EQ(users.GetDataUserID(), 4u);
    EXPECT_EQ(users.GetUserCount(), 3u);
}

// Removal resets the data user id, in contrast to the host id, so GetDataUser cannot point at a
// user who has gone.
TEST_F(Roles, RemoveOfThePresenterClearsIt) {
    RoomUserInfo p = Presenter(2);
    users.AddUser(p);
    users.RemoveUser(2);
    EXPECT_EQ(users.GetDataUserID(), 0u);
    EXPECT_FALSE(users.HasDataUser());
    RoomUserInfo out;
    EXPECT_FALSE(users.GetDataUser(out));
    EXPECT_EQ(users.GetUserCount(), 0u);
}

// Going offline keeps the record in the list but ends whatever the user was doing. The states are
// set to non-zero values first, so that the zeros afterwards can come only from UserOffline.
TEST_F(Roles, OfflinePresenterStaysListedWithoutItsStates) {
    RoomUserInfo p = Presenter(2);
    p.VNCState = 1;
    p.GroupState = 1;
    p.WBMarkState = 2;
    p.Audio.State = 2;
    p.Audio.Present = 1;
    p.Right = 3;
    users.AddUser(p);
    users.UserOffline(2);
    EXPECT_EQ(users.GetDataUserID(), 0u);
    EXPECT_EQ(users.GetUserCount(), 1u);
    EXPECT_EQ(users.GetOnlineUserCount(), 0u);
    RoomUserInfo out;
    ASSERT_TRUE(users.GetUser(2, out));
    EXPECT_EQ(out.Offline, 1);
    EXPECT_EQ(out.DataState, 0);
    EXPECT_EQ(out.VNCState, 0);
    EXPECT_EQ(out.GroupState, 0);
    EXPECT_EQ(out.WBMarkState, 0);
    EXPECT_EQ(out.Audio.State, 0);
    EXPECT_EQ(out.Audio.Present, 0);
    EXPECT_EQ(out.Right, 3);  // everything else stays
}

TEST_F(Roles, ClearKeepsTheIdsButTheDataUser) {
    RoomUserInfo p = Presenter(2);
    p.Right = 3;
    users.AddUser(p);
    users.SetLocalUserID(2);
    users.SetAccountUserID(77);
    users.SetShowUserTree(-1);
    // One entry is stored so that the empty list at the end proves it was cleared. GetDeptList
    // still returns true for an empty list.
    users.SetDeptList({DeptNodeInfo{}});
    users.Clear();
    EXPECT_EQ(users.GetUserCount(), 0u);
    EXPECT_EQ(users.GetDataUserID(), 0u);
    EXPECT_EQ(users.GetLocalUserID(), 2u);
    EXPECT_EQ(users.GetAccountUserID(), 77u);
    EXPECT_EQ(users.GetHostUserID(), 2u);
    EXPECT_EQ(users.GetShowUserTree(), -1);  // widened with its sign
    std::list<DeptNodeInfo> depts;
    ASSERT_TRUE(users.GetDeptList(depts));
    EXPECT_TRUE(depts.empty());
}

// Two users with two channels each catch a reset that stops at the first user or channel. Only the
// receive flag is cleared; the channel state stays at 2.
TEST(VideoRecvState, ResetClearsEveryChannelOfEveryUser) {
    CUserManager users;
    for (uint32_t id = 1; id <= 2; ++id) {
        RoomUserInfo u = User(id);
        for (uint8_t ch = 0; ch < 2; ++ch) {
            VideoChannel c;
            c.ID = ch;
            c.RecvVideo = 1;
            c.State = 2;
            u.VideoChannels.AddChannel(c);
        }
        users.AddUser(u);
    }
    users.ResetVideoRecvState();
    for (uint32_t id = 1; id <= 2; ++id) {
        RoomUserInfo out;
        ASSERT_TRUE(users.GetUser(id, out));
        EXPECT_FALSE(out.VideoChannels.IsRecvVideo());
        EXPECT_EQ(out.VideoChannels.GetChannelState(1), 2);
    }
}

// ---- user tree ---------------------------------------------------------------------------

DeptNodeInfo Entry(const wchar_t* id, const wchar_t* parent, int kind = DeptNodeInfo::kDept) {
    // The name is derived from the id, so "A" is called "name A".
    DeptNodeInfo e;
    e.Kind = kind;
    e.ID = id;
    e.Name = std::wstring(L"name ") + id;
    e.ParentID = parent;
    return e;
}

std::vector<int> Levels(const std::list<DeptNodeInfo>& list) {
    std::vector<int> levels;
    for (const auto& e : list) levels.push_back(e.Level);
    return levels;
}

// An entry sits one level below the first earlier entry whose id equals its parent id, or at level
// 1 if there is none. F gets 1 + 1 = 2 from the first A; the second A, at level 4, would have
// given 5. Parents must therefore precede their children in the list.
TEST(UserTree, LevelsFollowEarlierParentsOnly) {
    CUserManager users;
    users.SetDeptList({
        Entry(L"A", L""),   // 1
        Entry(L"B", L"A"),  // 2
        Entry(L"C", L"B"),  // 3
        Entry(L"D", L"E"),  // 1: its parent comes later
        Entry(L"E", L""),   // 1
        Entry(L"A", L"C"),  // a second A: level 4, but children still follow the first A
        Entry(L"F", L"A"),  // 2
    });
    std::list<DeptNodeInfo> tree;
    ASSERT_TRUE(users.GetUserTreeNodeList(tree));
    EXPECT_EQ(Levels(tree), (std::vector<int>{1, 2, 3, 1, 1, 4, 2}));
    std::list<DeptNodeInfo> nodes;
    ASSERT_TRUE(users.GetNodeList(nodes));
    EXPECT_TRUE(nodes.empty());  // the tree is the department list
}

// An empty parent id is looked up like any other id and does not by itself mean the top level. The
// first entry has an unknown parent and gets level 1, and its empty id then makes it the parent of
// "n", at level 2.
TEST(UserTree, EmptyIdsMatchEmptyParents) {
    CUserManager users;
    users.SetNodeList({Entry(L"", L"x", DeptNodeInfo::kNode), Entry(L"n", L"", DeptNodeInfo::kNode)});
    std::list<DeptNodeInfo> nodes;
    ASSERT_TRUE(users.GetNodeList(nodes));
    EXPECT_EQ(Levels(nodes), (std::vector<int>{1, 2}));
}

// The department id is chosen even when a node id is also set. The answer comes from the record
// passed in, so the user need not be listed.
TEST(UserTree, UserPlaceIsItsDepartment) {
    CUserManager users;
    RoomUserInfo u = User(1);
    u.DeptID = L"D7";
    u.UserNodeID = L"N1";
    EXPECT_EQ(users.GetUserTreeParentNodeID(u), L"D7");
}

}  // namespace
