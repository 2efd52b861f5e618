// What the web-link tests share: the service's web host they configure, the links built on
// it, a configuration naming it, and the settings file where the listener's port is published.
#pragma once

#include <QString>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "AppRig.h"
#include "app/messagebox/MessageboxManage.h"

namespace weburltest {

// The host the tests' configurations name in "WebUrlHost".
constexpr const char* kHost = "meet.example.org";

// A link of the service's pages: any scheme, the marker with the host, the payload.
inline QString link(const char* payload) {
    return QStringLiteral("https://%1/%2").arg(QLatin1String(kHost), QLatin1String(payload));
}

// config.xml with the web host set; `services` as apptest::configXml takes it.
inline std::string configWithHost(const std::string& services = "http://127.0.0.1:9/kvmeetingApi/kvService",
                                  const std::string& userRoot = "") {
    std::string config = apptest::configXml(services, userRoot);
    config.replace(config.find("</root>"), 7,
                   std::string("    <AppCustomParam><Param><Name>WebUrlHost</Name><Value>") + kHost +
                       "</Value></Param></AppCustomParam>\n</root>");
    return config;
}

// The port the settings store "WebUrl" holds, read from its file in the preferences folder as an
// outside sender reads it; 0 when the file or the key is missing.
inline int publishedPort() {
    const char* configHome = std::getenv("XDG_CONFIG_HOME");
    if (!configHome) return 0;
    std::ifstream file(std::string(configHome) + "/korvani/WebUrl.conf");
    for (std::string line; std::getline(file, line);) {
        if (line.rfind("port=", 0) == 0) return std::atoi(line.c_str() + 5);
    }
    return 0;
}

// The text of the first queued box and its level, or an empty text and -1.
struct QueuedBox {
    QString title;
    QString text;
    int level = -1;
};
inline QueuedBox firstBox() {
    QueuedBox box;
    const auto& entries = MessageboxManage::instance()->entries();
    if (entries.isEmpty()) return box;
    box.title = entries.front().box->windowTitle();
    box.text = apptest::boxText(entries.front().box);
    box.level = entries.front().level;
    return box;
}

}  // namespace weburltest
