// The dialog "添加设备": the user types a device's nine-digit id (shown as 123-456-789); Add
// checks that the user has not registered it yet, asks the relay whether it knows the id, and
// on success stores it in the local device table, emits addSuccess() and closes once the
// device's information came. The my-devices page runs it modally and destroys it after.
// Main thread only.
#pragma once

#include <QDialog>
#include <QSharedPointer>
#include <QString>

#include <cstdint>

#include "t5/T5DeviceInfo.h"
#include "uikit/ITranslator.h"

class AddT5DevicePrivate;
struct T5DeviceSeams;
class Ui_AddT5Device;
class KVLoadingWidget;
class QLineEdit;
class QPushButton;

class AddT5Device : public QDialog, public ITranslator {
    Q_OBJECT

public:
    // `seams` (not owned) outlives the window.
    explicit AddT5Device(T5DeviceSeams& seams, QWidget* parent = nullptr);
    ~AddT5Device() override;

    // The text without any "-".
    static QString spimplifyText(QString text);
    void retranslate() override;

    QLineEdit* entry() const;
    QPushButton* addButton() const;
    KVLoadingWidget* loading() const;

    // Nine digits shown as three groups.
    static constexpr int kShownLength = 11;

signals:
    void addSuccess();

public slots:
    void slot_deviceAdd(uint64_t id, bool ok, bool valid);
    void slot_deviceInfo(bool ok, T5::T5DeviceInfo info);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    friend class AddT5DevicePrivate;
    void onTextEdited(const QString& text);
    void onAddClicked();
    void checkResult(uint64_t id, bool ok, bool valid);

    T5DeviceSeams& seams_;
    QSharedPointer<AddT5DevicePrivate> d;
    Ui_AddT5Device* ui;
};
