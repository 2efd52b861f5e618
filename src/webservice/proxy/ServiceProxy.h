// Making the one proxy of the meeting web service and running its calls: context modes,
// time-outs, TLS for https endpoints, and the status a call reports.
#pragma once

#include "webservice/proxy/WebServiceSettings.h"
#include "webservice/schema/KvServiceSchema.h"

namespace kvws {

// A proxy on `endpoint` with the service's modes and the given time-outs; for an "https"
// endpoint also with a TLS client context. Neither the endpoint text nor settings.caFile is
// copied: the caller keeps both alive as long as the proxy. Null when that TLS context cannot
// be made (the failure is logged).
kvServiceHttpBindingProxy* CreateServiceProxy(const char* endpoint, const WebServiceSettings& settings);

// True when `endpoint` names an https URL.
bool IsTlsEndpoint(const char* endpoint);

// The steps of one call that do not depend on the operation: the operation's `send` half,
// and the receive of its response element through `reset` and `read`, which reads that
// element alone (what may follow it in the Body is the call's own business).
struct ServiceCallSteps {
    int (*send)(kvServiceHttpBindingProxy* proxy, void* args);
    void (*reset)(kvServiceHttpBindingProxy* proxy, void* args);
    void (*read)(kvServiceHttpBindingProxy* proxy, void* args, const char* tag);
    const char* responseTag;
};

// Runs one call and gives its status; see CallService.
int RunServiceCall(kvServiceHttpBindingProxy* proxy, const ServiceCallSteps& steps, void* args);

// One operation call on the proxy's endpoint with the empty SOAP action, sent through the
// operation's generated send half (`send`, e.g. &kvServiceHttpBindingProxy::send_loginUser)
// and received as the element `responseTag` (e.g. "ns1:loginUserResponse") into `response`.
// The status: 0 when the response element was read; a SOAP Fault 1 (Client), 2 (Server),
// 8, 39 or 12, whatever the envelope's prefix; 3 or 6 when the Body held another element or
// none and no Fault, and 3 when an element of no declared type follows the response element
// (SOAP 1.1); 14 when a 200 answer brought no body (with a Content-Length of 0 or none); the
// HTTP status of other answers (e.g. 404); 28 when the connect failed; -1 when the connection
// ended or a time-out passed, also inside the answer's XML.
template <class Request, class Response>
int CallService(kvServiceHttpBindingProxy* proxy,
                int (kvServiceHttpBindingProxy::*send)(const char*, const char*, Request*),
                const char* responseTag, Request* request, Response* response) {
    struct Args {
        int (kvServiceHttpBindingProxy::*send)(const char*, const char*, Request*);
        Request* request;
        Response* response;
    } args{send, request, response};
    const ServiceCallSteps steps = {
        [](kvServiceHttpBindingProxy* p, void* a) {
            Args* x = static_cast<Args*>(a);
            return (p->*(x->send))(nullptr, nullptr, x->request);
        },
        [](kvServiceHttpBindingProxy* p, void* a) { static_cast<Args*>(a)->response->soap_default(p); },
        [](kvServiceHttpBindingProxy* p, void* a, const char* tag) {
            static_cast<Args*>(a)->response->soap_in(p, tag, nullptr);
        },
        responseTag};
    return RunServiceCall(proxy, steps, &args);
}

}  // namespace kvws
