#!/usr/bin/env python3
"""Checks that the #include lines inside each library run down its levels.

Each library has a small table below: its levels from the lowest up, each with the files it holds
(shell patterns on the path inside the library; a public header counts as the path after
include/vesk/<lib>/, so a header and its .cpp share one name). The first level whose pattern
matches a file holds it. A file may include its own level or a lower one. An include that runs
up is an error unless the table's exceptions list that very link, with the reason. A file that no
level holds is an error too, so that a new file is placed on purpose.

    scripts/checklevels.py              checks every library in the table; exit 1 on a fault
    scripts/checklevels.py --count LIB  prints LIB's links and those against its levels
    scripts/checklevels.py --self-test  plants an upward include in a copy of veskmove2 and
                                        checks that it is reported with its file and line
"""

import fnmatch
import os
import re
import shutil
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# (level name, [patterns]) from the lowest level up.
LEVELS = {
    "common": [
        ("base", ["api.h", "platform/*", "utility/*", "debug/*", "library.h", "libraryhold.h", "singleton.h",
                  "initcounter.h"]),
        ("memory and containers", ["memory/*", "container/*"]),
        ("exceptions and serialisation", ["exceptions/*", "serialize/*"]),
        ("threading", ["threading/*"]),
        ("streams, callbacks and math", [
            "io/*", "callback/*", "interface.h", "library.cpp", "math/*", "geom/*", "crypto/*",
        ]),
        ("reflection", ["reflection/*"]),
        ("parsers", ["parser/*"]),
        ("network", ["network/*"]),
        ("debugger", ["debugger/*"]),
    ],
    "veskmove2": [
        ("helpers and plain data", [
            "api.h", "upaxis.*", "angle.h", "inversemotionslice.*", "taggedallocation.*", "libraryresources.h",
            "resourceinterface.*", "movebehaviourtype.h", "moveerrorhandlingtype.h", "movebehaviour/movestatus.h", "endreason.*",
            "searchconfigfactory.h", "entitylogtext.h",
        ]),
        ("shapes", ["geom/*"]),
        ("commands and reports", ["movecommand*", "move*report.*", "commandmanager.h"]),
        ("formations", ["formation/*"]),
        ("entity store and core", [
            "entitymanager.*", "entitymanager/*", "entityinfo.*", "entityradius.*", "leaderinfo.*", "movement.*", "typeinfo.*",
            "pathmanager/*", "callback.*", "gameinterface.*", "commandmanager.cpp", "searchconfigfactory.cpp",
        ]),
        ("behaviours and actuators", ["movebehaviour/*", "actuator/*", "slicetodirection*"]),
        ("configuration reader", ["movementconfig.cpp", "movementnames.*"]),
        ("interface", ["interface.*"]),
    ],
    "map": [
        ("foundation", ["api.h", "mapmemorypool.h", "memory/*", "callback/*", "resourceinterface.*"]),
        ("geometry import", ["geometryimporter/*"]),
        ("navigation mesh", ["navmesh/*"]),
        ("bsp", ["bsp/*"]),
        ("sector cache and mesh files", ["sectorcache.*", "navmeshserializer.*"]),
        ("path search", ["path/*"]),
        ("mesh building", ["build/*"]),
        ("interface", ["interface.*"]),
    ],
    "control": [
        ("foundation", [
            "api.h", "memory/*", "callback/*", "fsmids.h", "iterator.h", "gametime.*", "systeminterface.*",
        ]),
        ("formulas", ["formula/*"]),
        ("definitions", ["fsm/*", "fsmset.*"]),
        ("registry", ["fsmmanager.h"]),
        ("loading", ["load/*"]),
        ("instances", ["instance/*"]),
        ("registry at work", ["fsmmanager.cpp", "fsmmanagerstate.cpp"]),
        ("interface", ["interface.*"]),
    ],
}

# (library, including file, included file, reason): links allowed against the levels.
FOUNDATION_CYCLE = "a known cycle of common's foundation (memory, io, threading, debug); it may not grow"
EXCEPTIONS = [
    ("veskmove2", "entityinfo.cpp", "actuator/actuator.h", "the core's records own their actuators"),
    ("veskmove2", "entitymanager.cpp", "actuator/actuator.h", "the core's records own their actuators"),
    ("veskmove2", "commandmanager.cpp", "actuator/actuator.h", "the core's records own their actuators"),
    ("veskmove2", "movement.cpp", "actuator/actuator.h", "the core's records own their actuators"),
    ("common", "container/quadtree3d.h", "exceptions/argumentexception.h", FOUNDATION_CYCLE),
    ("common", "container/quadtree3d.h", "exceptions/stateexceptions.h", FOUNDATION_CYCLE),
    ("common", "container/quadtree3d.h", "math/vec2.h", FOUNDATION_CYCLE),
    ("common", "container/quadtree3d.h", "math/vec3.h", FOUNDATION_CYCLE),
    ("common", "debug/callstack.h", "container/list.h", FOUNDATION_CYCLE),
    ("common", "debug/logmanager.h", "container/list.h", FOUNDATION_CYCLE),
    ("common", "debug/logmanager.h", "threading/spinlock.h", FOUNDATION_CYCLE),
    ("common", "exceptions/exception.cpp", "io/ioexception.h", FOUNDATION_CYCLE),
    ("common", "library.h", "memory/allocator.h", FOUNDATION_CYCLE),
    ("common", "library.h", "memory/sharedptr.h", FOUNDATION_CYCLE),
    ("common", "memory/memorystream.cpp", "exceptions/argumentexception.h", FOUNDATION_CYCLE),
    ("common", "memory/memorystream.cpp", "exceptions/stateexceptions.h", FOUNDATION_CYCLE),
    ("common", "memory/memorystream.h", "io/stream.h", FOUNDATION_CYCLE),
    ("common", "memory/outofmemoryexception.h", "exceptions/exception.h", FOUNDATION_CYCLE),
    ("common", "memory/sharedptr.h", "threading/spinlock.h", FOUNDATION_CYCLE),
    ("common", "memory/threadsafeallocator.h", "threading/spinlock.h", FOUNDATION_CYCLE),
    ("common", "memory/threadsafeallocwrapper.h", "threading/spinlock.h", FOUNDATION_CYCLE),
    ("common", "platform/threadcontrol.cpp", "exceptions/caughtexception.h", FOUNDATION_CYCLE),
    ("common", "serialize/binaryserializestorage.cpp", "io/stream.h", FOUNDATION_CYCLE),
    ("common", "singleton.h", "memory/memorymanaged.h", FOUNDATION_CYCLE),
    ("common", "utility/basicstring.h", "memory/stlallocator.h", FOUNDATION_CYCLE),
    ("map", "memory/mapallocator.h", "interface.h", "the library allocator is the one the interface was started with"),
    ("map", "navmeshserializer.cpp", "interface.h", "a mesh file is read into the started library's allocator"),
    ("map", "navmesh/navmeshcontainer.cpp", "build/navmeshbuildconfig.h",
     "a built mesh takes its axes and layout from the build settings"),
    ("map", "navmesh/navmeshnode.cpp", "build/indexedsurfacepolygon.h", "a node is made from a built polygon"),
    ("map", "navmesh/navmeshsector.cpp", "build/indexedsurfacepolygonset.h",
     "a sector takes its geometry from the build"),
    ("map", "navmesh/navmeshsector.cpp", "bsp/navmeshbspadaptor.h", "a sector builds the tree over its own nodes"),
    ("control", "fsm/fsm.cpp", "fsmmanager.h", "a definition names its set through the registry"),
    ("control", "memory/fsmmemory.cpp", "fsmmanager.h", "the memory report walks the registry's definitions"),
    ("control", "memory/fsmmemory.cpp", "fsm/fsm.h", "the memory report walks the registry's definitions"),
]

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')


def library_files(libdir):
    """Maps each file's name inside the library (headers without include/vesk/<lib>/) to its path."""
    lib = os.path.basename(libdir)
    public = os.path.join("include", "vesk", lib) + os.sep
    files = {}
    for folder, _, names in os.walk(libdir):
        for name in names:
            if not name.endswith((".h", ".cpp")):
                continue
            path = os.path.join(folder, name)
            rel = os.path.relpath(path, libdir)
            files[rel[len(public):] if rel.startswith(public) else rel] = path
    return files


def level_of(table, name):
    for index, (_, patterns) in enumerate(table):
        if any(fnmatch.fnmatchcase(name, pattern) for pattern in patterns):
            return index
    return None


def links(lib, libdir, files):
    """Yields (file name, line number, included name) for each include of a file of the same library."""
    prefix = "vesk/%s/" % lib
    for name, path in sorted(files.items()):
        with open(path, encoding="utf-8", errors="replace") as source:
            for number, line in enumerate(source, 1):
                match = INCLUDE.match(line)
                if not match:
                    continue
                target = match.group(2)
                if target.startswith(prefix):
                    target = target[len(prefix):]
                elif match.group(1) == '"':
                    beside = os.path.relpath(os.path.join(os.path.dirname(path), target), libdir)
                    target = target if target in files else beside
                else:
                    continue
                if target in files:
                    yield name, number, target


def check(lib, libdir):
    """Returns (links, faults): faults are printable lines for each link against the levels."""
    table = LEVELS[lib]
    files = library_files(libdir)
    allowed = {(f, t) for (l, f, t, _) in EXCEPTIONS if l == lib}
    faults = []
    shown = lambda name: os.path.relpath(files[name], os.path.dirname(libdir))
    for name in sorted(files):
        if level_of(table, name) is None:
            faults.append("%s: no level of %s holds this file" % (shown(name), lib))
    count = 0
    for name, number, target in links(lib, libdir, files):
        count += 1
        source, included = level_of(table, name), level_of(table, target)
        if source is None or included is None or included <= source or (name, target) in allowed:
            continue
        faults.append("%s:%d: includes %s (%s) from the lower level %s" % (
            shown(name), number, target, table[included][0], table[source][0]))
    return count, faults


def check_all(root):
    failed = False
    for lib in LEVELS:
        _, faults = check(lib, os.path.join(root, lib))
        for fault in faults:
            print(fault)
        failed = failed or bool(faults)
    return failed


def self_test():
    with tempfile.TemporaryDirectory() as temp:
        libdir = os.path.join(temp, "veskmove2")
        shutil.copytree(os.path.join(ROOT, "veskmove2"), libdir)
        planted = os.path.join(libdir, "include", "vesk", "veskmove2", "upaxis.h")
        with open(planted, encoding="utf-8") as header:
            lines = header.readlines()
        lines.insert(3, "#include <vesk/veskmove2/movement.h>\n")
        with open(planted, "w", encoding="utf-8") as header:
            header.writelines(lines)
        _, faults = check("veskmove2", libdir)
    wanted = "include/vesk/veskmove2/upaxis.h:4: includes movement.h (entity store and core)"
    found = [fault for fault in faults if wanted in fault]
    if len(faults) != 1 or not found:
        print("self-test failed: wanted one fault with %r, got %r" % (wanted, faults))
        return 1
    print("self-test passed: %s" % found[0])
    return 0


def main(argv):
    if argv == ["--self-test"]:
        return self_test()
    if len(argv) == 2 and argv[0] == "--count" and argv[1] in LEVELS:
        count, faults = check(argv[1], os.path.join(ROOT, argv[1]))
        against = [fault for fault in faults if ": includes " in fault]
        print("%s: %d include links, %d against its levels" % (argv[1], count, len(against)))
        for fault in faults:
            print(fault)
        return 0
    if argv:
        print(__doc__, file=sys.stderr)
        return 2
    if check_all(ROOT):
        print("include levels: faults above (fix the include, or place the file in scripts/checklevels.py)")
        return 1
    print("include levels: %s keep their order" % ", ".join(LEVELS))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
