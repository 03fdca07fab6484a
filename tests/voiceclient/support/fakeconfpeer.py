#!/usr/bin/env python3
"""A conference peer for the voice client's tests, written apart from the library: its own
packet header code and check sum. It talks to the test over its standard streams, one line
each way, and to the library over 127.0.0.1 only.

    fakeconfpeer.py server tcp|udp          listens on 127.0.0.1 at a free port
    fakeconfpeer.py client tcp|udp PORT     connects to 127.0.0.1:PORT on "connect"

Lines it writes (K numbers the connections from 1; HEX is "-" for no bytes):
    port P                                  first line of a server
    connect K                               a client connected (UDP: a new sender address)
    packet K CMD CHECK SEQ FRAG LEN OK HEX  each packet received; OK: its check word fits its data
    message K CMD SEQ LEN OK HEX            each message whose fragments 0..last all came
    data K HEX                              bytes received in raw mode
    closed K                                connection K ended (either side closed it)
    spoofed K                               a spoof datagram went out

Lines it reads:
    connect                                 client mode: opens the next connection
    hello K | send K CMD HEX [PAYLOAD]      a message numbered by the connection's counter,
                                            cut into fragments of PAYLOAD bytes (1492)
    raw K HEX                               bytes as they are (UDP: one datagram)
    spoof K HEX                             UDP: a datagram to K's address from another port
    close K                                 ends connection K
    onhello ACTIONS                         answers every hello: comma list of hello,
                                            format:HEX, serverfull, bye, drop ("-": none)
    rawmode                                 report received bytes as data lines
    quit
"""

import os
import selectors
import socket
import sys


def make_table():
    table = []
    for n in range(256):
        c = n
        for _ in range(8):
            c = (c >> 1) ^ 0xEDB88320 if c & 1 else c >> 1
        table.append(c)
    table[0] = 0x000000AA
    return table


TABLE = make_table()


def check_word(data):
    crc = 0xFFFFFFFF
    for b in data:
        crc = (crc >> 8) ^ TABLE[(crc ^ b) & 0xFF]
    return (crc & 0xFFFF) ^ (crc >> 16)


def header(cmd, check, seq, frag, length):
    return bytes([cmd, check & 0xFF, check >> 8, seq & 0xFF, (seq >> 8) & 0xFF, frag,
                  length & 0xFF, length >> 8])


def hexof(data):
    return data.hex() if data else "-"


def unhex(text):
    return b"" if text == "-" else bytes.fromhex(text)


def say(line):
    sys.stdout.write(line + "\n")
    sys.stdout.flush()


class Peer:
    def __init__(self, mode, proto, port):
        self.mode = mode
        self.tcp = proto == "tcp"
        self.target = port
        self.sel = selectors.DefaultSelector()
        self.conns = {}        # K -> socket (TCP) or address (UDP server) or socket (UDP client)
        self.pending = {}      # K -> bytes of TCP not yet a whole packet
        self.fragments = {}    # K -> (seq, {index: data}, last)
        self.sequence = {}     # K -> last sequence sent
        self.by_address = {}   # UDP server: address -> K
        self.next = 1
        self.on_hello = []
        self.raw = False
        self.listener = None
        self.input = b""
        if mode == "server":
            kind = socket.SOCK_STREAM if self.tcp else socket.SOCK_DGRAM
            self.listener = socket.socket(socket.AF_INET, kind)
            self.listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
            self.listener.bind(("127.0.0.1", 0))
            if self.tcp:
                self.listener.listen(16)
            self.sel.register(self.listener, selectors.EVENT_READ, "listener")
            say("port %d" % self.listener.getsockname()[1])
        self.sel.register(sys.stdin, selectors.EVENT_READ, "stdin")

    # ---- sending

    def send_bytes(self, k, data):
        conn = self.conns.get(k)
        if conn is None:
            return
        try:
            if isinstance(conn, tuple):
                self.listener.sendto(data, conn)
            elif self.tcp:
                conn.sendall(data)
            else:
                conn.send(data)
        except OSError:
            pass

    def send_message(self, k, cmd, data, payload=1492):
        seq = (self.sequence.get(k, 0) + 1) & 0xFFFF
        self.sequence[k] = seq
        check = check_word(data)
        parts = [data[i:i + payload] for i in range(0, len(data), payload)] or [b""]
        for index, part in enumerate(parts):
            frag = index | (0x80 if index == len(parts) - 1 else 0)
            self.send_bytes(k, header(cmd, check, seq, frag, len(part)) + part)

    def close(self, k):
        conn = self.conns.pop(k, None)
        if conn is not None and self.tcp:
            say("closed %d" % k)
        if conn is not None and not isinstance(conn, tuple):
            try:
                self.sel.unregister(conn)
            except (KeyError, ValueError):
                pass
            conn.close()
        elif isinstance(conn, tuple):
            self.by_address.pop(conn, None)

    # ---- receiving

    def new_connection(self, conn):
        k = self.next
        self.next += 1
        self.conns[k] = conn
        self.pending[k] = b""
        say("connect %d" % k)
        return k

    def received(self, k, data, datagram):
        if self.raw:
            say("data %d %s" % (k, hexof(data)))
            return
        if datagram:
            if len(data) >= 8:
                self.packet(k, data[:8], data[8:8 + (data[6] | data[7] << 8)])
            return
        buffer = self.pending.get(k, b"") + data
        while len(buffer) >= 8:
            length = buffer[6] | buffer[7] << 8
            if len(buffer) < 8 + length:
                break
            self.packet(k, buffer[:8], buffer[8:8 + length])
            buffer = buffer[8 + length:]
        self.pending[k] = buffer

    def packet(self, k, head, data):
        cmd = head[0]
        check = head[1] | head[2] << 8
        seq = head[3] | head[4] << 8
        frag = head[5]
        say("packet %d %d %d %d %d %d %d %s" % (k, cmd, check, seq, frag, len(data),
                                                int(check_word(data) == check), hexof(data)))
        current = self.fragments.get(k)
        if current is None or current[0] != seq:
            current = (seq, {}, None)
        parts, last = current[1], current[2]
        parts.setdefault(frag & 0x7F, data)
        if frag & 0x80:
            last = frag & 0x7F
        self.fragments[k] = (seq, parts, last)
        if last is not None and all(i in parts for i in range(last + 1)):
            whole = b"".join(parts[i] for i in range(last + 1))
            say("message %d %d %d %d %d %s" % (k, cmd, seq, len(whole), int(check_word(whole) == check),
                                               hexof(whole)))
            del self.fragments[k]
            self.react(k, cmd)

    def react(self, k, cmd):
        if cmd == 1:
            for action in self.on_hello:
                if action == "hello":
                    self.send_message(k, 1, b"")
                elif action.startswith("format:"):
                    self.send_message(k, 16, unhex(action[7:]))
                elif action == "serverfull":
                    self.send_bytes(k, header(3, 0, 1, 0x80, 0))
                elif action == "bye":
                    self.send_message(k, 2, b"")
                elif action == "drop":
                    self.close(k)
                    return
        elif cmd == 2 and self.tcp and self.mode == "server":
            self.close(k)

    # ---- commands

    def command(self, line):
        words = line.split()
        if not words:
            return True
        verb = words[0]
        if verb == "quit":
            return False
        if verb == "connect":
            kind = socket.SOCK_STREAM if self.tcp else socket.SOCK_DGRAM
            conn = socket.socket(socket.AF_INET, kind)
            conn.connect(("127.0.0.1", self.target))
            self.sel.register(conn, selectors.EVENT_READ, "conn")
            self.new_connection(conn)
        elif verb == "hello":
            self.send_message(int(words[1]), 1, b"")
        elif verb == "send":
            payload = int(words[4]) if len(words) > 4 else 1492
            self.send_message(int(words[1]), int(words[2]), unhex(words[3]), payload)
        elif verb == "raw":
            self.send_bytes(int(words[1]), unhex(words[2]))
        elif verb == "spoof":
            conn = self.conns[int(words[1])]
            address = conn if isinstance(conn, tuple) else conn.getpeername()
            other = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
            other.bind(("127.0.0.1", 0))
            other.sendto(unhex(words[2]), address)
            other.close()
            say("spoofed %s" % words[1])
        elif verb == "close":
            self.close(int(words[1]))
        elif verb == "onhello":
            self.on_hello = [] if words[1] == "-" else words[1].split(",")
        elif verb == "rawmode":
            self.raw = True
        return True

    def run(self):
        while True:
            # Commands first: a test's command written before its traffic applies to it.
            ready = sorted(self.sel.select(), key=lambda event: event[0].data != "stdin")
            for key, _ in ready:
                if key.data == "stdin":
                    chunk = os.read(0, 65536)
                    if not chunk:
                        return
                    self.input += chunk
                    while b"\n" in self.input:
                        line, self.input = self.input.split(b"\n", 1)
                        if not self.command(line.decode()):
                            return
                elif key.data == "listener" and self.tcp:
                    conn, _ = self.listener.accept()
                    self.sel.register(conn, selectors.EVENT_READ, "conn")
                    self.new_connection(conn)
                elif key.data == "listener":
                    data, address = self.listener.recvfrom(65535)
                    k = self.by_address.get(address)
                    if k is None:
                        k = self.new_connection(address)
                        self.by_address[address] = k
                    self.received(k, data, True)
                else:
                    self.from_socket(key.fileobj)

    def from_socket(self, conn):
        k = next((n for n, c in self.conns.items() if c is conn), None)
        if k is None:
            return
        try:
            data = conn.recv(65535)
        except (ConnectionRefusedError, ConnectionResetError):
            data = None if self.tcp else b""
        if not self.tcp:
            if data:
                self.received(k, data, True)
            return
        if not data:
            self.close(k)
            return
        self.received(k, data, False)


def main():
    mode, proto = sys.argv[1], sys.argv[2]
    port = int(sys.argv[3]) if len(sys.argv) > 3 else 0
    Peer(mode, proto, port).run()


if __name__ == "__main__":
    main()
