#!/usr/bin/env python3
"""HTTP and HTTPS test server for the engine's HTTP client tests.

Serves the routes below on 127.0.0.1, plain HTTP on one port and TLS on
another, and writes {"http_port": P, "https_port": Q} to --ready-file once
both listen. scripts/with-test-net.sh starts it inside a private network
namespace; it can also be run by hand.

Routes (any method; HEAD gets the head only):
  /ok                      200, a short text body
  /status/<code>           that status, body "status <code>\\n"
  /empty                   200 with an empty body
  /redirect/<n>            302 to /redirect/<n-1> (relative), 200 at 0;
                           ?code=<3xx> picks the status
  /redirect-to?url=<u>     302 (or ?code=) to the given URL
  /no-location             302 without a Location header
  /chunked?pieces=<n>&delay_ms=<m>
                           chunked transfer coding, n pieces "piece <i>\\n"
  /large?size=<n>          n bytes, byte k = k % 251, with Content-Length
  /gzip?size=<n>           the /large body, gzip-coded
  /slow-head?ms=<m>        waits m ms before the head, then /ok
  /stall?ms=<m>            head and 1000 body bytes, then waits m ms before the rest
  /dup-headers             two Set-Cookie lines and a mixed-case name
  /utf8-header             a header value with UTF-8 and an invalid byte
  /echo                    JSON of the request: method, path, header pairs,
                           whether the body was chunked, body as hex
--files DIR serves DIR/<path> for other GET paths.
"""

import argparse
import gzip
import http.server
import json
import os
import socketserver
import ssl
import sys
import threading
import time
import urllib.parse


def pattern(size):
    block = bytes(k % 251 for k in range(251))
    whole, rest = divmod(size, 251)
    return block * whole + block[:rest]


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "kiz-test"
    sys_version = ""
    files = None
    verbose = False

    def log_message(self, fmt, *args):
        if self.verbose:
            sys.stderr.write("test server: %s\n" % (fmt % args))

    # Every method goes through one dispatcher.
    def do_GET(self):
        self.dispatch()

    do_POST = do_PUT = do_PATCH = do_DELETE = do_OPTIONS = do_HEAD = do_GET

    def read_body(self):
        """The request body, and whether it came with the chunked coding."""
        if "chunked" in self.headers.get("Transfer-Encoding", "").lower():
            body = bytearray()
            while True:
                line = self.rfile.readline()
                size = int(line.split(b";")[0].strip() or b"0", 16)
                if size == 0:
                    while self.rfile.readline() not in (b"\r\n", b"\n", b""):
                        pass
                    return bytes(body), True
                body += self.rfile.read(size)
                self.rfile.readline()
        length = int(self.headers.get("Content-Length", "0") or "0")
        return self.rfile.read(length) if length else b"", False

    def send_body(self, status, body, content_type="text/plain", extra=()):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        for name, value in extra:
            self.send_header(name, value)
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)

    def dispatch(self):
        url = urllib.parse.urlsplit(self.path)
        query = dict(urllib.parse.parse_qsl(url.query))
        parts = [p for p in url.path.split("/") if p]
        body, chunked = self.read_body()
        route = parts[0] if parts else ""

        if route == "ok":
            self.send_body(200, b"hello from the kiz test server\n")
        elif route == "status" and len(parts) == 2:
            code = int(parts[1])
            self.send_body(code, b"status %d\n" % code)
        elif route == "empty":
            self.send_body(200, b"")
        elif route == "redirect" and len(parts) == 2:
            left = int(parts[1])
            if left <= 0:
                self.send_body(200, b"redirected\n")
            else:
                target = "/redirect/%d" % (left - 1)
                if url.query:
                    target += "?" + url.query
                self.send_body(int(query.get("code", "302")), b"", extra=[("Location", target)])
        elif route == "redirect-to":
            self.send_body(int(query.get("code", "302")), b"", extra=[("Location", query["url"])])
        elif route == "no-location":
            self.send_body(302, b"no location\n")
        elif route == "chunked":
            self.send_chunked(int(query.get("pieces", "5")), int(query.get("delay_ms", "20")))
        elif route == "large":
            self.send_body(200, pattern(int(query.get("size", str(1 << 20)))), "application/octet-stream")
        elif route == "gzip":
            coded = gzip.compress(pattern(int(query.get("size", str(1 << 20)))))
            self.send_body(200, coded, "application/octet-stream", extra=[("Content-Encoding", "gzip")])
        elif route == "slow-head":
            time.sleep(int(query.get("ms", "1000")) / 1000)
            self.send_body(200, b"slow\n")
        elif route == "stall":
            self.send_stalled(int(query.get("ms", "2000")))
        elif route == "dup-headers":
            self.send_body(200, b"dup\n", extra=[("Set-Cookie", "a=1"), ("Set-Cookie", "b=2"),
                                                 ("X-Mixed-Case", "Value")])
        elif route == "utf8-header":
            self.send_response(200)
            # Raw bytes: "打开" in UTF-8, with ?invalid=1 an invalid byte after it.
            tail = b" \xff!" if query.get("invalid") else b""
            self.wfile.write(b"X-Text: \xe6\x89\x93\xe5\xbc\x80" + tail + b"\r\n")
            self.send_header("Content-Length", "0")
            self.end_headers()
        elif route == "echo":
            reply = json.dumps({
                "method": self.command,
                "path": self.path,
                "headers": [[k, v] for k, v in self.headers.items()],
                "chunked": chunked,
                "body_hex": body.hex(),
            }).encode()
            self.send_body(200, reply, "application/json")
        elif self.files and self.command in ("GET", "HEAD"):
            self.send_file(url.path)
        else:
            self.send_body(404, b"no such route\n")

    def send_chunked(self, pieces, delay_ms):
        self.send_response(200)
        self.send_header("Content-Type", "text/plain")
        self.send_header("Transfer-Encoding", "chunked")
        self.end_headers()
        if self.command == "HEAD":
            return
        for i in range(pieces):
            data = b"piece %d\n" % i
            self.wfile.write(b"%x\r\n%s\r\n" % (len(data), data))
            self.wfile.flush()
            time.sleep(delay_ms / 1000)
        self.wfile.write(b"0\r\n\r\n")

    def send_stalled(self, ms):
        body = pattern(4000)
        self.send_response(200)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if self.command == "HEAD":
            return
        self.wfile.write(body[:1000])
        self.wfile.flush()
        time.sleep(ms / 1000)
        try:
            self.wfile.write(body[1000:])
        except OSError:
            pass

    def send_file(self, path):
        root = os.path.realpath(self.files)
        full = os.path.realpath(os.path.join(root, urllib.parse.unquote(path).lstrip("/")))
        if not full.startswith(root + os.sep) or not os.path.isfile(full):
            self.send_body(404, b"no such file\n")
            return
        with open(full, "rb") as f:
            data = f.read()
        kind = "application/rss+xml" if full.endswith((".rss", ".xml")) else "application/octet-stream"
        self.send_body(200, data, kind)


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True
    tls = None

    def handle_error(self, request, client_address):
        # Clients that hang up early (cancel tests) are expected.
        if Handler.verbose or not isinstance(sys.exc_info()[1], (ConnectionError, ssl.SSLError)):
            super().handle_error(request, client_address)

    def finish_request(self, request, client_address):
        # The TLS handshake runs on the connection's own thread, so one slow
        # client cannot hold up the others.
        if self.tls is not None:
            try:
                request = self.tls.wrap_socket(request, server_side=True)
            except (ssl.SSLError, OSError) as e:
                if Handler.verbose:
                    sys.stderr.write("test server: TLS handshake failed: %s\n" % e)
                return
        self.RequestHandlerClass(request, client_address, self)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--bind", default="127.0.0.1")
    parser.add_argument("--http-port", type=int, default=0)
    parser.add_argument("--https-port", type=int, default=0)
    parser.add_argument("--cert", help="server certificate (PEM); without it there is no HTTPS server")
    parser.add_argument("--key", help="server key (PEM)")
    parser.add_argument("--files", help="folder served for paths outside the routes")
    parser.add_argument("--ready-file", help="where to write the ports once listening")
    parser.add_argument("--verbose", action="store_true")
    args = parser.parse_args()

    Handler.files = args.files
    Handler.verbose = args.verbose
    ports = {}
    servers = []
    plain = Server((args.bind, args.http_port), Handler)
    servers.append(plain)
    ports["http_port"] = plain.server_address[1]
    if args.cert:
        secure = Server((args.bind, args.https_port), Handler)
        secure.tls = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        secure.tls.load_cert_chain(args.cert, args.key)
        servers.append(secure)
        ports["https_port"] = secure.server_address[1]

    threads = [threading.Thread(target=s.serve_forever, daemon=True) for s in servers]
    for t in threads:
        t.start()
    if args.ready_file:
        tmp = args.ready_file + ".tmp"
        with open(tmp, "w") as f:
            json.dump(ports, f)
        os.replace(tmp, args.ready_file)
    else:
        print(json.dumps(ports), flush=True)
    try:
        for t in threads:
            t.join()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
