// The process-wide object id counter as a fresh process sees it. A binary of its own: any
// other test that creates objects would move the counter first.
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

}  // namespace
