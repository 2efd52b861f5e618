/*
 * Runs the dialog in steps that are tied together by signals. onTextEdited reformats the entry on
 * each edit and enables the add button for a full id; onAddClicked checks the local table, notes
 * the id in d->asked and sends it to T5BizService. The answer arrives in slot_deviceAdd and is
 * held for a moment before checkResult compares it with d->asked. Only a matching answer stores
 * the device and connects slot_deviceInfo, which closes the dialog when the device's information
 * comes.
 */
#include "ui/settings/AddT5Device.h"

#include <QDebug>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "app/hub/KVSignaler.h"
#include "app/hub/KVSignalerGuard.h"
#include "app/messagebox/MessageboxManage.h"
#include "app/shell/GuiCommon.h"
#include "t5/T5BizService.h"
#include "t5/TblT5Device.h"
#include "ui/settings/T5DeviceSeams.h"
#include "uikit/KVLabel.h"
#include "uikit/KVLoadingWidget.h"
#include "uikit/KVToast.h"
#include "uikit/KvTitleBar.h"

// The form, built in code with the names the style sheets select.
class Ui_AddT5Device {
public:
    void setupUi(QDialog* dialog) {
        if (dialog->objectName().isEmpty()) dialog->setObjectName(QStringLiteral("AddT5Device"));
        dialog->resize(360, 200);
        dialog->setWindowTitle(QString());
        title = new KvTitleBar(dialog, true);
        title->setObjectName(QStringLiteral("minet5_titleWidget"));
        title->setGeometry(1, 1, 358, 40);
        auto* content = new QWidget(dialog);
        content->setObjectName(QStringLiteral("verticalLayoutWidget"));
        content->setGeometry(0, 40, 360, 160);
        auto* column = new QVBoxLayout(content);
        column->setObjectName(QStringLiteral("verticalLayout"));
        column->setSpacing(0);
        column->setContentsMargins(2, 2, 2, 2);
        auto* first = new QHBoxLayout;
        first->setObjectName(QStringLiteral("horizontalLayout"));
        first->setSpacing(0);
        first->setContentsMargins(15, 0, 0, 0);
        label = new QLabel(content);
        label->setObjectName(QStringLiteral("T5DeviceID_label"));
        first->addWidget(label);
        first->addStretch();
        column->addLayout(first);
        auto* second = new QHBoxLayout;
        second->setObjectName(QStringLiteral("horizontalLayout_3"));
        second->setSpacing(0);
        second->setContentsMargins(10, 0, 10, 20);
        entry = new QLineEdit(content);
        entry->setObjectName(QStringLiteral("addt5_textedit_t5id"));
        entry->setFixedHeight(30);
        entry->setContextMenuPolicy(Qt::NoContextMenu);
        second->addWidget(entry);
        column->addLayout(second);
        auto* third = new QHBoxLayout;
        third->setObjectName(QStringLiteral("horizontalLayout_2"));
        third->setSpacing(10);
        third->setContentsMargins(15, 0, 20, 20);
        third->addStretch();
        add = new QPushButton(content);
        add->setObjectName(QStringLiteral("addt5_btn_add"));
        add->setFixedSize(80, 30);
        add->setProperty("type", QStringLiteral("left"));
        // QDialog makes its buttons react to Enter by default. That is switched off for both
        // buttons, as keyPressEvent decides what Enter does.
        add->setAutoDefault(false);
        third->addWidget(add);
        cancel = new QPushButton(content);
        cancel->setObjectName(QStringLiteral("addt5_btn_cancel"));
        cancel->setFixedSize(80, 30);
        cancel->setProperty("type", QStringLiteral("right"));
        cancel->setAutoDefault(false);
        third->addWidget(cancel);
        column->addLayout(third);
        // This has to come last, because it writes to widgets created above.
        retranslateUi();
    }

    // Uses AddT5Device::tr because this class has no tr of its own, which also keeps the texts in
    // the dialog's translation context. The title is not set here; AddT5Device::retranslate does
    // that.
    void retranslateUi() {
        label->setText(QStringLiteral("Varlo ID"));
        entry->setPlaceholderText(AddT5Device::tr("请输入9位设备ID"));
        add->setText(AddT5Device::tr("添加"));
        cancel->setText(AddT5Device::tr("取消"));
    }

    KvTitleBar* title = nullptr;
    QLabel* label = nullptr;
    QLineEdit* entry = nullptr;
    QPushButton* add = nullptr;
    QPushButton* cancel = nullptr;
};

// State kept out of the header: the busy display, the guarded connection to the service and the id
// that waits for an answer.
class AddT5DevicePrivate {
public:
    explicit AddT5DevicePrivate(AddT5Device* q) : q(q) {}
    AddT5Device* q;
    KVLoadingWidget* loading = nullptr;
    KVSignalerGuard guard;
    // The id the add step asked about, at full width.
    uint64_t asked = 0;
};

AddT5Device::AddT5Device(T5DeviceSeams& seams, QWidget* parent)
    : QDialog(parent), seams_(seams), d(new AddT5DevicePrivate(this)), ui(new Ui_AddT5Device) {
    ui->setupUi(this);
    setAttribute(Qt::WA_AlwaysShowToolTips);
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    ui->title->dontMoveButtons();
    ui->title->clearAllFunc();
    ui->title->setFlags(19);
    ui->title->resetClosefunc([this] {
        close();
        return true;
    });
    ui->title->setTitle(tr("添加设备"));
    d->loading = new KVLoadingWidget(this, true, true);
    ui->add->setEnabled(false);
    connect(ui->cancel, &QPushButton::clicked, this, &QDialog::close);
    // These are the strings that Qt's SIGNAL and SLOT macros produce, with prefix 2 for a signal
    // and 1 for a slot. They are matched at run time, so a renamed slot or changed parameter type
    // is not caught by the compiler.
    d->guard.append(T5::T5BizService::instance(), "2signal_deviceAdded(uint64_t,bool,bool)", this,
                    "1slot_deviceAdd(uint64_t,bool,bool)", Qt::AutoConnection);
    connect(ui->add, &QPushButton::clicked, this, [this] { onAddClicked(); });
    // textEdited fires for user input but not for setText, so the setText at the end of
    // onTextEdited does not call it again.
    connect(ui->entry, &QLineEdit::textEdited, this, [this](const QString& text) { onTextEdited(text); });
    ui->title->title()->setFocus(Qt::OtherFocusReason);
}

AddT5Device::~AddT5Device() {
    disconnect(T5::T5BizService::instance(), &T5::T5BizService::signal_deviceInfo, this,
               &AddT5Device::slot_deviceInfo);
    delete ui;
}

QLineEdit* AddT5Device::entry() const {
    return ui->entry;
}

QPushButton* AddT5Device::addButton() const {
    return ui->add;
}

KVLoadingWidget* AddT5Device::loading() const {
    return d->loading;
}

QString AddT5Device::spimplifyText(QString text) {
    return text.replace(QStringLiteral("-"), QString(), Qt::CaseSensitive);
}

// Rebuilds the whole text from its digits, so typing, pasting and deleting take the same path. i
// counts characters written and j digits read; a dash goes in at written positions 3, 7 and 11.
// "1234" gives "123", then a dash at i = 3, then "4", so "123-4". No dash follows "123" alone,
// because the loop ends with the last digit.
void AddT5Device::onTextEdited(const QString& text) {
    if (text.isEmpty()) {
        ui->add->setEnabled(false);
        return;
    }
    const QString digits = spimplifyText(text);
    QString result;
    int i = 0;
    int j = 0;
    while (j < digits.size()) {
        if (i > 0 && (i + 1) % 4 == 0) {
            result += QLatin1Char('-');
            ++i;
            // The digit at j has not been used yet, so j stays and the next round writes it behind
            // the dash.
            continue;
        }
        const QChar c = digits.at(j);
        // Only ASCII digits pass. At the first other character the rest is dropped, so "12a4"
        // leaves "12".
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
            KVToast::instance()->showInWidget(this, tr("请输入9位设备ID"), 1500);
            break;
        }
        result += c;
        ++i;
        ++j;
    }
    // Ten digits would give "123-456-789-0"; cutting at 11 characters leaves the first nine
    // digits. Exactly that length enables the add button.
    if (result.size() > kShownLength) result.truncate(kShownLength);
    ui->add->setEnabled(result.size() == kShownLength);
    ui->entry->setText(result);
}

void AddT5Device::onAddClicked() {
    bool ok = false;
    // The dashes must go first, as toInt rejects them. The largest entry, 999999999, fits an int;
    // leading zeros are lost, so "000-000-012" is id 12.
    const int id = spimplifyText(ui->entry->text()).toInt(&ok, 10);
    if (!ok) return;
    if (T5::TblT5Device::instance()->isExist(GuiCommon::getCurUserName(), id)) {
        KVToast::instance()->showInWidget(this, tr("该设备ID已添加"), 1500);
        return;
    }
    T5::T5BizService* service = T5::T5BizService::instance();
    if (service->isT5Connected()) {
        // Set before the request goes out, since checkResult accepts an answer for this id alone.
        d->asked = uint64_t(uint32_t(id));
        d->loading->start();
        // If the request is not accepted, the busy display is stopped here instead of waiting for
        // an answer.
        if (!service->addT5Device(d->asked)) d->loading->stop();
        return;
    }
    MessageboxManage::instance()->infomation(
        4,
        [seams = &seams_](MessageBoxReply) {
            // During a meeting this would re-enable starting a second meeting over it.
            if (!seams->inMeeting()) emit KVSignaler::instance()->sig_meeting_end();
        },
        QStringLiteral("Korvani"), QObject::tr("网络异常"), MeessageBoxCell::EnterKeyButton(0), nullptr,
        KV::KVMsgboxType(0), QPoint(0, 0));
}

void AddT5Device::slot_deviceAdd(uint64_t id, bool ok, bool valid) {
    // The busy display stays up for the hold time. With this dialog as the timer's context, the
    // call is dropped if the dialog is destroyed in the meantime.
    QTimer::singleShot(seams_.addResultHoldMs, this, [this, id, ok, valid] { checkResult(id, ok, valid); });
}

void AddT5Device::checkResult(uint64_t id, bool ok, bool valid) {
    d->loading->stop();
    T5::T5BizService* service = T5::T5BizService::instance();
    // An answer about another id than the one asked is no confirmation of it.
    if (ok && valid && id == d->asked) {
        T5::TblT5Device::instance()->insertDevice(GuiCommon::getCurUserName(), int(uint32_t(d->asked)));
        emit addSuccess();
        // A unique connection keeps a repeated confirmation from running slot_deviceInfo twice for
        // one signal.
        connect(service, &T5::T5BizService::signal_deviceInfo, this, &AddT5Device::slot_deviceInfo,
                Qt::UniqueConnection);
        emit service->signal_deviceAddedCheck();
        return;
    }
    // slot_deviceInfo closes the dialog, so after a failed add a device information signal must
    // not reach it; the user can correct the id and try again.
    disconnect(service, &T5::T5BizService::signal_deviceInfo, this, &AddT5Device::slot_deviceInfo);
    if (ok && valid) qWarning() << "AddT5Device: answer for" << id << "while" << d->asked << "was asked";
    // An answer that is ok but not valid asks for another id. A refused request and an answer
    // about a different id both show the general failure text.
    KVToast::instance()->showInWidget(this,
                                      ok && valid ? tr("添加设备失败")
                                      : ok        ? tr("无效设备ID,请重新输入")
                                                  : tr("添加设备失败"),
                                      1500);
    emit service->signal_deviceAddedCheck();
}

// Closes the dialog for a failed answer too. The state in info is looked at only when ok is true.
void AddT5Device::slot_deviceInfo(bool ok, T5::T5DeviceInfo info) {
    close();
    if (ok && info.state == 0)
        KVToast::instance()->showInWidget(this, tr("该设备未连接网络,请通过Korvani手机App进行设置."), 1500);
    else if (!ok)
        KVToast::instance()->showInWidget(this, tr("获取设备信息失败"), 1500);
}

// Return and the keypad's Enter act as a click on the add button, and are swallowed while the id
// is incomplete.
void AddT5Device::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (ui->add->isEnabled()) ui->add->click();
        return;
    }
    // Not the dialog's handling: Escape must not close it.
    QWidget::keyPressEvent(event);
}

void AddT5Device::showEvent(QShowEvent*) {
    // Takes the focus from the title, where the constructor put it, so typing goes straight into
    // the entry.
    ui->entry->setFocus(Qt::OtherFocusReason);
}

// Changes the fixed texts and the placeholder only; an id already typed stays in the entry.
void AddT5Device::retranslate() {
    ui->title->setTitle(tr("添加设备"));
    ui->retranslateUi();
}

void AddT5Device::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) retranslate();
    QWidget::changeEvent(event);
}
