/*
 * Turns a chat message into a line of the transcript and keeps what is needed to find that line
 * again. recvMessage mirrors the text to the device, builds the HTML, logs it if saving is on,
 * appends it and records its position range and time. onScroll searches those records for the line
 * at the top of the view and reports its time to the device. msgSettingChange decides whether and
 * where lines are logged, and retranslate rewrites the rendered document when the language
 * switches.
 */
#include "ui/panels/chat/CChatDisplayer.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextStream>
#include <QUrl>

#include "app/hub/KVSignaler.h"
#include "app/shell/KVLanguager.h"
#include "core/config/IConfConfig.h"
#include "t5/MeetingStator.h"
#include "t5/T5BizService.h"
#include "ui/panels/chat/ChatText.h"
#include "ui/panels/participants/PanelAccess.h"

// State behind the transcript, with the helpers that turn user ids into names and HTML lines into
// log text.
class CChatDisplayerPrivate {
public:
    CChatDisplayer* owner = nullptr;
    PanelRoom* room = nullptr;
    // Index the next line gets; it counts from 0 and is never reset.
    int lineCounter = 0;
    std::function<QString(QString)> translate;
    QVector<MsgBlockInfo> blocks;
    bool save = false;
    QFile log;
    QString failedPath;  // the path whose open failure was logged last
    QMenu* menu = nullptr;
    QAction* copy = nullptr;
    QAction* selectAll = nullptr;

    // Empty when there is no user manager or it does not know the id.
    QString displayName(int id) const {
        IUserManager* users = panels::userManager(room);
        RoomUserInfo info;
        if (users && users->GetUser(uint32_t(id), info)) return QString::fromStdWString(info.DisplayName);
        return QString();
    }
    bool isLocal(int id) const {
        IUserManager* users = panels::userManager(room);
        return users && users->GetLocalUserID() == uint32_t(id);
    }
    // The name travels in the href percent-encoded, and the anchorClicked handler decodes it
    // again. Both values go through one two-argument arg() call: a "/" in the name encodes to
    // "%2F", which a second chained arg() would take for the marker %2.
    static QString link(const QString& name) {
        const QString href = QString::fromLatin1(QUrl::toPercentEncoding(name));
        return QStringLiteral("<font color='Lime'><a href='%1'>%2</a></font>")
            .arg(href, name.toHtmlEscaped());
    }
    QString senderName(int id) const {
        if (isLocal(id)) return QCoreApplication::translate("QObject", "你");
        return link(displayName(id));
    }
    // Id 0 addresses everyone. That label is a link too, so clicking it emits the label itself as
    // the name.
    QString receiverName(int id) const {
        if (id == 0) return link(QCoreApplication::translate("QObject", "所有人"));
        return senderName(id);
    }
    void writeLog(const QString& html) {
        if (!log.isOpen()) return;
        QString text = html;
        // Line breaks must be replaced before the tags are removed, or they would vanish with
        // them.
        text.replace(QStringLiteral("<br>"), QStringLiteral("\r\n"))
            .replace(QStringLiteral("&nbsp;"), QStringLiteral(" "));
        // Inverted greediness makes ".*" stop at the first ">". From "<b>hi</b>" the two tags go
        // and "hi" stays; a greedy match would take the whole string.
        static const QRegularExpression tags(QStringLiteral("<.*>"),
                                             QRegularExpression::InvertedGreedinessOption);
        // Tags are removed while typed angle brackets are still entities. Decoding first would
        // turn a typed "&lt;b&gt;" into a tag and lose it here.
        text.remove(tags);
        // The escaped text goes to the log as the user saw it.
        text = chattext::decodeEntities(text);
        QByteArray bytes = text.toUtf8();
        bytes += '\n';
        log.write(bytes);
        log.flush();
    }
};

CChatDisplayer::CChatDisplayer(PanelRoom* room, QWidget* parent)
    : QTextBrowser(parent), d(new CChatDisplayerPrivate) {
    d->room = room;
    d->owner = this;
    // With link opening left on, QTextBrowser would try to load a clicked name as a document in
    // place of the transcript.
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setAttribute(Qt::WA_AlwaysShowToolTips);
    setTextInteractionFlags(textInteractionFlags() | Qt::TextSelectableByMouse |
                            Qt::TextSelectableByKeyboard);
    d->menu = createStandardContextMenu();
    // The flags are passed along because setParent with a parent alone resets them, and the menu
    // would stop being a popup window.
    d->menu->setParent(this, d->menu->windowFlags());
    d->menu->clear();
    d->menu->setObjectName("NormalMenu");
    // Both actions start without text. retranslate fills it in, so they have to exist before it is
    // called below.
    d->copy = d->menu->addAction(QString());
    d->selectAll = d->menu->addAction(QString());
    connect(d->copy, &QAction::triggered, this, [this] {
        QApplication::clipboard()->setText(textCursor().selectedText());
        d->selectAll->setEnabled(true);
    });
    connect(d->selectAll, &QAction::triggered, this, [this] {
        QTextCursor cursor = textCursor();
        cursor.movePosition(QTextCursor::Start);
        cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
        setTextCursor(cursor);
    });
    retranslate();
    msgSettingChange();
    connect(this, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) {
        qDebug() << "CChatDisplayer::anchorClicked";
        emit clickUserName(QUrl::fromPercentEncoding(url.toString(QUrl::FullyEncoded).toUtf8()));
    });
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &CChatDisplayer::onScroll);
    connect(KVSignaler::instance(), &KVSignaler::sig_setting_messageChanged, this,
            &CChatDisplayer::msgSettingChange);
    // The translator's own change event comes before the languager knows the previous
    // language; its signal comes after, so the lines are relabelled then. A second pass
    // finds nothing left to replace.
    connect(KVLanguager::instance(), &KVLanguager::languageChanged, this, &CChatDisplayer::retranslate);
}

CChatDisplayer::~CChatDisplayer() {
    disconnect(KVSignaler::instance(), &KVSignaler::sig_setting_messageChanged, this,
               &CChatDisplayer::msgSettingChange);
    d->log.close();
}

// The function receives the message body already converted to HTML, and its result enters the line
// unescaped, so it must keep the existing escaping intact.
void CChatDisplayer::setEmotionTranslater(std::function<QString(QString)> translate) {
    d->translate = std::move(translate);
}

const QVector<MsgBlockInfo>& CChatDisplayer::blocks() const {
    return d->blocks;
}

QString CChatDisplayer::logPath() const {
    return d->log.isOpen() ? d->log.fileName() : QString();
}

void CChatDisplayer::clearSelect() {
    d->selectAll->setEnabled(true);
}

void CChatDisplayer::recvMessage(int from, int to, QColor color, const QString& text, const QFont& font) {
    // An empty text leaves no trace: nothing is sent to the device or logged, and no index is used
    // up.
    if (text.isEmpty()) return;
    QString fromName;
    if (from == to)
        fromName = tr("Me");
    else
        fromName = d->displayName(from);
    QString toName = to == 0 ? tr("all") : (from == to ? tr("me") : d->displayName(to));
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // The device gets the text as it travelled, keys included; it draws them itself.
    T5::T5BizService::instance()->t5SyncChatMesssage(MeetingStator::widen(MeetingStator::instance()->t5id()),
                                                     now, text, fromName, toName);

    QString html;
    // Sender 0 marks a system message, which has no names. In a language other than the two
    // handled here the line simply begins with the time.
    if (from != 0) {
        const int language = KVLanguager::instance()->curLanguage();
        if (language == KVLanguager::SimplifiedChinese)
            html = QStringLiteral("%1 对 %2 说 ").arg(d->senderName(from), d->receiverName(to));
        else if (language == KVLanguager::English)
            html = QStringLiteral("%1 said to %2 ").arg(d->senderName(from), d->receiverName(to));
    } else {
        html = tr("系统消息");
    }
    html += QTime::currentTime().toString(QStringLiteral("[hh:mm:ss]")) + QStringLiteral(" :<br>");
    QString style =
        QStringLiteral("color:%1; font-family:%2;").arg(color.name(), font.family().toHtmlEscaped());
    if (font.weight() >= 58) style += QStringLiteral("font-weight: bold;");
    if (font.style() != QFont::StyleNormal) style += QStringLiteral("font-style: italic;");
    // The point size plus 2 is used as pixels, so a 10 point font gives "font-size:12px".
    style += QStringLiteral("font-size:%1px;").arg(font.pointSize() + 2);
    style += QStringLiteral("text-decoration:");
    if (font.underline()) style += QStringLiteral("underline ");
    if (font.strikeOut()) style += QStringLiteral("line-through ");
    style += ';';
    const QString body = chattext::receivedToHtml(text);
    // The body is joined with + rather than arg(), so a "%1" typed by a user stays as typed.
    html += QStringLiteral("&nbsp;<span style=\"") + style.replace('"', QStringLiteral("&quot;")) +
            QStringLiteral("\">") + (d->translate ? d->translate(body) : body) +
            QStringLiteral("</span><br>");

    // Start and end are character positions in the document, taken before and after the append;
    // onScroll compares the view's position with them.
    MsgBlockInfo info;
    info.start = textCursor().position();
    info.index = d->lineCounter++;
    info.time = now;
    if (d->save) d->writeLog(html);
    append(html);
    QTextCursor cursor = textCursor();
    cursor.movePosition(QTextCursor::End);
    info.end = cursor.position();
    d->blocks.push_back(info);
    qDebug() << "CChatDisplayerPrivate::autoScroll";
    // Moving the cursor to the end scrolls the view there. The record is stored first because that
    // scrolling can call onScroll, which searches the records.
    setTextCursor(cursor);
}

void CChatDisplayer::msgSettingChange() {
    IConfDataContainer* container = panels::container(d->room);
    IConfConfig* config = container ? container->GetConfConfig() : nullptr;
    MsgNotifyParam param;
    // When the settings cannot be read, the previous saving state and the open file stay as they
    // are.
    if (!config || !config->ReadMsgNotifyParam(param)) return;
    d->save = param.SaveChatMsg != 0;
    // Switching saving off only stops the writing. The file stays open, and switching it on again
    // with an unchanged path continues in it.
    if (!d->save) return;
    const QString folder = QString::fromStdWString(param.ChatMsgSavePath) + '/' +
                           QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    const QString path =
        folder + '/' + chattext::logFileName(QString::fromStdWString(container->GetCurrentRoom().RoomName));
    if (d->log.isOpen() && d->log.fileName() == path) return;
    // QFile needs to be closed before it is given another name.
    d->log.close();
    QDir().mkpath(folder);
    d->log.setFileName(path);
    // Append keeps the lines already in the file. If opening fails, writeLog skips its work, and
    // the next settings change tries again.
    if (!d->log.open(QIODevice::WriteOnly | QIODevice::Append)) {
        if (d->failedPath != path) qWarning() << "chat log cannot be opened:" << path << d->log.errorString();
        d->failedPath = path;
    }
}

void CChatDisplayer::onScroll(int) {
    // The line at the top of the view is the one the user scrolled to.
    const int position = cursorForPosition(QPoint(1, 1)).position();
    // The first matching record wins where two ranges touch: with 0 to 40 and 40 to 85, position
    // 40 gives the first line. If none matches, nothing is sent.
    for (const MsgBlockInfo& info : d->blocks) {
        if (info.start <= position && position <= info.end) {
            qDebug() << "-------------" << position << info.start << info.end << info.index
                     << document()->findBlockByNumber(info.index).text();
            // The line is named by its time, the same value recvMessage sent to the device along
            // with the text.
            T5::T5BizService::instance()->t5SyncChatWindow(
                MeetingStator::widen(MeetingStator::instance()->t5id()), info.time);
            return;
        }
    }
}

void CChatDisplayer::retranslate() {
    const int last = KVLanguager::instance()->lastLanguage();
    const int cur = KVLanguager::instance()->curLanguage();
    // The labels are replaced in the rendered HTML, because the records hold positions and times
    // but no message parts to rebuild a line from.
    QString html = toHtml();
    if (last == KVLanguager::SimplifiedChinese && cur == KVLanguager::English) {
        html.replace("系统消息", "system message").replace("所有人", "Everyone").replace("你", "You");
        html.replace("用户", "user").replace("进入", "enter");
        // The last group is lazy and matches nothing, so the rest of the line stays in place: "A 对
        // B 说 [10:20:30]" becomes "A said to B [10:20:30]".
        static const QRegularExpression re("(.*) 对 (.*) 说 (.*)",
                                           QRegularExpression::InvertedGreedinessOption);
        html.replace(re, "\\1 said to \\2 \\3");
        setHtml(html);
    } else if (last == KVLanguager::English && cur == KVLanguager::SimplifiedChinese) {
        html.replace("system message", "系统消息").replace("Everyone", "所有人").replace("You", "你");
        html.replace("user", "用户").replace("enter", "进入");
        static const QRegularExpression re("(.*) said to (.*) (.*)",
                                           QRegularExpression::InvertedGreedinessOption);
        html.replace(re, "\\1 对 \\2 说 \\3");
        setHtml(html);
    }
    // The menu texts are renewed on each call, even when no line is relabelled; the constructor
    // relies on this for the first texts.
    d->copy->setText(QCoreApplication::translate("QObject", "复制"));
    d->selectAll->setText(QCoreApplication::translate("QObject", "选择全部"));
}

void CChatDisplayer::mousePressEvent(QMouseEvent* event) {
    // The base class handles the press first, so the selection tested below is the one left after
    // it.
    QTextBrowser::mousePressEvent(event);
    if (event->button() != Qt::RightButton) return;
    const bool selected = textCursor().hasSelection();
    d->copy->setEnabled(selected);
    d->selectAll->setEnabled(!selected);
    d->menu->popup(event->globalPos());
}

void CChatDisplayer::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) retranslate();
    QTextBrowser::changeEvent(event);
}
