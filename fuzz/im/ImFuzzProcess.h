// The start of the contact client's fuzz targets that run the client itself: one Qt
// application for the whole process, no log output (Qt's or protobuf's), and no network
// interfaces for the client identifier to look at.
#pragma once

#include <google/protobuf/stubs/logging.h>

#include <QCoreApplication>

#include <string>

#include "im/ImClientIdentifier.h"

namespace imfuzz {

inline void startQuietProcess(int* argc, char*** argv) {
    static QCoreApplication app(*argc, *argv);
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    google::protobuf::SetLogHandler([](google::protobuf::LogLevel, const char*, int, const std::string&) {});
    Im::setNetworkInterfaceLister([] { return QList<Im::ImNetworkInterface>(); });
}

}  // namespace imfuzz
