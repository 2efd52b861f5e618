// The process-wide object id counter as a fresh process sees it, then with the local user's
// id space. A binary of its own: any other test that creates objects would move the counter
// first.
#include <gtest/gtest.h>

#include <memory>

#include "whiteboard/engine/IDrawObject.h"
#include "whiteboard/engine/KVPage.h"

namespace {

int NextId(CKVPage& page) {
    std::unique_ptr<korvani::IDrawObject> o(page.NewDrawObject(0));
    return o->GetObjectId();
}

TEST(ObjectIdSequenceTest, RunsFromOneToTheEndOfTheSpaceThenWrapsSkippingHeldIds) {
    CKVPage page;
    for (int expected = 1; expected < CKVPage::kObjectIdSpace; ++expected) ASSERT_EQ(NextId(page), expected);
    EXPECT_EQ(NextId(page), 0);
    EXPECT_EQ(NextId(page), 1);

    // Around the wrap once more, with the last id and 0 held on the page.
    for (int id : {CKVPage::kObjectIdSpace - 1, 0}) {
        korvani::IDrawObject* held = page.NewDrawObject(0);
        held->SetObjectId(id);
        page.AddDrawObject(held);
    }
    int id = 0;
    for (int i = 0; i < CKVPage::kObjectIdSpace && id != CKVPage::kObjectIdSpace - 2; ++i) id = NextId(page);
    ASSERT_EQ(id, CKVPage::kObjectIdSpace - 2);
    EXPECT_EQ(NextId(page), 1);
}

// After the sequence above (tests run in file order): once the local user is known, ids lie
// in that user's own space, apart from other users' and from the plain counter's 0..65534.
TEST(ObjectIdSequenceTest, WithAnOwnerEachUserHasASpaceOfItsOwn) {
    CKVPage page;
    struct Owner {
        uint32_t user;
        int64_t base;
    };
    const Owner owners[] = {
        {1001, 1002LL * 65536}, {1002, 1003LL * 65536}, {0, 65536}, {32766, 32767LL * 65536}};
    for (const Owner& o : owners) {
        SCOPED_TRACE(o.user);
        CKVPage::SetObjectIdOwner(o.user);
        for (int i = 0; i < 3; ++i) {
            const int64_t id = NextId(page);
            EXPECT_GE(id, o.base);
            EXPECT_LT(id, o.base + CKVPage::kObjectIdSpace);
        }
    }
    // Around the end of the space, with the ids of a plain counter held on the page: the
    // owner's ids never meet them.
    CKVPage::SetObjectIdOwner(1001);
    for (int id : {1, 2, 3}) {
        korvani::IDrawObject* old = page.NewDrawObject(0);
        old->SetObjectId(id);
        page.AddDrawObject(old);
    }
    for (int i = 0; i < CKVPage::kObjectIdSpace + 5; ++i) {
        const int id = NextId(page);
        ASSERT_GE(id, 1002 * 65536);
        ASSERT_LE(id, 1002 * 65536 + CKVPage::kObjectIdSpace - 1);
    }
}

}  // namespace
