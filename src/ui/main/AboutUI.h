// The About dialog: the product's logo, its name with the client's version, a copyright line
// and the product's web address, which opens in the browser when clicked. The application
// creates one without parent; the menus call initUI() before each showing. Main thread only.
#pragma once

#include <QDialog>
#include <memory>

#include "app/windows/MainWindows.h"
#include "uikit/ITranslator.h"

class Ui_AboutUI;

class AboutUI : public QDialog, public IAboutUI, public ITranslator {
    Q_OBJECT

public:
    explicit AboutUI(QWidget* parent = nullptr);
    ~AboutUI() override;

    QWidget* widget() override { return this; }
    // "Korvani " and the configured version.
    void initUI() override;
    void retranslate() override;

protected:
    void changeEvent(QEvent* event) override;

private:
    std::unique_ptr<Ui_AboutUI> ui;
};
