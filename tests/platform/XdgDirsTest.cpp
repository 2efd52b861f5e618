/*
 * Checks how the config, data and state folders are resolved from the XDG variables, the home
 * folder and an override. The first test puts one value at a time into all three variables through
 * ScopedEnv and compares the folders that come back; the second lays a config override over a
 * variable and then lifts it. Both overrides are set by free functions and outlast the test body,
 * so each test passes an empty string to its own before it ends.
 */
#include "platform/Paths.h"
#include "platform/XdgDirs.h"
#include "support/TestSupport.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace {

// Sets or clears an environment variable for one scope.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        // The old value is copied before setenv runs, since that call may change the string getenv
        // points to.
        if (const char* old = std::getenv(name)) old_ = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv() {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }

private:
    // Kept as a bare pointer, so the name must outlive the object; string literals do.
    const char* name_;
    // Empty when the variable was absent, so the destructor can tell that from a variable set to
    // an empty string.
    std::optional<std::string> old_;
};

// The variable when it is absolute, else the folder under the home folder: a relative or empty
// value would name a folder under whatever the working folder happens to be.
TEST(XdgDirs, VariableWhenAbsoluteElseUnderHome) {
    kvtest::TempDir tmp;
    platform::setHomeDirOverride(tmp.path());
    struct Case {
        const char* value;
        std::string config;
        std::string data;
        std::string state;
    };
    const Case cases[] = {
        {"/cfg/x", "/cfg/x", "/cfg/x", "/cfg/x"},
        {"/cfg/x//", "/cfg/x", "/cfg/x", "/cfg/x"},
        {"relative/x", tmp.path() + "/.config", tmp.path() + "/.local/share", tmp.path() + "/.local/state"},
        {"", tmp.path() + "/.config", tmp.path() + "/.local/share", tmp.path() + "/.local/state"},
        {nullptr, tmp.path() + "/.config", tmp.path() + "/.local/share", tmp.path() + "/.local/state"},
    };
    for (const auto& c : cases) {
        const std::string shown = c.value ? c.value : "(unset)";
        ScopedEnv config("XDG_CONFIG_HOME", c.value);
        ScopedEnv data("XDG_DATA_HOME", c.value);
        ScopedEnv state("XDG_STATE_HOME", c.value);
        EXPECT_EQ(platform::configHomeDir(), c.config) << shown;
        EXPECT_EQ(platform::dataHomeDir(), c.data) << shown;
        EXPECT_EQ(platform::stateHomeDir(), c.state) << shown;
    }
    platform::setHomeDirOverride("");
}

TEST(XdgDirs, ConfigOverrideWinsUntilCleared) {
    ScopedEnv config("XDG_CONFIG_HOME", "/from/env");
    platform::setConfigHomeOverride("/from/test/");
    EXPECT_EQ(platform::configHomeDir(), "/from/test");
    platform::setConfigHomeOverride("");
    EXPECT_EQ(platform::configHomeDir(), "/from/env");
}

}  // namespace
