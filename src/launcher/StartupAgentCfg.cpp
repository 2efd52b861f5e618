/*
 * Parses the launcher's embedded JSON into its two texts and decides whether a text names one
 * entry of a folder.
 */
#include "launcher/StartupAgentCfg.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

std::optional<StartupAgentCfg> readStartupAgentCfg() {
    QFile file(QStringLiteral(":/StartupAgentCfg"));
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    // Malformed JSON or a top-level array gives an empty object, whose lookups are undefined, so
    // the isString tests below answer none.
    const QJsonObject object = QJsonDocument::fromJson(file.readAll()).object();
    const QJsonValue appID = object.value(QLatin1String("appID"));
    const QJsonValue appName = object.value(QLatin1String("appName"));
    if (!appID.isString() || !appName.isString()) return std::nullopt;
    return StartupAgentCfg{appID.toString(), appName.toString()};
}

bool isPlainFileName(const QString& name) {
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}
