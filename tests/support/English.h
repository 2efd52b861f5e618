// English chosen, as the program does when the user picks it: the program's own English
// catalogue installed while this lives. Windows built meanwhile show English; windows built
// before are retranslated, as on a change of language in the settings.
#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QString>
#include <QTranslator>

namespace kvtest {

class English {
public:
    English() {
        loaded_ = translator_.load(QStringLiteral(KV_ENGLISH_CATALOGUE)) &&
                  QCoreApplication::installTranslator(&translator_);
        settle();
    }
    ~English() {
        if (loaded_) QCoreApplication::removeTranslator(&translator_);
        settle();
    }
    English(const English&) = delete;
    English& operator=(const English&) = delete;

    // False when the catalogue could not be read or installed.
    bool loaded() const { return loaded_; }

private:
    // The windows take the new texts and lay themselves out again for them before the test
    // goes on (a layout asks again while its parents grow, hence the rounds).
    static void settle() {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
        for (int round = 0; round < 3; ++round)
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    }

    QTranslator translator_;
    bool loaded_ = false;
};

}  // namespace kvtest
