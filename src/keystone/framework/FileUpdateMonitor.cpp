/*
 * Stores the folder name under the lock and accepts files without registering them or starting a
 * thread.
 */
#include "keystone/framework/FileUpdateMonitor.h"

bool CFileUpdateMonitor::Start(const char* folder) {
    WBASELIB::WAutoLock guard(&m_lock);
    m_folder = folder ? folder : "";
    return true;
}

void CFileUpdateMonitor::Stop() {}

bool CFileUpdateMonitor::AddFile(const char*, IFileUpdateNotify*) {
    WBASELIB::WAutoLock guard(&m_lock);
    return true;
}
