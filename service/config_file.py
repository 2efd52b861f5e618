"""The client's "config.xml" pointed at the loopback service.

The file holds two top-level elements, as the client writes it: "root" with the client
settings (the servers among them) and "Root" with the user's settings. When the folder already
has one, only what names a server is replaced and everything else the user set is kept; the
stored login address list is dropped, so that the client builds it again from the new port.
"""
import os
import xml.etree.ElementTree as ET

DECLARATION = '<?xml version="1.0" encoding="UTF-8" ?>\n'
SERVICE_PATH = "/kvmeetingApi/kvService"


def read_top_elements(path):
    """The top-level elements of an existing file ([] when there is none or it does not
    parse)."""
    try:
        with open(path, encoding="utf-8") as f:
            text = f.read()
    except (OSError, UnicodeDecodeError):
        return []
    if text.startswith("<?xml"):
        text = text[text.find("?>") + 2:]
    try:
        return list(ET.fromstring("<file>" + text + "</file>"))
    except ET.ParseError:
        return []


def child(parent, tag):
    el = parent.find(tag)
    if el is None:
        el = ET.SubElement(parent, tag)
    return el


def set_text(parent, tag, text):
    child(parent, tag).text = text


def third_login(provider_url):
    """The Google and Facebook sign-in entries, at the service's provider pages."""
    third = ET.Element("ThirdLogin")
    for name, path, scope, result in (
            ("Google", "google", "email%20profile", "/google/userinfo/v2/me?alt=json"),
            ("Facebook", "facebook", "email,public_profile", "/facebook/me?fields=email,first_name,last_name,locale")):
        entry = ET.SubElement(third, "Third")
        for tag, text in (("ThirdName", name), ("ClientID", "korvani-loopback-%s" % path),
                          ("ClientSecret", "loopback"), ("Scope", scope),
                          ("RedirectUrl", "%s/%s/callback" % (provider_url, path)),
                          ("OAuthUrl", "%s/%s/auth" % (provider_url, path)),
                          ("TokenUrl", "%s/%s/token" % (provider_url, path)),
                          ("ResultUrl", provider_url + result)):
            ET.SubElement(entry, tag).text = text
    return third


def write_config(app_dir, ports, link_host=None):
    """Writes app_dir/config.xml for the service on `ports` (a dict with "web", "front",
    "im", "device" and "signin"), its meetings' links naming `link_host`; returns its path."""
    path = os.path.join(app_dir, "config.xml")
    found = {el.tag: el for el in read_top_elements(path)}
    client = found.get("root")
    if client is None:
        client = ET.Element("root")
        ET.SubElement(client, "ProductName").text = "Korvani"
    if client.find("ProductID") is None:
        # The product the version answer is asked for: the desktop client of the service's
        # own kind (an unknown product is never asked about).
        ET.SubElement(client, "ProductID").text = "KVMAC001"
    web = "http://127.0.0.1:%d%s" % (ports["web"], SERVICE_PATH)
    device = "127.0.0.1:%d" % ports["device"]
    im = "127.0.0.1:%d" % ports["im"]
    for stale in client.findall("DefaultServerList") + client.findall("ThirdLogin"):
        client.remove(stale)
    servers = ET.SubElement(client, "DefaultServerList")
    for tag, text in (("Server", "127.0.0.1"), ("WebServices", web), ("T5Services", device), ("ImServices", im)):
        ET.SubElement(servers, tag).text = text
    provider = "http://127.0.0.1:%d" % ports["signin"]
    client.append(third_login(provider))
    params = child(client, "AppCustomParam")
    ours = [("GoogleUserInfoUrl", provider + "/google/userinfo/v2/me"),
            ("FacebookUserInfoUrl", provider + "/facebook/me")]
    if link_host:
        ours.append(("WebUrlHost", link_host))
    for p in [p for p in params.findall("Param") if (p.findtext("Name") or "") in dict(ours)]:
        params.remove(p)
    for name, value in ours:
        p = ET.SubElement(params, "Param")
        ET.SubElement(p, "Name").text = name
        ET.SubElement(p, "Value").text = value

    user = found.get("Root")
    if user is None:
        user = ET.Element("Root")
    network = child(user, "Network")
    set_text(network, "SetServerPort", "1")
    set_text(network, "ServerPort", str(ports["front"]))
    login = child(user, "Login")
    for tag, text in (("WebServiceAddr", web), ("T5ServiceAddr", device), ("ImServiceAddr", im),
                      ("SetServerAddr", "0")):
        set_text(login, tag, text)
    for stale in login.findall("LoginAddrLink"):
        login.remove(stale)

    parts = [client, user] + [el for tag, el in found.items() if tag not in ("root", "Root")]
    text = DECLARATION
    for el in parts:
        ET.indent(el, space="    ")
        text += ET.tostring(el, encoding="unicode") + "\n"
    # The user's file keeps its rights (an installed client makes it 0600); a new one is 0600.
    try:
        mode = os.stat(path).st_mode & 0o777
    except FileNotFoundError:
        mode = 0o600
    tmp = path + ".tmp"
    with open(os.open(tmp, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, mode), "w", encoding="utf-8") as f:
        os.fchmod(f.fileno(), mode)
        f.write(text)
    os.replace(tmp, path)
    return path
