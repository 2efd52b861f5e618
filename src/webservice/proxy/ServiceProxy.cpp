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

// The receive half of a call. It follows the generated one, with three outcomes put right:
// the runtime in use answers a Body without any element as success (here 6, nothing was
// read), a Body with another element and no Fault with the HTTP status (here 3), and a 200
// answer without any body with the HTTP status as well (here 14).
int Receive(kvServiceHttpBindingProxy* proxy, const ServiceCallSteps& steps, void* args) {
    steps.reset(proxy, args);
    if (soap_begin_recv(proxy) != SOAP_OK) {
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
        return soap_closesock(proxy);
    }
    steps.read(proxy, args, steps.responseTag);
    if (proxy->error != SOAP_OK) {
        const int readError = proxy->error;
        const int status = soap_recv_fault(proxy, 0);
        if ((readError == SOAP_NO_TAG || readError == SOAP_TAG_MISMATCH) && !IsFaultStatus(status)) {
            proxy->error = readError;
            return soap_closesock(proxy);
        }
        return status;
    }
    if (soap_body_end_in(proxy) != SOAP_OK || soap_envelope_end_in(proxy) != SOAP_OK ||
        soap_end_recv(proxy) != SOAP_OK) {
        return soap_closesock(proxy);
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
