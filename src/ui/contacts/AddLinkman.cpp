/*
 * Collects contacts from the address box or from one of two import windows and sends them out
 * through ImBizService. An operation starts with resetOperation, hands its records to friendImport
 * and goes on in slot_friendImport, which adds up the answers' counts and either sends the next
 * chunk of an import or ends in finishOperation. m_total, m_added, m_notAdded and m_importList
 * describe the operation under way. m_cancelled silences what still arrives after a log-out or a
 * kick, until the next operation clears it.
 */
#include "ui/contacts/AddLinkman.h"

#include <QEvent>
#include <QHideEvent>
#include <QPainter>
#include <QPointer>
#include <QShowEvent>
#include <QTextCursor>

#include "app/shell/GuiCommon.h"
#include "app/hub/KVSignaler.h"
#include "app/messagebox/MessageboxManage.h"
#include "im/ImBizService.h"
#include "im/ImTblDevice.h"
#include "uikit/TextFit.h"
#include "uikit/KVLabel.h"
#include "uikit/KVLoadingWidget.h"
#include "uikit/KVTextEdit.h"
#include "uikit/KvTitleBar.h"
#include "ui/contacts/ContactsResources.h"
#include "ui/contacts/GoogleContactsWidget.h"
#include "ui/contacts/OutlookContactsWidget.h"
#include "ui/contacts/ThirdContactsWindow.h"
#include "ui_AddLinkman.h"

namespace {

// Where the dialog's message boxes are queued: results of an ordinary operation.
constexpr EN_MESSAGEBOX_LEVEL kBoxLevel = 5;

}  // namespace

AddLinkman::AddLinkman(const ThirdContactsSettings& importSettings, QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui_AddLinkman>()) {
    ui->setupUi(this);
    setAttribute(Qt::WA_AlwaysShowToolTips);
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    ui->addBtn->setDefault(true);
    ui->textEdit->setPlaceholderTextEx(tr("请输入多个邮箱地址，以分号间隔"));
    ui->tipsLabel->setWordWrap(true);
    ui->tipsLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    KvTitleBar* bar = ui->titileWidget;
    bar->dontMoveButtons();
    bar->clearAllFunc();
    // The title bar's close only hides the dialog, so the same object can be shown again.
    bar->resetClosefunc([this] {
        hide();
        return true;
    });
    bar->setFlags(0x13);
    bar->title()->setText(tr("添加联系人"));
    // The dialog's own rules share the import windows' style sheet.
    contacts::initAddContactsResources();
    GuiCommon::loadQss(this, QStringLiteral("addContaces.qss"));

    connect(ui->addBtn, &QPushButton::clicked, this, &AddLinkman::onAddBtnClicked);
    connect(ui->textEdit, &QTextEdit::textChanged, this, &AddLinkman::onTextChanged);
    // Answers for typed and for imported contacts arrive through this one signal.
    connect(ImBizService::instance(), &ImBizService::sgl_friendImport, this, &AddLinkman::slot_friendImport);
    connect(ui->importByOutlookBtn, &QPushButton::clicked, this, &AddLinkman::onBtnImportOutlook);
    connect(ui->importByGoogleBtn, &QPushButton::clicked, this, &AddLinkman::onBtnImportGoogle);

    m_loading = new KVLoadingWidget(this, true, true);
    // Neither window is given the dialog as parent, so the destructor has to delete both.
    m_outlook = new OutlookContactsWidget(importSettings);
    m_google = new GoogleContactsWidget(importSettings);
    connect(m_outlook, SIGNAL(finishedLogin(ThirdPaltform::ThirdPaltformError)), this,
            SLOT(slot_getOutlookDataFinish(ThirdPaltform::ThirdPaltformError)));
    connect(m_google, SIGNAL(finishedLogin(ThirdPaltform::ThirdPaltformError)), this,
            SLOT(slot_getGoogleDataFinish(ThirdPaltform::ThirdPaltformError)));

    KVSignaler* hub = KVSignaler::instance();
    // The leading 2 and 1 are what Qt's SIGNAL and SLOT macros put before a signature. Such names
    // are matched at run time: renaming userLogout or onCancel without changing them here still
    // compiles but loses the connection.
    m_guard.append(hub, "2sig_logoutResponse(bool,bool)", m_outlook, "1userLogout()");
    m_guard.append(hub, "2sig_logoutResponse(bool,bool)", m_google, "1userLogout()");
    m_guard.append(hub, "2sig_logoutResponse(bool,bool)", this, "1onCancel()");
    // Qt calls the slots of a signal in the order they were connected, so both import windows log
    // out before onCancel closes them.
    connect(ImBizService::instance(), &ImBizService::sgl_userKicked, m_outlook,
            &OutlookContactsWidget::userLogout);
    connect(ImBizService::instance(), &ImBizService::sgl_userKicked, m_google,
            &GoogleContactsWidget::userLogout);
    connect(ImBizService::instance(), &ImBizService::sgl_userKicked, this, &AddLinkman::onCancel);

    ui->addBtn->setEnabled(false);
}

AddLinkman::~AddLinkman() {
    delete m_outlook;
    delete m_google;
    delete m_loading;
}

// Leaves the counters and the import list alone: an operation still waiting for its answer goes on
// when the dialog is shown again.
void AddLinkman::initUi() {
    ui->textEdit->clear();
    ui->tipsLabel->clear();
    ui->addBtn->setEnabled(false);
}

// retranslateUi renews only what the form itself holds; the title and the placeholder were set in
// code and have to be set again. The captions are fitted last, to their new texts.
void AddLinkman::retranslate() {
    ui->retranslateUi(this);
    ui->titileWidget->title()->setText(tr("添加联系人"));
    ui->textEdit->setPlaceholderTextEx(tr("请输入多个邮箱地址，以分号间隔"));
    fitTexts();
}

void AddLinkman::fitTexts() {
    textfit::fitRow({ui->label_2}, Qt::AlignLeft);
    textfit::fitRow({ui->improtByGoogleLabel}, Qt::AlignHCenter);
    textfit::fitRow({ui->improtByOutlookLabel}, Qt::AlignHCenter);
}

void AddLinkman::showEvent(QShowEvent* event) {
    // The dialog's sheet gives the labels their font by now.
    fitTexts();
    // hideEvent sends the same signal with true; the two have to stay a pair.
    emit KVSignaler::instance()->sig_systemTrayMenuShow(false);
    QDialog::showEvent(event);
}

void AddLinkman::hideEvent(QHideEvent* event) {
    emit KVSignaler::instance()->sig_systemTrayMenuShow(true);
    QDialog::hideEvent(event);
}

void AddLinkman::paintEvent(QPaintEvent* event) {
    {
        // The inner block ends the painter before the base class handles the event, as a widget
        // takes only one active painter at a time. The dashed line has fixed coordinates and does
        // not follow a change of the layout.
        QPainter painter(this);
        QPen pen(QColor(QStringLiteral("#cccccc")));
        pen.setStyle(Qt::DashLine);
        painter.setPen(pen);
        painter.drawLine(QPoint(30, 320), QPoint(580, 320));
    }
    QDialog::paintEvent(event);
}

void AddLinkman::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) retranslate();
    QDialog::changeEvent(event);
}

void AddLinkman::onTextChanged() {
    ui->tipsLabel->clear();
    const QString text = ui->textEdit->toPlainText();
    ui->addBtn->setEnabled(!text.isEmpty());
    if (text.size() <= kMaxInputLength) return;
    // What overflows is the run just typed or pasted: it ends at the cursor.
    const int excess = text.size() - kMaxInputLength;
    // With 5003 characters and the cursor at 10 after a paste, excess is 3 and start is 7:
    // characters 7 to 9 go and the cursor returns to 7. qMax covers a cursor that stands nearer to
    // the beginning than the excess is long.
    const int start = qMax(0, ui->textEdit->textCursor().position() - excess);
    QString kept = text;
    kept.remove(start, excess);
    // This raises textChanged again. The nested call finds the text within the limit and returns
    // early, so there is no further recursion. setPlainText also moves the cursor to the
    // beginning, which is why it is placed anew below.
    ui->textEdit->setPlainText(kept);
    QTextCursor cursor = ui->textEdit->textCursor();
    cursor.setPosition(qMin(start, kept.size()));
    ui->textEdit->setTextCursor(cursor);
}

// Runs at the start of an add or an import. An empty m_importList is also what marks an operation
// as typed: slot_friendImport then has no next chunk to send.
void AddLinkman::resetOperation() {
    m_importList.clear();
    m_cancelled = false;
    m_total = 0;
    m_added = 0;
    m_notAdded = 0;
}

void AddLinkman::onAddBtnClicked() {
    resetOperation();
    QString text = ui->textEdit->toPlainText() + QLatin1Char(';');
    text.remove(QLatin1Char(' '));
    text.remove(QLatin1Char('\n'));
    const QStringList parts = text.toLower().split(QLatin1Char(';'), Qt::SkipEmptyParts);
    const int count = parts.size();

    QStringList tooLong, invalid, repeated, valid;
    // A part lands in exactly one list. The first sight of a good address goes to valid and later
    // ones to repeated; a malformed part that occurs twice is listed twice as invalid.
    for (const QString& part : parts) {
        if (part.size() >= kTooLongAddress)
            tooLong << part;
        else if (!GuiCommon::checkEmail(part))
            invalid << part;
        else if (valid.contains(part))
            repeated << part;
        else
            valid << part;
    }

    const QString own = thirdcontacts::ownAddress();
    const QList<Im::ImContactDetailMsg> known = ImTblDevice::instance()->getALLContantsDetailMsg();
    QStringList existing;
    bool ownFound = false;
    // The loop walks a copy because it removes addresses from valid as it goes.
    const QStringList candidates = valid;
    for (const QString& address : candidates) {
        for (const Im::ImContactDetailMsg& contact : known) {
            if (contact.email == address) {
                existing << address;
                valid.removeAll(address);
                break;
            }
        }
        if (address == own) {
            ownFound = true;
            valid.removeAll(address);
        }
    }

    // One problem holds back the whole input; nothing is sent until all of it passes. The count
    // takes in bad and repeated parts too, so 99 good addresses and 2 repeats exceed the limit of
    // 100.
    if (count > kMaxAddresses || !invalid.isEmpty() || !repeated.isEmpty() || ownFound ||
        !existing.isEmpty() || count == 0 || !tooLong.isEmpty()) {
        QStringList reasons;
        // The message spells out the 100 and has to change together with kMaxAddresses.
        if (count > kMaxAddresses) reasons << tr("单次最多能添加100个联系人");
        if (!invalid.isEmpty() || !tooLong.isEmpty() || count == 0) reasons << tr("无效邮箱格式，请重新输入");
        if (ownFound) reasons << tr("不能添加自己的邮箱到联系人");
        if (!existing.isEmpty()) reasons << tr("联系人已存在，不能重复添加");
        if (!repeated.isEmpty()) reasons << tr("不能重复输入相同邮箱");
        QString box;
        // The box is rebuilt from the sorted parts, good addresses first and the ones to correct
        // after them. A repeated address shows up again at the end, beside its first copy among
        // the good ones.
        for (const QStringList* list : {&valid, &invalid, &tooLong})
            for (const QString& address : *list) box += address + QLatin1Char(';');
        if (ownFound) box += own + QLatin1Char(';');
        for (const QStringList* list : {&existing, &repeated})
            for (const QString& address : *list) box += address + QLatin1Char(';');
        // Setting the box empties the label: the label comes last.
        ui->textEdit->clear();
        ui->textEdit->setPlainText(box);
        // The separator follows the language: English reads "; " between its sentences.
        ui->tipsLabel->setText(reasons.join(tr(";")));
        return;
    }

    QList<Im::FriendImportInfo> records;
    for (const QString& address : valid) {
        Im::FriendImportInfo record;
        record.email = address;
        record.remarkName = address.left(address.indexOf(QLatin1Char('@')));
        records << record;
    }
    m_total = uint64_t(records.size());
    // A false return means no answer is waited for, so the loading display is not started.
    if (!ImBizService::instance()->friendImport(records, true, false)) {
        showMessage(tr("添加联系人失败，请检查网络后重试"));
        return;
    }
    m_loading->setLabelText(tr("添加中..."));
    m_loading->showLabel();
    m_loading->start();
}

void AddLinkman::onBtnImportOutlook() {
    resetOperation();
    m_outlook->init();
    m_outlook->execIt();
}

void AddLinkman::onBtnImportGoogle() {
    resetOperation();
    m_google->init();
    m_google->execIt();
}

void AddLinkman::slot_getOutlookDataFinish(ThirdPaltform::ThirdPaltformError error) {
    importFetched(m_outlook, m_outlook->getContacts(), error);
}

void AddLinkman::slot_getGoogleDataFinish(ThirdPaltform::ThirdPaltformError error) {
    importFetched(m_google, m_google->getContacts(), error);
}

void AddLinkman::importFetched(QDialog* window, const QList<Im::FriendImportInfo>& contacts,
                               ThirdPaltform::ThirdPaltformError error) {
    // onCancel has already closed the windows, and a cancelled operation shows no message.
    if (m_cancelled) return;
    QString text;
    if (error == ThirdPaltform::Success) {
        m_total = uint64_t(contacts.size());
        if (contacts.isEmpty()) {
            text = tr("联系人为空，请检查后重试。");
        } else {
            // The list is kept because later chunks are cut from it in slot_friendImport; only the
            // first 100 go out here.
            m_importList = contacts;
            // The window stays open until the answers are in.
            if (ImBizService::instance()->friendImport(m_importList.mid(0, kMaxAddresses), true, true))
                return;
            text = tr("添加联系人失败，请检查网络后重试");
        }
    } else if (error == ThirdPaltform::LoginTimeout || error == ThirdPaltform::Failure) {
        text = tr("导入联系人失败");
    }
    // Reached unless a chunk was sent. An error other than the ones named above leaves the text
    // empty, and the window closes without a message.
    window->close();
    if (!text.isEmpty()) showMessage(text);
}

void AddLinkman::slot_friendImport(Im::ImResponseStatus status, Im::User::FriendImportRsp& rsp, bool) {
    m_loading->stop();
    // Stands before the cancel check, so a failed answer closes the windows in either case.
    if (status != Im::IM_RESPONSE_SUCCESS || rsp.code() != 0) closeImportWindows();
    if (m_cancelled) return;
    if (status == Im::IM_RESPONSE_TIMEOUT) {
        finishOperation(tr("添加联系人失败，请检查网络后重试"));
        return;
    }
    const uint64_t counted = uint64_t(rsp.successed()) + uint64_t(rsp.failed());
    // The counts add up over the chunks of an import, because both the position of the next chunk
    // and the final summary are taken from the sums.
    m_added += rsp.successed();
    m_notAdded += rsp.failed();
    switch (rsp.code()) {
        case 0: {
            // The next chunk starts where the answers' counts end. An answer that counts
            // nothing, or counts leading past the kept list, ends the operation: the exchange
            // never repeats without progress.
            const uint64_t done = m_added + m_notAdded;
            // With 250 contacts and full counts, done is 100, then 200, and the chunks start there
            // with 100 and 50 contacts; at 250 the operation ends. For typed addresses
            // m_importList is empty, so the first answer is the last.
            if (done < m_total && counted > 0 && done < uint64_t(m_importList.size())) {
                const QList<Im::FriendImportInfo> chunk = m_importList.mid(int(done), kMaxAddresses);
                if (ImBizService::instance()->friendImport(chunk, true, true)) return;
            }
            // Also reached when the next chunk could not be sent; the summary then covers what was
            // answered so far.
            finishOperation(summary());
            return;
        }
        case 1:
            finishOperation(tr("添加联系人失败，请检查网络后重试"));
            return;
        case 512:
            finishOperation(tr("联系人已到达上限，请删除一些现在联系人后重试."));
            return;
        default:
            finishOperation(tr("未知错误"));
            return;
    }
}

void AddLinkman::finishOperation(const QString& text) {
    closeImportWindows();
    if (m_cancelled) return;
    // The given text counts only while nothing was added. If a second chunk times out after the
    // first added 100, the summary is shown instead, so the user learns of those 100.
    if (m_added == 0) {
        showMessage(text);
        return;
    }
    ImTblDevice::instance()->flushFriendList();
    // Taken now and captured by value, as the reply may come after another operation has reset the
    // counters.
    const bool closeFirst = m_notAdded == 0;
    QPointer<AddLinkman> self(this);
    // The reply can also outlive the dialog, hence the QPointer. The status change is sent even
    // then, and after the close. With contacts left out, the dialog stays open.
    showMessage(summary(), [self, closeFirst](MessageBoxReply) {
        if (closeFirst && self) self->close();
        StatusChange contacts;
        contacts.type = UIStatusLinkman;
        contacts.sub = UIStatusNone;
        emit KVSignaler::instance()->sig_ui_statusChange(contacts);
    });
}

void AddLinkman::onCancel() {
    // Set before the windows close, so anything that closing them sets off already finds the
    // operation cancelled.
    m_cancelled = true;
    ImBizService::instance()->cancelFriendImportReq(true);
    closeImportWindows();
}

void AddLinkman::closeImportWindows() {
    m_outlook->close();
    m_google->close();
}

QString AddLinkman::summary() const {
    return tr("已成功添加%1个含邮箱的联系人，%2个联系人未添加.").arg(m_added).arg(m_notAdded);
}

void AddLinkman::showMessage(const QString& text, std::function<void(MessageBoxReply)> reply) {
    // Calling an empty std::function throws, so a caller without a reply gets one that does
    // nothing.
    if (!reply) reply = [](MessageBoxReply) {};
    MessageboxManage::instance()->infomation(kBoxLevel, std::move(reply), tr("Korvani"), text,
                                             MeessageBoxCell::OkButton, parentWidget());
}
