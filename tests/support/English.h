// English chosen, as the program does when the user picks it: the program's own English
// catalogue installed while this lives. Windows built meanwhile show English; windows built
// before are retranslated, as on a change of language in the settings.
#pragma once

#include <QCoreApplication>
#include <QString>
#include <QTranslator>

namespace kvtest {

class English {
public:
    English() {
        loaded_ = translator_.load(QStringLiteral(KV_ENGLISH_CATALOGUE)) &&
                  QCoreApplication::installTranslator(&translator_);
    }
    ~English() {
        if (loaded_) QCoreApplication::removeTranslator(&translator_);
    }
    English(const English&) = delete;
    English& operator=(const English&) = delete;

    // False when the catalogue could not be read or installed.
    bool loaded() const { return loaded_; }

private:
    QTranslator translator_;
    bool loaded_ = false;
};

}  // namespace kvtest
