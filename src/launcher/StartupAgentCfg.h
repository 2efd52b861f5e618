// The launcher's own configuration, compiled into it as the resource ":/StartupAgentCfg": the
// single-instance key of the client it belongs to ("appID") and the client's file name in the
// launcher's folder ("appName"), both fixed when the launcher is built.
#pragma once

#include <QString>

#include <optional>

struct StartupAgentCfg {
    QString appID;
    QString appName;
};

// The resource's two texts; none when the resource, either key, or a text value is missing.
std::optional<StartupAgentCfg> readStartupAgentCfg();

// Whether `name` names one file of a folder: not empty, no "/" or NUL, not "." or "..".
bool isPlainFileName(const QString& name);
