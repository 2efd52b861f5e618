// The last version answer, as the upgrade hub keeps it. Copyable; the Qt meta-type
// "UpgradeData" so that it travels in queued signals.
#pragma once

#include <QMetaType>
#include <QString>

struct UpgradeData {
    QString code;
    QString versionNum;
    QString url;
    QString upgrade;
    QString explains;
    // The package's SHA-256 in hexadecimal, from the answer's "sha256"; empty when it had none.
    QString md5;
};

Q_DECLARE_METATYPE(UpgradeData)
