/*
 * Keeps one translator object per language and switches between them by installing one and
 * removing the other. The configuration is the only record of the current language: it is read
 * again on each query, so no cached copy can go stale. A switch runs in a fixed order: load the
 * file, remember the previous language, store the new one, then emit the signal.
 */
#include "app/shell/KVLanguager.h"

#include <QCoreApplication>
#include <QDebug>
#include <QMap>
#include <QTranslator>

#include "app/shell/AppServices.h"
#include "core/config/ConfigRecords.h"
#include "core/config/IConfConfig.h"
#include "core/container/IConfDataContainer.h"
#include "platform/Paths.h"

namespace {
const char kEnglishFile[] = "korvani_en.qm";
const char kChineseFile[] = "qt_zh_CN.qm";
}  // namespace

class KVLanguagerPrivate {
public:
    explicit KVLanguagerPrivate(KVLanguager* owner) : q(owner) {
        names.insert(KVLanguager::English, QStringLiteral("English"));
        names.insert(KVLanguager::SimplifiedChinese, QStringLiteral("简体中文"));
    }

    // The override wins over the running application's configuration. The result may be null, so
    // callers test it before use.
    IConfConfig* config() const {
        if (override) return override;
        IConfDataContainer* container = AppServices::runningContainer();
        return container ? container->GetConfConfig() : nullptr;
    }

    // Without a configuration the record keeps its default language, which is then the answer.
    uint16_t configured() const {
        SysParam sys;
        if (IConfConfig* c = config()) c->ReadSysParam(sys);
        return sys.Language;
    }

    // Installs `translator` from `file` in the languages folder; false, and the translator
    // not installed, when the file does not load.
    bool switchTranslator(QTranslator& translator, const char* file) {
        // Taken out first, so that loading a language again does not put the same object into the
        // application's list twice, and a failed load leaves it uninstalled.
        QCoreApplication::removeTranslator(&translator);
        const QString path = QString::fromStdString(platform::executableDir()) +
                             QStringLiteral("/languages/") + QLatin1String(file);
        if (!translator.load(path)) {
            qDebug().noquote() << QStringLiteral("load language fail, ") + path;
            return false;
        }
        return QCoreApplication::installTranslator(&translator);
    }

    // True when the language's translator is installed and the other one is not. Removing a
    // translator that was not installed leaves it as wanted, so it counts as done.
    bool loadLanguage(uint16_t language) {
        qDebug().noquote() << QStringLiteral("ready load language %1").arg(language);
        if (language == KVLanguager::English) {
            const bool installed = switchTranslator(english, kEnglishFile);
            QCoreApplication::removeTranslator(&chinese);
            return installed;
        }
        if (language == KVLanguager::SimplifiedChinese) {
            QCoreApplication::removeTranslator(&english);
            return switchTranslator(chinese, kChineseFile);
        }
        return false;
    }

    KVLanguager* q;
    QMap<KVLanguager::Language, QString> names;
    QTranslator english;
    QTranslator chinese;
    KVLanguager::Language last = KVLanguager::NoLanguage;
    IConfConfig* override = nullptr;
};

KVLanguager* KVLanguager::instance() {
    static KVLanguager languager;
    return &languager;
}

KVLanguager::KVLanguager() : d(std::make_shared<KVLanguagerPrivate>(this)) {}

KVLanguager::~KVLanguager() = default;

void KVLanguager::initLanuage() {
    d->loadLanguage(d->configured());
    emit languageChanged();
}

KVLanguager::Language KVLanguager::curLanguage() const {
    return Language(d->configured());
}

QLocale KVLanguager::curLocale() const {
    return curLanguage() == SimplifiedChinese ? QLocale(QLocale::Chinese, QLocale::AnyCountry)
                                              : QLocale(QLocale::English, QLocale::AnyCountry);
}

// The map is sorted by the enum value, not by insertion or name: English (1) comes before Chinese
// (2).
QStringList KVLanguager::languageNames() const {
    return d->names.values();
}

QString KVLanguager::languageName(Language language) const {
    return d->names.value(language);
}

KVLanguager::Language KVLanguager::languageKey(const QString& name) const {
    for (auto it = d->names.cbegin(); it != d->names.cend(); ++it)
        if (it.value() == name) return it.key();
    return NoLanguage;
}

KVLanguager::Language KVLanguager::lastLanguage() const {
    return d->last;
}

void KVLanguager::setCurLanguage(Language language) {
    const uint16_t configured = d->configured();
    if (language == NoLanguage || language == configured) return;
    if (!d->loadLanguage(language)) return;
    // Set only after the load succeeded, from the value read before the store below overwrites it.
    d->last = Language(configured);
    if (IConfConfig* config = d->config()) {
        SysParam sys;
        // The whole record is read first because the whole record is written back; otherwise the
        // other system settings would be reset to defaults.
        config->ReadSysParam(sys);
        sys.Language = language;
        config->WriteSysParam(sys);
    }
    qDebug().noquote() << QStringLiteral("load language success %1").arg(language);
    // Emitted after the store, so that a slot calling curLanguage() already gets the new language.
    emit languageChanged();
}

// Only the pointer is kept and it is not deleted here, so the object must outlive its use or be
// replaced with null first.
void KVLanguager::setConfConfig(IConfConfig* config) {
    d->override = config;
}
