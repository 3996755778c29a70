#!/usr/bin/env python3
"""Where the time of the automatic answer and of the dial goes, step by step, in the real
program and in the engine alone: `bench_answer_dial` run under `perf record` with uprobes on the
program's own steps and on liblinphone's and belle-sip's, the SIP sockets' system calls and the
scheduler's switches, all on the monotonic clock the benchmark times with.

    sudo bench/latency/answer_dial_split.py [--build build] [--peers program,engine]
        [--lines 20] [--calls 40] [--keep FOLDER] [-- more bench_answer_dial arguments]

Needs root (uprobes through tracefs) and Debian's `linux-perf`. For each peer it prints the
median of each step over the calls (INVITE -> 200 and dial -> INVITE), and, for liblinphone's
share, how long its thread ran and how long it waited for a processor, and for whom.
"""
import argparse
import bisect
import collections
import os
import re
import subprocess
import sys
import tempfile

LIBS = "/usr/lib/x86_64-linux-gnu"
TRACEFS = "/sys/kernel/tracing"
GROUP = "vsplit"

# The program's and the engine's own steps (libApp.so holds them in the program, the benchmark
# itself for the engine alone).
OWN = {
    "handleKey": "_ZN6vintor16DialerController9handleKeyEiiRK7QStringbb",
    "engCall": "_ZN6vintor17LinphoneSipEngine4callE7QStringS1_",
    "threadPost": "_ZN6vintor18LinphoneCoreThread4postESt8functionIFvRNS_19LinphoneCoreSessionEEE",
    "sessCall": "_ZN6vintor19LinphoneCoreSession4callE7QStringS1_",
    "created": "_ZN6vintor19LinphoneCoreSession14_onCallCreatedEP13_LinphoneCall",
    "accept": "_ZN6vintor19LinphoneCoreSession7_acceptERNS0_9CallEntryERKSt8optionalI7QStringE",
    "inboxPost": "_ZN6vintor14CoreEventInbox4postEP7QObjectSt8functionIFvvEE",
    "inboxTurn": "_ZN6vintor14CoreEventInbox8_runTurnEv",
}
# The stack's and the toolkit's, by their exported names.
STACK = [
    ("invite", "liblinphone.so.10", "linphone_core_invite_address_with_params", False),
    ("parse", "libbellesip.so.1", "belle_sip_message_parse_raw", False),
    ("parsed", "libbellesip.so.1", "belle_sip_message_parse_raw", True),
    ("fakeKey", "libXtst.so.6", "XTestFakeKeyEvent", False),
    ("qtKeyIn", "libQt6Gui.so.6", "_ZN22QWindowSystemInterface22handleExtendedKeyEventEP7QWindowm"
                                  "N6QEvent4TypeEi6QFlagsIN2Qt16KeyboardModifierEEjjjRK7QStringbtb",
     False),
]


def symbols(path, dynamic=False):
    out = subprocess.run(["nm", "-D", "--defined-only", path] if dynamic else ["nm", path],
                         capture_output=True, text=True).stdout
    table = {}
    for line in out.splitlines():
        parts = line.split()
        if len(parts) == 3:
            table.setdefault(parts[2].split("@")[0], int(parts[0], 16))
    return table


def file_offset(path, address):
    """The file offset of a text address (uprobes take offsets)."""
    out = subprocess.run(["readelf", "-lW", path], capture_output=True, text=True).stdout
    for line in out.splitlines():
        f = line.split()
        if f and f[0] == "LOAD":
            offset, vaddr, size = int(f[1], 16), int(f[2], 16), int(f[5], 16)
            if vaddr <= address < vaddr + size:
                return address - vaddr + offset
    return address


def set_probes(build):
    remove_probes()
    lines = []
    for prefix, path in (("p", f"{build}/bin/libApp.so"), ("e", f"{build}/bin/bench_answer_dial")):
        table = symbols(path)
        for name, symbol in OWN.items():
            if symbol in table:
                lines.append(f"p:{GROUP}/{prefix}_{name} {path}:{file_offset(path, table[symbol]):#x}")
    for name, lib, symbol, ret in STACK:
        path = f"{LIBS}/{lib}"
        table = symbols(path, dynamic=True)
        if symbol in table:
            kind = "r" if ret else "p"
            lines.append(f"{kind}:{GROUP}/{name} {path}:{file_offset(path, table[symbol]):#x}")
    for line in lines:
        write_probe(line)


def write_probe(line):
    # tracefs takes plain appending writes (no seek to the end, which Python's "a" mode does).
    fd = os.open(f"{TRACEFS}/uprobe_events", os.O_WRONLY | os.O_APPEND)
    try:
        os.write(fd, (line + "\n").encode())
    finally:
        os.close(fd)


def remove_probes():
    try:
        with open(f"{TRACEFS}/uprobe_events") as events:
            ours = [l.split()[0][2:] for l in events if l.split()[0][2:].startswith(GROUP + "/")]
    except OSError:
        return
    for name in ours:
        write_probe(f"-:{name}")


LINE = re.compile(r"^\s*(\S.*?)\s+(\d+)/(\d+)\s+([\d.]+):\s+(\S+):\s*(.*)$")
SWITCH = re.compile(r"prev_comm=(.*) prev_pid=(\d+) prev_prio=\d+ prev_state=(\S+) ==> "
                    r"next_comm=(.*) next_pid=(\d+)")


class Trace:
    def __init__(self, text):
        self.events = []
        for line in text.splitlines():
            m = LINE.match(line)
            if m:
                comm, pid, tid, t, event, rest = m.groups()
                self.events.append((float(t) * 1000, comm, int(pid), int(tid), event, rest))
        self.events.sort()
        self.times = [e[0] for e in self.events]

    def first(self, after, test, before=None):
        for e in self.events[bisect.bisect_left(self.times, after):]:
            if before is not None and e[0] > before:
                return None
            if test(e):
                return e
        return None

    def last(self, before, test):
        for e in reversed(self.events[:bisect.bisect_right(self.times, before)]):
            if test(e):
                return e
        return None


def analyse(trace, prefix):
    ev = lambda name: (lambda e: e[4] == f"{GROUP}:{prefix}_{name}")
    own = [e for e in trace.events if e[4].startswith(f"{GROUP}:{prefix}_")]
    if not own:
        return None
    peer = collections.Counter(e[2] for e in own).most_common(1)[0][0]
    core_tids = collections.Counter(e[3] for e in trace.events
                                    if e[2] == peer and e[4] == f"{GROUP}:parse")
    if not core_tids:
        return None
    core = core_tids.most_common(1)[0][0]
    # The benchmark's process: the engine's own for the engine alone, else the one that sends
    # the key presses.
    presses = collections.Counter(e[2] for e in trace.events if e[4] == f"{GROUP}:fakeKey"
                                  and e[1].startswith("bench_answer"))
    bench_pid = peer if prefix == "e" or not presses else presses.most_common(1)[0][0]
    bench = lambda e: e[2] == bench_pid and e[3] != core and e[1].startswith("bench_answer")
    received = lambda e: e[4] == "syscalls:sys_exit_recvfrom" and not e[5].startswith("0xfff")
    sent = lambda e: e[4] == "syscalls:sys_enter_sendto"
    on_core = lambda test: (lambda e: e[3] == core and test(e))
    # The core thread's time on a processor and off it, from the scheduler's switches.
    switches = []
    for e in trace.events:
        if e[4] == "sched:sched_switch":
            m = SWITCH.search(e[5])
            if m and int(m.group(2)) == core:
                switches.append((e[0], False, m.group(3), m.group(4)))
            if m and int(m.group(5)) == core:
                switches.append((e[0], True, "", ""))
    switch_times = [s[0] for s in switches]

    def core_time(a, b):
        i = bisect.bisect_left(switch_times, a)
        on = True if i == 0 else switches[i - 1][1]
        state = "" if i == 0 else switches[i - 1][2]
        spent = collections.Counter()
        ahead = collections.Counter()
        now = a
        for t, is_on, st, taker in switches[i:bisect.bisect_right(switch_times, b)]:
            spent["ran" if on else ("waited for a processor" if state.startswith("R")
                                    else "slept")] += t - now
            if not is_on and st.startswith("R"):
                ahead[taker] += 1
            now, on, state = t, is_on, st
        spent["ran" if on else ("waited for a processor" if state.startswith("R")
                                else "slept")] += b - now
        return spent, ahead

    steps = collections.defaultdict(list)
    core_split = collections.defaultdict(lambda: collections.defaultdict(list))
    preempted_by = collections.defaultdict(collections.Counter)
    for made in [e for e in own if ev("created")(e)]:
        accepted = trace.first(made[0], ev("accept"), made[0] + 50)
        if not accepted or trace.last(accepted[0], ev("created")) != made:
            continue  # an outgoing call's
        invite = trace.last(made[0], lambda e: bench(e) and sent(e))
        got = trace.last(made[0], on_core(lambda e: received(e) and e[5].startswith("0x2")))
        parsed = trace.last(made[0], on_core(lambda e: e[4] == f"{GROUP}:parsed"))
        answer = trace.first(accepted[0], on_core(sent))
        ok = trace.first(answer[0], lambda e: bench(e) and received(e)) if answer else None
        if not all((invite, got, parsed, answer, ok)):
            continue
        for name, a, b in (("registrar to the engine", invite, got),
                           ("belle-sip parses the INVITE", got, parsed),
                           ("liblinphone makes the call", parsed, made),
                           ("the program to its answer", made, accepted),
                           ("liblinphone sends the 200", accepted, answer),
                           ("registrar to the caller", answer, ok),
                           ("INVITE -> 200", invite, ok)):
            steps["answer: " + name].append(b[0] - a[0])
        spent, ahead = core_time(got[0], answer[0])
        for k in ("ran", "waited for a processor", "slept"):
            core_split["answer"][k].append(spent[k])
        preempted_by["answer"].update(ahead)
    for invite in [e for e in trace.events if e[2] == peer and e[4] == f"{GROUP}:invite"]:
        called = trace.last(invite[0], ev("sessCall"))
        posted = trace.last(invite[0], ev("threadPost"))
        asked = trace.last(invite[0], ev("engCall"))
        out = trace.first(invite[0], on_core(sent))
        reached = trace.first(out[0], lambda e: bench(e) and received(e)) if out else None
        if not all((called, posted, asked, out, reached)):
            continue
        chain = [("the engine's call to its post", asked, posted),
                 ("the core thread takes it", posted, called),
                 ("the session to liblinphone", called, invite),
                 ("liblinphone sends the INVITE", invite, out),
                 ("registrar to the far end", out, reached)]
        start = asked
        if prefix == "p":
            key = trace.last(invite[0], ev("handleKey"))
            pressed = trace.last(key[0], lambda e: bench(e) and e[4] == f"{GROUP}:fakeKey") \
                if key else None
            delivered = trace.first(pressed[0], lambda e: e[2] == peer and
                                    e[4] == f"{GROUP}:qtKeyIn") if pressed else None
            if not all((key, pressed, delivered)):
                continue
            chain = [("X server to the program's key event", pressed, delivered),
                     ("the key to the dialer", delivered, key),
                     ("the dialer to the engine's call", key, asked)] + chain
            start = pressed
        for name, a, b in chain + [("dial -> INVITE", start, reached)]:
            steps["dial: " + name].append(b[0] - a[0])
        spent, ahead = core_time(invite[0], out[0])
        for k in ("ran", "waited for a processor", "slept"):
            core_split["dial"][k].append(spent[k])
        preempted_by["dial"].update(ahead)
    return steps, core_split, preempted_by


def median(values):
    values = sorted(values)
    return values[len(values) // 2] if values else float("nan")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", default="build")
    parser.add_argument("--peers", default="program,engine")
    parser.add_argument("--lines", default="20")
    parser.add_argument("--calls", default="40")
    parser.add_argument("--keep", help="folder to keep the traces in")
    parser.add_argument("rest", nargs="*", help="more bench_answer_dial arguments")
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    folder = args.keep or tempfile.mkdtemp(prefix="answer-dial-split-")
    os.makedirs(folder, exist_ok=True)
    set_probes(build)
    try:
        for peer in args.peers.split(","):
            data = os.path.join(folder, f"{peer}.data")
            bench = ["tests/support/run-isolated.sh", "tests/support/with-keyring.sh",
                     f"{build}/bin/bench_answer_dial", "--lines", args.lines, "--runs", "1",
                     "--calls", args.calls, "--peers", peer] + args.rest
            events = [f"{GROUP}:*", "syscalls:sys_enter_sendto", "syscalls:sys_exit_recvfrom",
                      "sched:sched_switch"]
            record = ["perf", "record", "-q", "-k", "mono", "-a", "-o", data]
            for e in events:
                record += ["-e", e]
            env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
            run = subprocess.run(record + ["--"] + bench, env=env, capture_output=True, text=True)
            print(run.stdout.strip().splitlines()[2] if run.stdout.count("\n") > 2 else run.stdout)
            text = subprocess.run(["perf", "script", "-i", data, "-F",
                                   "comm,pid,tid,time,event,trace"],
                                  capture_output=True, text=True).stdout
            found = analyse(Trace(text), "p" if peer == "program" else "e")
            if not found:
                print(f"{peer}: no calls traced")
                continue
            steps, core_split, preempted_by = found
            print(f"{peer}, {args.lines} lines: median of each step over the calls (ms)")
            for name, values in steps.items():
                print(f"  {name:<44} {median(values):7.3f}  (n={len(values)}, "
                      f"{min(values):.3f}-{max(values):.3f})")
            for path, split in core_split.items():
                told = ", ".join(f"{k} {median(v):.3f}" for k, v in split.items())
                ahead = ", ".join(f"{k} {n}" for k, n in preempted_by[path].most_common(4))
                print(f"  liblinphone's thread on the {path}'s work: {told}"
                      f"{'; put behind ' + ahead if ahead else ''}")
            if not args.keep:
                os.remove(data)
    finally:
        remove_probes()
        if not args.keep:
            try:
                os.rmdir(folder)
            except OSError:
                pass


if __name__ == "__main__":
    sys.exit(main())
