/*
 * Edits the chat message settings: whether new messages are counted, whether chats are saved, and
 * in which folder. The first active() loads the stored record into the controls and connects them;
 * simpleSave() writes the controls back and then announces the change through KVSignaler. Between
 * the two, edits live only in the widgets. The button that changes the folder is widened to fit
 * its text after each translation and each time the page is shown.
 */
#include "ui/settings/CMessageSettingWidget.h"

#include <QCheckBox>
#include <QDebug>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>

#include "app/hub/KVSignaler.h"
#include "app/shell/GuiCommon.h"
#include "core/config/ConfigRecords.h"
#include "core/config/IConfConfig.h"
#include "core/container/IConfDataContainer.h"
#include "platform/Paths.h"
#include "ui/main/UiMainShell.h"

namespace {

constexpr int kChangeButtonWidth = 80;

// One chooser shared by all instances of the page. While it is empty, chooseFolder() opens Qt's
// own folder dialog.
CMessageSettingWidget::FolderChooser& chooser() {
    static CMessageSettingWidget::FolderChooser c;
    return c;
}

IConfConfig* config() {
    IConfDataContainer* container = uimain::container();
    return container ? container->GetConfConfig() : nullptr;
}

}  // namespace

CMessageSettingWidget::CMessageSettingWidget(QWidget* parent)
    : QWidget(parent),
      m_showCount(new QCheckBox(this)),
      m_save(new QCheckBox(this)),
      m_path(new QLineEdit(this)),
      m_change(new QPushButton(this)) {
    setObjectName(QStringLiteral("CMessageSettingWidget"));
    resize(520, 400);
    setAttribute(Qt::WA_AlwaysShowToolTips);
    m_showCount->setObjectName(QStringLiteral("showMsgCountCkBox"));
    m_showCount->setGeometry(24, 30, 371, 25);
    m_save->setObjectName(QStringLiteral("saveMsgCkBox"));
    m_save->setGeometry(24, 80, 371, 25);
    m_path->setObjectName(QStringLiteral("msgPathEdit"));
    m_path->setGeometry(24, 140, 301, 30);
    // The path cannot be typed; it changes only through init() and chooseFolder().
    m_path->setReadOnly(true);
    m_path->setContextMenuPolicy(Qt::NoContextMenu);
    m_change->setObjectName(QStringLiteral("changeMsgPath"));
    m_change->setGeometry(334, 140, kChangeButtonWidth, 30);
    m_change->setProperty("type", QStringLiteral("right"));
    retranslate();
}

CMessageSettingWidget::~CMessageSettingWidget() = default;

QString CMessageSettingWidget::defaultChatFolder() {
    // In the data folder, beside the components' logs: the program's own folder may be read-only.
    return QString::fromStdString(platform::documentsDir()) + QStringLiteral("Chat");
}

void CMessageSettingWidget::setFolderChooser(FolderChooser c) {
    chooser() = std::move(c);
}

void CMessageSettingWidget::active() {
    if (isActive()) return;
    init();
    setActive(true);
}

bool CMessageSettingWidget::init() {
    MsgNotifyParam param;
    if (IConfConfig* cfg = config()) cfg->ReadMsgNotifyParam(param);
    m_showCount->setChecked(param.ChatMsgHotShow);
    m_save->setChecked(param.SaveChatMsg);
    QString folder = GuiCommon::convert2QString(param.ChatMsgSavePath);
    // An empty stored path means the default folder. It is shown at once but reaches the
    // configuration only with simpleSave().
    if (folder.isEmpty()) folder = defaultChatFolder();
    // The folder is created even when saving is switched off. A failure is only logged, and the
    // path is still shown.
    if (!QDir(folder).exists() && !QDir().mkpath(folder))
        qWarning().noquote() << "chat folder not created:" << folder;
    m_path->setText(folder);
    // Called directly because clicked, connected below, is not emitted by setChecked(). The unique
    // connections keep a repeated init() from adding a second handler.
    enableFolder(param.SaveChatMsg);
    connect(m_save, &QCheckBox::clicked, this, &CMessageSettingWidget::enableFolder, Qt::UniqueConnection);
    connect(m_change, &QPushButton::clicked, this, &CMessageSettingWidget::chooseFolder,
            Qt::UniqueConnection);
    return true;
}

void CMessageSettingWidget::enableFolder(bool on) {
    m_path->setEnabled(on);
    m_change->setEnabled(on);
}

void CMessageSettingWidget::chooseFolder() {
    const QString caption = tr("请选择消息保存路径");
    const QString chosen = chooser() ? chooser()(this, caption, m_path->text())
                                     : QFileDialog::getExistingDirectory(this, caption, m_path->text(),
                                                                         QFileDialog::ShowDirsOnly);
    // Cancelling the dialog returns an empty string, and the old path then stays.
    if (!chosen.isEmpty()) m_path->setText(chosen);
}

bool CMessageSettingWidget::simpleSave() {
    IConfConfig* cfg = config();
    MsgNotifyParam param;
    // Read first so that fields this page does not show survive the write.
    if (cfg) cfg->ReadMsgNotifyParam(param);
    param.ChatMsgSavePath = GuiCommon::convert2TString(m_path->text());
    param.ChatMsgHotShow = m_showCount->isChecked();
    param.SaveChatMsg = m_save->isChecked();
    if (cfg) cfg->WriteMsgNotifyParam(param);
    // Sent after the write, so a listener that reads the configuration again finds the new values.
    emit KVSignaler::instance()->sig_setting_messageChanged();
    return true;
}

void CMessageSettingWidget::retranslate() {
    m_showCount->setText(tr("显示新消息数"));
    m_save->setText(tr("自动保存聊天消息"));
    m_change->setText(tr("更改路径"));
    fitChangeButton();
}

void CMessageSettingWidget::fitChangeButton() {
    // Sized by its text in the current language and the sheet's font, never below the design.
    m_change->ensurePolished();
    // A size hint of 96 gives a width of 96, while 60 gives 80. The height stays as it is.
    m_change->resize(std::max(kChangeButtonWidth, m_change->sizeHint().width()), m_change->height());
}

void CMessageSettingWidget::showEvent(QShowEvent* event) {
    // The dialog's sheet reaches the button only once the page is in the dialog.
    fitChangeButton();
    QWidget::showEvent(event);
}

void CMessageSettingWidget::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) retranslate();
    QWidget::changeEvent(event);
}
