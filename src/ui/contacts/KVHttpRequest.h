// One HTTP GET of the contact import, run with libcurl on a thread of its own and reported
// through one signal. An import window owns one and reuses it for each of its requests: init,
// then addHttpHeader any number of times, then send; the answer comes as requestFinished,
// from whose queued slot the next init may follow.
//
// Threads: the owner's thread (the main thread) creates and destroys the object and calls
// every method; the worker thread runs run() and libcurl's callbacks. The handle, the header
// list, the body and the texts belong to the worker from send() until run() has emitted; the
// cancel flag is the only state both use during a transfer.
#pragma once

#include <QByteArray>
#include <QString>
#include <QThread>

#include <atomic>
#include <cstddef>

struct curl_slist;

class KVHttpRequest : public QThread {
    Q_OBJECT

public:
    // The body kept of one answer; a longer one ends the transfer as a failure. Far above any
    // address book a user keeps, and small enough that a hostile server cannot exhaust memory.
    static constexpr qint64 kDefaultMaxBodyBytes = 64LL * 1024 * 1024;
    // Redirects followed per request.
    static constexpr long kMaxRedirects = 10;
    // libcurl's error buffer.
    static constexpr int kErrorBufferSize = 1024;

    KVHttpRequest();
    // A running transfer is cancelled and waited for (within about a second, whether or not
    // data flows) before the handle is released.
    ~KVHttpRequest() override;

    // Prepares one GET of `url`; the time-outs are in seconds, -1 leaves one unset. Discards
    // the header lines added before. False, with the last error, at the first step that fails.
    bool init(const QString& url, int connectTimeout, int timeout);
    // One whole header line ("Name: value"), sent in the order added.
    void addHttpHeader(const QString& line);
    // Starts the worker; false (last error set, no signal) when it cannot.
    bool send();

    const QString& getResponseData() const { return m_responseText; }
    const QString& getLastError() const { return m_lastError; }
    // The HTTP status of the last answer (0 when none came).
    long getResponseCode() const { return m_responseCode; }

    // The body limit for the next requests; at least 1 byte.
    void setMaxBodyBytes(qint64 bytes);
    qint64 maxBodyBytes() const { return m_maxBodyBytes; }
    // A PEM file of certificates to trust instead of the system's (empty: the system's);
    // applied by the next init.
    void setCertificateFile(const QString& path) { m_certificateFile = path; }

public slots:
    // Ends a running transfer at the next chunk or progress report; emits nothing itself.
    void cancelRequest();

signals:
    // On the worker thread, once per send: true with the body, whatever the HTTP status, or
    // false with the last error.
    void requestFinished(bool bResult, const QString& qstrResult);

protected:
    void run() override;

private:
    // Why the client itself ended a transfer.
    enum class Stop { None, Cancelled, TooLarge, Downgrade };

    // The last error: prefix + " error code " + code + ". " + the error buffer's text. `code`
    // is a CURLcode (kept out of this header with libcurl's other types).
    void setError(const QString& prefix, int code);
    // A worker that has emitted its signal is waited for; false while one still transfers.
    bool waitForFinishedWorker();

    // libcurl's write callback; the user pointer is this object.
    static size_t httpWriter(char* data, size_t size, size_t count, void* user);
    // libcurl's progress and pre-request callbacks, which use libcurl's own types.
    friend struct KVHttpRequestCallbacks;

    void* m_handle = nullptr;  // CURL*
    curl_slist* m_headers = nullptr;
    QString m_responseText;
    QString m_lastError;
    std::atomic<bool> m_cancelled{false};
    char m_errorBuffer[kErrorBufferSize];

    // Worker state during a transfer.
    QByteArray m_body;
    Stop m_stop = Stop::None;
    bool m_seenHttps = false;
    long m_responseCode = 0;
    std::atomic<bool> m_emitted{false};

    qint64 m_maxBodyBytes = kDefaultMaxBodyBytes;
    QString m_certificateFile;
};
