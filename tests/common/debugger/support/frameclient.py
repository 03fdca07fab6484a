#!/usr/bin/env python3
"""A client of the debugger's framed TCP protocol for the connection layer's tests, written
apart from the library: its own framing (a 4-byte big-endian body length, then the body). It
talks to the test over its standard streams, one line each way, and to the library over
127.0.0.1 only.

    frameclient.py PORT

Lines it reads (K numbers the connections from 1; HEX is "-" for no bytes):
    connect                 opens connection K to 127.0.0.1:PORT, answers "connected K"
    raw K HEX               sends the bytes as they are, answers "sent K"
    frame K HEX             sends one frame with that body, answers "sent K"
    frames K N SIZE         sends N frames of SIZE bytes each (byte i is i mod 251), "sent K"
    flood K SIZE            from now on keeps connection K's send buffer full with frames of
                            SIZE bytes, without end and without blocking, "sent K"
    deaf K                  stops reading connection K (its peer's sends pile up)
    close K                 closes connection K, answers "closed K"
    quit

Lines it writes:
    connected K | sent K | closed K
    frame K LEN HEX         each complete frame received on K
    ended K                 the library closed or reset connection K
"""

import os
import selectors
import socket
import sys

MAX_HEX_BYTES = 1024


def out(line):
    sys.stdout.write(line + "\n")
    sys.stdout.flush()


def from_hex(text):
    return b"" if text == "-" else bytes.fromhex(text)


def main():
    port = int(sys.argv[1])
    selector = selectors.DefaultSelector()
    selector.register(0, selectors.EVENT_READ, None)
    conns = {}
    pending = {}
    floods = {}  # K -> [frame, bytes of it sent]
    next_k = 1
    commands = b""
    while True:
        for key, mask in selector.select():
            if key.data is None:
                chunk = os.read(0, 65536)
                if not chunk:
                    return
                commands += chunk
                while b"\n" in commands:
                    line, commands = commands.split(b"\n", 1)
                    words = line.decode().split()
                    if not words:
                        continue
                    if words[0] == "quit":
                        return
                    if words[0] == "connect":
                        sock = socket.create_connection(("127.0.0.1", port))
                        sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
                        conns[next_k] = sock
                        pending[next_k] = b""
                        selector.register(sock, selectors.EVENT_READ, next_k)
                        out("connected %d" % next_k)
                        next_k += 1
                        continue
                    k = int(words[1])
                    sock = conns.get(k)
                    if sock is None:
                        continue
                    try:
                        if words[0] == "raw":
                            sock.sendall(from_hex(words[2]))
                        elif words[0] == "frame":
                            body = from_hex(words[2])
                            sock.sendall(len(body).to_bytes(4, "big") + body)
                        elif words[0] == "frames":
                            size = int(words[3])
                            body = bytes(i % 251 for i in range(size))
                            sock.sendall((size.to_bytes(4, "big") + body) * int(words[2]))
                        elif words[0] == "flood":
                            size = int(words[2])
                            floods[k] = [size.to_bytes(4, "big") + b"\x5a" * size, 0]
                            sock.setblocking(False)
                            selector.modify(sock, selectors.EVENT_READ | selectors.EVENT_WRITE, k)
                        elif words[0] == "deaf":
                            selector.unregister(sock)
                        elif words[0] == "close":
                            selector.unregister(sock)
                            sock.close()
                            del conns[k]
                            out("closed %d" % k)
                            continue
                        out("sent %d" % k)
                    except OSError:
                        out("ended %d" % k)
            else:
                k = key.data
                if mask & selectors.EVENT_WRITE and k in floods:
                    flood = floods[k]
                    try:
                        while True:
                            flood[1] += key.fileobj.send(memoryview(flood[0])[flood[1]:])
                            if flood[1] == len(flood[0]):
                                flood[1] = 0
                    except BlockingIOError:
                        pass
                    except OSError:
                        pass  # the read side below reports the end
                if not mask & selectors.EVENT_READ:
                    continue
                try:
                    data = key.fileobj.recv(65536)
                except BlockingIOError:
                    continue
                except OSError:
                    data = b""
                if not data:
                    selector.unregister(key.fileobj)
                    key.fileobj.close()
                    del conns[k]
                    floods.pop(k, None)
                    out("ended %d" % k)
                    continue
                pending[k] += data
                while len(pending[k]) >= 4:
                    length = int.from_bytes(pending[k][:4], "big")
                    if len(pending[k]) < 4 + length:
                        break
                    body = pending[k][4:4 + length]
                    pending[k] = pending[k][4 + length:]
                    shown = body.hex() if 0 < length <= MAX_HEX_BYTES else "-"
                    out("frame %d %d %s" % (k, length, shown))


if __name__ == "__main__":
    main()
