#include "webservice/proxy/ServiceProxy.h"

#include <signal.h>
#include <strings.h>
#include <sys/socket.h>

#include <cstring>
#include <mutex>

#include "webservice/WebServiceLog.h"

namespace kvws {
namespace {

// The runtime counts time-outs in seconds when positive and in microseconds when negative.
int SoapTimeout(uint32_t ms) {
    if (ms % 1000 == 0) {
        return static_cast<int>(ms / 1000);
    }
    constexpr uint32_t kMaxMs = 2000000;  // the microsecond form must stay within an int
    return -static_cast<int>((ms > kMaxMs ? kMaxMs : ms) * 1000);
}

// TLS 1.2 and later, and the server must show a certificate that the trusted authorities
// signed for the endpoint's host.
constexpr unsigned short kTlsFlags = SOAP_SSL_REQUIRE_SERVER_AUTHENTICATION | SOAP_TLSv1_2 | SOAP_TLSv1_3;

bool SetUpTls(kvServiceHttpBindingProxy* proxy, const WebServiceSettings& settings) {
    static std::once_flag initialised;
    std::call_once(initialised, [] { soap_ssl_init(); });
    const char* caFile = settings.caFile.empty() ? nullptr : settings.caFile.c_str();
    if (soap_ssl_client_context(proxy, kTlsFlags, nullptr, nullptr, caFile, nullptr, nullptr) != SOAP_OK) {
        char text[512];
        soap_sprint_fault(proxy, text, sizeof text);
        WebServiceLog("%s TLS client context failed (CA file \"%s\"): %s\n", "CreateServiceProxy",
                      caFile ? caFile : "system", text);
        return false;
    }
    return true;
}

}  // namespace

bool IsTlsEndpoint(const char* endpoint) {
    return endpoint != nullptr && strncasecmp(endpoint, "https:", 6) == 0;
}

kvServiceHttpBindingProxy* CreateServiceProxy(const char* endpoint, const WebServiceSettings& settings) {
    auto* proxy = new kvServiceHttpBindingProxy(endpoint, kvsoap::kInputMode);
    kvsoap::applyServiceModes(proxy);
    proxy->connect_timeout = SoapTimeout(settings.connectTimeoutMs);
    proxy->send_timeout = SoapTimeout(settings.sendTimeoutMs);
    proxy->recv_timeout = SoapTimeout(settings.recvTimeoutMs);
    proxy->socket_flags = MSG_NOSIGNAL;
    if (IsTlsEndpoint(endpoint) && !SetUpTls(proxy, settings)) {
        delete proxy;
        return nullptr;
    }
    return proxy;
}

namespace {

bool IsFaultStatus(int status) {
    return status == SOAP_CLI_FAULT || status == SOAP_SVR_FAULT || status == SOAP_MUSTUNDERSTAND ||
           status == SOAP_VERSIONMISMATCH || status == SOAP_FAULT;
}

// Notes, for one receive, whether the input ran out: a read of the connection gave nothing
// because it ended or its time-out passed. The runtime reports such an end in several ways
// (some of them as the HTTP status); the call reports it as -1.
class InputWatch {
public:
    explicit InputWatch(struct soap* ctx) : ctx_(ctx), recv_(ctx->frecv), user_(ctx->user) {
        ctx->user = this;
        ctx->frecv = [](struct soap* c, char* buf, size_t len) -> size_t {
            auto* self = static_cast<InputWatch*>(c->user);
            const size_t n = self->recv_(c, buf, len);
            if (n == 0) {
                self->ended_ = true;
            }
            return n;
        };
    }
    ~InputWatch() {
        ctx_->frecv = recv_;
        ctx_->user = user_;
    }
    InputWatch(const InputWatch&) = delete;
    InputWatch& operator=(const InputWatch&) = delete;

    bool ended() const { return ended_; }

private:
    struct soap* ctx_;
    size_t (*recv_)(struct soap*, char*, size_t);
    void* user_;
    bool ended_ = false;
};

// The elements that may follow the response element in a SOAP 1.1 Body: each must be one the
// schema knows (a multi-reference bean, say), read whole; one it does not know fails with 3,
// where the generated reader would pass over it. The end of the Body (or of the input) ends
// the reading with 0. A SOAP 1.2 Body holds nothing further to read.
int ReadIndependent(struct soap* ctx) {
    if (ctx->version == 1) {
        // Each round reads one element or stops, so the loop ends with the input.
        for (;;) {
            int type = 0;
            if (soap_getelement(ctx, nullptr, &type) == nullptr &&
                (ctx->error != SOAP_OK || soap_ignore_element(ctx) != SOAP_OK)) {
                break;
            }
        }
    }
    if (ctx->error == SOAP_NO_TAG || ctx->error == SOAP_EOF) {
        ctx->error = SOAP_OK;
    }
    return ctx->error;
}

// Closes the connection and gives the status of a receive that failed on the way: -1 when
// the input had run out, else the runtime's code.
int Failed(kvServiceHttpBindingProxy* proxy, const InputWatch& watch) {
    if (watch.ended()) {
        proxy->error = SOAP_EOF;
    }
    return soap_closesock(proxy);
}

// The receive half of a call. It follows the generated one, with these outcomes put right:
// the runtime in use answers a Body without any element as success (here 6, nothing was
// read), a Body with another element and no Fault with the HTTP status (here 3), a 200
// answer without any body (with a Content-Length of 0 or none) with the HTTP status as well
// (here 14), an element of no declared type after the response element as success (here 3),
// and input that ends inside the XML often with the HTTP status (here -1).
int Receive(kvServiceHttpBindingProxy* proxy, const ServiceCallSteps& steps, void* args) {
    steps.reset(proxy, args);
    InputWatch watch(proxy);
    if (soap_begin_recv(proxy) != SOAP_OK) {
        // The runtime fails an empty body after a 2xx status with that status.
        if (proxy->error == 200 && proxy->status == 200 && proxy->length == 0) {
            proxy->error = SOAP_NO_DATA;
        }
        return soap_closesock(proxy);
    }
    const soap_wchar first = soap_getchar(proxy);
    if (first == static_cast<soap_wchar>(EOF)) {
        proxy->error = SOAP_NO_DATA;
        return soap_closesock(proxy);
    }
    soap_unget(proxy, first);
    if (soap_envelope_begin_in(proxy) != SOAP_OK || soap_recv_header(proxy) != SOAP_OK ||
        soap_body_begin_in(proxy) != SOAP_OK) {
        return Failed(proxy, watch);
    }
    steps.read(proxy, args, steps.responseTag);
    if (proxy->error != SOAP_OK) {
        const int readError = proxy->error;
        if (readError != SOAP_NO_TAG && readError != SOAP_TAG_MISMATCH) {
            // Not a question for the fault reader, which would make it the HTTP status. The
            // connection stays open until the next call, as after any such failure.
            return watch.ended() ? (proxy->error = SOAP_EOF) : readError;
        }
        const int status = soap_recv_fault(proxy, 0);
        if (!IsFaultStatus(status)) {
            proxy->error = readError;
            return soap_closesock(proxy);
        }
        return status;
    }
    if (ReadIndependent(proxy) != SOAP_OK || soap_body_end_in(proxy) != SOAP_OK ||
        soap_envelope_end_in(proxy) != SOAP_OK || soap_end_recv(proxy) != SOAP_OK) {
        return Failed(proxy, watch);
    }
    return soap_closesock(proxy);
}

int Call(kvServiceHttpBindingProxy* proxy, const ServiceCallSteps& steps, void* args) {
    const int sent = steps.send(proxy, args);
    if (sent != SOAP_OK) {
        return sent;
    }
    return kvsoap::classifyFault(proxy, Receive(proxy, steps, args));
}

}  // namespace

int RunServiceCall(kvServiceHttpBindingProxy* proxy, const ServiceCallSteps& steps, void* args) {
    if (proxy == nullptr) {
        return -1;
    }
    if (!IsTlsEndpoint(proxy->soap_endpoint)) {
        return Call(proxy, steps, args);
    }
    // OpenSSL writes to the socket without MSG_NOSIGNAL: block SIGPIPE for this thread
    // during the call and take back one that the call raised.
    sigset_t pipe;
    sigset_t old;
    sigset_t pending;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    sigpending(&pending);
    const bool wasPending = sigismember(&pending, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &pipe, &old);
    const int status = Call(proxy, steps, args);
    if (!wasPending) {
        sigpending(&pending);
        if (sigismember(&pending, SIGPIPE) == 1) {
            const timespec now{0, 0};
            sigtimedwait(&pipe, nullptr, &now);
        }
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    return status;
}

}  // namespace kvws
