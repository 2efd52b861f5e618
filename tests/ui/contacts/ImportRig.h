// The rig of the contact import's window tests: tests/peers/contacts_provider.py as the
// Outlook and Google provider, service/servers/im_server.py as the contact server (the fixture of
// the contact client's own tests, with its recording shell and a real configuration into
// which the providers' entries of "third_config.xml" are written), a real web engine on the
// Xvfb display the test's main started, and helpers that run a modal window while a test
// acts on it. Main thread only.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QTextDocument>
#include <QTimer>
#include <QWebEngineView>

#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/messagebox/MessageboxManage.h"
#include "core/config/IConfConfig.h"
#include "im/ImServiceSupport.h"
#include "support/TestSupport.h"
#include "ui/contacts/ThirdContactsSettings.h"
#include "ui/main/UiMainShell.h"

namespace importtest {

// The display the main started; empty when there is none.
const std::string& display();
void setDisplay(const std::string& name);

inline std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

inline QJsonObject jsonLine(const std::string& line) {
    return QJsonDocument::fromJson(QByteArray::fromStdString(line)).object();
}

// The provider peer on free loopback ports; its requests in order.
class ProviderPeer {
public:
    ProviderPeer() {
        peer_ = std::make_unique<kvtest::PeerProcess>(
            std::vector<std::string>{"/usr/bin/python3",
                                     kvtest::sourceDir() + "/tests/peers/contacts_provider.py", dir_.path()},
            dir_.file("peer.log"));
        ready_ =
            kvtest::waitFor([&] { return !readAll(dir_.file("port")).empty(); }, std::chrono::seconds(20));
        if (ready_) {
            port_ = std::stoi(readAll(dir_.file("port")));
            foreignPort_ = std::stoi(readAll(dir_.file("foreign_port")));
        }
    }
    bool ready() const { return ready_; }
    std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }
    std::string foreignBase() const { return "http://127.0.0.1:" + std::to_string(foreignPort_); }
    void setMode(const std::string& mode) { std::ofstream(dir_.file("mode")) << mode; }
    // The pages as the peer serves them: {"outlook": [...], "google": {...}}.
    void setPages(const QJsonObject& pages) {
        std::ofstream(dir_.file("pages.json.tmp"), std::ios::binary)
            << QJsonDocument(pages).toJson(QJsonDocument::Compact).toStdString();
        std::rename(dir_.file("pages.json.tmp").c_str(), dir_.file("pages.json").c_str());
    }
    std::vector<QJsonObject> requests() const {
        std::vector<QJsonObject> out;
        std::istringstream in(readAll(dir_.file("requests.jsonl")));
        for (std::string line; std::getline(in, line);)
            if (!line.empty()) out.push_back(jsonLine(line));
        return out;
    }
    size_t mark() const { return requests().size(); }
    // The requests since `mark` whose target starts with `prefix` (on the main server unless
    // `foreign`).
    std::vector<QJsonObject> since(size_t mark, const QString& prefix = QString(),
                                   bool foreign = false) const {
        const std::vector<QJsonObject> all = requests();
        std::vector<QJsonObject> out;
        for (size_t i = mark; i < all.size(); ++i) {
            if ((all[i].value("server").toString() == QLatin1String("foreign")) != foreign) continue;
            if (all[i].value("target").toString().startsWith(prefix)) out.push_back(all[i]);
        }
        return out;
    }
    std::string log() const { return readAll(dir_.file("peer.log")); }

private:
    kvtest::TempDir dir_;
    std::unique_ptr<kvtest::PeerProcess> peer_;
    bool ready_ = false;
    int port_ = 0;
    int foreignPort_ = 0;
};

// The header lines of a recorded request as "Name: value", in order.
inline std::vector<std::string> headerLines(const QJsonObject& request) {
    std::vector<std::string> out;
    for (const QJsonValue& pair : request.value("headers").toArray()) {
        const QJsonArray p = pair.toArray();
        out.push_back((p.at(0).toString() + QStringLiteral(": ") + p.at(1).toString()).toStdString());
    }
    return out;
}

// "third_config.xml" naming the provider peer: an "Outlook" entry with the code exchange and
// a "Google" entry with the token in the redirect.
inline std::string thirdConfig(const std::string& base) {
    auto third = [&](const std::string& name, const std::string& path, const std::string& oauth,
                     const std::string& token, const std::string& result) {
        return "    <Third>\n      <ThirdName>" + name + "</ThirdName>\n      <RedirectUrl>" + base + "/" +
               path + "/callback</RedirectUrl>\n      <OAuthUrl>" + oauth + "</OAuthUrl>\n      <TokenUrl>" +
               token + "</TokenUrl>\n      <ResultUrl>" + result +
               "</ResultUrl>\n      <ResultRequestHeader>Authorization: Bearer "
               "korvani_access_token</ResultRequestHeader>\n    </Third>\n";
    };
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<root>\n  <ThirdContacts>\n" +
           third("Outlook", "outlook",
                 base +
                     "/outlook/"
                     "auth?client_id=kv-test-outlook&amp;response_type=code&amp;scope=contacts.read&amp;"
                     "redirect_uri=korvani_receive_result_url",
                 base + "/outlook/token?code=korvani_access_code&amp;redirect_uri=korvani_receive_result_url",
                 base + "/outlook/contacts") +
           third("Google", "google",
                 base +
                     "/google/auth?client_id=kv-test-google&amp;response_type=token&amp;scope=contacts&amp;"
                     "redirect_uri=korvani_receive_result_url",
                 "", base + "/google/feed?alt=json&amp;max-results=1000") +
           "  </ThirdContacts>\n</root>\n";
}

// The account of the tests: its address as the login settings hold it.
constexpr const char* kOwnAddress = "Ann.Lee@Example.org";
// A contact the contact server lists for the account.
constexpr const char* kKnownContact = "known@example.org";

// The box of the message-box queue on screen, or null.
inline MeessageBoxCell* shownBox() {
    for (const ST_MESSAGEBOX_DETAIL& entry : MessageboxManage::instance()->entries())
        if (entry.box && entry.box->isVisible()) return entry.box;
    return nullptr;
}
// The plain text a box shows.
inline QString boxText(const QWidget* box) {
    const auto* label = box->findChild<QLabel*>(QStringLiteral("MessageBox_tipsTextLabel"));
    QTextDocument doc;
    doc.setHtml(label ? label->text() : QString());
    return doc.toPlainText();
}
inline void answerBox(const QWidget* box) {
    if (auto* button = box->findChild<QPushButton*>(QStringLiteral("MessageBox_yesBtn"))) button->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A step a test runs every tick while a modal window is open, until it returns true.
using Step = std::function<bool()>;

// Runs `open`, which returns when its modal window closes, while `step` runs every 20 ms
// (never inside itself); after `limit` `closeAll` runs and the result says so.
inline bool runModal(const std::function<void()>& open, const Step& step,
                     const std::function<void()>& closeAll, int limitMs = 40000) {
    QTimer tick;
    QElapsedTimer clock;
    bool done = !step;
    bool inStep = false;
    bool forced = false;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        if (inStep) return;
        if (clock.elapsed() > limitMs) {
            forced = true;
            closeAll();
        } else if (!done) {
            inStep = true;
            done = step();
            inStep = false;
        }
    });
    tick.start(20);
    clock.start();
    open();
    tick.stop();
    return !forced;
}

// The loads of a window's web view from now on. A window closed at its first finish may leave
// the page it showed still loading, and the engine reports one finish for loads that overlap:
// opened again at once, the window would take that page's late loadFinished for the next
// page's and then wait for one that never comes. Before a window is opened again, settle()
// stops what still loads and waits for its loadFinished itself.
class PageLoads {
public:
    explicit PageLoads(QWebEngineView* view) : view_(view) {
        if (!view_) return;
        started_ = QObject::connect(view_, &QWebEngineView::loadStarted, [this] { ++starts_; });
        finished_ = QObject::connect(view_, &QWebEngineView::loadFinished, [this](bool) { ++finishes_; });
    }
    ~PageLoads() {
        QObject::disconnect(started_);
        QObject::disconnect(finished_);
    }
    PageLoads(const PageLoads&) = delete;
    PageLoads& operator=(const PageLoads&) = delete;

    // True once every load begun has finished, within `limit`.
    bool settle(std::chrono::milliseconds limit = std::chrono::seconds(20)) {
        if (!view_ || finishes_ >= starts_) return true;
        view_->stop();
        return kvtest::waitFor(
            [&] {
                QCoreApplication::processEvents();
                return finishes_ >= starts_;
            },
            limit);
    }

private:
    QWebEngineView* view_;
    int starts_ = 0;
    int finishes_ = 0;
    QMetaObject::Connection started_;
    QMetaObject::Connection finished_;
};

// The contact server's fixture with the providers' entries in the configuration, which the
// contacts library reads through uimain's container, and short sign-in time-outs undone after
// each test.
class ImportTest : public imtest::ImServiceTest {
protected:
    static void SetUpTestSuite() {
        imtest::ImServiceTest::SetUpTestSuite();
        if (!provider_) provider_ = new ProviderPeer;
    }
    static void TearDownTestSuite() {
        delete provider_;
        provider_ = nullptr;
    }

    void SetUp() override {
        if (display().empty()) GTEST_SKIP() << "no Xvfb display";
        ImServiceTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(provider_->ready()) << provider_->log();
        std::ofstream(shell.configDir() + "/third_config.xml") << thirdConfig(provider_->base());
        IConfConfig* config = shell.getContainer()->GetConfConfig();
        config->LoadConfig(nullptr);
        LoginParam login;
        login.LastUserName = QString::fromLatin1(kOwnAddress).toStdWString();
        shell.setLoginParam(login);
        uimain::setContainer(shell.getContainer());
        importSettings = ThirdContactsSettings();
        provider_->setMode("grant");
        providerMark = provider_->mark();
    }
    void TearDown() override {
        if (display().empty()) return;
        for (int i = 0; i < 10 && shownBox(); ++i) answerBox(shownBox());
        uimain::setContainer(nullptr);
        importSettings = ThirdContactsSettings();
        ImServiceTest::TearDown();
    }

    static ProviderPeer& provider() { return *provider_; }

    size_t providerMark = 0;
    // Handed to the import windows the tests make.
    ThirdContactsSettings importSettings;
    inline static ProviderPeer* provider_ = nullptr;
};

}  // namespace importtest
