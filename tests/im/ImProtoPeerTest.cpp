// The bodies against peers that are not this client's code: Debian's `protoc --decode_raw`,
// which reads the bytes without any schema, and python3-protobuf, whose classes protoc
// generates from the same schema files (tests/peers/im_proto_peer.py).
#include <gtest/gtest.h>

#include <QByteArray>

#include <fstream>
#include <map>
#include <sstream>

#include "im/ImPkgHelper.h"
#include "im/ImTestSupport.h"
#include "im/ImWireCases.h"
#include "support/TestSupport.h"

using namespace imtest;
using kvtest::PeerProcess;

namespace {

std::string plainHex(const std::string& b) {
    return QByteArray::fromStdString(b).toHex().toStdString();
}

std::vector<std::string> linesOf(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// Runs the peer to its end; its exit status, or -1 when it ran past the limit.
int runPeer(const std::vector<std::string>& args, const std::string& stdoutFile) {
    std::vector<std::string> argv = {"/usr/bin/python3",
                                     kvtest::sourceDir() + "/tests/peers/im_proto_peer.py"};
    argv.insert(argv.end(), args.begin(), args.end());
    PeerProcess peer(argv, stdoutFile);
    if (!peer.started()) return -1;
    if (!kvtest::waitFor([&] { return !peer.running(); }, std::chrono::seconds(60))) return -1;
    return peer.stop();
}

class ImProtoPeerTest : public ::testing::Test {
protected:
    void SetUp() override {
        protoc = kvtest::findProgram("protoc");
        if (protoc.empty()) GTEST_SKIP() << "protoc (protobuf-compiler) is not installed";
    }
    std::string protoc;
    kvtest::TempDir dir;
};

}  // namespace

TEST_F(ImProtoPeerTest, DecodeRawListsTheFieldsOfTheHandBytes) {
    {
        std::ofstream cases(dir.file("cases.tsv"));
        for (const HandCase& c : handCases()) cases << c.name << '\t' << plainHex(bytes(c.hex)) << '\n';
    }
    ASSERT_EQ(runPeer({"decode-raw", "--protoc", protoc, "--cases", dir.file("cases.tsv")}, dir.file("out")),
              0);
    std::map<std::string, std::string> listings;
    for (const std::string& line : linesOf(dir.file("out")))
        listings[kvtest::jsonField(line, "case")] =
            QByteArray::fromHex(kvtest::jsonField(line, "listing").c_str()).toStdString();
    for (const HandCase& c : handCases()) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(listings.count(c.name), 1u);
        EXPECT_EQ(listings[c.name], c.listing);
    }
}

TEST_F(ImProtoPeerTest, PythonProtobufReadsAndWritesTheSameBytes) {
    std::map<std::string, std::string> ours;
    {
        std::ofstream cases(dir.file("cpp.tsv"));
        for (const FullMessage& full : fullMessages()) {
            QByteArray body;
            ASSERT_TRUE(ImPkgHelper::serializePkgReqBody(full.make().get(), body));
            ours[full.name] = body.toStdString();
            cases << full.name << '\t' << plainHex(ours[full.name]) << '\n';
        }
    }
    ASSERT_EQ(runPeer({"roundtrip", "--protoc", protoc, "--proto-dir", kvtest::sourceDir() + "/src/im/proto",
                       "--work", dir.path(), "--cases", dir.file("cpp.tsv"), "--out", dir.file("py.tsv")},
                      dir.file("report")),
              0);

    // Our bytes, read by the peer: equal to its own message of the same rule, byte for byte.
    int reported = 0;
    for (const std::string& line : linesOf(dir.file("report"))) {
        const std::string name = kvtest::jsonField(line, "name");
        if (name.empty()) continue;
        SCOPED_TRACE(name);
        ++reported;
        EXPECT_EQ(kvtest::jsonField(line, "parsed"), "true");
        EXPECT_EQ(kvtest::jsonField(line, "equal"), "true");
        EXPECT_EQ(kvtest::jsonField(line, "bytes_equal"), "true");
    }
    EXPECT_EQ(reported, 63);

    // The peer's bytes, read here: written again unchanged, and equal to ours.
    std::map<std::string, std::string> theirs;
    for (const std::string& line : linesOf(dir.file("py.tsv"))) {
        const size_t tab = line.find('\t');
        theirs[line.substr(0, tab)] = QByteArray::fromHex(line.substr(tab + 1).c_str()).toStdString();
    }
    for (const FullMessage& full : fullMessages()) {
        SCOPED_TRACE(full.name);
        ASSERT_EQ(theirs.count(full.name), 1u);
        auto m = emptyOf(full.name);
        ASSERT_TRUE(m->ParseFromArray(theirs[full.name].data(), int(theirs[full.name].size())));
        QByteArray again;
        ASSERT_TRUE(ImPkgHelper::serializePkgReqBody(m.get(), again));
        EXPECT_EQ(hexOf(again.toStdString()), hexOf(theirs[full.name]));
        EXPECT_EQ(hexOf(again.toStdString()), hexOf(ours[full.name]));
    }

    // User ids [1, 2] packed by the peer read as the unpacked list.
    Im::User::UserGetStateReq packed;
    const std::string& p = theirs["UserGetStateReq.packed"];
    EXPECT_EQ(hexOf(p), "0A 02 01 02");
    ASSERT_TRUE(packed.ParseFromArray(p.data(), int(p.size())));
    ASSERT_EQ(packed.userid_size(), 2);
    EXPECT_EQ(packed.userid(0), 1u);
    EXPECT_EQ(packed.userid(1), 2u);
}
