#!/usr/bin/env python3
"""An independent client of the remote debugger protocol, written apart from the library with
the Python 3 standard library only: its own framing (a 4-byte big-endian body length, then the
body) and its own codec of the typed values (a one-byte type code, then the value, numbers
big-endian). It starts a test host, reads "PORT n" from it, talks to 127.0.0.1 only and checks
each answer byte for byte.

    debugclient.py --host PATH --scenario NAME

Scenarios:
    handshake   identities of protocol versions 2 and 3 on two clients, unknown message IDs,
                the names of a second identity
    tree        a module connect and the host's whole object tree in order, a second client
                refused and then forcing the module away, disconnects
    variables   get, set and watch over variables of many of the 42 value types, each value
                written and read back through this client's own codec; a read-only refusal
    breakpoints a host thread passing a breakpoint with two instances: a stop-in-next held and
                reported, the history read, a step limited to the held instance held at that
                instance's next hit, a continue
    streams     a network stream registered, the host's read of it served piece by piece (the
                first answer short, so the rest is asked for from there), deregistered twice
    control     a condition set on Soldier's breakpoint, the breakpoint switched on, the hold
                of the instance that passes the condition, the breakpoint switched off
    rpc         remote procedure calls: the host's "add" and its void "tick", an unknown name
                and a wrong argument type left unanswered
    connections the limit of 64 clients: the 65th is closed at once, the others are served, and
                a freed place is taken again
    deaf        a client that never reads while it asks for a long value again and again is
                dropped at the host's byte limit (1 MiB here); another client goes on
    reconnect   a tool registers 64 network streams and reconnects, 17 times, always with the
                same stream IDs; then a new client registers one
    idle        64 connections: one identified, one with a wrong version, one sending requests
                without an identity, the others sending nothing: all places are taken until
                the host's first-frame time-out (2 s here) closes the silent ones; the three
                others and a newcomer are served
    total       clients that never read while they ask for long replies are dropped at the
                host's bound of all clients' bytes together (4 MiB here); another client goes
                on, and the host's memory comes back
    memory      8 clients each hold an almost complete frame of 16 MiB, then close: the host's
                memory comes back
    flood       one client sends each message that raises an assertion on the host 51 times:
                only the first of each is raised, the rest counted and reported at its
                disconnect
    parked      16 clients each hold all but one byte of a 16 MiB frame, together the host's
                whole bound of 256 MiB: a fresh client's requests are served, the client
                holding the most making room (one of the 16), while the other 15 stay
    names       64 clients each call a remote procedure of an unknown name of 15 MiB: each
                assertion shows the name's first bytes only, and once the clients have gone
                the host's memory comes back
    identities  63 clients each identify with a computer name of 15 MiB: the host keeps, logs
                and quotes its first bytes only and stays within 32 MiB of where it started;
                the refusals that quote a client's text (module and stream names, the names of
                a wrong version) quote its first bytes, a remote call names the function found

Exit code 0 when the scenario passed and the host ended cleanly (it fails on any assertion it
was not told to expect); 1 otherwise, with the reason on standard error.
"""

import argparse
import queue
import select
import socket
import struct
import subprocess
import sys
import threading
import time

# The longest wait for what the host must do: only a guard against a hang, far beyond what a
# loaded machine takes. Checks that nothing comes wait for a short time of their own.
TIMEOUT = 60.0

# Type codes of the typed encoding.
T_BOOL, T_INT32, T_UINT08, T_UINT32, T_BSTRING = 0, 3, 5, 7, 11
T_WSTRING = 12
T_BLOCK = 133  # uint08[]: a uint32 byte count, the bytes
T_ARRAY = 128  # added to an element code: a uint32 element count, the elements without codes

# The fixed-size element codes and their struct formats (big-endian).
ELEMENT_FORMATS = {0: "?", 1: "b", 2: "h", 3: "i", 4: "q", 5: "B", 6: "H", 7: "I", 8: "Q", 9: "f", 10: "d",
                   16: "ff", 17: "dd", 18: "ii", 19: "II", 20: "fff", 21: "ddd", 22: "iii", 23: "III"}

CLIENT_INFO = 0x100000E
CLIENT_INFO_REPLY = 0x100000F
DISCONNECT_FORCED = 0x1000002
CONNECT_MODULE, CONNECT_MODULE_REPLY = 0x1000003, 0x1000004
DISCONNECT_MODULE, DISCONNECT_MODULE_REPLY = 0x1000005, 0x1000006
GROUP, TYPE, INSTANCE = 0x1000007, 0x1000008, 0x100000A
RPC, RPC_REPLY = 0x1000024, 0x1000025
BREAKPOINT_STATE = 0x1000000
GET_HISTORY, GET_HISTORY_REPLY = 0x100000C, 0x100000D
MAKE_STEP, CONTINUE = 0x100001E, 0x100001F
ANY_TYPE = 0xFFFFFFFF
NO_PARENT = 0xFFFFFFFF
REGISTER_STREAM, REGISTER_STREAM_REPLY = 0x1000026, 0x1000027
ASK_STREAM_DATA, STREAM_DATA = 0x1000028, 0x1000029
DEREGISTER_STREAM, DEREGISTER_STREAM_REPLY = 0x100002A, 0x100002B


class Failure(Exception):
    pass


def expect(condition, what):
    if not condition:
        raise Failure(what)


# ---- codec -------------------------------------------------------------------------------

def u8(value):
    return struct.pack(">BB", T_UINT08, value)


def flag(value):
    return struct.pack(">BB", T_BOOL, 1 if value else 0)


def u32(value):
    return struct.pack(">BI", T_UINT32, value)


def i32(value):
    return struct.pack(">Bi", T_INT32, value)


def string(text):
    data = text.encode("utf-8")
    return struct.pack(">BI", T_BSTRING, len(data)) + data


def byte_block(data):
    """A uint08[] field carrying `data`."""
    return struct.pack(">BI", T_BLOCK, len(data)) + data


def decode(body):
    """The typed values of `body` as a list of (code, value); raises Failure on damage."""
    values = []
    at = 0
    while at < len(body):
        code = body[at]
        at += 1
        if code == T_BOOL or code == T_UINT08:
            expect(at + 1 <= len(body), "a one-byte value is cut")
            values.append((code, body[at]))
            at += 1
        elif code == T_UINT32 or code == T_INT32:
            expect(at + 4 <= len(body), "a 32-bit number is cut")
            values.append((code, struct.unpack_from(">I" if code == T_UINT32 else ">i", body, at)[0]))
            at += 4
        elif code == T_BSTRING or code == T_BLOCK:
            expect(at + 4 <= len(body), "a count is cut")
            count = struct.unpack_from(">I", body, at)[0]
            at += 4
            expect(at + count <= len(body), "a string or block is cut")
            data = body[at:at + count]
            values.append((code, data.decode("utf-8") if code == T_BSTRING else bytes(data)))
            at += count
        else:
            raise Failure("unexpected type code %d at %d" % (code, at - 1))
    return values


def encode_element(code, value):
    """The value bytes of one element of `code` (no code byte)."""
    if code == T_BSTRING:
        data = value.encode("utf-8")
        return struct.pack(">I", len(data)) + data
    if code == T_WSTRING:
        data = value.encode("utf-16-be")
        return struct.pack(">I", len(data) // 2) + data
    fmt = ELEMENT_FORMATS[code]
    return struct.pack(">" + fmt, *(value if len(fmt) > 1 else (value,)))


def decode_element(code, data, at):
    """(value, next position) of one element of `code` at `at`."""
    if code == T_BSTRING or code == T_WSTRING:
        expect(at + 4 <= len(data), "a string count is cut")
        count = struct.unpack_from(">I", data, at)[0]
        at += 4
        size = count * (2 if code == T_WSTRING else 1)
        expect(at + size <= len(data), "a string is cut")
        raw = data[at:at + size]
        return raw.decode("utf-16-be" if code == T_WSTRING else "utf-8"), at + size
    fmt = ">" + ELEMENT_FORMATS[code]
    size = struct.calcsize(fmt)
    expect(at + size <= len(data), "a value is cut")
    value = struct.unpack_from(fmt, data, at)
    return (value if len(value) > 1 else value[0]), at + size


def value_block(code, value):
    """The uint08[] field carrying one typed value of `code` (a list for an array code)."""
    if code >= T_ARRAY:
        inner = struct.pack(">I", len(value)) + b"".join(encode_element(code - T_ARRAY, v) for v in value)
    else:
        inner = encode_element(code, value)
    return byte_block(bytes([code]) + inner)


def block_value(data):
    """(code, value) of the bytes of a value block; raises Failure on damage or surplus."""
    expect(len(data) >= 1, "an empty value block")
    code = data[0]
    if code >= T_ARRAY:
        expect(len(data) >= 5, "an array count is cut")
        count = struct.unpack_from(">I", data, 1)[0]
        at = 5
        value = []
        for _ in range(count):
            element, at = decode_element(code - T_ARRAY, data, at)
            value.append(element)
    else:
        value, at = decode_element(code, data, 1)
    expect(at == len(data), "bytes after the value in a block")
    return code, value


# ---- connection --------------------------------------------------------------------------

class Client:
    def __init__(self, port):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=TIMEOUT)
        self.sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)

    def send(self, *fields):
        body = b"".join(fields)
        self.sock.sendall(struct.pack(">I", len(body)) + body)

    def _exactly(self, count):
        data = b""
        while len(data) < count:
            chunk = self.sock.recv(count - len(data))
            if not chunk:
                raise Failure("the server closed the connection")
            data += chunk
        return data

    def receive(self):
        length = struct.unpack(">I", self._exactly(4))[0]
        return decode(self._exactly(length))

    def quiet_for(self, seconds):
        readable, _, _ = select.select([self.sock], [], [], seconds)
        return not readable

    def close(self):
        self.sock.close()

    def ended(self, seconds=TIMEOUT):
        """Whether the server closes the connection within `seconds` (data before the end is
        skipped)."""
        self.sock.settimeout(seconds)
        try:
            while True:
                if not self.sock.recv(65536):
                    return True
        except (ConnectionResetError, BrokenPipeError):
            return True
        except socket.timeout:
            return False


class Host:
    def __init__(self, path, arguments=()):
        self.proc = subprocess.Popen([path] + list(arguments), stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     universal_newlines=True, bufsize=1)
        self.lines = []
        self.queue = queue.Queue()
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()
        line = self.readline()
        expect(line.startswith("PORT "), "the host did not report its port: %r" % line)
        self.port = int(line.split()[1])

    def _read(self):
        for line in self.proc.stdout:
            self.queue.put(line.rstrip("\n"))
        self.queue.put(None)

    def readline(self):
        try:
            line = self.queue.get(timeout=TIMEOUT)
        except queue.Empty:
            raise Failure("the host said nothing in time")
        expect(line is not None, "the host ended early")
        self.lines.append(line)
        return line

    def wait_for(self, prefix, seconds=TIMEOUT):
        """The next line that starts with `prefix`, skipping the others."""
        deadline = time.monotonic() + seconds
        while True:
            left = deadline - time.monotonic()
            if left <= 0:
                raise Failure("the host did not say %r in time" % prefix)
            try:
                line = self.queue.get(timeout=left)
            except queue.Empty:
                continue
            expect(line is not None, "the host ended early")
            self.lines.append(line)
            if line.startswith(prefix):
                return line

    def rss_mib(self):
        """The host's resident memory in MiB."""
        with open("/proc/%d/status" % self.proc.pid) as status:
            for line in status:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1]) // 1024
        raise Failure("the host's memory cannot be read")

    def rss_down_to(self, mib, seconds=TIMEOUT):
        """The host's resident memory in MiB once it is at most `mib`, or after `seconds`: the
        host gives memory back at most once a second."""
        deadline = time.monotonic() + seconds
        while True:
            now = self.rss_mib()
            if now <= mib or time.monotonic() >= deadline:
                return now
            time.sleep(0.05)

    def command(self, line, answer=None):
        self.proc.stdin.write(line + "\n")
        self.proc.stdin.flush()
        if answer is not None:
            while True:
                got = self.readline()
                if got == answer:
                    return

    def finish(self):
        self.proc.stdin.write("quit\n")
        self.proc.stdin.flush()
        self.proc.stdin.close()
        try:
            code = self.proc.wait(timeout=TIMEOUT)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            raise Failure("the host did not end")
        self.reader.join(TIMEOUT)
        while not self.queue.empty():
            line = self.queue.get()
            if line is not None:
                self.lines.append(line)
        expect(code == 0, "the host ended with %d:\n%s" % (code, "\n".join(self.lines)))


# ---- scenarios ---------------------------------------------------------------------------

def identity(computer, user, version):
    return (u32(CLIENT_INFO), string(computer), string(user), u32(version))


def accepted():
    return [(T_UINT32, CLIENT_INFO_REPLY), (T_UINT08, 0), (T_BSTRING, "")]


def scenario_handshake(host):
    first = Client(host.port)
    second = Client(host.port)

    first.send(*identity("pc", "me", 3))
    text = "Client ( PCName: pc, user: me, protocolVersion: 3 ) used wrong protocolNumber. Server used (2)"
    expect(first.receive() == [(T_UINT32, CLIENT_INFO_REPLY), (T_UINT08, 1), (T_BSTRING, text)],
           "a wrong version is answered with code 1 and its text")

    second.send(*identity("pc2", "other", 2))
    expect(second.receive() == accepted(), "a second client is answered")

    # The connection stays after a wrong version.
    first.send(*identity("pc", "me", 2))
    expect(first.receive() == accepted(), "version 2 is accepted after a wrong one")

    # Message IDs without a handler are ignored: no answer, no assertion on the host.
    for _ in range(20):
        first.send(u32(0x1000001))
    expect(first.quiet_for(0.2), "an unknown message ID gets no answer")
    first.send(*identity("pc", "again", 2))
    expect(first.receive() == accepted(), "the client is served after an unknown ID")

    # An identity without its version gets no answer (one assertion on the host).
    host.command("expect-asserts 1", "ok")
    second.send(u32(CLIENT_INFO), string("pc2"), string("other"))
    expect(second.quiet_for(0.2), "an unreadable identity gets no answer")
    second.send(*identity("pc2", "other", 2))
    expect(second.receive() == accepted(), "the client is served after an unreadable identity")

    first.close()
    second.close()


def U(value):
    return (T_UINT32, value)


def S(text):
    return (T_BSTRING, text)


def connected_module():
    """The reply to a successful connect of WireModule 1, then its whole tree in order: root
    groups by name, in a group its types (each with its instances) before its sub-groups."""
    reply = [U(CONNECT_MODULE_REPLY), S("WireModule"), U(1), (T_UINT08, 0), S(""), U(0),
             U(2), S("Attack"), U(0), S("Think"), U(1)]
    soldier = [U(TYPE), U(0), U(1), S("Soldier"), U(0), U(10), U(11), U(12), U(13),
               U(1), U(0), S("hit"), U(0),
               U(2), (T_UINT08, T_UINT32), S("hp"), U(0), (T_BOOL, 1),
               (T_UINT08, T_BSTRING), S("name"), U(1), (T_BOOL, 0)]
    tank = [U(TYPE), U(0), U(2), S("Tank"), U(1), U(0), U(0), U(0), U(0), U(0), U(0)]
    return [
        ("the connect reply", reply),
        ("group Units", [U(GROUP), U(0), S("Units"), U(1), U(NO_PARENT)]),
        ("type Soldier", soldier),
        ("instance S1", [U(INSTANCE), U(0), U(0), S("S1"), U(0)]),
        ("instance S2", [U(INSTANCE), U(0), U(0), S("S2"), U(1)]),
        ("group Vehicles", [U(GROUP), U(0), S("Vehicles"), U(0), U(NO_PARENT)]),
        ("group Tanks", [U(GROUP), U(0), S("Tanks"), U(2), U(0)]),
        ("type Tank", tank),
        ("instance T1", [U(INSTANCE), U(0), U(1), S("T1"), U(2)]),
    ]


def expect_tree(client, who):
    for what, fields in connected_module():
        got = client.receive()
        expect(got == fields, "%s: %s\n  expected %r\n  got      %r" % (who, what, fields, got))
    expect(client.quiet_for(0.2), "%s: nothing follows the tree" % who)


def connect(force):
    return (u32(CONNECT_MODULE), string("WireModule"), u32(1), flag(force))


def scenario_tree(host):
    first = Client(host.port)
    second = Client(host.port)
    first.send(*identity("pc1", "u1", 2))
    second.send(*identity("pc2", "u2", 2))
    expect(first.receive() == accepted() and second.receive() == accepted(), "both clients are identified")

    first.send(*connect(False))
    expect_tree(first, "first client")

    second.send(*connect(False))
    text = "Client (pc2, u2) tried to connect to module: WireModule, version: 1) for second time (is already connected)"
    expect(second.receive() == [U(CONNECT_MODULE_REPLY), S("WireModule"), U(1), (T_UINT08, 2), S(text)],
           "a second client is refused with code 2")

    second.send(*connect(True))
    expect(first.receive() == [U(DISCONNECT_FORCED), U(0), S("pc2"), S("u2")],
           "the first client hears who took the module")
    expect_tree(second, "forcing client")

    second.send(u32(DISCONNECT_MODULE), u32(0))
    expect(second.receive() == [U(DISCONNECT_MODULE_REPLY), U(0), (T_UINT08, 0), S("")],
           "the holder disconnects with code 0")
    first.send(u32(DISCONNECT_MODULE), u32(0))
    text = "Client (pc1, u1) tried to disconnect from module: 0 that isn't connected to this Client"
    expect(first.receive() == [U(DISCONNECT_MODULE_REPLY), U(0), (T_UINT08, 2), S(text)],
           "the displaced client is no longer connected")
    first.close()
    second.close()


def entries_of(fields, count, who):
    """`count` history entries of `fields`, each (gameTime, systemTime, breakpointID, variables);
    the host's breakpoint stores no variables and nothing is watched."""
    expect(len(fields) == 4 * count, "%s: %d entries without variables, got %r" % (who, count, fields))
    expect(all(code == T_UINT32 for code, _ in fields), "%s: entries are uint32 fields" % who)
    values = [value for _, value in fields]
    entries = [tuple(values[at:at + 4]) for at in range(0, len(values), 4)]
    expect(all(entry[3] == 0 for entry in entries), "%s: no variables" % who)
    return entries


def held_state(client, instance, who):
    """The breakpoint state of a hold of breakpoint hit (0) by `instance`: its history entry."""
    got = client.receive()
    expect(got[:3] == [U(BREAKPOINT_STATE), U(0), U(instance)],
           "%s: a hold of instance %d, got %r" % (who, instance, got))
    entry = entries_of(got[3:], 1, who)[0]
    expect(entry[2] == 0, "%s: the breakpoint is hit (0)" % who)
    return entry


def scenario_breakpoints(host):
    client = Client(host.port)
    client.send(*identity("pc", "me", 2))
    expect(client.receive() == accepted(), "the client is identified")
    client.send(*connect(False))
    expect_tree(client, "client")

    host.command("hits on", "ok")
    expect(client.quiet_for(0.2), "hits of an inactive breakpoint do not hold")
    host.command("stop-in-next", "ok")
    held = held_state(client, 0, "stop-in-next")

    # While S1 is held, its history ends with the reported entry.
    client.send(u32(GET_HISTORY), u32(0), u32(0))
    reply = client.receive()
    expect(reply[:5] == [U(GET_HISTORY_REPLY), U(0), U(0), (T_UINT08, 0), S("")],
           "the history request is answered with code 0, got %r" % reply[:5])
    count = reply[7][1]
    expect(1 <= count <= 16, "at most the module's 16 entries, got %d" % count)
    history = entries_of(reply[8:], count, "history")
    expect(history[-1] == held, "the newest entry is the held one: %r, %r" % (history[-1], held))
    expect(all(a[1] <= b[1] for a, b in zip(history, history[1:])), "entries are oldest first")

    # A step limited to S1: S2 keeps passing, S1's next hit holds.
    client.send(u32(MAKE_STEP), flag(True), u32(ANY_TYPE))
    stepped = held_state(client, 0, "step")
    expect(stepped[1] >= held[1], "the step's hold comes later")
    client.send(u32(CONTINUE))
    expect(client.quiet_for(0.3), "after the continue nothing holds")
    client.close()


SET_BREAKPOINT, SET_BREAKPOINT_REPLY = 0x100001A, 0x100001B
SET_CONDITION, SET_CONDITION_REPLY = 0x100001C, 0x100001D
# S1's hp is 100, S2's 80: only S1 passes this condition.
HP_ABOVE_90 = ('<c datatype="Boolean" expressiontype="binaryoperator" operatortype="greater">'
               '<lhs datatype="UnsignedInteger32" expressiontype="variable"><name>hp</name></lhs>'
               '<rhs datatype="UnsignedInteger32" expressiontype="value"><value>90</value></rhs></c>')


def scenario_control(host):
    client = Client(host.port)
    client.send(*identity("pc", "me", 2))
    expect(client.receive() == accepted(), "the client is identified")
    client.send(*connect(False))
    expect_tree(client, "client")
    host.command("hits on", "ok")
    expect(client.quiet_for(0.2), "hits of an inactive breakpoint do not hold")

    condition = HP_ABOVE_90.encode("utf-8")
    client.send(u32(SET_CONDITION), u32(0), u32(0), struct.pack(">BI", T_BLOCK, len(condition)) + condition)
    expect(client.receive() == [U(SET_CONDITION_REPLY), U(0), U(0), (T_UINT08, 0), S("")],
           "the condition is installed with code 0")
    client.send(u32(SET_BREAKPOINT), u32(0), u32(0), flag(True))
    expect(client.receive() == [U(SET_BREAKPOINT_REPLY), U(0), U(0), (T_BOOL, 1), (T_UINT08, 0), S("")],
           "the breakpoint is switched on with code 0")
    held_state(client, 0, "the condition")  # S1 (hp 100) holds; S2 (hp 80) passes

    # Switched off while S1 is held: after the continue nothing holds any more.
    client.send(u32(SET_BREAKPOINT), u32(0), u32(0), flag(False))
    expect(client.receive() == [U(SET_BREAKPOINT_REPLY), U(0), U(0), (T_BOOL, 0), (T_UINT08, 0), S("")],
           "the breakpoint is switched off with code 0")
    client.send(u32(CONTINUE))
    expect(client.quiet_for(0.3), "after the continue nothing holds")
    client.close()


GET_VARIABLE, GET_VARIABLE_REPLY = 0x1000010, 0x1000011
SET_VARIABLE, SET_VARIABLE_REPLY = 0x1000012, 0x1000013
SET_WATCH, SET_WATCH_REPLY = 0x1000020, 0x1000021
VARIABLE_MODULE = 1
PROBE = 0
# The host's element codes in the order it declares them: element k is variable 2k, its
# array variable 2k + 1; "locked" (read-only uint32 holding 7) is variable 42.
ELEMENT_CODES = [0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 16, 17, 18, 19, 20, 21, 22, 23]
LOCKED = 42


def variable_id(code):
    element = code - T_ARRAY if code >= T_ARRAY else code
    return 2 * ELEMENT_CODES.index(element) + (1 if code >= T_ARRAY else 0)


def default_of(code):
    if code >= T_ARRAY:
        return []
    if code in (T_BSTRING, T_WSTRING):
        return ""
    fmt = ELEMENT_FORMATS[code]
    zero = False if code == T_BOOL else (0.0 if fmt[0] in "fd" else 0)
    return tuple([zero] * len(fmt)) if len(fmt) > 1 else zero


def get_value(client, variable):
    client.send(u32(GET_VARIABLE), u32(VARIABLE_MODULE), u32(PROBE), u32(variable))
    got = client.receive()
    head = [U(GET_VARIABLE_REPLY), U(VARIABLE_MODULE), U(PROBE), U(variable), (T_UINT08, 0), S("")]
    expect(got[:6] == head and len(got) == 7 and got[6][0] == T_BLOCK,
           "get of variable %d answers code 0 and a value block: %r" % (variable, got))
    return block_value(got[6][1])


def set_value(client, variable, block):
    client.send(u32(SET_VARIABLE), u32(VARIABLE_MODULE), u32(PROBE), u32(variable), block)
    return client.receive()


def set_watch(client, variable, on):
    client.send(u32(SET_WATCH), u32(VARIABLE_MODULE), u32(PROBE), u32(variable), flag(on))
    return client.receive()


def scenario_variables(host):
    client = Client(host.port)
    client.send(*identity("pc", "me", 2))
    expect(client.receive() == accepted(), "the client is identified")
    client.send(u32(CONNECT_MODULE), string("VariableModule"), u32(1), flag(False))
    reply = client.receive()
    expect(reply[:5] == [U(CONNECT_MODULE_REPLY), S("VariableModule"), U(1), (T_UINT08, 0), S("")],
           "the variable module is connected: %r" % reply)
    for what in ("group", "type", "instance"):
        client.receive()
    expect(client.quiet_for(0.2), "nothing follows the tree")

    cases = [
        (0, True), (1, -100), (2, -30000), (4, -(1 << 40)), (6, 65535), (8, (1 << 64) - 1), (9, 1.5),
        (10, -0.1), (T_BSTRING, "abc"), (T_WSTRING, "w\u00e9\u20ac\U0001F600"), (16, (0.5, -2.25)),
        (19, (4000000000, 1)), (20, (1.0, 2.0, 3.0)), (22, (-1, 0, 1)),
        (T_ARRAY + 3, [1, -2, 3]), (T_ARRAY + 0, [True, False, True]), (T_ARRAY + T_BSTRING, ["", "x", "yz"]),
        (T_ARRAY + T_WSTRING, ["\u00e4"]), (T_ARRAY + 21, [(0.25, 0.5, 0.75), (1.0, 2.0, 4.0)]),
        (T_ARRAY + 7, []),
    ]
    for code, value in cases:
        variable = variable_id(code)
        expect(get_value(client, variable) == (code, default_of(code)), "code %d starts at its default" % code)
        got = set_value(client, variable, value_block(code, value))
        expect(got == [U(SET_VARIABLE_REPLY), U(VARIABLE_MODULE), U(PROBE), U(variable), (T_UINT08, 0), S("")],
               "code %d: the set is answered with 0: %r" % (code, got))
        back = get_value(client, variable)
        expect(back == (code, value), "code %d reads back %r, got %r" % (code, value, back))

    # A container shrinks to what the client sends.
    ints = variable_id(T_ARRAY + 3)
    set_value(client, ints, value_block(T_ARRAY + 3, [9]))
    expect(get_value(client, ints) == (T_ARRAY + 3, [9]), "an array takes the new length")

    # The read-only variable refuses (one assertion on the host) and keeps its value.
    host.command("expect-asserts 1", "ok")
    got = set_value(client, LOCKED, value_block(T_UINT32, 99))
    text = ("Client (pc, me) tried to getVariableData from module (id: VariableModule, version: 1) within "
            "ObjectType: Probe that doesn't match the variable")
    expect(got == [U(SET_VARIABLE_REPLY), U(VARIABLE_MODULE), U(PROBE), U(LOCKED), (T_UINT08, 5), S(text)],
           "a read-only variable is refused with 5: %r" % got)
    expect(get_value(client, LOCKED) == (T_UINT32, 7), "the read-only value is unchanged")

    # Watches switch once each way.
    def watch_reply(on, code, text=""):
        return [U(SET_WATCH_REPLY), U(VARIABLE_MODULE), U(PROBE), U(LOCKED), (T_BOOL, 1 if on else 0),
                (T_UINT08, code), S(text)]
    same = ("Client (pc, me) tried to setWatch from module (name: VariableModule, version: 1) from "
            "ObjectInstance (name: P1) with same value (1)")
    expect(set_watch(client, LOCKED, True) == watch_reply(True, 0), "a watch is switched on")
    expect(set_watch(client, LOCKED, True) == watch_reply(True, 5, same), "a second switch on is refused")
    expect(set_watch(client, LOCKED, False) == watch_reply(False, 0), "the watch is switched off")
    client.close()


def scenario_streams(host):
    client = Client(host.port)
    client.send(*identity("pc", "me", 2))
    expect(client.receive() == accepted(), "the client is identified")
    content = bytes((i * 7 + 3) & 0xFF for i in range(100))

    client.send(u32(REGISTER_STREAM), string("level.dat"), u32(7), u32(100))
    expect(client.receive() == [U(REGISTER_STREAM_REPLY), S("level.dat"), U(7), U(100), (T_UINT08, 0), S("")],
           "the stream is registered")

    host.command("read 7 100")
    # (position, count) asked for, and how many bytes this client sends back.
    for position, count, sent in ((0, 64, 10), (10, 64, 64), (74, 26, 26)):
        got = client.receive()
        expect(got == [U(ASK_STREAM_DATA), U(7), U(position), U(count)],
               "the host asks for %d bytes from %d, got %r" % (count, position, got))
        client.send(u32(STREAM_DATA), u32(7), byte_block(content[position:position + sent]))
    line = host.readline()
    expect(line == "READ 100 " + content.hex(), "the host read the whole stream: %r" % line)
    expect(client.quiet_for(0.2), "nothing more is asked for")

    client.send(u32(DEREGISTER_STREAM), u32(7))
    expect(client.receive() == [U(DEREGISTER_STREAM_REPLY), U(7), (T_UINT08, 0), S("")], "the stream is deregistered")
    client.send(u32(DEREGISTER_STREAM), u32(7))
    expect(client.receive() == [U(DEREGISTER_STREAM_REPLY), U(7), (T_UINT08, 1),
                                S("Couldn't deregister NetworkStream ( id: 7 )")],
           "a second deregistration is refused")
    host.command("read 7 10", "READ none")
    client.close()


def scenario_rpc(host):
    client = Client(host.port)
    client.send(*identity("pc", "me", 2))
    expect(client.receive() == accepted(), "the client is identified")

    client.send(u32(RPC), string("add"), i32(2), i32(3))
    expect(client.receive() == [U(RPC_REPLY), S("add"), (T_INT32, 5)], "add(2, 3) is answered with 5")
    client.send(u32(RPC), string("add"), i32(-7), i32(3))
    expect(client.receive() == [U(RPC_REPLY), S("add"), (T_INT32, -4)], "add(-7, 3) is answered with -4")

    client.send(u32(RPC), string("tick"))
    expect(client.receive() == [U(RPC_REPLY), S("tick")], "a void function is answered with its name only")
    host.command("", "TICK 1")

    # Failed calls are never answered; each raises one assertion on the host.
    host.command("expect-asserts 2", "ok")
    client.send(u32(RPC), string("nope"))
    client.send(u32(RPC), string("add"), u32(2), i32(3))
    client.send(u32(RPC), string("tick"))
    expect(client.receive() == [U(RPC_REPLY), S("tick")], "only the call after the failed ones is answered")
    host.command("", "TICK 2")
    client.close()


MAX_CONNECTIONS = 64


def scenario_connections(host):
    clients = [Client(host.port) for _ in range(MAX_CONNECTIONS)]
    extra = Client(host.port)
    expect(extra.ended(), "the client beyond %d connections is closed" % MAX_CONNECTIONS)
    for index in (0, MAX_CONNECTIONS - 1):
        clients[index].send(*identity("pc%d" % index, "me", 2))
        expect(clients[index].receive() == accepted(), "client %d is served" % index)
    clients.pop().close()
    # The host frees the place once it has seen the close; until then a newcomer is closed.
    for _ in range(50):
        late = Client(host.port)
        late.send(*identity("late", "me", 2))
        try:
            if late.receive() == accepted():
                break
        except (Failure, OSError):
            pass
        late.close()
    else:
        raise Failure("a freed place is not taken again")
    late.close()
    for client in clients:
        client.close()


DEAF_LIMIT = 1024 * 1024
LONG_TEXT = "x" * 60000


def scenario_deaf(host):
    other = Client(host.port)
    other.send(*identity("other", "me", 2))
    expect(other.receive() == accepted(), "the other client is identified")

    # Small receive buffers keep the replies in the host instead of in this machine's sockets.
    deaf = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    deaf.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
    deaf.settimeout(TIMEOUT)
    deaf.connect(("127.0.0.1", host.port))
    client = Client.__new__(Client)
    client.sock = deaf
    client.send(*identity("deaf", "me", 2))
    expect(client.receive() == accepted(), "the deaf client is identified")
    client.send(u32(CONNECT_MODULE), string("VariableModule"), u32(1), flag(False))
    for _ in range(4):  # the reply, then the tree: group, type, instance
        client.receive()
    variable = variable_id(T_BSTRING)
    reply = set_value(client, variable, value_block(T_BSTRING, LONG_TEXT))
    expect(reply[4] == (T_UINT08, 0), "the long value is set: %r" % reply[:6])

    # From now on it only asks. Each reply holds the long value; a few dozen pass the limit.
    body = b"".join((u32(GET_VARIABLE), u32(VARIABLE_MODULE), u32(PROBE), u32(variable)))
    request = struct.pack(">I", len(body)) + body
    dropped = False
    for _ in range(20 * DEAF_LIMIT // len(LONG_TEXT)):
        try:
            deaf.sendall(request)
        except socket.timeout:
            raise Failure("the host stopped reading the deaf client without dropping it")
        except OSError:
            dropped = True
            break
    expect(dropped or client.ended(), "the client that never reads is dropped")
    deaf.close()

    other.send(*identity("other", "again", 2))
    expect(other.receive() == accepted(), "the other client is still served")
    other.close()


def register_stream(stream_id):
    return (u32(REGISTER_STREAM), string("s"), u32(stream_id), u32(10))


def registered(stream_id, code=0, text=""):
    return [U(REGISTER_STREAM_REPLY), S("s"), U(stream_id), U(10), (T_UINT08, code), S(text)]


def scenario_reconnect(host):
    for round_ in range(17):
        tool = Client(host.port)
        tool.send(*identity("tool", "me", 2))
        expect(tool.receive() == accepted(), "round %d: the tool is identified" % round_)
        for stream_id in range(64):
            tool.send(*register_stream(stream_id))
        for stream_id in range(64):
            got = tool.receive()
            expect(got == registered(stream_id), "round %d: stream %d is registered, got %r" % (round_, stream_id, got))
        # Its own stream can be deregistered and registered again.
        tool.send(u32(DEREGISTER_STREAM), u32(5))
        expect(tool.receive() == [U(DEREGISTER_STREAM_REPLY), U(5), (T_UINT08, 0), S("")],
               "round %d: the tool deregisters its stream" % round_)
        tool.send(*register_stream(5))
        expect(tool.receive() == registered(5), "round %d: and registers it again" % round_)
        tool.close()
        host.wait_for("LOG Disconnecting client (name: tool, user: me)")
    newcomer = Client(host.port)
    newcomer.send(*identity("new", "me", 2))
    expect(newcomer.receive() == accepted(), "the newcomer is identified")
    newcomer.send(*register_stream(5000))
    expect(newcomer.receive() == registered(5000), "the newcomer registers a stream")
    # The host never took the tool's streams: they went with it.
    host.command("read 3 10", "READ none")
    newcomer.close()


FIRST_FRAME_TIMEOUT_MS = 2000


def scenario_idle(host):
    # The three that talk send at once: the time-out counts from each one's acceptance.
    identified = Client(host.port)
    identified.send(*identity("pc", "me", 2))
    wrong = Client(host.port)
    wrong.send(*identity("pc", "me", 3))
    anonymous = Client(host.port)
    anonymous.send(u32(CONNECT_MODULE), string("none"), u32(1), flag(False))
    silent = [Client(host.port) for _ in range(MAX_CONNECTIONS - 3)]
    expect(identified.receive() == accepted(), "the first client is identified")
    expect(wrong.receive()[:2] == [U(CLIENT_INFO_REPLY), (T_UINT08, 1)], "a wrong version is refused")
    expect(anonymous.receive()[:4] == [U(CONNECT_MODULE_REPLY), S("none"), U(1), (T_UINT08, 1)],
           "a request without an identity is answered")
    extra = Client(host.port)
    expect(extra.ended(), "every place is taken while the silent clients stay")
    for index, client in enumerate(silent):
        expect(client.ended(), "silent client %d is closed" % index)
        host.wait_for("LOG Closed connection ")
    text = "): no complete frame within %d ms" % FIRST_FRAME_TIMEOUT_MS
    closed = [line for line in host.lines if line.startswith("LOG Closed connection ")]
    expect(len(closed) == len(silent) and all(line.endswith(text) for line in closed),
           "each closed client is logged: %r" % closed[:2])
    identified.send(*identity("pc", "again", 2))
    expect(identified.receive() == accepted(), "the identified client stays")
    wrong.send(*identity("pc", "me", 2))
    expect(wrong.receive() == accepted(), "the client of a wrong version stays")
    anonymous.send(u32(CONNECT_MODULE), string("none"), u32(1), flag(False))
    expect(anonymous.receive()[:2] == [U(CONNECT_MODULE_REPLY), S("none")], "the client without an identity stays")
    newcomer = Client(host.port)
    newcomer.send(*identity("new", "me", 2))
    expect(newcomer.receive() == accepted(), "a newcomer is served")
    for client in [identified, wrong, anonymous, extra, newcomer] + silent:
        client.close()


TOTAL_LIMIT = 4 * 1024 * 1024
LONG_MODULE_NAME = "L" * 100000  # the host's module that is never attached
DEAF_CLIENTS = 8


def deaf_client(port, name):
    """A client with a small receive buffer, identified, that reads nothing from now on."""
    sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
    sock.settimeout(TIMEOUT)
    sock.connect(("127.0.0.1", port))
    client = Client.__new__(Client)
    client.sock = sock
    client.send(*identity(name, "me", 2))
    expect(client.receive() == accepted(), "%s is identified" % name)
    return client


def scenario_total(host):
    host.command("sanitized")
    sanitized = host.wait_for("SANITIZED ") == "SANITIZED yes"
    other = Client(host.port)
    other.send(*identity("other", "me", 2))
    expect(other.receive() == accepted(), "the other client is identified")
    before = host.rss_mib()

    # The host's module of a long name is not attached: the refusal repeats its name, about
    # 100 kB a reply, so that each client alone stays far below its own limit of 64 MiB.
    body = b"".join((u32(CONNECT_MODULE), string(LONG_MODULE_NAME), u32(1), flag(False)))
    request = struct.pack(">I", len(body)) + body
    deaf = [deaf_client(host.port, "deaf%d" % index) for index in range(DEAF_CLIENTS)]
    live = list(range(DEAF_CLIENTS))
    for _ in range(200):
        for index in list(live):
            try:
                deaf[index].sock.sendall(request)
            except socket.timeout:
                raise Failure("the host stopped reading deaf%d without dropping it" % index)
            except OSError:
                live.remove(index)
        if not live:
            break
    for index in live:
        expect(deaf[index].ended(), "deaf%d is dropped" % index)
    dropped = [line for line in host.lines if line.startswith("LOG Dropped connection ")]
    while len(dropped) < DEAF_CLIENTS:
        dropped.append(host.wait_for("LOG Dropped connection "))
    text = "): all connections together would hold more than %d bytes" % TOTAL_LIMIT
    expect(all(line.endswith(text) for line in dropped), "each is dropped at the total bound: %r" % dropped[:2])
    for client in deaf:
        client.close()

    other.send(*identity("other", "again", 2))
    expect(other.receive() == accepted(), "the other client is still served")
    after = host.rss_down_to(before + 16) if not sanitized else host.rss_mib()
    print("host memory: %d MiB before, %d MiB after" % (before, after))
    expect(sanitized or after <= before + 16, "the host's memory comes back: %d MiB, %d before" % (after, before))
    other.close()


def scenario_memory(host):
    host.command("sanitized")
    sanitized = host.wait_for("SANITIZED ") == "SANITIZED yes"
    before = host.rss_mib()
    size = 16 * 1024 * 1024
    clients = []
    for index in range(8):
        client = Client(host.port)
        client.send(*identity("big%d" % index, "me", 2))
        expect(client.receive() == accepted(), "big%d is identified" % index)
        # A message ID no handler takes, cut one byte short of its length.
        client.sock.sendall(struct.pack(">I", size) + u32(0x1000001) + bytes(size - 6))
        clients.append(client)
    during = host.rss_mib()
    for client in clients:
        client.close()
    for _ in clients:
        host.wait_for("LOG Disconnecting client (name: big")
    after = host.rss_down_to(before + 32) if not sanitized else host.rss_mib()
    print("host memory: %d MiB before, %d MiB with the frames, %d MiB after" % (before, during, after))
    expect(sanitized or after <= before + 32,
           "the host's memory comes back: %d MiB, %d before, %d with the frames" % (after, before, during))


FLOOD_ROUNDS = 51


def scenario_flood(host):
    client = Client(host.port)
    client.send(*identity("pc", "me", 2))
    expect(client.receive() == accepted(), "the client is identified")
    client.send(u32(CONNECT_MODULE), string("VariableModule"), u32(1), flag(False))
    expect(client.receive()[3] == (T_UINT08, 0), "the variable module is connected")
    for _ in range(3):  # group, type, instance
        client.receive()
    client.send(*register_stream(7))
    expect(client.receive() == registered(7), "a stream is registered")
    # Each raises one assertion on the host; the read-only set alone is answered.
    kinds = [
        (u32(CLIENT_INFO), string("pc"), string("me")),          # identity without its version
        (u32(GET_HISTORY), u32(0)),                              # a cut field
        (u32(MAKE_STEP), flag(False), u32(ANY_TYPE)),            # a step while nothing holds
        (u32(STREAM_DATA), u32(99), byte_block(b"x")),           # data for an unknown stream
        (u32(STREAM_DATA), u32(7), byte_block(b"x")),            # data nobody asked for
        (u32(RPC), string("nope")),                              # an unknown remote procedure
        (u32(RPC), string("add"), u32(2), i32(3)),               # an argument of the wrong type
        (u32(SET_VARIABLE), u32(VARIABLE_MODULE), u32(PROBE), u32(LOCKED), value_block(T_UINT32, 1)),
    ]
    host.command("expect-asserts %d" % len(kinds), "ok")
    for round_ in range(FLOOD_ROUNDS):
        for kind in kinds:
            client.send(*kind)
        got = client.receive()
        expect(got[:5] == [U(SET_VARIABLE_REPLY), U(VARIABLE_MODULE), U(PROBE), U(LOCKED), (T_UINT08, 5)],
               "round %d: the read-only set is refused: %r" % (round_, got))
    # The procedures run in order on their own thread: the wrong one is done when this is.
    client.send(u32(RPC), string("add"), i32(2), i32(3))
    expect(client.receive() == [U(RPC_REPLY), S("add"), (T_INT32, 5)], "the client is still served")
    asserted = [line for line in host.lines if line.startswith("ASSERT ")]
    client.close()
    host.wait_for("LOG Disconnecting client (name: pc, user: me)")
    counted = [line for line in host.lines if line.startswith("LOG Client (pc, me) raised ")]
    text = "LOG Client (pc, me) raised %d more assertions like this one, only counted: " % (FLOOD_ROUNDS - 1)
    expect(len(counted) == len(kinds) and all(line.startswith(text) for line in counted),
           "each kind is counted once at the disconnect: %r (asserted %r)" % (counted, asserted))


PARKING_CLIENTS = 16
PARKED_FRAME = 16 * 1024 * 1024


def scenario_parked(host):
    parked = []
    frame = struct.pack(">I", PARKED_FRAME) + u32(0x1000001) + bytes(PARKED_FRAME - 6)
    for index in range(PARKING_CLIENTS):
        client = Client(host.port)
        client.send(*identity("parked%d" % index, "me", 2))
        expect(client.receive() == accepted(), "parked%d is identified" % index)
        client.sock.sendall(frame)  # all but the frame's last byte
        parked.append(client)
    # The fresh client comes once the host has read every parked byte: the bound is full.
    full = PARKING_CLIENTS * (PARKED_FRAME - 1)
    deadline = time.monotonic() + TIMEOUT
    while True:
        host.command("held")
        held = int(host.wait_for("HELD ").split()[1])
        if held == full or time.monotonic() >= deadline:
            break
        time.sleep(0.05)
    expect(held == full, "the parked clients hold %d bytes, not %d" % (held, full))
    fresh = Client(host.port)
    for round_ in range(10):
        fresh.send(*identity("fresh", "me", 2))
        expect(fresh.receive() == accepted(), "round %d: the fresh client is served" % round_)
    dropped = host.wait_for("LOG Dropped connection ")
    text = "): all connections together would hold more than %d bytes" % (256 * 1024 * 1024)
    expect(dropped.endswith(text), "the client holding the most is dropped at the total bound: %r" % dropped)
    # The host sends the parked clients nothing: a readable one has been closed.
    ended = [index for index, client in enumerate(parked) if not client.quiet_for(0.5)]
    expect(len(ended) == 1 and parked[ended[0]].ended(), "one parked client made room, the others stay: %r" % ended)
    for client in parked + [fresh]:
        client.close()


NAME_CLIENTS = 64
NAME_BYTES = 15 * 1024 * 1024
SHOWN_NAME_BYTES = 256


def scenario_names(host):
    host.command("sanitized")
    sanitized = host.wait_for("SANITIZED ") == "SANITIZED yes"
    host.command("expect-asserts %d" % NAME_CLIENTS, "ok")
    before = host.rss_mib()
    body = u32(RPC) + string("n" * NAME_BYTES)
    call = struct.pack(">I", len(body)) + body
    clients = []
    for index in range(NAME_CLIENTS):
        client = Client(host.port)
        client.send(*identity("names%d" % index, "me", 2))
        expect(client.receive() == accepted(), "names%d is identified" % index)
        client.sock.sendall(call)
        # A client's messages are handled in order: this answer comes after the call's refusal.
        client.send(*identity("names%d" % index, "me", 2))
        expect(client.receive() == accepted(), "names%d is served after its call" % index)
        clients.append(client)
    during = host.rss_mib()
    asserted = [host.wait_for("ASSERT ") for _ in range(NAME_CLIENTS)]
    shown = "the RPC (%s) isn't known" % ("n" * SHOWN_NAME_BYTES)
    longest = max(len(line) for line in asserted)
    expect(all(shown in line for line in asserted) and longest < 1024,
           "each assertion shows the name's first %d bytes (the longest line has %d bytes)"
           % (SHOWN_NAME_BYTES, longest))
    for client in clients:
        client.close()
    for _ in clients:
        host.wait_for("LOG Disconnecting client (name: names")
    after = host.rss_down_to(before + 32) if not sanitized else host.rss_mib()
    print("host memory: %d MiB before, %d MiB with the %d clients, %d MiB after they went"
          % (before, during, NAME_CLIENTS, after))
    expect(sanitized or after <= before + 32,
           "the host's memory comes back: %d MiB, %d before, %d with the clients" % (after, before, during))


IDENTITY_CLIENTS = 63
MIB = 1024 * 1024


def scenario_identities(host):
    host.command("sanitized")
    sanitized = host.wait_for("SANITIZED ") == "SANITIZED yes"
    before = host.rss_mib()
    computer = string("c" * NAME_BYTES)
    shown = "c" * SHOWN_NAME_BYTES
    clients = []
    for index in range(IDENTITY_CLIENTS):
        client = Client(host.port)
        client.send(u32(CLIENT_INFO), computer, string("me%d" % index), u32(2))
        expect(client.receive() == accepted(), "client %d is identified" % index)
        clients.append(client)
        line = host.wait_for("LOG Connected client ")
        expect(line == "LOG Connected client (name: %s, user: me%d)" % (shown, index),
               "client %d is logged by its name's first %d bytes: %d bytes" % (index, SHOWN_NAME_BYTES, len(line)))
    during = host.rss_down_to(before + 32) if not sanitized else host.rss_mib()

    # Each refusal quotes the kept name, never the whole.
    asker = clients[0]
    refusal = [U(CONNECT_MODULE_REPLY), S("none"), U(1), (T_UINT08, 1),
               S("Client (%s, me0) tried to connect to unknown module: none, version: 1" % shown)]
    for round_ in range(20):
        asker.send(u32(CONNECT_MODULE), string("none"), u32(1), flag(False))
        expect(asker.receive() == refusal, "round %d: the refusal quotes the name's first bytes" % round_)
    # The other texts a client sends come back by their first bytes too.
    asked = "m" * MIB
    asker.send(u32(CONNECT_MODULE), string(asked), u32(1), flag(False))
    expect(asker.receive() == [U(CONNECT_MODULE_REPLY), S(asked[:SHOWN_NAME_BYTES]), U(1), (T_UINT08, 1),
                               S("Client (%s, me0) tried to connect to unknown module: %s, version: 1"
                                 % (shown, asked[:SHOWN_NAME_BYTES]))],
           "a long module name comes back by its first bytes")
    stream = "s" * MIB
    for code, text in ((0, ""), (1, "Couldn't register NetworkStream ( id: 3, name: %s, length: 10 )"
                                    % stream[:SHOWN_NAME_BYTES])):
        asker.send(u32(REGISTER_STREAM), string(stream), u32(3), u32(10))
        expect(asker.receive() == [U(REGISTER_STREAM_REPLY), S(stream[:SHOWN_NAME_BYTES]), U(3), U(10),
                                   (T_UINT08, code), S(text)],
               "a long stream name comes back by its first bytes (code %d)" % code)
    # Names compare up to their first 0: the result names the function found.
    asker.send(u32(RPC), string("add\0" + "x" * MIB), i32(2), i32(3))
    expect(asker.receive() == [U(RPC_REPLY), S("add"), (T_INT32, 5)], "the result names the function found")
    wrong = Client(host.port)
    wrong.send(*identity("w" * MIB, "u" * MIB, 3))
    text = ("Client ( PCName: %s, user: %s, protocolVersion: 3 ) used wrong protocolNumber. Server used (2)"
            % ("w" * SHOWN_NAME_BYTES, "u" * SHOWN_NAME_BYTES))
    expect(wrong.receive() == [U(CLIENT_INFO_REPLY), (T_UINT08, 1), S(text)],
           "a wrong version is refused quoting both names' first bytes")

    for client in clients + [wrong]:
        client.close()
    gone = sorted(host.wait_for("LOG Disconnecting client ") for _ in range(IDENTITY_CLIENTS + 1))
    expect(gone == sorted(["LOG Disconnecting client (name: %s, user: me%d)" % (shown, index)
                           for index in range(IDENTITY_CLIENTS)] + ["LOG Disconnecting client (name: , user: )"]),
           "each client's going is logged with its kept names")
    after = host.rss_down_to(before + 32) if not sanitized else host.rss_mib()
    print("host memory: %d MiB before, %d MiB with the %d clients, %d MiB after they went"
          % (before, during, IDENTITY_CLIENTS, after))
    expect(sanitized or during <= before + 32,
           "the %d clients keep the host within 32 MiB: %d MiB, %d before" % (IDENTITY_CLIENTS, during, before))


SCENARIOS = {"handshake": scenario_handshake, "tree": scenario_tree, "variables": scenario_variables,
             "breakpoints": scenario_breakpoints, "streams": scenario_streams, "control": scenario_control,
             "rpc": scenario_rpc, "connections": scenario_connections, "deaf": scenario_deaf,
             "reconnect": scenario_reconnect, "idle": scenario_idle, "total": scenario_total,
             "memory": scenario_memory, "flood": scenario_flood, "names": scenario_names,
             "parked": scenario_parked, "identities": scenario_identities}

# The host's arguments of a scenario.
HOST_ARGUMENTS = {"deaf": ["--max-buffered", str(DEAF_LIMIT)], "reconnect": ["--log"],
                  "idle": ["--first-frame-timeout", str(FIRST_FRAME_TIMEOUT_MS), "--log"],
                  "total": ["--max-total", str(TOTAL_LIMIT), "--log"], "memory": ["--log"], "flood": ["--log"],
                  "names": ["--log"], "parked": ["--log"], "identities": ["--log"]}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--host", required=True)
    parser.add_argument("--scenario", required=True, choices=sorted(SCENARIOS))
    args = parser.parse_args()
    host = None
    try:
        host = Host(args.host, HOST_ARGUMENTS.get(args.scenario, ()))
        SCENARIOS[args.scenario](host)
        host.finish()
    except (Failure, OSError) as error:
        sys.stderr.write("FAILED %s: %s\n" % (args.scenario, error))
        if host is not None:
            if host.proc.poll() is None:
                host.proc.kill()
                host.proc.wait()
            sys.stderr.write("host output:\n%s\n" % "\n".join(host.lines))
        return 1
    print("PASSED %s" % args.scenario)
    return 0


if __name__ == "__main__":
    sys.exit(main())
