"""Small servers on 127.0.0.1 that misbehave at the TLS layer, where the
test service (tools/nxservice) behaves: one that trickles its handshake,
one that drops the first connection, one whose certificate alternates
between connections. Each records the HTTP requests that reached it."""

import os
import socket
import ssl
import threading


class RawServer:
    """Accepts connections on a free port and hands each, with its number
    (from 1), to serve() on a thread of its own."""

    def __init__(self):
        self.listener = socket.socket()
        self.listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(16)
        self.port = self.listener.getsockname()[1]
        self.stopped = threading.Event()
        self.requests = []  # (connection number, request line)
        self.connections = 0
        threading.Thread(target=self.accept, daemon=True).start()

    def url(self):
        return f"https://localhost:{self.port}/"

    def stop(self):
        self.stopped.set()
        self.listener.close()

    def accept(self):
        while not self.stopped.is_set():
            try:
                connection, _ = self.listener.accept()
            except OSError:
                return
            self.connections += 1
            threading.Thread(target=self.guarded, args=(connection, self.connections), daemon=True).start()

    def guarded(self, connection, number):
        try:
            self.serve(connection, number)
        except (OSError, ssl.SSLError):
            pass
        finally:
            connection.close()

    def answer_http(self, connection, number, body):
        """Reads one request's head, records it, answers BODY and closes."""
        head = b""
        while b"\r\n\r\n" not in head:
            chunk = connection.recv(4096)
            if not chunk:
                return
            head += chunk
        self.requests.append((number, head.split(b"\r\n", 1)[0].decode("latin-1")))
        connection.sendall(b"HTTP/1.1 200 OK\r\nContent-Length: %d\r\nConnection: close\r\n\r\n" % len(body) + body)


class TrickleServer(RawServer):
    """Announces a 16,000-byte handshake record after the client's hello and
    sends one byte of it every INTERVAL seconds."""

    def __init__(self, interval=2.5):
        self.interval = interval
        super().__init__()

    def serve(self, connection, number):
        connection.recv(4096)
        connection.sendall(b"\x16\x03\x03\x3e\x80")
        while not self.stopped.wait(self.interval):
            connection.sendall(b"\x02")


def tls_context(pki, certificate):
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(os.path.join(pki, f"server-{certificate}-chain.pem"),
                            os.path.join(pki, f"server-{certificate}.key"))
    return context


class CertificateServer(RawServer):
    """Serves HTTPS with CERTIFICATES[(n - 1) % len] on connection n (the
    body names the certificate); with DROP_FIRST the first connection is
    closed at once."""

    def __init__(self, pki, certificates, drop_first=False):
        self.contexts = [(name, tls_context(pki, name)) for name in certificates]
        self.drop_first = drop_first
        super().__init__()

    def serve(self, connection, number):
        if self.drop_first and number == 1:
            return
        name, context = self.contexts[(number - 1) % len(self.contexts)]
        with context.wrap_socket(connection, server_side=True) as secure:
            self.answer_http(secure, number, name.encode())
