"""The newer client the loopback service offers with --offer-update DIR: the package of DIR with
the highest version in its name (korvani_<version>_<architecture>.deb, as `make package` names
it), served on 127.0.0.1 over HTTPS with Range (service/servers/package_server.py's handler, a
certificate of the service's own that openssl makes; the client trusts it through the
development setting KORVANI_DOWNLOAD_CA, which `make run` sets), and described by the version
answer with its size and SHA-256, so that the client's upgrade check, download, digest check
and installation can be tried.

A version a.b.c has the build number a * 10000 + b * 100 + c, as the client's own.
"""
import hashlib
import os
import re
import ssl
import subprocess

NAME = re.compile(r"korvani_(\d+)\.(\d+)\.(\d+)_[A-Za-z0-9]+\.deb")


class OfferError(Exception):
    pass


def build_number(major, minor, patch):
    return int(major) * 10000 + int(minor) * 100 + int(patch)


class Offer:
    def __init__(self, folder):
        try:
            names = os.listdir(folder)
        except OSError as e:
            raise OfferError("the update folder %s cannot be read: %s" % (folder, e.strerror)) from None
        found = [(build_number(*m.groups()), name) for name, m in ((n, NAME.fullmatch(n)) for n in names) if m]
        if not found:
            raise OfferError("the update folder %s holds no package named korvani_<version>_<arch>.deb" % folder)
        self.build, self.name = max(found)
        self.folder = folder
        self.version = "%d.%d.%d" % (self.build // 10000, self.build // 100 % 100, self.build % 100)
        path = os.path.join(folder, self.name)
        digest = hashlib.sha256()
        with open(path, "rb") as f:
            for block in iter(lambda: f.read(1 << 20), b""):
                digest.update(block)
        self.sha256 = digest.hexdigest()
        self.size = os.path.getsize(path)
        self.url = None  # set once the package server listens

    def explains(self, language):
        return "Korvani %s from the update folder" % self.version if language != "zh" else \
            "\u66f4\u65b0\u6587\u4ef6\u5939\u4e2d\u7684 Korvani %s" % self.version

    def certificate(self, state):
        """A certificate for 127.0.0.1 and its key in `state`, made with openssl; the paths."""
        cert, key = os.path.join(state, "update-ca.pem"), os.path.join(state, "update-key.pem")
        try:
            subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert,
                            "-days", "30", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"],
                           check=True, capture_output=True, timeout=60)
        except FileNotFoundError:
            raise OfferError("openssl is not installed: the offered package cannot be served") from None
        except subprocess.CalledProcessError as e:
            raise OfferError("openssl failed: %s" % e.stderr.decode("utf-8", "replace").strip()) from None
        return cert, key

    def serve(self, port, log, state):
        """The package server on 127.0.0.1:port (0: a free one); `.port` is where it listens and
        `.ca` the certificate a client must trust."""
        import http.server
        import package_server

        class Handler(package_server.Handler):
            folder = self.folder
            log_path = log

        cert, key = self.certificate(state)
        server = http.server.ThreadingHTTPServer(("127.0.0.1", port), Handler)
        server.daemon_threads = True
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(cert, key)
        server.socket = context.wrap_socket(server.socket, server_side=True)
        server.port = server.server_address[1]
        server.ca = cert
        self.url = "https://127.0.0.1:%d/pkg/%s" % (server.port, self.name)
        return server
