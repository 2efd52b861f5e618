#include "AppRig.h"

#include <QDirIterator>
#include <QLabel>
#include <QPushButton>
#include <QString>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/messagebox/MessageboxManage.h"
#include "app/shell/KVLogger.h"
#include "app/windows/WindowFactory.h"
#include "platform/Paths.h"
#include "support/standin/Journal.h"

namespace apptest {

// Takes the first visible box in the order of the queue's entries.
MeessageBoxCell* shownBox() {
    for (const ST_MESSAGEBOX_DETAIL& entry : MessageboxManage::instance()->entries())
        if (entry.box->isVisible()) return entry.box;
    return nullptr;
}

QString boxText(const QWidget* box) {
    const auto* label = box->findChild<QLabel*>(QStringLiteral("MessageBox_tipsTextLabel"));
    return label ? label->text() : QString();
}

void answer(const QWidget* box, bool ok) {
    auto* button = box->findChild<QPushButton*>(ok ? QStringLiteral("MessageBox_yesBtn")
                                                   : QStringLiteral("MessageBox_noBtn"));
    if (button) button->click();
    // Runs the pending deferred deletions now instead of waiting for an event loop, so the caller
    // should not use the box afterwards.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Both arguments are inserted unescaped, so they must already be valid XML. userRoot follows the
// closing root tag as a second top-level element.
std::string configXml(const std::string& webServices, const std::string& userRoot) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n"
           "<root>\n"
           "    <ProductName>KorvaniTest</ProductName>\n"
           "    <Version>1.2.3</Version>\n"
           "    <DefaultServerList>\n"
           "        <Server>127.0.0.1</Server>\n"
           "        <WebServices>" +
           webServices +
           "</WebServices>\n"
           // Nothing listens there: the device and contact clients start and fail quietly.
           "        <T5Services>127.0.0.1:9</T5Services>\n"
           "        <ImServices>127.0.0.1:9</ImServices>\n"
           "    </DefaultServerList>\n"
           "</root>\n" +
           userRoot;
}

AppRig::AppRig(const std::string& config) {
    std::filesystem::create_directories(dir_.file("app"));
    std::filesystem::create_directories(dir_.file("home"));
    std::filesystem::create_directories(dir_.file("run"));
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // application can read it.
    std::ofstream(dir_.file("app/config.xml"), std::ios::binary) << config;
    platform::setExecutableDirOverride(dir_.file("app"));
    platform::setHomeDirOverride(dir_.file("home"));
    platform::setRuntimeDirOverride(dir_.file("run"));
    platform::setAppActivation(&activation);

    WindowFactory& table = windows;
    standin::fillWindowFactory(table);
    // These two replace entries that fillWindowFactory may have set, so they must come after it.
    // They also keep the window's pointer for the test.
    table.mainUi = [this] { return mainUi = new standin::MainUi; };
    table.welcomeContainer = [this] { return welcome = new standin::WelcomeContainer; };

    seams.credentials = &store;
    seams.quit = [this] { ++quits; };
    // Reads the field when called, so a test can still change networkState after constructing the
    // rig.
    seams.networkState = [this] { return networkState; };
    seams.trace = [](const char* step) { standin::Journal::record(step); };
    standin::Journal::clear();
}

AppRig::~AppRig() {
    // Goes first, so that the application shuts down while its folders and the activation object
    // are still in place.
    destroy();
    qInstallMessageHandler(nullptr);
    platform::setAppActivation(nullptr);
    platform::setRuntimeDirOverride("");
    platform::setExecutableDirOverride("");
    platform::setHomeDirOverride("");
}

KorvaniApp& AppRig::build(const std::vector<std::string>& args) {
    args_ = {"Korvani"};
    args_.insert(args_.end(), args.begin(), args.end());
    argv_.clear();
    // The pointers refer to the strings in args_, which must not change while the application
    // exists. With one extra argument argc_ is 2 and argv_ holds three entries, the last null.
    for (std::string& a : args_) argv_.push_back(a.data());
    argv_.push_back(nullptr);
    argc_ = int(args_.size());
    app_ = std::make_unique<KorvaniApp>(argc_, argv_.data(), windows, seams);
    return *app_;
}

bool AppRig::start() {
    if (!app_) build();
    return app_->init();
}

void AppRig::destroy() {
    // The queue outlives every application object of the binary: it is left empty.
    if (app_) {
        // Boxes are widgets and have to be deleted while the application object still exists,
        // hence before the reset. Without an application this is skipped, so destroy can be called
        // repeatedly.
        MessageboxManage::instance()->clearAll();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    app_.reset();
    mainUi = nullptr;
    welcome = nullptr;
}

std::vector<std::string> AppRig::journal() const {
    return standin::Journal::calls();
}

void AppRig::clearJournal() {
    standin::Journal::clear();
}

std::string AppRig::clientLog() const {
    return readFile(KVLogger::logFilePath.toStdString());
}

// The directory iterator promises no order, so a test should not rely on which file's text comes
// first.
std::string AppRig::frameworkLog() const {
    std::string all;
    QDirIterator files(QString::fromStdString(dir_.file("home")), {"*.log"}, QDir::Files,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) all += readFile(files.next().toStdString());
    return all;
}

}  // namespace apptest
