#!/usr/bin/python3
"""Checks that kvService.wsdl describes what soapcpp2 makes of kvService.h.

Compares, namespace by namespace, every bean and every operation element (member names,
types, order, minOccurs, maxOccurs; nillable for the operation elements, whose null members
are written as nil), the operations in order with their messages, the document/literal
binding with empty SOAP actions, and the service path.

usage: check_wsdl.py OURS.wsdl GENERATED.wsdl
"""
import sys
import xml.etree.ElementTree as ET

XSD = "http://www.w3.org/2001/XMLSchema"
WSDL = "http://schemas.xmlsoap.org/wsdl/"
SOAP = "http://schemas.xmlsoap.org/wsdl/soap/"
OPS_NS = "http://webservice.kvmeeting.korvani.com"


def prefixes(path):
    scope = {}
    for _, (prefix, uri) in ET.iterparse(path, events=["start-ns"]):
        scope.setdefault(prefix, uri)
    return scope


def resolve(text, scope):
    prefix, local = text.split(":", 1)
    return "{%s}%s" % (scope[prefix], local)


def describe(path):
    scope = prefixes(path)
    root = ET.parse(path).getroot()
    named = {}
    elements = {}
    for schema in root.iter("{%s}schema" % XSD):
        tns = schema.get("targetNamespace")
        for t in schema.findall("{%s}complexType" % XSD):
            named["{%s}%s" % (tns, t.get("name"))] = t
        for e in schema.findall("{%s}element" % XSD):
            elements["{%s}%s" % (tns, e.get("name"))] = e

    def members(complex_type, with_nil):
        out = []
        for m in complex_type.find("{%s}sequence" % XSD).findall("{%s}element" % XSD):
            row = (m.get("name"), resolve(m.get("type"), scope), m.get("minOccurs", "1"), m.get("maxOccurs", "1"))
            out.append(row + ((m.get("nillable") == "true"),) if with_nil else row)
        return out

    model = {}
    for key, t in named.items():
        if not key.startswith("{%s}" % OPS_NS):
            model["type " + key] = members(t, False)
    for key, e in elements.items():
        if not key.startswith("{%s}" % OPS_NS):
            continue  # generated schemas also list bean elements; the service has none
        inline = e.find("{%s}complexType" % XSD)
        model["element " + key] = members(inline if inline is not None else named[resolve(e.get("type"), scope)], True)

    messages = {}
    for m in root.findall("{%s}message" % WSDL):
        messages[m.get("name")] = resolve(m.find("{%s}part" % WSDL).get("element"), scope)
    ops = []
    for op in root.find("{%s}portType" % WSDL).findall("{%s}operation" % WSDL):
        i = op.find("{%s}input" % WSDL).get("message").split(":", 1)[1]
        o = op.find("{%s}output" % WSDL).get("message").split(":", 1)[1]
        ops.append((op.get("name"), messages[i], messages[o]))
    model["operations"] = ops

    binding = root.find("{%s}binding" % WSDL)
    bops = []
    for op in binding.findall("{%s}operation" % WSDL):
        action = op.find("{%s}operation" % SOAP).get("soapAction")
        uses = [b.get("use") for b in op.iter("{%s}body" % SOAP)]
        bops.append((op.get("name"), action, tuple(uses)))
    model["binding"] = [binding.find("{%s}binding" % SOAP).get("style"), bops]
    location = root.find("{%s}service" % WSDL).find("{%s}port" % WSDL).find("{%s}address" % SOAP).get("location")
    model["path"] = "/" + location.split("//", 1)[1].split("/", 1)[1]
    return model


def main():
    ours, generated = describe(sys.argv[1]), describe(sys.argv[2])
    problems = []
    for key in sorted(set(ours) | set(generated)):
        if ours.get(key) != generated.get(key):
            problems.append("%s\n  ours:      %s\n  generated: %s" % (key, ours.get(key), generated.get(key)))
    if len([k for k in ours if k.startswith("element ")]) != 60 or len(ours["operations"]) != 30:
        problems.append("expected 60 operation elements and 30 operations")
    for p in problems:
        print(p)
    print("%d passed, %d failed" % (len(ours) - len(problems), len(problems)))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
