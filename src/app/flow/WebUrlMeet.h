// Joining from web links: a page of the service hands the client a link, as the first
// argument of the program or as a datagram to a port on loopback that the settings store
// publishes. The link is decoded into ST_URL_PARAM; when it names an account the welcome
// pages sign in with it first, then the link's start or join goes out on the hub as the
// windows' own requests do. The account's settings the link replaced are put back once they
// have served. Main thread only.
#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class ILoginImpl;
class WebUrlMeetPrivate;

// The parameters of the last decoded link.
struct ST_URL_PARAM {
    int cmd = -1;  // 1 join, 2 host an instant meeting, 3 start the linked room, 4 only ask
    QString account;
    QString accountPwd;  // in the form the web service's login takes; never logged
    int roomNum = 0;
    QString nickname;
    QString roomPwd;  // kept, used by nothing further
    QString email;
    QString inviteEmail;  // addresses separated by ","
    QStringList inviteEmails;
};

class WebUrlMeet : public QObject {
    Q_OBJECT

public:
    // A link is a few hundred bytes; a longer datagram is no link of the service's pages.
    static constexpr qint64 kMaxDatagramBytes = 8192;
    // The "AppCustomParam" of config.xml that names the service's web host in the marker
    // "://" + host + "/", and its default.
    static const char* const kWebUrlHostParam;
    static const char* const kDefaultWebUrlHost;

    // One datagram as the listener takes it: its size, its bytes (left empty when it is
    // longer than kMaxDatagramBytes) and its sender.
    struct Datagram {
        qint64 size = 0;
        QByteArray bytes;
        QHostAddress sender;
    };
    // Sees each datagram as it is read, before it is judged; tests change its sender.
    using DatagramHook = std::function<void(Datagram&)>;

    explicit WebUrlMeet(QObject* parent = nullptr);
    // Puts back the login settings a link still holds, so that they are what the shutdown
    // saves.
    ~WebUrlMeet() override;

    // Binds the listener to 127.0.0.1 on a port the system chooses and publishes the port
    // under "port" of the settings store "WebUrl"; once, at start-up.
    void initUrlConnect();
    // The login service (borrowed); without one a link that names an account does nothing.
    void setLoginImpl(ILoginImpl* loginImpl);

    // Handles one link: upgrade state, decoding, the running meeting, then the link.
    void webUrlProcess(QString link);
    // Decodes `link` into the stored parameters; true when the link is usable.
    bool parseUrlPram(QString link);
    // The value after the first `key` in `text`, up to `separator` or the end, one pair of
    // enclosing double quotes removed; `value` is left alone when `key` is not there.
    static void SplitCmd(const QString& text, const QString& key, char separator, QString& value);
    // Signs in first when the link needs it, else dispatches.
    void mainParseProcess();
    // Called after every successful login: runs a link that waited for it.
    void loginSucess();
    void webMainMeet();
    void webJoinMeet();
    void webHostMeet();
    void webStartMeet();
    // Marks the login settings for the automatic sign-in with the link's account.
    void savePassWord();
    // True while the invitees of a link's started or joined meeting are still to be mailed.
    bool isNeedSendEmail();
    void resetSendEmailFlag();
    ST_URL_PARAM getWebUrlParam();
    void resetParam();

    // The listener's port; 0 before initUrlConnect or when the bind failed.
    quint16 port() const;
    // A test's look at each datagram read (an empty hook removes it).
    void setDatagramHook(DatagramHook hook);

private slots:
    void readSlot();

private:
    friend class WebUrlMeetPrivate;
    std::unique_ptr<WebUrlMeetPrivate> d;
};
