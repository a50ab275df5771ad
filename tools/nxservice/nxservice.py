#!/usr/bin/env python3
"""nxservice: the service's servers, on 127.0.0.1, for tests and the demo.

One listening port per role, all over HTTPS (or plain HTTP with --plain):

  dist:PORT:FOLDER     WebDAV distribution server: GET of files under FOLDER,
                       with "Range: bytes=N-" answered by 206
  click:PORT           click counter: 200 for every GET
  oauth:PORT           OAuth token endpoint: POST /token, answers from the rules
  logs:PORT:FOLDER     log collection: PUT /store_log stores the body under
                       FOLDER/<X-Filename> and answers with the report's address
  tsa:PORT:FOLDER      RFC 3161 time-stamping authority: POST of a time-stamp
                       request, answered by `openssl ts -reply` with FOLDER's
                       tsa.pem and tsa.key (the test PKI's)

PORT 0 picks a free port. The ports in use are written as JSON to --ready
once the servers listen. Every request is appended to --log as one JSON line
(role, method, path, headers, body as text).

Behaviour per request comes from --rules, a JSON file read afresh for every
request: a list of objects, the first that matches is used (and, with
"times", used up after that many matches):
  {"role": "dist", "path": "/share/dist/x.exe",   match (both optional; path is a prefix)
   "times": 2,
   "status": 500, "body": "text",                  answer with this status and body
   "location": "https://...",                      and this Location header (a redirect)
   "delay_ms": 3000,                               wait before the headers
   "close_after": 1000,                            send only this many body bytes, then close
   "content_length": 99999,                        announce this length whatever the body
   "chunk": 1024, "chunk_delay_ms": 100,           send the body slowly
   "header_lines": 20, "header_delay_ms": 500,     send that many extra header lines, one per delay
   "read_chunk": 4096, "read_delay_ms": 250,       read the request body slowly (small receive buffer)
   "endless": true,                                a body without a length that never ends
                                                   (chunks of "chunk" bytes, default 16384)
   "ignore_range": true}                           answer a Range request with 200 and the whole file
"""

import argparse
import json
import os
import socket
import ssl
import subprocess
import sys
import tempfile
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

LOG_LOCK = threading.Lock()
RULE_LOCK = threading.Lock()
USED = {}  # rule index -> times used


def load_rules(path):
    if not path or not os.path.exists(path):
        return []
    with open(path, encoding="utf-8") as f:
        text = f.read().strip()
    return json.loads(text) if text else []


def take_rule(rules_path, role, path):
    with RULE_LOCK:
        for index, rule in enumerate(load_rules(rules_path)):
            if rule.get("role", role) != role or not path.startswith(rule.get("path", "")):
                continue
            times = rule.get("times")
            key = json.dumps(rule, sort_keys=True) + str(index)
            if times is not None:
                if USED.get(key, 0) >= times:
                    continue
                USED[key] = USED.get(key, 0) + 1
            return rule
    return None


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "nxservice"
    sys_version = ""

    def log_message(self, *args):
        pass

    # -- plumbing -------------------------------------------------------
    def read_body(self, rule):
        length = int(self.headers.get("Content-Length") or 0)
        if length <= 0:
            return b""
        chunk = (rule or {}).get("read_chunk")
        if not chunk:
            return self.rfile.read(length)
        # A slow reader: a small receive buffer, so that the client's data
        # waits on its own side, and one chunk per delay.
        self.connection.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 16384)
        body = b""
        while len(body) < length:
            part = self.rfile.read(min(chunk, length - len(body)))
            if not part:
                break
            body += part
            time.sleep(rule.get("read_delay_ms", 0) / 1000.0)
        return body

    def record(self, body):
        entry = {
            "role": self.server.role,
            "method": self.command,
            "path": self.path,
            "headers": {k: v for k, v in self.headers.items()},
            "body": body.decode("utf-8", errors="replace"),
            "client_port": self.client_address[1],
        }
        with LOG_LOCK, open(self.server.options.log, "a", encoding="utf-8") as f:
            f.write(json.dumps(entry) + "\n")

    def trickle_headers(self, rule):
        self.flush_headers()
        for i in range(rule["header_lines"]):
            self.wfile.write(("X-Slow-%d: x\r\n" % i).encode("ascii"))
            self.wfile.flush()
            time.sleep(rule.get("header_delay_ms", 0) / 1000.0)

    def endless_body(self, rule):
        self.send_header("Connection", "close")
        self.end_headers()
        self.close_connection = True
        block = b"x" * rule.get("chunk", 16384)
        try:
            while True:
                self.wfile.write(block)
                self.wfile.flush()
                time.sleep(rule.get("chunk_delay_ms", 0) / 1000.0)
        except (BrokenPipeError, ConnectionResetError, ssl.SSLError, OSError):
            return

    def answer(self, status, body, headers=None, rule=None):
        rule = rule or {}
        if rule.get("delay_ms"):
            time.sleep(rule["delay_ms"] / 1000.0)
        self.send_response(status)
        try:
            if rule.get("header_lines"):
                self.trickle_headers(rule)
            for name, value in (headers or {}).items():
                self.send_header(name, value)
            if rule.get("endless"):
                return self.endless_body(rule)
            self.send_header("Content-Length", str(rule.get("content_length", len(body))))
            self.end_headers()
        except (BrokenPipeError, ConnectionResetError, ssl.SSLError, OSError):
            self.close_connection = True
            return
        if self.command == "HEAD":
            return
        limit = rule.get("close_after")
        data = body if limit is None else body[:limit]
        chunk = rule.get("chunk")
        try:
            if chunk:
                for start in range(0, len(data), chunk):
                    self.wfile.write(data[start:start + chunk])
                    self.wfile.flush()
                    time.sleep(rule.get("chunk_delay_ms", 0) / 1000.0)
            else:
                self.wfile.write(data)
            self.wfile.flush()
        except (BrokenPipeError, ConnectionResetError, ssl.SSLError):
            self.close_connection = True
            return
        if limit is not None or "content_length" in rule:
            self.close_connection = True
            try:
                self.connection.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass

    # -- verbs ----------------------------------------------------------
    def handle_any(self):
        rule = take_rule(self.server.options.rules, self.server.role, self.path)
        body = self.read_body(rule)
        self.record(body)
        if rule and "status" in rule:
            headers = {"Location": rule["location"]} if "location" in rule else None
            return self.answer(rule["status"], rule.get("body", "").encode("utf-8"), headers, rule)
        role = self.server.role
        if role == "dist" and self.command in ("GET", "HEAD"):
            return self.serve_file(rule)
        if role == "click" and self.command == "GET":
            return self.answer(200, b"OK", rule=rule)
        if role == "logs" and self.command == "PUT" and self.path.split("?")[0] == "/store_log":
            name = os.path.basename(self.headers.get("X-Filename", "")) or "unnamed"
            with open(os.path.join(self.server.folder, name), "wb") as f:
                f.write(body)
            # The answer names where the report can be found.
            where = "https://127.0.0.1:%d/reports/%s" % (self.server.server_address[1], name)
            return self.answer(200, where.encode("utf-8"), rule=rule)
        if role == "tsa" and self.command == "POST":
            return self.answer(200, time_stamp(self.server.folder, body),
                               {"Content-Type": "application/timestamp-reply"}, rule)
        if role == "oauth" and self.command == "POST":
            return self.answer(400, b'{"error":"invalid_grant","error_description":"Code not activated"}',
                               {"Content-Type": "application/json"}, rule)
        return self.answer(404, b"not found", rule=rule)

    def serve_file(self, rule):
        relative = self.path.split("?")[0].lstrip("/")
        path = os.path.realpath(os.path.join(self.server.folder, relative))
        if not path.startswith(os.path.realpath(self.server.folder) + os.sep) or not os.path.isfile(path):
            return self.answer(404, b"not found", rule=rule)
        with open(path, "rb") as f:
            data = f.read()
        start = 0
        ranged = "" if (rule or {}).get("ignore_range") else self.headers.get("Range", "")
        if ranged.startswith("bytes=") and ranged.endswith("-"):
            try:
                start = int(ranged[6:-1])
            except ValueError:
                start = 0
            if start >= len(data) and len(data) > 0:
                return self.answer(416, b"", {"Content-Range": "bytes */%d" % len(data)}, rule)
            headers = {"Content-Range": "bytes %d-%d/%d" % (start, max(len(data) - 1, start), len(data))}
            return self.answer(206, data[start:], headers, rule)
        return self.answer(200, data, None, rule)

    do_GET = do_POST = do_PUT = do_HEAD = handle_any


TSA_CONFIG = """[tsa]
default_tsa = test_tsa
[test_tsa]
serial = {folder}/tsa-serial
crypto_device = builtin
signer_cert = {folder}/tsa.pem
signer_key = {folder}/tsa.key
signer_digest = sha256
default_policy = 1.3.6.1.4.1.55555.1
digests = sha256, sha384, sha512
accuracy = secs:1
ordering = no
tsa_name = no
ess_cert_id_chain = no
ess_cert_id_alg = sha256
"""


def time_stamp(folder, request):
    """The time-stamp reply to REQUEST (DER), signed with FOLDER's TSA."""
    with tempfile.TemporaryDirectory() as work, LOG_LOCK:
        config, query, reply = (os.path.join(work, n) for n in ("tsa.cnf", "query.tsq", "reply.tsr"))
        with open(config, "w") as f:
            f.write(TSA_CONFIG.format(folder=folder))
        serial = os.path.join(folder, "tsa-serial")
        if not os.path.exists(serial):
            with open(serial, "w") as f:
                f.write("01\n")
        with open(query, "wb") as f:
            f.write(request)
        subprocess.run(["openssl", "ts", "-reply", "-config", config, "-queryfile", query, "-out", reply],
                       check=True, capture_output=True)
        with open(reply, "rb") as f:
            return f.read()


class Server(ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--role", action="append", default=[], help="ROLE:PORT[:FOLDER]")
    parser.add_argument("--cert", help="PEM chain of the server certificate (leaf first)")
    parser.add_argument("--key", help="PEM key of the server certificate")
    parser.add_argument("--plain", action="store_true", help="plain HTTP instead of HTTPS")
    parser.add_argument("--log", required=True, help="request log (JSON lines)")
    parser.add_argument("--rules", help="rules file (JSON), read for every request")
    parser.add_argument("--ready", required=True, help="file that receives the ports (JSON)")
    options = parser.parse_args()

    context = None
    if not options.plain:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(options.cert, options.key)

    ports = {}
    for role_argument in options.role:
        parts = role_argument.split(":", 2)
        role, port = parts[0], int(parts[1])
        server = Server(("127.0.0.1", port), Handler)
        server.role, server.options = role, options
        server.folder = parts[2] if len(parts) > 2 else ""
        if context:
            server.socket = context.wrap_socket(server.socket, server_side=True)
        ports[role] = server.server_address[1]
        threading.Thread(target=server.serve_forever, daemon=True).start()

    open(options.log, "a").close()
    temporary = options.ready + ".tmp"
    with open(temporary, "w") as f:
        json.dump(ports, f)
    os.replace(temporary, options.ready)
    try:
        while True:
            time.sleep(3600)
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    sys.exit(main())
