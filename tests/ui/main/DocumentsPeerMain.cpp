// The documents-page tests against the document and file peers build one application object
// each, on the offscreen platform, with the framework's file modules installed as the program
// installs them; every folder the client and Qt write to is a temporary one.
#include <gtest/gtest.h>

#include <QByteArray>

#include "app/shell/KorvaniMain.h"
#include "file/filemanager/FileManagerModule.h"
#include "file/filemp/FileMPModule.h"
#include "platform/Paths.h"
#include "support/TestSupport.h"

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    kvtest::TempDir home;
    platform::setHomeDirOverride(home.path());
    qputenv("HOME", home.path().c_str());
    qputenv("XDG_RUNTIME_DIR", home.path().c_str());
    qputenv("XDG_CONFIG_HOME", home.file("config").c_str());
    qputenv("XDG_CACHE_HOME", home.file("cache").c_str());
    static const ComponentEntry modules[] = {PMDll_FileMP, PMDll_FileManager};
    installFrameworkModules(modules, int32_t(sizeof modules / sizeof modules[0]));
    return RUN_ALL_TESTS();
}
