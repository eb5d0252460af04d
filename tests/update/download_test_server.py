"""Loopback servers for the download tests.

    download_test_server.py http  ROOT
    download_test_server.py https ROOT CERT KEY
    download_test_server.py ftp   ROOT

Serves ROOT on 127.0.0.1 at a free port, prints the port on the first line of
stdout and runs until it is terminated. Besides the files of ROOT the HTTP
servers answer:

    /slow/NAME        NAME from ROOT in 4 KiB pieces, 10 ms apart
    /status/CODE      an empty answer with that status
    /truncated        announces 100000 bytes, sends 10 and closes
    /redirect?to=URL  302 to URL
"""

import functools
import http.server
import logging
import os
import ssl
import sys
import time
import urllib.parse


class Handler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, format, *args):
        pass

    def do_GET(self):
        url = urllib.parse.urlsplit(self.path)
        parts = url.path.split("/")
        if url.path.startswith("/slow/"):
            with open(os.path.join(self.directory, parts[2]), "rb") as f:
                data = f.read()
            self.send_response(200)
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            for i in range(0, len(data), 4096):
                try:
                    self.wfile.write(data[i:i + 4096])
                    self.wfile.flush()
                except OSError:
                    return
                time.sleep(0.01)
        elif url.path.startswith("/status/"):
            self.send_response(int(parts[2]))
            self.send_header("Content-Length", "0")
            self.end_headers()
        elif url.path == "/truncated":
            self.send_response(200)
            self.send_header("Content-Length", "100000")
            self.end_headers()
            self.wfile.write(b"0123456789")
            self.wfile.flush()
            self.close_connection = True
        elif url.path == "/redirect":
            target = urllib.parse.parse_qs(url.query)["to"][0]
            self.send_response(302)
            self.send_header("Location", target)
            self.send_header("Content-Length", "0")
            self.end_headers()
        else:
            super().do_GET()


def serve_http(root, context=None):
    server = http.server.ThreadingHTTPServer(
        ("127.0.0.1", 0), functools.partial(Handler, directory=root))
    if context:
        server.socket = context.wrap_socket(server.socket, server_side=True)
    print(server.server_address[1], flush=True)
    server.serve_forever()


def serve_ftp(root):
    from pyftpdlib.authorizers import DummyAuthorizer
    from pyftpdlib.handlers import FTPHandler
    from pyftpdlib.servers import FTPServer

    # A handler of our own keeps pyftpdlib from logging every command.
    logging.getLogger("pyftpdlib").addHandler(logging.NullHandler())
    authorizer = DummyAuthorizer()
    authorizer.add_anonymous(root)
    handler = FTPHandler
    handler.authorizer = authorizer
    server = FTPServer(("127.0.0.1", 0), handler)
    print(server.socket.getsockname()[1], flush=True)
    server.serve_forever()


def main():
    mode, root = sys.argv[1], sys.argv[2]
    if mode == "http":
        serve_http(root)
    elif mode == "https":
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(sys.argv[3], sys.argv[4])
        serve_http(root, context)
    elif mode == "ftp":
        serve_ftp(root)
    else:
        sys.exit("unknown mode " + mode)


if __name__ == "__main__":
    main()
