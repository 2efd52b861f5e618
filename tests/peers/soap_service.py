#!/usr/bin/python3
"""The meeting web service on 127.0.0.1, built with Debian's python3-spyne from the WSDL.

The beans, the request and response elements and the thirty operations are read from the
WSDL given on the command line (xml.etree), so the server speaks exactly what the WSDL
describes; spyne validates every request against that schema (lxml) before answering.
loginUser and getRoominfo answer from what they received; every other operation answers
code "0".

usage: soap_service.py PORT WSDL
"""
import logging
import sys
import xml.etree.ElementTree as ET
from wsgiref.simple_server import WSGIRequestHandler, make_server

from spyne import Application, ComplexModel, Double, Fault, Integer32, ServiceBase, Unicode, rpc
from spyne.protocol.soap import Soap11
from spyne.server.wsgi import WsgiApplication

XSD = "http://www.w3.org/2001/XMLSchema"
WSDL = "http://schemas.xmlsoap.org/wsdl/"
PRIMITIVES = {"string": Unicode, "int": Integer32, "double": Double}


def qname(text, scope):
    prefix, local = text.split(":", 1)
    return scope[prefix], local


class Schema:
    """Named complex types and top-level elements of the WSDL's schemas, as spyne models."""

    def __init__(self, path):
        self.scope = {}
        for _, (prefix, uri) in ET.iterparse(path, events=["start-ns"]):
            self.scope.setdefault(prefix, uri)
        root = ET.parse(path).getroot()
        self.types = {}
        self.elements = {}
        for schema in root.iter("{%s}schema" % XSD):
            tns = schema.get("targetNamespace")
            for t in schema.findall("{%s}complexType" % XSD):
                self.types[(tns, t.get("name"))] = t
            for e in schema.findall("{%s}element" % XSD):
                self.elements[(tns, e.get("name"))] = e.find("{%s}complexType" % XSD)
        self.models = {}
        self.root = root

    def members(self, complex_type):
        return complex_type.find("{%s}sequence" % XSD).findall("{%s}element" % XSD)

    def member_type(self, e):
        uri, local = qname(e.get("type"), self.scope)
        base = PRIMITIVES[local] if uri == XSD else self.model(uri, local)
        return base.customize(
            min_occurs=int(e.get("minOccurs", "1")),
            max_occurs=e.get("maxOccurs", "1") if e.get("maxOccurs") == "unbounded" else int(e.get("maxOccurs", "1")),
            nillable=e.get("nillable") == "true",
        )

    def model(self, uri, name):
        key = (uri, name)
        if key not in self.models:
            fields = [(e.get("name"), self.member_type(e)) for e in self.members(self.types[key])]
            self.models[key] = type(name, (ComplexModel,), {"__namespace__": uri, "__type_name__": name,
                                                            "_type_info": fields})
        return self.models[key]


def login_user(ctx, venderSign, loginName, type_, password):
    if venderSign is None:
        raise Fault(faultcode="Client", faultstring="venderSign is required")
    out = RESULTS["loginUser"]()
    out.code = "0" if password else "20001"
    out.displayName = loginName
    out.keyCode = "KEY-" + venderSign[:4]
    out.serviceAddrs = "127.0.0.1:1089"
    out.serviceAppId = 3
    out.userId = len(loginName or "")
    return out


def get_roominfo(ctx, loginRoomNo, searchName, roomType, selectFields, pageNo, pageSize, keyCode):
    out = RESULTS["getRoominfo"]()
    if keyCode is None:
        out.code = "10003"
        return out
    out.code = "0"
    count = max(0, min(pageSize, 10000))
    room_type, pager_type, rooms_type = (SCHEMA.model(SCHEMA.scope["ns4"], n)
                                         for n in ("RoominfoVO", "Pager", "ArrayOfRoominfoVO"))
    rooms = []
    for i in range(count):
        r = room_type()
        r.roomId = pageNo * 1000 + i
        r.loginRoomNo = 880000 + i
        r.roomName = "%s %d" % (searchName or "room", i)
        r.roomType = roomType or "1"
        r.status = "1"
        r.maxUserCount = 25
        r.hopeStartTime = "2024-05-01 09:00:00"
        r.hopeEndTime = "2024-05-01 10:00:00"
        rooms.append(r)
    out.rooms = rooms_type(RoominfoVO=rooms)
    out.page = pager_type(pageCount=1, pageNo=pageNo, pageSize=pageSize, tatolCount=count)
    return out


def answer_ok(name):
    def impl(ctx, *args):
        out = RESULTS[name]()
        out.code = "0"
        return out
    return impl


def named(fn, name):
    # spyne keys its methods by function name: one function per operation
    def impl(ctx, *args):
        return fn(ctx, *args)
    impl.__name__ = name
    return impl


IMPLEMENTATIONS = {"loginUser": login_user, "getRoominfo": get_roominfo}
SCHEMA = None
RESULTS = {}


def build_service(wsdl_path):
    global SCHEMA
    SCHEMA = Schema(wsdl_path)
    ns1 = SCHEMA.root.get("targetNamespace")
    port_type = SCHEMA.root.find("{%s}portType" % WSDL)
    methods = {}
    for op in port_type.findall("{%s}operation" % WSDL):
        name = op.get("name")
        request = SCHEMA.elements[(ns1, name)]
        response = SCHEMA.elements[(ns1, name + "Response")]
        params = SCHEMA.members(request)
        (out,) = SCHEMA.members(response)
        out_type = SCHEMA.member_type(out)
        RESULTS[name] = out_type
        impl = named(IMPLEMENTATIONS.get(name) or answer_ok(name), name)
        methods[name] = rpc(*[SCHEMA.member_type(p) for p in params], _args=[p.get("name") for p in params],
                            _returns=out_type, _out_variable_name="out", _operation_name=name,
                            _out_message_name=name + "Response")(impl)
    service = type("kvService", (ServiceBase,), methods)
    return Application([service], tns=ns1, name="kvService",
                       in_protocol=Soap11(validator="lxml"), out_protocol=Soap11())


class QuietHandler(WSGIRequestHandler):
    def log_message(self, fmt, *args):
        pass


def main():
    logging.basicConfig(level=logging.ERROR)
    port, wsdl_path = int(sys.argv[1]), sys.argv[2]
    app = WsgiApplication(build_service(wsdl_path))
    make_server("127.0.0.1", port, app, handler_class=QuietHandler).serve_forever()


if __name__ == "__main__":
    main()
