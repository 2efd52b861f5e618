// Watches files for changes and tells the interested objects. This platform gives it no
// change notification, so nothing is watched and no OnFileUpdate is ever delivered; the
// configuration it would re-read takes effect at the next start.
#pragma once

#include "keystone/baselib/WLock.h"
#include "keystone/baselib/WThread.h"
#include "keystone/framework/ILogCenter.h"

#include <string>

class CFileUpdateMonitor : public WBASELIB::WThread {
public:
    bool Start(const char* folder);
    void Stop();
    // Records nothing on this platform.
    bool AddFile(const char* path, IFileUpdateNotify* notify);
    uint32_t ThreadProcEx() override { return 0; }

private:
    std::string m_folder;
    WBASELIB::WLock m_lock;
};
