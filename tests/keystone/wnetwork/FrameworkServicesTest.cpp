// The framework's shared services with the network among them: the order of start and
// release as the "Keystone" log records it, and the service interfaces the factory hands out.
#include <arpa/inet.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "keystone/framework/ComponentEntrys.h"
#include "keystone/framework/FrameUnknown.h"
#include "keystone/framework/FrameWork.h"
#include "keystone/framework/FrameworkIds.h"
#include "keystone/framework/MemoryAllocatorInterfaces.h"
#include "keystone/framework/NetworkService.h"
#include "keystone/framework/FrameworkLogFile.h"
#include "keystone/wnetwork/FWNetwork.h"
#include "platform/Paths.h"
#include "support/TestSupport.h"

namespace {

// Starts the framework with the network service plugged in, inside temporary directories, and
// takes it down again after each test. One test compares the log of a whole start and release with
// the expected lines; the other takes each service interface in turn and watches the framework
// object's reference count. Both work through the component factory that the start hands out, and
// the log files are read back from the temporary module directory.
class FrameworkServicesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The overrides come before the start, so that the framework's files land in the temporary
        // directories.
        platform::setHomeDirOverride(home_.path());
        platform::setExecutableDirOverride(module_.path());
        std::filesystem::create_directories(home_.path() + "/Documents");
        ASSERT_EQ(FWSetComponentEntrys(nullptr, 0), S_OK);
        // Registered before the framework starts, since the start is what brings the network up.
        ASSERT_EQ(FWSetNetworkService(&CFWNetwork::CreateService), S_OK);
        ASSERT_EQ(FWInitFrameWorkFromPath(0, L"/opt/korvani/framework", L"", &factory_), S_OK);
        ASSERT_NE(factory_, nullptr);
    }
    void TearDown() override {
        Release();
        EXPECT_EQ(FWSetNetworkService(nullptr), S_OK);
        // Checked after the release: an object still counted here means a reference was leaked.
        EXPECT_EQ(FRAMEWORKSDK::CFrameBaseObject::ObjectsActive(), 0);
        platform::setExecutableDirOverride("");
        platform::setHomeDirOverride("");
    }
    // May run twice: the log test calls it to get the release lines, then TearDown calls it again.
    // Clearing the pointer keeps the factory from being released a second time.
    void Release() {
        if (factory_) factory_->Release();
        factory_ = nullptr;
        FWReleaseFrameWork();
    }
    // The framework object's reference count now.
    uint32_t Count() {
        // AddRef returns the count including the new reference, so with 3 held it returns 4 and
        // the result is 3.
        uint32_t count = factory_->AddRef();
        factory_->Release();
        return count - 1;
    }

    kvtest::TempDir home_, module_;
    IComponentFactory* factory_ = nullptr;
};

TEST_F(FrameworkServicesTest, StartAndReleaseWriteTheirLinesInOrderInTheKeystoneLog) {
    void* out = nullptr;
    ASSERT_EQ(factory_->QueryInterface(IID_IWNetwork, &out), S_OK);
    // The void pointer is read as IUnknown first and then cast down, so that the compiler applies
    // any offset between the two types.
    IWNetwork* network = static_cast<IWNetwork*>(static_cast<IUnknown*>(out));
    WBASE_NOTIFY none = WBASELIB::MakeFunctionNotify(nullptr, 0, 0);
    const uint16_t port = static_cast<uint16_t>(kvtest::freeLoopbackPort(true));
    const uint32_t udp = network->UDP_Create(htonl(INADDR_LOOPBACK), port, &none, 0);
    // The first socket of a fresh layer gets id 1; the log lines checked further down name the
    // same id.
    EXPECT_EQ(udp, 1u);
    EXPECT_EQ(network->UDP_Close(udp), WNET_OK);
    network->Release();
    // Released here rather than in TearDown, because the release lines must be in the log before
    // it is read.
    Release();

    // The lists are compared whole, so a missing, extra or swapped line fails. The release runs
    // the start backwards: network, timers, memory, components, and the log center last.
    EXPECT_EQ(fwlog::FrameworkLines(module_.path()),
              (std::vector<std::string>{
                  "InitFrameWork::Finish init log allocator.\n",
                  "TryLoadComponentDll,Call function failed.\n",
                  "InitFrameWork::Finish load components.\n",
                  "InitFrameWork::Finish init memory allocator.\n",
                  "InitFrameWork::Finish start timer allocator.\n",
                  "InitFrameWork::Finish init network,runserver = 0.\n",
                  "InitFrameWork::Finish init IPList.\n",
                  "InitFrameWork::Framework init success.\n",
                  "ReleaseFrameWork::Released network.\n",
                  "ReleaseFrameWork::stoped timer allocator.\n",
                  "ReleaseFrameWork::cleared memory.\n",
                  "ReleaseFrameWork::freed all components.\n",
                  "ReleaseFrameWork::released log center.\n",
              }));
    // The pool is set up between the module registration and its own line: 128 bytes to 8 MiB.
    const std::vector<std::string> keystone = fwlog::LoggerLines(module_.path(), "Keystone");
    // Gives the index of the first line containing the text, or the number of lines if there is
    // none. That is why the pool's index is checked against the size before it is compared with
    // others.
    auto at = [&](const std::string& text) {
        return std::find_if(keystone.begin(), keystone.end(),
                            [&](const std::string& line) { return line.find(text) != std::string::npos; }) -
               keystone.begin();
    };
    // The numbers agree with sizes that double from 128: 1 << 7 is 128, and 16 doublings give
    // 8388608, which makes 17 sizes.
    const auto pool = at("MaxSize = 8388608,IncCount = 10,ArraySize = 17,Shift = 7.");
    ASSERT_LT(pool, static_cast<long>(keystone.size()));
    EXPECT_GT(pool, at("InitFrameWork::Finish load components."));
    EXPECT_LT(pool, at("InitFrameWork::Finish init memory allocator."));

    // The socket layer logs into its own logger "Network" once the framework handed it over.
    const std::vector<std::string> net = fwlog::LoggerLines(module_.path(), "Network");
    auto has = [&](const std::string& text) {
        return std::any_of(net.begin(), net.end(),
                           [&](const std::string& line) { return line.find(text) != std::string::npos; });
    };
    EXPECT_TRUE(has("Create udp sock success,sockID = 1,"));
    EXPECT_TRUE(has("Created udp sock 1."));
    // Detached before the layer stops: its release writes nothing.
    EXPECT_FALSE(has("WNET_Release::"));
}

TEST_F(FrameworkServicesTest, ServiceInterfacesCountOnTheFrameworkAndNeverDestroyIt) {
    const int32_t objects = FRAMEWORKSDK::CFrameBaseObject::ObjectsActive();
    EXPECT_EQ(objects, 7);  // the framework object and its six services
    struct Case {
        const char* name;
        const _GUID* iid;
    };
    for (const Case& c :
         {Case{"timers", &IID_ITimerAllocator}, Case{"memory", &IID_IMemoryAllocator},
          Case{"network", &IID_IWNetwork}, Case{"log center", &IID_ILogCenter},
          Case{"component logs", &IID_IWLogAllocator}, Case{"address list", &IID_IIPConfig}}) {
        SCOPED_TRACE(c.name);
        const uint32_t before = Count();
        void* out = nullptr;
        ASSERT_EQ(factory_->QueryInterface(*c.iid, &out), S_OK);
        IUnknown* service = static_cast<IUnknown*>(out);
        ASSERT_NE(service, nullptr);
        // A reference to a service is counted on the framework object, so one query raises that
        // count by exactly one.
        EXPECT_EQ(Count(), before + 1);
        // The service's own QueryInterface reaches the framework object as well.
        void* factoryAgain = nullptr;
        ASSERT_EQ(service->QueryInterface(IID_IComponentFactory, &factoryAgain), S_OK);
        EXPECT_EQ(factoryAgain, static_cast<void*>(factory_));
        // Gives back the reference taken through the service's QueryInterface; the next line gives
        // back the one from the factory's query.
        factory_->Release();
        service->Release();
        EXPECT_EQ(Count(), before);
        // Releasing more than was taken never destroys the framework or the service.
        for (int i = 0; i < 3; ++i) service->Release();
        EXPECT_EQ(FRAMEWORKSDK::CFrameBaseObject::ObjectsActive(), objects);
        // The three extra releases came off the framework's own count. Adding them back restores
        // it, so the next row and TearDown start from a true count.
        for (int i = 0; i < 3; ++i) factory_->AddRef();
    }
    // The pool still serves after all that.
    void* out = nullptr;
    ASSERT_EQ(factory_->QueryInterface(IID_IMemoryAllocator, &out), S_OK);
    IMemoryAllocator* memory = static_cast<IMemoryAllocator*>(static_cast<IUnknown*>(out));
    IWBuffer* buffer = nullptr;
    ASSERT_EQ(memory->Alloc(1000, &buffer), S_OK);
    uint32_t capacity = 0;
    EXPECT_EQ(buffer->GetBufferLen(&capacity), S_OK);
    // The capacity is that of the pool's block, not the 1000 bytes asked for: 128, 256 and 512 are
    // too small, so 1024 serves.
    EXPECT_EQ(capacity, 1024u);
    // The buffer goes back to the pool before the reference to the allocator is dropped.
    buffer->Release();
    memory->Release();
}

}  // namespace
