/*
 * Loads and saves the start-up, sign-in and language choices. Opening the page runs init, which
 * fills the controls from the launcher's preferences file, the stored login record and the
 * language list. Saving goes the other way and touches the launcher file and the login item only
 * when the tick differs from what init loaded, so init has to run before simpleSave. The login and
 * system records are read, changed and written back whole, which keeps the fields this page does
 * not show.
 */
#include "ui/settings/CNormalSettingWidget.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDebug>
#include <QEvent>
#include <QLabel>

#include <string>

#include "app/shell/KVLanguager.h"
#include "core/config/ConfigRecords.h"
#include "core/config/IConfConfig.h"
#include "core/container/IConfDataContainer.h"
#include "platform/login/LauncherPreferences.h"
#include "platform/login/LoginItem.h"
#include "ui/main/LoginImpl.h"
#include "ui/main/UiMainShell.h"
#include "uikit/OwnedStyle.h"
#include "uikit/TextFit.h"

namespace {

// Null until the shell has a container, so callers test the result before each use.
IConfConfig* config() {
    IConfDataContainer* container = uimain::container();
    return container ? container->GetConfConfig() : nullptr;
}

}  // namespace

// The preferences path is taken once here. Later LauncherPreferences objects are built on it, so
// loading and saving work on the same file.
CNormalSettingWidget::CNormalSettingWidget(QWidget* parent)
    : QWidget(parent),
      m_prefsPath(platform::LauncherPreferences().path()),
      m_powerOn(new QLabel(this)),
      m_autoRun(new QCheckBox(this)),
      m_login(new QLabel(this)),
      m_autoLogin(new QCheckBox(this)),
      m_languageLabel(new QLabel(this)),
      m_language(new QComboBox(this)) {
    setObjectName(QStringLiteral("CNormalSettingWidget"));
    resize(520, 400);
    setAttribute(Qt::WA_AlwaysShowToolTips);
    m_powerOn->setObjectName(QStringLiteral("label_powerOn"));
    m_powerOn->setGeometry(24, 10, 80, 25);
    m_autoRun->setObjectName(QStringLiteral("autoRunCkBox"));
    m_autoRun->setGeometry(24, 35, 421, 25);
    m_login->setObjectName(QStringLiteral("label_login"));
    m_login->setGeometry(24, 80, 80, 25);
    m_autoLogin->setObjectName(QStringLiteral("autoLoginCkBox"));
    m_autoLogin->setGeometry(24, 105, 411, 25);
    m_languageLabel->setObjectName(QStringLiteral("label_language"));
    m_languageLabel->setGeometry(24, 160, 80, 25);
    m_language->setObjectName(QStringLiteral("languageCbBox"));
    m_language->setGeometry(24, 185, 161, 25);
    m_language->setEditable(false);
    kvuicommon::setOwnedStyle(m_language, QStringLiteral("Windows"));
    // activated fires for a user's pick, not for changes made by code, so filling the list in init
    // leaves the focus alone.
    connect(m_language, QOverload<int>::of(&QComboBox::activated), m_language,
            [this] { m_language->clearFocus(); });
    retranslate();
}

CNormalSettingWidget::~CNormalSettingWidget() = default;

// Loads once per activation: calling it again while the page is active keeps the user's unsaved
// edits.
void CNormalSettingWidget::active() {
    if (isActive()) return;
    init();
    setActive(true);
}

bool CNormalSettingWidget::init() {
    // The launcher's own rule: only "YES" starts the client, so only "YES" shows ticked.
    const std::optional<QString> value = platform::LauncherPreferences(m_prefsPath).autoRun();
    // A missing value counts as off, the same as a value the launcher would not start on.
    m_loadedAutoRun = value && platform::LauncherPreferences::startsClient(*value);
    m_autoRun->setChecked(m_loadedAutoRun);

    LoginParam login;
    IConfConfig* cfg = config();
    if (cfg) cfg->ReadLoginParam(login);
    // Automatic sign-in needs the kept password, so AutoLogin set without SavePwd shows unticked.
    m_autoLogin->setChecked(login.AutoLogin && login.SavePwd);
    IConfDataContainer* container = uimain::container();
    m_autoLogin->setEnabled(container && container->IsWebLogin());

    KVLanguager* languager = KVLanguager::instance();
    // Cleared first so that a second init does not list the languages twice.
    m_language->clear();
    m_language->addItems(languager->languageNames());
    m_language->setCurrentText(languager->languageName(languager->curLanguage()));
    return true;
}

bool CNormalSettingWidget::simpleSave() {
    KVLanguager* languager = KVLanguager::instance();
    // The list shows display names, so the chosen one is turned back into its key before it is
    // set.
    languager->setCurLanguage(languager->languageKey(m_language->currentText()));

    IConfConfig* cfg = config();
    SysParam sys;
    LoginParam login;
    if (cfg) {
        cfg->ReadSysParam(sys);
        cfg->ReadLoginParam(login);
    }
    // Copied before the edits below so that a refused password store can put back both AutoLogin
    // and SavePwd.
    const LoginParam before = login;
    login.AutoLogin = m_autoLogin->isChecked();
    // Ticking the box also turns on password keeping. Unticking it leaves SavePwd as it was
    // stored.
    if (login.AutoLogin) login.SavePwd = 1;
    if (cfg) cfg->WriteLoginParam(login);
    // Asked after the write above, and only when automatic sign-in was requested.
    if (cfg && login.AutoLogin && cfg->PasswordStoreRefused()) {
        // Signing in by itself needs the kept password, and nothing keeps it.
        cfg->WriteLoginParam(before);
        m_autoLogin->setChecked(false);
        LoginImpl::tellPasswordNotKept(window());
    }

    // Compared with what the page loaded from the file, not with the client's own record: the
    // two can differ, and only the file decides what the launcher does.
    const bool start = m_autoRun->isChecked();
    sys.AutoRun = start;
    if (start != m_loadedAutoRun) {
        QString error;
        if (!platform::LauncherPreferences(m_prefsPath).setAutoRun(start, &error))
            qWarning().noquote() << "launcher preferences not written:" << error;
        std::string why;
        // Installs for a tick and uninstalls for a cleared box. If the page loaded ticked and is
        // saved ticked, neither this nor the file write above runs.
        if (start ? !platform::LoginItem::install(&why) : !platform::LoginItem::uninstall(&why))
            qWarning().noquote() << "login item not" << (start ? "installed:" : "removed:")
                                 << QString::fromStdString(why);
        m_loadedAutoRun = start;
    }
    // Written last because AutoRun is set in the record above. The other fields go back as they
    // were read.
    if (cfg) cfg->WriteSysParam(sys);
    return true;
}

// Used by the constructor and by language changes. The new texts may need other widths, so the
// rows are fitted again at the end.
void CNormalSettingWidget::retranslate() {
    m_powerOn->setText(tr("开机"));
    m_autoRun->setText(tr("开机自动启动Korvani"));
    m_login->setText(tr("登录"));
    m_autoLogin->setText(tr("启动Korvani时自动登录"));
    m_languageLabel->setText(tr("语言"));
    fitTexts();
}

// Each widget is fitted as a row of its own, so a long translation in one does not move the
// others.
void CNormalSettingWidget::fitTexts() {
    for (QWidget* text :
         {static_cast<QWidget*>(m_powerOn), static_cast<QWidget*>(m_autoRun), static_cast<QWidget*>(m_login),
          static_cast<QWidget*>(m_autoLogin), static_cast<QWidget*>(m_languageLabel)})
        textfit::fitRow({text}, Qt::AlignLeft);
}

void CNormalSettingWidget::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) retranslate();
    // The dialog's sheet sets the page's fonts when the page goes in.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) fitTexts();
    QWidget::changeEvent(event);
}
