/*
 * Appends calls to one process-wide list, made on first use and unlocked; calls() returns that
 * live list, so clear() empties it for its holders too.
 */
#include "support/standin/Journal.h"

#include <QDebug>

namespace standin {

namespace {
std::vector<std::string>& entries() {
    static std::vector<std::string> list;
    return list;
}
}  // namespace

void Journal::record(const std::string& call) {
    entries().push_back(call);
    qDebug().noquote() << "stand-in:" << QString::fromStdString(call);
}

const std::vector<std::string>& Journal::calls() {
    return entries();
}

void Journal::clear() {
    entries().clear();
}

}  // namespace standin
