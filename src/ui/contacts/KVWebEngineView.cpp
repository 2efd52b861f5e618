#include "ui/contacts/KVWebEngineView.h"

#include <QCoreApplication>
#include <QWebEnginePage>
#include <QWebEngineProfile>

namespace {

QWebEngineProfile* g_profile = nullptr;

void releaseProfile() {
    delete g_profile;
    g_profile = nullptr;
}

}  // namespace

QWebEngineProfile* KVWebEngineView::sharedProfile() {
    if (!g_profile) {
        // Without a storage name the profile is off the record: the sign-in pages' cookies
        // and cache stay in memory.
        g_profile = new QWebEngineProfile;
        // Post routines run last added first: the profile goes before the web engine's own
        // shutdown, which the engine added when it started, at the latest while this profile
        // was being made.
        qAddPostRoutine(releaseProfile);
    }
    return g_profile;
}

KVWebEngineView::KVWebEngineView(QWidget* parent) : QWebEngineView(parent) {
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    // Set before anything asks for page(), so the engine's persistent default profile is
    // never made.
    setPage(new QWebEnginePage(sharedProfile(), this));
}

KVWebEngineView::~KVWebEngineView() = default;
