/*
 * Runs one HTTP transfer at a time on a thread of its own, over a curl handle that is kept between
 * requests. init sets the options and drops the old headers, addHttpHeader adds new ones, and send
 * starts the worker, so they have to be called in that order. run performs the transfer and
 * reports through requestFinished. On the worker, callbacks collect the body and watch
 * m_cancelled; m_stop carries their reason for stopping back to run.
 */
#include "ui/contacts/KVHttpRequest.h"

#include <curl/curl.h>

#include <QDebug>
#include <QUrl>

#include <cstring>

namespace {

CURL* curlOf(void* handle) {
    return static_cast<CURL*>(handle);
}

// Writes `text` into libcurl's error buffer, where a failure's message is read from.
void putMessage(char* buffer, const char* text) {
    // strncpy writes no terminator when the text fills the space, so the last byte is set
    // separately.
    std::strncpy(buffer, text, KVHttpRequest::kErrorBufferSize - 1);
    buffer[KVHttpRequest::kErrorBufferSize - 1] = '\0';
}

}  // namespace

struct KVHttpRequestCallbacks {
    // libcurl reports at least about once a second, data or not.
    static int progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
        auto* self = static_cast<KVHttpRequest*>(user);
        if (!self->m_cancelled) return 0;
        // A non-zero return makes libcurl abort; m_stop tells run that it was a cancel.
        self->m_stop = KVHttpRequest::Stop::Cancelled;
        return 1;
    }

    // Called for every request of the transfer, redirects included, once connected and
    // before anything is sent.
    static int prerequest(void* user, char*, char*, int, int) {
        auto* self = static_cast<KVHttpRequest*>(user);
        char* scheme = nullptr;
        curl_easy_getinfo(curlOf(self->m_handle), CURLINFO_SCHEME, &scheme);
        const bool https =
            scheme && QLatin1String(scheme).compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
        // A transfer may go from http to https, which sets m_seenHttps; a following step back to
        // http is then refused before the request is sent.
        if (!https && self->m_seenHttps) {
            self->m_stop = KVHttpRequest::Stop::Downgrade;
            return CURL_PREREQFUNC_ABORT;
        }
        self->m_seenHttps = self->m_seenHttps || https;
        return CURL_PREREQFUNC_OK;
    }
};

KVHttpRequest::KVHttpRequest() : QThread(nullptr) {
    std::memset(m_errorBuffer, 0, sizeof m_errorBuffer);
    m_handle = curl_easy_init();
    if (!m_handle) qWarning().noquote() << "KVHttpRequest: curl_easy_init failed.";
}

KVHttpRequest::~KVHttpRequest() {
    // The worker uses the handle and the header list, so it has to end before they are freed. The
    // wait lasts until a callback notices the flag or the transfer ends by itself.
    if (isRunning()) {
        m_cancelled = true;
        wait();
    }
    if (m_handle) curl_easy_cleanup(curlOf(m_handle));
    curl_slist_free_all(m_headers);
}

void KVHttpRequest::setMaxBodyBytes(qint64 bytes) {
    // Zero and negative limits become 1.
    m_maxBodyBytes = bytes < 1 ? 1 : bytes;
}

bool KVHttpRequest::waitForFinishedWorker() {
    if (!isRunning()) return true;
    // The worker may have sent its signal without having ended yet. A receiver that starts the
    // next request at that moment is let through after a short wait; a transfer still in progress
    // is refused.
    if (!m_emitted) return false;
    // Its signal was its last act: the worker ends at once.
    wait();
    return true;
}

void KVHttpRequest::setError(const QString& prefix, int code) {
    // A cancelled transfer reads "http request failed:  error code 23. the request was cancelled".
    // strnlen keeps the read inside the buffer.
    m_lastError = prefix + QStringLiteral(" error code ") + QString::number(code) + QStringLiteral(". ") +
                  QString::fromUtf8(m_errorBuffer, int(strnlen(m_errorBuffer, sizeof m_errorBuffer)));
}

bool KVHttpRequest::init(const QString& url, int connectTimeout, int timeout) {
    if (!waitForFinishedWorker()) {
        m_lastError = QStringLiteral("a request is still running.");
        return false;
    }
    CURL* h = curlOf(m_handle);
    if (!h) {
        m_lastError = QStringLiteral("curl_easy_init failed.");
        return false;
    }
    if (curl_easy_setopt(h, CURLOPT_ERRORBUFFER, m_errorBuffer) != CURLE_OK) {
        m_lastError = QStringLiteral("curl_easy_setopt CURLOPT_ERRORBUFFER failed.");
        return false;
    }
    // One option; on failure the last error names it and init ends.
    auto set = [this](CURLcode rc, const char* prefix) {
        if (rc == CURLE_OK) return true;
        setError(QLatin1String(prefix), rc);
        return false;
    };
    // libcurl copies string options, so this local array may go when init returns.
    const QByteArray address = url.toUtf8();
    if (!set(curl_easy_setopt(h, CURLOPT_URL, address.constData()),
             "curl_easy_setopt CURLOPT_URL failed: ") ||
        !set(curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L),
             "curl_easy_setopt CURLOPT_FOLLOWLOCATION failed: ") ||
        !set(curl_easy_setopt(h, CURLOPT_FORBID_REUSE, 1L),
             "curl_easy_setopt CURLOPT_FORBID_REUSE failed: ") ||
        !set(curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &KVHttpRequest::httpWriter),
             "curl_easy_setopt CURLOPT_WRITEFUNCTION failed: ") ||
        !set(curl_easy_setopt(h, CURLOPT_WRITEDATA, this), "curl_easy_setopt CURLOPT_WRITEDATA failed: ") ||
        !set(curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L),
             "curl_easy_setopt CURLOPT_SSL_VERIFYPEER failed: ") ||
        !set(curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L),
             "curl_easy_setopt CURLOPT_SSL_VERIFYHOST failed: "))
        return false;
    // A value of -1 leaves the matching option untouched. NOSIGNAL keeps libcurl from using
    // signals for its timeouts, which does not work reliably in a program with several threads.
    if ((connectTimeout != -1 || timeout != -1) &&
        !set(curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L), "curl_easy_setopt CURLOPT_NOSIGNAL failed: "))
        return false;
    if (connectTimeout != -1 && !set(curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, long(connectTimeout)),
                                     "curl_easy_setopt CURLOPT_CONNECTTIMEOUT failed: "))
        return false;
    if (timeout != -1 && !set(curl_easy_setopt(h, CURLOPT_TIMEOUT, long(timeout)),
                              "curl_easy_setopt CURLOPT_TIMEOUT failed: "))
        return false;

    // Redirects stay few and never leave https for http; the progress report lets a cancel
    // end a transfer on which no data flows; the body is bounded.
    const bool https = QUrl(url).scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
    const QByteArray certificates = m_certificateFile.toUtf8();
    // The protocol list covers transfers that begin with https. One that begins with http may use
    // both, and prerequest guards it once it has reached https. NOPROGRESS must be 0, or libcurl
    // would not call progress at all.
    if (!set(curl_easy_setopt(h, CURLOPT_MAXREDIRS, kMaxRedirects),
             "curl_easy_setopt CURLOPT_MAXREDIRS failed: ") ||
        !set(curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, https ? "https" : "http,https"),
             "curl_easy_setopt CURLOPT_REDIR_PROTOCOLS_STR failed: ") ||
        !set(curl_easy_setopt(h, CURLOPT_PREREQFUNCTION, &KVHttpRequestCallbacks::prerequest),
             "curl_easy_setopt CURLOPT_PREREQFUNCTION failed: ") ||
        !set(curl_easy_setopt(h, CURLOPT_PREREQDATA, this), "curl_easy_setopt CURLOPT_PREREQDATA failed: ") ||
        !set(curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L), "curl_easy_setopt CURLOPT_NOPROGRESS failed: ") ||
        !set(curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &KVHttpRequestCallbacks::progress),
             "curl_easy_setopt CURLOPT_XFERINFOFUNCTION failed: ") ||
        !set(curl_easy_setopt(h, CURLOPT_XFERINFODATA, this),
             "curl_easy_setopt CURLOPT_XFERINFODATA failed: "))
        return false;
    if (!certificates.isEmpty() && !set(curl_easy_setopt(h, CURLOPT_CAINFO, certificates.constData()),
                                        "curl_easy_setopt CURLOPT_CAINFO failed: "))
        return false;

    curl_slist_free_all(m_headers);
    m_headers = nullptr;
    m_responseText.clear();
    // Cleared here and not in send, so a cancel between the two still stops the transfer.
    m_cancelled = false;
    return true;
}

void KVHttpRequest::addHttpHeader(const QString& line) {
    if (isRunning()) return;  // the list belongs to the worker
    // libcurl copies the line. On failure it returns null and the old list stays in place.
    if (curl_slist* list = curl_slist_append(m_headers, line.toUtf8().constData())) m_headers = list;
}

bool KVHttpRequest::send() {
    if (!waitForFinishedWorker()) {
        m_lastError = QStringLiteral("a request is still running.");
        return false;
    }
    m_responseText.clear();
    CURL* h = curlOf(m_handle);
    if (!h) {
        m_lastError = QStringLiteral("conn not init. must call Init before Send.");
        return false;
    }
    // init freed the list the handle last knew, so the pointer is renewed before each start. Null,
    // when no header was added, removes the earlier ones.
    const CURLcode rc = curl_easy_setopt(h, CURLOPT_HTTPHEADER, m_headers);
    if (rc != CURLE_OK) {
        setError(QStringLiteral("curl_easy_setopt CURLOPT_HTTPHEADER failed: "), rc);
        return false;
    }
    m_body.clear();
    m_stop = Stop::None;
    m_seenHttps = false;
    m_responseCode = 0;
    // Has to be false before the worker starts, or waitForFinishedWorker would take a running
    // transfer for a finished one.
    m_emitted = false;
    start(QThread::InheritPriority);
    return true;
}

void KVHttpRequest::cancelRequest() {
    // Only sets the flag and returns at once. The end arrives as a failed requestFinished, unless
    // the transfer completed before a callback saw the flag.
    m_cancelled = true;
}

void KVHttpRequest::run() {
    CURL* h = curlOf(m_handle);
    CURLcode rc = curl_easy_perform(h);
    long status = 0;
    if (curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status) == CURLE_OK) m_responseCode = status;
    // CURLE_OK means that an answer came in, not that the server agreed: a 404 also ends here, and
    // only m_responseCode tells it apart.
    if (rc == CURLE_OK) {
        m_responseText = QString::fromUtf8(m_body);
        m_body = QByteArray();
        // Set before the signal, so that a receiver on another thread already finds it true.
        m_emitted = true;
        emit requestFinished(true, m_responseText);
        return;
    }
    m_body = QByteArray();
    // An end the client chose is told apart from libcurl's own failures; a cancel and an
    // oversized body both end as a failed write, whichever callback noticed first.
    switch (m_stop) {
        case Stop::Cancelled:
            rc = CURLE_WRITE_ERROR;
            putMessage(m_errorBuffer, "the request was cancelled");
            break;
        case Stop::TooLarge:
            rc = CURLE_WRITE_ERROR;
            putMessage(m_errorBuffer, QStringLiteral("the answer is larger than %1 bytes")
                                          .arg(m_maxBodyBytes)
                                          .toUtf8()
                                          .constData());
            break;
        // The code stays libcurl's own here; only the message is replaced.
        case Stop::Downgrade:
            putMessage(m_errorBuffer, "a redirect from https to http was refused");
            break;
        case Stop::None:
            break;
    }
    setError(QStringLiteral("http request failed: "), rc);
    m_emitted = true;
    emit requestFinished(false, m_lastError);
}

size_t KVHttpRequest::httpWriter(char* data, size_t size, size_t count, void* user) {
    auto* self = static_cast<KVHttpRequest*>(user);
    if (!self) return 0;
    if (self->m_cancelled) {
        self->m_stop = Stop::Cancelled;
        return 0;
    }
    // libcurl takes any return other than this number as a write error. With a limit of 1000 and
    // 900 bytes held, 100 more fit and 101 stop the transfer.
    const size_t bytes = size * count;
    if (qint64(self->m_body.size()) + qint64(bytes) > self->m_maxBodyBytes) {
        self->m_stop = Stop::TooLarge;
        return 0;
    }
    self->m_body.append(data, int(bytes));
    return bytes;
}
