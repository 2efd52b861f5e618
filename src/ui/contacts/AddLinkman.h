// The add-contacts dialog, created once without parent by the main window. This is its
// surface so far: the frameless dialog and the call the main window makes before showing it;
// the address entry and the imports come with the contacts pages. Main thread only.
#pragma once

#include <QDialog>

#include "ui/common/ITranslator.h"
#include "ui/main/MainWindowHooks.h"

class AddLinkman : public QDialog, public IAddLinkman, public ITranslator {
    Q_OBJECT

public:
    explicit AddLinkman(QWidget* parent = nullptr);
    ~AddLinkman() override;

    QWidget* widget() override { return this; }
    void initUi() override;
    void retranslate() override {}
};
