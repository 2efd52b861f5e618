// The user-interface language, English or Simplified Chinese. The program's texts are Chinese
// in the source; English comes from "korvani_en.qm", the toolkit's own Chinese texts from
// "qt_zh_CN.qm", both in the "languages" folder beside the program. The choice is the
// "Language" key of the configuration's "System" section. Installing or removing a translator
// makes every window renew its texts (ITranslator); objects that are not windows connect
// languageChanged(). Main thread only.
#pragma once

#include <QLocale>
#include <QObject>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>

class IConfConfig;
class KVLanguagerPrivate;

class KVLanguager : public QObject {
    Q_OBJECT

public:
    // NoLanguage answers a display name that is not in the table.
    enum Language : uint16_t { English = 1, SimplifiedChinese = 2, NoLanguage = 3 };

    // The single object, created on first use and destroyed when the process ends.
    static KVLanguager* instance();
    ~KVLanguager() override;

    // Loads the configured language and emits languageChanged(); once, at start-up.
    void initLanuage();
    // The configured language; English when there is no configuration to read.
    Language curLanguage() const;
    // Chinese when the configured language is Simplified Chinese, else English.
    QLocale curLocale() const;
    // The display names, in the order of the name table.
    QStringList languageNames() const;
    // Empty for a language without a name.
    QString languageName(Language language) const;
    // The language whose display name is exactly `name`; NoLanguage when none is.
    Language languageKey(const QString& name) const;
    // The configured language before the last successful switch (NoLanguage until one).
    Language lastLanguage() const;
    // Switches to `language`, stores it and emits languageChanged(); does nothing for
    // NoLanguage, for the configured language, or when its file cannot be installed.
    void setCurLanguage(Language language);

    // The configuration to read and write instead of the application's; null restores the
    // application's. For tests without an application object.
    void setConfConfig(IConfConfig* config);

signals:
    void languageChanged();

private:
    KVLanguager();
    friend class KVLanguagerPrivate;
    std::shared_ptr<KVLanguagerPrivate> d;
};
