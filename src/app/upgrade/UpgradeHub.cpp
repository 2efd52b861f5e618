/*
 * Holds the latest version answer and the upgrade flags in one process-wide object, created at
 * first use. The check writes the record and the download reads it later, so neither needs to know
 * the other.
 */
#include "app/upgrade/UpgradeHub.h"

class singletonReciverPrivate {
public:
    explicit singletonReciverPrivate(singletonReciver* owner) : q(owner) {}
    singletonReciver* q;
    UpgradeData data;
    bool mustUpgrade = false;
    bool manualCheck = false;
    bool upgrading = false;
};

singletonReciver* singletonReciver::instance() {
    static singletonReciver hub;
    return &hub;
}

singletonReciver::singletonReciver() : d(new singletonReciverPrivate(this)) {
    qRegisterMetaType<UpgradeData>("UpgradeData");
}

singletonReciver::~singletonReciver() {
    delete d;
}

void singletonReciver::setUpgradeData(UpgradeData& data) {
    d->data = data;
}

UpgradeData& singletonReciver::getUpgradeData() {
    // A reference to the stored record, not a copy: a caller's changes stay in the hub, and a
    // later setUpgradeData() shows through it.
    return d->data;
}

void singletonReciver::setMustUpgrade(bool must) {
    d->mustUpgrade = must;
}

bool singletonReciver::isMustUpgrade() const {
    return d->mustUpgrade;
}

void singletonReciver::setManualCheckUpgrade(bool manual) {
    d->manualCheck = manual;
}

bool singletonReciver::isManualCheckUpgrade() const {
    return d->manualCheck;
}

void singletonReciver::setUpgrading(bool upgrading) {
    d->upgrading = upgrading;
}

bool singletonReciver::isUpgrading() const {
    return d->upgrading;
}
