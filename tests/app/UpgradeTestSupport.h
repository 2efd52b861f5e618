// What the upgrade tests share: the HTTPS package server (service/servers/package_server.py with a
// certificate of its own made by openssl), a config.xml whose product can ask for a version,
// a recording notify target, and an answerer for the blocking boxes.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QSslCertificate>
#include <QTimer>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "AppRig.h"
#include "AppTestSupport.h"
#include "app/messagebox/KVMessageBox.h"
#include "app/upgrade/UpgradeCheck.h"
#include "support/TestSupport.h"

namespace upgradetest {

// A config.xml for the rig whose product and build can be asked about; `language` 1 or 2.
inline std::string upgradeConfig(const std::string& endpoint, const std::string& product = "KVMAC001",
                                 const std::string& build = "30000", int language = 2) {
    std::string config = apptest::configXml(
        endpoint, "<Root><System><Language>" + std::to_string(language) + "</Language></System></Root>\n");
    const std::string anchor = "<ProductName>KorvaniTest</ProductName>\n";
    config.insert(config.find(anchor) + anchor.size(),
                  "    <ProductID>" + product + "</ProductID>\n    <BuildNum>" + build + "</BuildNum>\n");
    return config;
}

// Each report as a check result number (1 to 4).
class RecordingNotify final : public IUpgradeNotify {
public:
    void OnActionResult(int, uint32_t) override {}
    void onNeedUpdate(UPGRADE_RESULT result, bool mustUpdate) override {
        results.push_back(result == UPDATE_RESULT_CONNECTFAILED ? 1 : mustUpdate ? 3 : 2);
    }
    void onDonotNeedUpdate() override { results.push_back(4); }
    std::vector<int> results;
};

class PackageServer {
public:
    PackageServer() {
        const std::string openssl = kvtest::findProgram("openssl");
        if (openssl.empty()) return;
        {
            kvtest::PeerProcess gen({openssl, "req", "-x509", "-newkey", "ec", "-pkeyopt",
                                     "ec_paramgen_curve:prime256v1", "-nodes", "-days", "2", "-subj",
                                     "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1", "-keyout",
                                     dir_.file("key.pem"), "-out", dir_.file("cert.pem")},
                                    dir_.file("openssl.log"));
            if (!kvtest::waitFor([&] { return !gen.running(); }, std::chrono::seconds(20))) return;
        }
        QFile cert(QString::fromStdString(dir_.file("cert.pem")));
        if (!cert.open(QIODevice::ReadOnly)) return;
        ca_ = QSslCertificate::fromData(cert.readAll(), QSsl::Pem);
        port_ = kvtest::freeLoopbackPort();
        peer_ = std::make_unique<kvtest::PeerProcess>(
            std::vector<std::string>{"/usr/bin/python3",
                                     kvtest::sourceDir() + "/service/servers/package_server.py",
                                     std::to_string(port_), dir_.path(), dir_.file("cert.pem"),
                                     dir_.file("key.pem"), dir_.file("requests.log")},
            dir_.file("server.out"));
        ready_ = !ca_.isEmpty() && peer_->started() && kvtest::waitFor([&] { return kvtest::tcpPortOpen(port_); });
    }
    bool ready() const { return ready_; }
    const QList<QSslCertificate>& ca() const { return ca_; }
    QString url(const std::string& path, const char* scheme = "https") const {
        return QString::fromStdString(std::string(scheme) + "://127.0.0.1:" + std::to_string(port_) + "/" + path);
    }
    // A file of `size` bytes that differ along the way, served as NAME.
    QByteArray put(const std::string& name, int size) {
        QByteArray bytes(size, '\0');
        uint32_t x = 2463534242u;
        for (int i = 0; i < size; ++i) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            bytes[i] = char(x);
        }
        std::ofstream(dir_.file(name), std::ios::binary).write(bytes.constData(), bytes.size());
        return bytes;
    }
    std::string file(const std::string& name) const { return dir_.file(name); }
    // The requests so far: path and headers.
    std::vector<QJsonObject> requests() const {
        std::vector<QJsonObject> out;
        std::ifstream in(dir_.file("requests.log"));
        for (std::string line; std::getline(in, line);)
            out.push_back(QJsonDocument::fromJson(QByteArray::fromStdString(line)).object());
        return out;
    }

private:
    kvtest::TempDir dir_;
    QList<QSslCertificate> ca_;
    int port_ = 0;
    std::unique_ptr<kvtest::PeerProcess> peer_;
    bool ready_ = false;
};

// While it lives, every blocking box that comes up is answered with its first (or second)
// button; the texts of the boxes answered are kept.
class ModalAnswerer {
public:
    explicit ModalAnswerer(bool first = true) {
        timer_.setInterval(20);
        QObject::connect(&timer_, &QTimer::timeout, [this, first] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* box = dynamic_cast<KVMessageBox*>(w);
                if (!box || !box->isVisible()) continue;
                texts.push_back(apptest::boxText(box));
                auto* button = box->findChild<QPushButton*>(first ? QStringLiteral("MessageBox_yesBtn")
                                                                  : QStringLiteral("MessageBox_noBtn"));
                if (button) button->click();
            }
        });
        timer_.start();
    }
    QStringList texts;

private:
    QTimer timer_;
};

}  // namespace upgradetest
