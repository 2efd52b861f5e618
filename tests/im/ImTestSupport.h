// Byte and message helpers of the contact protocol tests.
#pragma once

#include <QByteArray>

#include <google/protobuf/message_lite.h>

#include <memory>
#include <string>

#include "im/ImFullMessages.h"

namespace imtest {

// "0A 02 61" -> bytes; spaces are ignored.
inline std::string bytes(const char* hex) {
    return QByteArray::fromHex(hex).toStdString();
}

// Bytes -> "0A 02 61".
inline std::string hexOf(const std::string& b) {
    return QByteArray::fromStdString(b).toHex(' ').toUpper().toStdString();
}

// A fresh, empty message of the named kind, or null for a name outside Im.User.
inline std::unique_ptr<google::protobuf::MessageLite> emptyOf(const std::string& name) {
    for (const FullMessage& m : fullMessages())
        if (m.name == name) return std::unique_ptr<google::protobuf::MessageLite>(m.make()->New());
    return nullptr;
}

}  // namespace imtest
