// What the tests of the shell's services share: turning the event loop until a condition
// holds, and reading one call of the spyne journal.
#pragma once

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QMap>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "support/TestSupport.h"

namespace apptest {

// Turns the Qt event loop until `done` holds or `limit` passes; true when it held.
inline bool spinUntil(const std::function<bool()>& done,
                      std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    return kvtest::waitFor(
        [&] {
            QCoreApplication::processEvents();
            return done();
        },
        limit);
}

// One call of the journal: the operation and its members in order, each as its JSON value.
struct JournalCall {
    QString operation;
    QStringList members;
    QMap<QString, QJsonValue> values;
};

// The calls of `operation` in the journal lines, in order.
inline std::vector<JournalCall> callsOf(const std::vector<std::string>& journal, const QString& operation) {
    std::vector<JournalCall> calls;
    for (const std::string& line : journal) {
        const QStringList fields = QString::fromStdString(line).split('\t');
        if (fields.value(0) != operation) continue;
        JournalCall call;
        call.operation = operation;
        for (int i = 1; i < fields.size(); ++i) {
            const int eq = fields[i].indexOf('=');
            const QString name = fields[i].left(eq);
            const QJsonDocument doc = QJsonDocument::fromJson(("[" + fields[i].mid(eq + 1) + "]").toUtf8());
            call.members << name;
            call.values.insert(name, doc.array().at(0));
        }
        calls.push_back(call);
    }
    return calls;
}

}  // namespace apptest
