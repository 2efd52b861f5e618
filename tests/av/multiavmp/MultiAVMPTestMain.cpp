// The media transport's tests keep the QoS layer's "QosCfg.xml" in a temporary home folder,
// never the real one.
#include <gtest/gtest.h>

#include <memory>

#include "platform/Paths.h"
#include "support/TestSupport.h"

namespace {

class TempHome final : public ::testing::Environment {
public:
    void SetUp() override {
        dir_ = std::make_unique<kvtest::TempDir>();
        platform::setHomeDirOverride(dir_->path());
    }
    void TearDown() override {
        platform::setHomeDirOverride("");
        dir_.reset();
    }

private:
    std::unique_ptr<kvtest::TempDir> dir_;
};

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new TempHome);
    return RUN_ALL_TESTS();
}
