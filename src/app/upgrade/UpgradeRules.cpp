/*
 * Decides, without keeping state, how far an upgrade may go. judgeAnswer turns the service's
 * answer into a check result with the help of isSafeVersion and secureDownloadUrl, bodyUse settles
 * what happens to received bytes, and checkPackage compares the finished file with the expected
 * digest. Doubtful input leads to the refusing result, not to a guess.
 */
#include "app/upgrade/UpgradeRules.h"

#include <QCryptographicHash>
#include <QFile>

#include <cstdlib>

namespace kvupgrade {

int judgeAnswer(long result, const UpgradeData& data) {
    // The SOAP status stands above the low 16 bits: any failed exchange is a failed check.
    if ((result >> 16) != 0) return kConnectFailed;
    // The cast keeps the sign: low bits 0xFFFF become -1, which is neither 0 nor 999 and so means
    // no update.
    const int code = static_cast<int16_t>(result & 0xffff);
    if (code == 999) return kConnectFailed;
    if (code != 0) return kNoUpdate;
    // Tested only after the code, so an answer without an update may leave the version empty and
    // still not count as a failure.
    if (!isSafeVersion(data.versionNum)) return kConnectFailed;
    // atoi reads 0 from text without leading digits, which makes the update optional; "2" fits
    // neither case and ends as a failed check.
    const int n = std::atoi(data.upgrade.toUtf8().constData());
    QUrl secure;
    if ((n == 0 || n == 1) && !secureDownloadUrl(data.url, &secure)) return kConnectFailed;
    if (n == 0) return kOptional;
    if (n == 1) return kMandatory;
    return kConnectFailed;
}

bool isSafeVersion(const QString& version) {
    if (version.isEmpty() || version.startsWith(QLatin1Char('.'))) return false;
    for (const QChar c : version) {
        const ushort u = c.unicode();
        const bool ok = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '.' ||
                        u == '-' || u == '_';
        if (!ok) return false;
    }
    return true;
}

bool secureDownloadUrl(const QString& url, QUrl* out) {
    QUrl parsed(url.trimmed(), QUrl::StrictMode);
    if (!parsed.isValid() || parsed.host().isEmpty()) return false;
    const QString scheme = parsed.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) return false;
    // A port written in the address stays: port 80 is kept, now under https.
    parsed.setScheme(QStringLiteral("https"));
    *out = parsed;
    return true;
}

QString parseUrl2hostName(const QString& url, QString& host) {
    const int start = url.indexOf(QLatin1String("://"));
    if (start < 0) {
        host = url;
        return host;
    }
    // Example: "host:8443/a" after the separator becomes "host:8443", then "host".
    QString rest = url.mid(start + 3);
    const int slash = rest.indexOf(QLatin1Char('/'));
    if (slash >= 0) rest.truncate(slash);
    const int colon = rest.indexOf(QLatin1Char(':'));
    if (colon >= 0) rest.truncate(colon);
    host = rest;
    return host;
}

BodyUse bodyUse(int status, const QByteArray& contentRange, qint64 fileSize) {
    if (status == 206) {
        // "bytes <first>-<last>/<total>"
        const QByteArray prefix = "bytes " + QByteArray::number(fileSize) + '-';
        return contentRange.trimmed().startsWith(prefix) ? BodyUse::Append : BodyUse::Fail;
    }
    if (status == 200) return fileSize == 0 ? BodyUse::Append : BodyUse::Restart;
    return BodyUse::Fail;
}

QString fileSha256(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return QString();
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file)) return QString();
    return QString::fromLatin1(hash.result().toHex());
}

bool isWellFormedDigest(const QString& digest) {
    // SHA-256 has 32 bytes, two characters each.
    if (digest.size() != 64) return false;
    for (const QChar c : digest) {
        const ushort u = c.unicode();
        if (!((u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F'))) return false;
    }
    return true;
}

PackageCheck checkPackage(const QString& path, const QString& expectedDigest) {
    if (!QFile::exists(path)) return PackageCheck::Missing;
    if (!isWellFormedDigest(expectedDigest)) return PackageCheck::NoDigest;
    const QString actual = fileSha256(path);
    // An unreadable file has an empty digest and is reported as Missing, so install treats it like
    // an absent one.
    if (actual.isEmpty()) return PackageCheck::Missing;
    // fileSha256 writes lower case while the expected digest may use either, hence the comparison
    // without case.
    return actual.compare(expectedDigest, Qt::CaseInsensitive) == 0 ? PackageCheck::Match : PackageCheck::Mismatch;
}

}  // namespace kvupgrade
