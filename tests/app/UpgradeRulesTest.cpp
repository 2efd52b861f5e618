// The upgrade's judgements without thread or network: the check result of an answer, the
// safe version number, the download address, what may reach the package file, and the
// digest a package must match.
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QFile>

#include "app/upgrade/UpgradeRules.h"
#include "support/TestSupport.h"

namespace {

using namespace kvupgrade;

// Fills an answer whose default version and address both pass the checks, so a row that gives only
// `upgrade` tests that field alone. To test one of the others, a row overrides just that argument,
// as answer("0", "../x") does with the version.
UpgradeData answer(const QString& upgrade, const QString& version = "3.9.1.30901",
                   const QString& url = "https://download.example/k.dmg") {
    UpgradeData d;
    d.code = "0";
    d.versionNum = version;
    d.url = url;
    d.upgrade = upgrade;
    return d;
}

// The rows pin an order of judgement. The part of the result above the low 16 bits comes first:
// (1L << 16) | 666 is a failed connection although 666 alone means no update. With result 0 the
// upgrade text is read as a number, and text that is no number counts as 0, so "abc" is optional,
// "+1" mandatory and "2" a failed connection. A bad version or address fails even when the kind is
// valid.
TEST(UpgradeRules, TheCheckResultFollowsTheCodeTheUpgradeKindAndTheVersion) {
    struct Case {
        long result;
        UpgradeData data;
        int expected;
    };
    const Case cases[] = {
        {0, answer("0"), kOptional},
        {0, answer(""), kOptional},
        {0, answer("abc"), kOptional},
        {0, answer(" 0"), kOptional},
        {0, answer("1"), kMandatory},
        {0, answer("+1"), kMandatory},
        {0, answer("2"), kConnectFailed},
        {0, answer("-1"), kConnectFailed},
        {666, answer("0"), kNoUpdate},
        {5, answer("0"), kNoUpdate},
        {999, answer("0"), kConnectFailed},
        // A failed exchange: the SOAP status stands above the code.
        {12L << 16, answer("0"), kConnectFailed},
        {(1L << 16) | 666, answer("0"), kConnectFailed},
        // No bean, or a version number that is not one plain name.
        {0, UpgradeData(), kConnectFailed},
        {0, answer("0", ""), kConnectFailed},
        {0, answer("0", "../x"), kConnectFailed},
        {0, answer("0", "a/b"), kConnectFailed},
        // A download address that is neither http nor https.
        {0, answer("0", "3.9", "ftp://download.example/k.dmg"), kConnectFailed},
        {0, answer("1", "3.9", "file:///etc/passwd"), kConnectFailed},
        {0, answer("1", "3.9", "HTTP://download.example/k.dmg"), kMandatory},
    };
    for (const Case& c : cases)
        EXPECT_EQ(judgeAnswer(c.result, c.data), c.expected)
            << c.result << " upgrade '" << c.data.upgrade.toStdString() << "' version '"
            << c.data.versionNum.toStdString() << "' url " << c.data.url.toStdString();
}

// A good name here has only letters, digits, dots, underscores and hyphens, and does not begin
// with a dot. Separators of both kinds, blanks, a trailing newline and non-ASCII letters are
// refused, so the name cannot lead out of a folder.
TEST(UpgradeRules, AVersionIsOnePlainPathComponent) {
    for (const char* good : {"3.9.1.30901", "v2_beta-1", "A"}) EXPECT_TRUE(isSafeVersion(good)) << good;
    for (const char* bad : {"", ".", "..", ".hidden", "../x", "a/b", "a\\b", "3.9 1", "3.9\n", "版本"})
        EXPECT_FALSE(isSafeVersion(QString::fromUtf8(bad))) << bad;
}

TEST(UpgradeRules, OnlyTheSchemeOfAnHttpAddressChanges) {
    struct Case {
        const char* url;
        const char* expected;  // null: refused
    };
    const Case cases[] = {
        {"http://h.example/pkg", "https://h.example/pkg"},
        {"HTTP://127.0.0.1:8443/pkg", "https://127.0.0.1:8443/pkg"},
        {"Http://h.example/http/pkg.dmg?from=http", "https://h.example/http/pkg.dmg?from=http"},
        {"https://h.example:9/a", "https://h.example:9/a"},
        {"ftp://h.example/pkg", nullptr},
        {"file:///tmp/pkg", nullptr},
        {"javascript:alert(1)", nullptr},
        {"h.example/pkg", nullptr},
        {"", nullptr},
    };
    for (const Case& c : cases) {
        // The output starts with an address that is in no row, so a refused link can be seen to
        // leave it untouched instead of emptying it or half writing it.
        QUrl out(QStringLiteral("https://untouched.example/"));
        const bool ok = secureDownloadUrl(QString::fromLatin1(c.url), &out);
        EXPECT_EQ(ok, c.expected != nullptr) << c.url;
        EXPECT_EQ(out.toString().toStdString(), c.expected ? c.expected : "https://untouched.example/") << c.url;
    }
}

TEST(UpgradeRules, TheHostNameDropsPortAndPath) {
    QString host;
    EXPECT_EQ(parseUrl2hostName("https://h.example:8443/a/b", host), "h.example");
    EXPECT_EQ(host, "h.example");
    EXPECT_EQ(parseUrl2hostName("https://h.example", host), "h.example");
    // Without a scheme nothing is cut: the path stays in the result, so a caller gets a bare host
    // only from a full address.
    EXPECT_EQ(parseUrl2hostName("h.example/a", host), "h.example/a");
}

// The file's present size decides. With 400 bytes on disk a 206 may be appended only if its range
// starts at 400; starting at 0 would repeat bytes and starting at 4000 would leave a gap. A 200
// carries the whole package, so it is appended to an empty file but restarts one that already has
// bytes.
TEST(UpgradeRules, OnlyAMatchingPartOrAWholeAnswerIntoAnEmptyFileReachesThePackage) {
    struct Case {
        int status;
        const char* range;
        qint64 size;
        BodyUse expected;
    };
    const Case cases[] = {
        {206, "bytes 400-999/1000", 400, BodyUse::Append},
        {206, "bytes 0-999/1000", 0, BodyUse::Append},
        // A part that does not start where the file ends would corrupt the package.
        {206, "bytes 0-999/1000", 400, BodyUse::Fail},
        {206, "bytes 4000-4999/5000", 400, BodyUse::Fail},
        {206, "", 400, BodyUse::Fail},
        {200, "", 0, BodyUse::Append},
        // The server ignored the range: the whole package again.
        {200, "", 400, BodyUse::Restart},
        {404, "", 0, BodyUse::Fail},
        {503, "", 400, BodyUse::Fail},
        {302, "", 0, BodyUse::Fail},
        {416, "bytes */1000", 1000, BodyUse::Fail},
    };
    for (const Case& c : cases)
        EXPECT_EQ(int(bodyUse(c.status, c.range, c.size)), int(c.expected)) << c.status << " " << c.range;
}

TEST(UpgradeRules, APackageMatchesOnlyAWellFormedEqualDigest) {
    kvtest::TempDir dir;
    const QString path = QString::fromStdString(dir.file("Korvani_1.dmg"));
    QByteArray bytes(300000, 'k');
    bytes[1234] = 'x';
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    // Closing flushes the buffered bytes to disk; the digest below is taken from the file by its
    // path and must see all 300000 of them.
    f.close();
    const QString digest = QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
    EXPECT_EQ(fileSha256(path), digest);

    EXPECT_EQ(int(checkPackage(path, digest)), int(PackageCheck::Match));
    EXPECT_EQ(int(checkPackage(path, digest.toUpper())), int(PackageCheck::Match));
    // Changing only the first hex digit keeps the text well formed, so the result has to be
    // Mismatch and not NoDigest.
    QString other = digest;
    other[0] = other[0] == QLatin1Char('0') ? QLatin1Char('1') : QLatin1Char('0');
    EXPECT_EQ(int(checkPackage(path, other)), int(PackageCheck::Mismatch));
    // An unusable digest is told apart from a wrong one: empty, 63 or 65 characters, 64 characters
    // outside the hex digits, and the 32 digits of an MD5 all give NoDigest, although the file
    // itself is intact.
    for (const QString& bad : {QString(), digest.left(63), digest + "0", QString(64, QLatin1Char('g')),
                               QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex())})
        EXPECT_EQ(int(checkPackage(path, bad)), int(PackageCheck::NoDigest)) << bad.toStdString();
    EXPECT_EQ(int(checkPackage(path + ".none", digest)), int(PackageCheck::Missing));
}

}  // namespace
