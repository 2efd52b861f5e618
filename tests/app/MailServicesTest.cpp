// The mail and invitation-text services against service/servers/soap_service.py (its journal
// holds every request member) and soap_canned_server.py, with the real application object,
// framework and web-service runner; the compose addresses caught as the desktop would get
// them.
#include <gtest/gtest.h>

#include <QDesktopServices>
#include <QThread>
#include <QUrlQuery>

#include <utility>

#include "AppRig.h"
#include "CapturedMessages.h"
#include "ServicesSupport.h"
#include "UrlCatcher.h"
#include "app/shell/GuiCommon.h"
#include "app/shell/MailServices.h"
#include "core/container/IConfDataContainer.h"
#include "core/records/RoomRecords.h"
#include "webservice/SoapTestSupport.h"
#include "webservice/SpynePeer.h"

namespace {

using apptest::AppRig;
using apptest::callsOf;
using apptest::CapturedMessages;
using apptest::configXml;
using apptest::spinUntil;

// An answer and whether it arrived on the main thread.
struct Answer {
    bool res;
    // Stays empty for sendEmailByWebService, whose signal carries only the result.
    QString text;
    // Taken inside the slot, so it describes the thread the slot ran on and not the one that later
    // checks it.
    bool onMainThread;
};

// Compares with the thread of the application object, so that object must exist when this is
// called.
bool onMain() {
    return QThread::currentThread() == QCoreApplication::instance()->thread();
}

// Compares only the beginning of each message, since the rest may vary with the request.
bool logged(const CapturedMessages& log, const QString& prefix) {
    for (const QString& m : log.messages)
        if (m.startsWith(prefix)) return true;
    return false;
}

TEST(MailServices, TheInvitationMailCarriesTheRoomAndTheTimeZoneAndAnswersOnTheMainThread) {
    // The service must be up before the rig is made, because its address is written into the rig's
    // configuration.
    kvtest::SpynePeer peer;
    ASSERT_TRUE(peer.ready()) << peer.log();
    AppRig rig(configXml(peer.endpoint()));
    ASSERT_TRUE(rig.start());
    // Whatever room the container holds as current, also outside a meeting.
    rig.app().getContainer()->GetCurrentRoom().RoomID = 4242;

    // Declared before the context object and so destroyed after it. The context's end cuts the
    // connection to the service, which is shared by the process, before the vector that the slot
    // fills is gone.
    std::vector<Answer> answers;
    QObject context;
    QObject::connect(EmailService::instance(), &EmailService::sgl_sendEmailByWebServiceResult, &context,
                     [&](bool res) {
                         answers.push_back({res, QString(), onMain()});
                     });
    // True means only that the request was accepted. The outcome comes later through the signal,
    // which is why the slot is connected first and the test then spins.
    ASSERT_TRUE(EmailService::instance()->sendEmailByWebService("ann@example.org", "Meeting", "Join us"));
    ASSERT_TRUE(spinUntil([&] { return !answers.empty(); }));
    EXPECT_TRUE(answers[0].res);
    EXPECT_TRUE(answers[0].onMainThread);

    const auto calls = callsOf(peer.journal(), "sendMails");
    ASSERT_EQ(calls.size(), 1u);
    const auto& v = calls[0].values;
    int standardMinutes = 0;
    int daylightSeconds = 0;
    // The expected values are asked of the same helper on the same machine, so the test does not
    // depend on the time zone it runs in.
    GuiCommon::getTimeZoneInfo(standardMinutes, daylightSeconds);
    EXPECT_EQ(v["sendTo"].toString(), "ann@example.org");
    // The call has no room argument, so 4242 can only have come from the container's current room
    // set above.
    EXPECT_EQ(v["roomId"].toInt(), 4242);
    EXPECT_EQ(v["subject"].toString(), "Meeting");
    EXPECT_EQ(v["information"].toString(), "Join us");
    EXPECT_EQ(v["timeZone"].toInt(), standardMinutes);
    EXPECT_EQ(v["daylightSavingTime"].toInt(), daylightSeconds);
    EXPECT_EQ(v["timeZoneInfo"].toString(), GuiCommon::emailTimeZoneInfo());

    // An empty recipient is refused here: false, logged, and no answer follows.
    CapturedMessages log;
    // The capture starts just before this call, so the failure line found next cannot stem from
    // the successful mail above.
    EXPECT_FALSE(EmailService::instance()->sendEmailByWebService("", "Meeting", "Join us"));
    EXPECT_TRUE(logged(log, "email send fail:"));
    // Events are processed all the while, because an answer waiting in the queue would otherwise
    // go unnoticed. The first answer is still in the vector, so a second one would make the size
    // 2.
    EXPECT_TRUE(kvtest::neverWithin(
        [&] {
            QCoreApplication::processEvents();
            return answers.size() > 1;
        },
        std::chrono::milliseconds(300)));
    // Still the one request from before: the refused mail did not reach the server.
    EXPECT_EQ(callsOf(peer.journal(), "sendMails").size(), 1u);
}

TEST(MailServices, AServerCodeOtherThanZeroAnswersFalse) {
    kvtest::CannedSoapServer canned;
    ASSERT_TRUE(canned.ready());
    // A well-formed answer with code 5, so the call itself succeeds and only the service's code
    // says that the mail failed.
    canned.serve("sendMails", kvtest::envelope11("<k:sendMailsResponse><k:out><r:code>5</r:code></k:out>"
                                                 "</k:sendMailsResponse>"));
    AppRig rig(configXml(canned.endpoint()));
    ASSERT_TRUE(rig.start());
    std::vector<bool> answers;
    QObject context;
    QObject::connect(EmailService::instance(), &EmailService::sgl_sendEmailByWebServiceResult, &context,
                     [&](bool res) { answers.push_back(res); });
    // Accepted all the same: the server's refusal shows only in the signal, not in this return
    // value.
    ASSERT_TRUE(EmailService::instance()->sendEmailByWebService("ann@example.org", "s", "i"));
    ASSERT_TRUE(spinUntil([&] { return !answers.empty(); }));
    EXPECT_FALSE(answers[0]);
    // The server did get the request, so the false above comes from its code and not from a failed
    // connection.
    EXPECT_NE(canned.request("sendMails").find("ann@example.org"), std::string::npos);
}

TEST(MailServices, NothingIsQueuedBeforeTheWebServiceExists) {
    AppRig rig;
    // Built but not started: the application object is there, the web service is not. The three
    // services must then answer false at once and not queue the request.
    rig.build();
    CapturedMessages log;
    EXPECT_FALSE(EmailService::instance()->sendEmailByWebService("ann@example.org", "s", "i"));
    EXPECT_TRUE(logged(log, "email send fail:"));
    EXPECT_FALSE(
        GetUserInviteContentService::instance()->GetUserInviteContent("a@x.org", "email_invite", "1", "K"));
    EXPECT_FALSE(SendGeneralEmailService::instance()->SendGeneralEmail("a@x.org", "user_invite", "s", "{}"));
}

TEST(MailServices, TheInvitationTextAndTheTemplateMailKeepTheirArguments) {
    kvtest::SpynePeer peer;
    ASSERT_TRUE(peer.ready()) << peer.log();
    AppRig rig(configXml(peer.endpoint()));
    ASSERT_TRUE(rig.start());
    // A recognisable value, so that the search of the client log at the end of the test can find
    // it if it was written there.
    const QString key = "0123456789ABCDEF0123456789ABCDEF";

    // Each service has its own list, so an answer is counted for the service that gave it.
    std::vector<Answer> texts;
    std::vector<Answer> mails;
    QObject context;
    QObject::connect(GetUserInviteContentService::instance(),
                     &GetUserInviteContentService::sgl_getUserInviteContentResult, &context,
                     [&](bool res, QString content) {
                         texts.push_back({res, content, onMain()});
                     });
    QObject::connect(SendGeneralEmailService::instance(),
                     &SendGeneralEmailService::sgl_sendGeneralEmailResult, &context,
                     [&](bool res, QString text) {
                         mails.push_back({res, text, onMain()});
                     });

    // The key given last reaches the service as venderSign; the Chinese text arrives intact.
    ASSERT_TRUE(GetUserInviteContentService::instance()->GetUserInviteContent(
        "ann@example.org", "email_invite_zh", "1001", key));
    ASSERT_TRUE(spinUntil([&] { return !texts.empty(); }));
    EXPECT_TRUE(texts[0].res);
    EXPECT_TRUE(texts[0].onMainThread);
    EXPECT_EQ(texts[0].text, QStringLiteral("邀请 ann@example.org 参加会议（账号 1001）"));
    auto calls = callsOf(peer.journal(), "getUserInviteContentV2");
    ASSERT_EQ(calls.size(), 1u);
    // The order of the members is checked as well: venderSign goes first in the request although
    // the key is the last argument of the call.
    EXPECT_EQ(calls[0].members, (QStringList{"venderSign", "email", "type", "userId"}));
    EXPECT_EQ(calls[0].values["venderSign"].toString(), key);
    EXPECT_EQ(calls[0].values["email"].toString(), "ann@example.org");
    EXPECT_EQ(calls[0].values["type"].toString(), "email_invite_zh");
    EXPECT_EQ(calls[0].values["userId"].toString(), "1001");
    // A template the service does not know: false and an empty text.
    ASSERT_TRUE(GetUserInviteContentService::instance()->GetUserInviteContent("ann@example.org", "nothing",
                                                                              "1", key));
    // The first answer stays in the list, so the wait is for a size of 2 and the new answer is at
    // index 1.
    ASSERT_TRUE(spinUntil([&] { return texts.size() == 2; }));
    EXPECT_FALSE(texts[1].res);
    EXPECT_TRUE(texts[1].text.isEmpty());

    // The template mail in its argument order; the service's text of failed addresses.
    ASSERT_TRUE(SendGeneralEmailService::instance()->SendGeneralEmail(
        "bob@example.org;nobody", "user_invite_zh", "Hello", R"({"nickName":"Ann"})"));
    ASSERT_TRUE(spinUntil([&] { return !mails.empty(); }));
    EXPECT_FALSE(mails[0].res);
    EXPECT_EQ(mails[0].text, "nobody");
    EXPECT_TRUE(mails[0].onMainThread);
    // Read before the second mail is sent, so exactly one request is in the journal.
    calls = callsOf(peer.journal(), "sendGeneralMail");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].values["sendTo"].toString(), "bob@example.org;nobody");
    EXPECT_EQ(calls[0].values["type"].toString(), "user_invite_zh");
    EXPECT_EQ(calls[0].values["subject"].toString(), "Hello");
    EXPECT_EQ(calls[0].values["paramJson"].toString(), R"({"nickName":"Ann"})");
    ASSERT_TRUE(
        SendGeneralEmailService::instance()->SendGeneralEmail("bob@example.org", "user_invite", "Hi", "{}"));
    ASSERT_TRUE(spinUntil([&] { return mails.size() == 2; }));
    EXPECT_TRUE(mails[1].res);

    // The application key never reaches the client log.
    EXPECT_EQ(rig.clientLog().find(key.toStdString()), std::string::npos);
}

// --- composing a mail ------------------------------------------------------------------------

struct Compose {
    // Names the case in a failure message. The subject and body beside it are both the input and
    // the text expected back after decoding.
    const char* what;
    QString subject;
    QString body;
};

TEST(MailServices, ComposedAddressesCarrySubjectAndBodyAsOneValueEach) {
    std::string config = configXml();
    // 7 is the length of "</root>", which is replaced by the new parameter followed by the same
    // closing tag. The web-mail address below must take its host from this parameter.
    config.replace(
        config.find("</root>"), 7,
        "    <AppCustomParam><Param><Name>WebMailHost</Name><Value>webmail.example.org</Value></Param>"
        "</AppCustomParam>\n</root>");
    AppRig rig(config);
    ASSERT_TRUE(rig.start());
    UrlCatcher catcher;
    // Qt hands an address of a registered scheme to the catcher's slot "open" instead of the
    // desktop. Web mail uses https and the local mail program mailto, so both are caught.
    QDesktopServices::setUrlHandler("https", &catcher, "open");
    QDesktopServices::setUrlHandler("mailto", &catcher, "open");

    const Compose cases[] = {
        {"delimiters", "Q&A #1 50%+", QStringLiteral("会议邀请 &to=x@y.org 与 body=2")},
        {"empty", "", ""},
        {"spaces and newlines", "a b", "line 1\nline 2 + 3"},
    };
    for (const Compose& c : cases) {
        SCOPED_TRACE(c.what);
        // Emptied for each case, so that index 0 is the web-mail address and index 1 the mailto
        // address of this case.
        catcher.urls.clear();
        ASSERT_TRUE(EmailService::instance()->sendEmailByGmail(c.subject, c.body));
        ASSERT_TRUE(EmailService::instance()->sendEmailByLocalEmailBox(c.subject, c.body));
        ASSERT_EQ(catcher.urls.size(), 2);

        const QUrl web = catcher.urls[0];
        EXPECT_EQ(web.scheme(), "https");
        EXPECT_EQ(web.host(), "webmail.example.org");
        EXPECT_EQ(web.path(), "/mail/u/0/");
        const QUrlQuery webQuery(web);
        // Exactly view, fs, tf, to, su and body. A delimiter that slipped through unencoded would
        // change this number.
        EXPECT_EQ(webQuery.queryItems().size(), 6);
        EXPECT_EQ(webQuery.queryItemValue("view"), "cm");
        EXPECT_EQ(webQuery.queryItemValue("fs"), "1");
        EXPECT_EQ(webQuery.queryItemValue("tf"), "1");
        // The list form checks that "to" is there exactly once and empty; a missing item would
        // give an empty list, a smuggled one a second entry.
        EXPECT_EQ(webQuery.allQueryItemValues("to"), QStringList{QString()});
        EXPECT_EQ(webQuery.allQueryItemValues("su", QUrl::FullyDecoded), QStringList{c.subject});
        EXPECT_EQ(webQuery.allQueryItemValues("body", QUrl::FullyDecoded), QStringList{c.body});
        // A form decoder reads "+" as a space: none stands unencoded.
        EXPECT_FALSE(web.query(QUrl::FullyEncoded).contains('+'));

        const QUrl mail = catcher.urls[1];
        EXPECT_EQ(mail.scheme(), "mailto");
        // In a mailto address the path is the recipient, which is left open here as in the
        // web-mail page.
        EXPECT_TRUE(mail.path().isEmpty());
        const QUrlQuery mailQuery(mail);
        EXPECT_EQ(mailQuery.queryItems().size(), 2);
        EXPECT_EQ(mailQuery.allQueryItemValues("subject", QUrl::FullyDecoded), QStringList{c.subject});
        EXPECT_EQ(mailQuery.allQueryItemValues("body", QUrl::FullyDecoded), QStringList{c.body});
    }
    // Unregistered before the calls below, which would otherwise reach the catcher and succeed,
    // and before the catcher itself is destroyed.
    QDesktopServices::unsetUrlHandler("https");
    QDesktopServices::unsetUrlHandler("mailto");

    // Nothing takes the address on the offscreen platform: false, and the web-mail page logs.
    CapturedMessages log;
    EXPECT_FALSE(EmailService::instance()->sendEmailByGmail("s", "b"));
    EXPECT_FALSE(EmailService::instance()->sendEmailByLocalEmailBox("s", "b"));
    // Counts the lines that carry the web-mail address. Exactly one is expected, since the failed
    // mailto call does not write this line.
    int lines = 0;
    for (const QString& m : log.messages)
        if (m.startsWith("EmailService::sendEmailByGmail lanuch gmail failed. Request data: "
                         "https://webmail.example.org/"))
            ++lines;
    EXPECT_EQ(lines, 1) << log.messages.join('\n').toStdString();
}

}  // namespace
