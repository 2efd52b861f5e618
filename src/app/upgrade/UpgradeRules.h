// The judgements of the upgrade that need no thread, window or network: the check result of a
// version answer, the safe forms of the version number and the download address, what a
// transfer may do with the bytes of an answer, and the digest a package must match before it
// is opened. Pure functions; any thread.
#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include "app/upgrade/UpgradeData.h"

namespace kvupgrade {

// Check results carried by sgl_upGradeResponse.
enum CheckResult : int { kConnectFailed = 1, kOptional = 2, kMandatory = 3, kNoUpdate = 4 };

// The check result of one answer: `result` is the SOAP status shifted left by 16 bits, or-ed
// with the answer's code. A failed exchange, code 999, a version number that is not one safe
// path component and an `upgrade` other than 0 or 1 (read like atoi) give 1; 666 and other
// codes give 4; `upgrade` 0 gives 2 and 1 gives 3, when the download address is http or https
// (else 1).
int judgeAnswer(long result, const UpgradeData& data);

// One path component of letters, digits, ".", "-" and "_", not starting with ".".
bool isSafeVersion(const QString& version);

// The download address with its scheme "http" (any case) made "https"; nothing else changes.
// False, `out` untouched, for any scheme other than http or https or an address without host.
bool secureDownloadUrl(const QString& url, QUrl* out);

// The host name of `url` (port and path dropped), also stored in `host`; without "://" the
// whole text.
QString parseUrl2hostName(const QString& url, QString& host);

// What a transfer does with the body of an answer.
enum class BodyUse { Append, Restart, Fail };
// `status` the HTTP status, `contentRange` its header, `fileSize` the package file's size
// when the request was sent (the request asked "bytes=<fileSize>-"). A 206 is appended only
// when its range starts at the file's size; a 200 while the file is empty is appended, a 200
// to a range into a non-empty file restarts the file; anything else fails.
BodyUse bodyUse(int status, const QByteArray& contentRange, qint64 fileSize);

// The lower-case hexadecimal SHA-256 of the file, read in pieces; empty when it cannot be read.
QString fileSha256(const QString& path);

// 64 hexadecimal characters in either case.
bool isWellFormedDigest(const QString& digest);

enum class PackageCheck { Match, NoDigest, Mismatch, Missing };
// The package at `path` against the digest of the version answer.
PackageCheck checkPackage(const QString& path, const QString& expectedDigest);

}  // namespace kvupgrade
