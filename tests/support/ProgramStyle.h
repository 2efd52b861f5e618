// The application's style sheet over the whole application for a screenshot, as the program
// sets it at start (for tests that link the application shell).
#pragma once

#include <QApplication>
#include <QString>

#include "app/shell/GuiCommon.h"

namespace kvtest {

// Sets the program's sheet while it lives; the sheet before comes back afterwards.
class ProgramStyle {
public:
    ProgramStyle() : before_(qApp->styleSheet()) {
        QString sheet;
        loaded_ = GuiCommon::loadApplicationStyleSheet(&sheet);
        if (loaded_) qApp->setStyleSheet(sheet);
    }
    ~ProgramStyle() { qApp->setStyleSheet(before_); }
    ProgramStyle(const ProgramStyle&) = delete;
    ProgramStyle& operator=(const ProgramStyle&) = delete;

    // False when the sheet could not be read from the resources.
    bool loaded() const { return loaded_; }

private:
    QString before_;
    bool loaded_ = false;
};

}  // namespace kvtest
