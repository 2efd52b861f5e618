// What the settings page tests share: a data container over a real configuration in a
// temporary folder, a real user manager, a message writer that records renames, and a video
// device that records the captures it was asked for.
#pragma once

#include <QString>

#include <memory>
#include <string>
#include <vector>

#include "core/ContainerFakes.h"
#include "core/NullConfDataContainer.h"
#include "core/RecordingConf.h"
#include "core/config/ConfConfig.h"
#include "core/records/UserManager.h"
#include "platform/CredentialStore.h"
#include "support/TestSupport.h"
#include "ui/main/UiMainShell.h"

namespace settingstest {

// Stands in for the program's data container so that settings pages can run without a server or a
// camera. The pages reach it through uimain::setContainer, called when the container is made and
// undone when it goes, so two containers must not live at once. Configuration and users are the
// real classes, while renames, captures and applied video settings are appended to vectors in the
// order they arrive, for the tests to compare.
class RenameWriter : public kvtest::RecordingMsgWriter {
public:
    void WriteModifyMeetingName(const char* utf8Name) override { names.emplace_back(utf8Name); }
    std::vector<std::string> names;
};

class CaptureDevice : public kvtest::FakeVideoDevice {
public:
    CaptureDevice(kvtest::CallLog& log, int cameras) : FakeVideoDevice(log, "video", cameras) {}
    HRESULT StartCapture(Video_CapEnc_Param* p) override {
        // Copies the struct, so the record keeps the values of this call even if the caller reuses
        // its own.
        captures.push_back(*p);
        return S_OK;
    }
    int GetVideoInputCount() override { return int(inputs.size()); }
    HRESULT GetVideoInputInfo(int i, wchar_t* name, uint32_t size, int* type) override {
        std::wcsncpy(name, inputs.at(size_t(i)).c_str(), size - 1);
        // Input 0 reports type 10 and input 1 type 11, so an index taken for a type, or the
        // reverse, does not match.
        if (type) *type = i + 10;
        return S_OK;
    }
    HRESULT GetCapDeviceInfo(int, wchar_t* name, uint32_t size) override {
        std::wcsncpy(name, L"Test Camera", size - 1);
        return S_OK;
    }
    std::vector<Video_CapEnc_Param> captures;
    std::vector<std::wstring> inputs{L"Composite", L"S-Video"};
};

class Container : public kvtest::NullConfDataContainer {
public:
    Container() : config(&secrets) {
        // The folder must be set before the configuration is initialised and loaded, and the
        // container is published last, when pages can already read from it.
        const std::wstring path = QString::fromStdString(dir.path()).toStdWString();
        config.SetConfigPath(path, path);
        config.InitConfig();
        config.LoadConfig(nullptr);
        uimain::setContainer(this);
    }
    ~Container() override { uimain::setContainer(nullptr); }

    IConfConfig* GetConfConfig() override { return &config; }
    IUserManager* GetUserManager() override { return &users; }
    IConfMsgWriter* GetMsgWriter() override { return &writer; }
    bool IsWebLogin() override { return webLogin; }
    bool IsInMeeting() override { return inMeeting; }
    // Channel 0 alone has a device, and a null `video` means a computer without a camera. Both
    // pointers are borrowed from the test.
    IVideoDevice* GetVideoDevice(int channel) override { return channel == 0 ? video : nullptr; }
    IVideoRenderManager* GetLocalVideoRender(int channel) override {
        return channel == 0 ? preview : nullptr;
    }
    bool ApplyVideoParam(VideoParam& param) override {
        applied.push_back(param);
        return applyResult;
    }

    // Members are destroyed in reverse order: the folder and the password keeper must outlive
    // `config`, which uses both.
    kvtest::TempDir dir;
    // The passwords' keeper; switched off it stands for a computer without a keyring.
    platform::SyntheticCredentialStore secrets;
    CConfConfig config;
    CUserManager users;
    RenameWriter writer;
    bool webLogin = true;
    bool inMeeting = false;
    IVideoDevice* video = nullptr;
    IVideoRenderManager* preview = nullptr;
    bool applyResult = true;
    std::vector<VideoParam> applied;
};

}  // namespace settingstest
