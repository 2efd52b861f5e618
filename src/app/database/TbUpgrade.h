// The upgrade reminder's state, the one row of table "upgrade" of the local database: the
// reminder flag with the version it was saved for, and the version of the last package
// installed. Nothing is kept between calls. Main thread only.
#pragma once

#include <QString>

class tbUpgradePrivate;

class tbUpgrade {
public:
    // The one accessor, made on first use.
    static tbUpgrade* instance();

    // Each getter takes the value of the last row returned and leaves its argument unchanged
    // when the query fails or returns no row; every operation is false, logged, on failure.
    bool getPromptData(bool& flag);
    bool setPromptData(bool flag);
    bool getLastVersion(QString& version);
    bool setLastVersion(QString version);
    bool getLastNoPromptVersion(QString& version);
    bool setLastNoPromptVersion(QString version);

private:
    tbUpgrade();
    ~tbUpgrade();
    tbUpgrade(const tbUpgrade&) = delete;
    tbUpgrade& operator=(const tbUpgrade&) = delete;

    tbUpgradePrivate* d;
};
