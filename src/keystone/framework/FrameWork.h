// Starting and stopping the framework: the application starts it once from its component
// folder, gets the component factory and releases the framework at exit.
// Threads: start and release run on the application's main thread.
#pragma once

#include <cstdint>

#include "keystone/framework/ComponentDll.h"
#include "keystone/framework/ComponentFactory.h"

// Set while the framework is started.
extern bool g_bFrameworkInitialized;
// The framework module's whole registration table, filled by the first start.
extern ComponentDll g_FrameWorkDllInterface;

extern "C" {

// Starts the framework and stores one reference to its factory in `*factory`. While it is
// started a second call returns 0 and leaves `*factory` alone. A null component path gives
// 0x80070057 and changes nothing.
HRESULT FWInitFrameWorkFromPath(int8_t runserver, const wchar_t* componentPath, const wchar_t* logPath,
                                IComponentFactory** factory);
// The same without a component folder; the second argument is not used.
HRESULT FWInitFrameWorkFromEnv(int8_t runserver, const wchar_t* unused, const wchar_t* logPath,
                               IComponentFactory** factory);
// `searchText`: the data folder, ";" and the component folder; `logPathUtf8` may be null.
HRESULT InternalInitFrameWork(int8_t runserver, const char* searchText, const char* logPathUtf8,
                              IComponentFactory** factory);
// Stops and destroys the framework when it is started; returns 0. Every component created
// through the factory must be released before.
HRESULT FWReleaseFrameWork();

}  // extern "C"
