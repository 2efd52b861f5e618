// The device protocol's bytes read by programs that are not the client: Debian's protoc
// decodes the hand-derived bodies, and python3-protobuf, with messages built from the schema
// table rather than our .proto files, exchanges a fully set message of every kind.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>

#include <fstream>
#include <map>
#include <string>

#include "support/TestSupport.h"
#include "t5/T5HandBytes.h"
#include "t5/T5TestSupport.h"

namespace {

const char* const kPython = "/usr/bin/python3";

class T5Peer : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "t5peer";
        static char* argv[] = {name, nullptr};
        app_ = new QCoreApplication(argc, argv);
    }
    static void TearDownTestSuite() {
        delete app_;
        app_ = nullptr;
    }

    // Runs a program to its end (bounded); its standard output, or a failure.
    static ::testing::AssertionResult run(const QString& program, const QStringList& args, QByteArray* out,
                                          const QString& input = QString()) {
        QProcess p;
        if (!input.isEmpty()) p.setStandardInputFile(input);
        p.start(program, args);
        if (!p.waitForFinished(30000)) {
            p.kill();
            p.waitForFinished(5000);
            return ::testing::AssertionFailure() << program.toStdString() << " did not finish";
        }
        *out = p.readAllStandardOutput();
        if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
            return ::testing::AssertionFailure() << program.toStdString() << " failed: " << out->toStdString()
                                                 << p.readAllStandardError().toStdString();
        return ::testing::AssertionSuccess();
    }

    static QString schema() {
        return QString::fromStdString(kvtest::sourceDir() + "/tests/fixtures/t5_schema.tsv");
    }
    static QString peer() {
        return QString::fromStdString(kvtest::sourceDir() + "/tests/peers/t5_proto_peer.py");
    }

    kvtest::TempDir dir_;
    static QCoreApplication* app_;
};

QCoreApplication* T5Peer::app_ = nullptr;

TEST_F(T5Peer, ProtocDecodesTheHandDerivedBytes) {
    const std::string protoc = kvtest::findProgram("protoc");
    ASSERT_FALSE(protoc.empty()) << "protoc (protobuf-compiler) is not installed";
    for (const auto& c : t5test::handBytes()) {
        SCOPED_TRACE(c.what);
        const QString path = QString::fromStdString(dir_.file("body.bin"));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(t5test::hex(c.bytes));
        f.close();
        QByteArray text;
        ASSERT_TRUE(run(QString::fromStdString(protoc), {"--decode_raw"}, &text, path));
        EXPECT_EQ(text.toStdString(), c.decodeRaw);
    }
}

// Python encodes every message fully set; we parse each without leaving a field unknown and
// write the same bytes back, which Python parses into an equal message.
TEST_F(T5Peer, FullySetMessagesRoundTripWithPython) {
    const QString fromPython = QString::fromStdString(dir_.file("python.jsonl"));
    const QString fromUs = QString::fromStdString(dir_.file("ours.jsonl"));
    QByteArray out;
    ASSERT_TRUE(run(kPython, {peer(), "encode", schema(), fromPython}, &out));

    std::map<std::string, const t5test::MessageKind*> kinds;
    for (const auto& k : t5test::messageKinds()) kinds[k.name] = &k;
    std::ifstream in(fromPython.toStdString());
    std::ofstream mine(fromUs.toStdString());
    std::string line;
    size_t count = 0;
    while (std::getline(in, line) && count < 100) {
        ++count;
        const std::string name = kvtest::jsonField(line, "message");
        SCOPED_TRACE(name);
        ASSERT_EQ(kinds.count(name), 1u);
        const QByteArray bytes =
            QByteArray::fromHex(QByteArray::fromStdString(kvtest::jsonField(line, "hex")));
        auto m = kinds[name]->make();
        ASSERT_TRUE(m->ParseFromArray(bytes.constData(), bytes.size()));
        EXPECT_EQ(kinds[name]->unknownFields(*m), "");
        const std::string again = m->SerializeAsString();
        EXPECT_EQ(t5test::hexOf(again), bytes.toHex().toStdString());
        mine << "{\"message\": \"" << name << "\", \"hex\": \"" << t5test::hexOf(again) << "\"}\n";
    }
    mine.close();
    EXPECT_EQ(count, 28u);
    ASSERT_TRUE(run(kPython, {peer(), "check", schema(), fromUs}, &out));
    EXPECT_EQ(out.count("\"ok\": true"), 28);
}

}  // namespace
