# Drives faultdemo under gdb for the tests, in batch mode:
#
#   gdb -q -batch -nx -x gdb_driver.py \
#       -ex "python drive('REPORT', ['resume', 'pass'], 5500)" --args faultdemo ARGS
#   gdb -q -batch -nx -x gdb_driver.py \
#       -ex "python inspect_core('REPORT', 'CORE')" faultdemo
#   gdb-multiarch -q -batch -nx -x gdb_driver.py \
#       -ex "python drive('REPORT', ['resume'], 5500, emulator=['qemu-aarch64',
#            '-L', '/usr/aarch64-linux-gnu'], sysroot='/usr/aarch64-linux-gnu')" \
#       --args faultdemo ARGS
#
# drive() runs the program with descriptor 9 of gdb as its standard output,
# stops at every SIGSEGV and writes down what a debugger sees there. Then
# it does what the next action says: 'resume' moves the faulting thread past
# its store (the program counter goes forward by the length of the faulting
# instruction and no signal is delivered); 'pass' delivers the SIGSEGV, which
# ends the process. Faults beyond the list of actions are passed on. After
# watch_ms milliseconds, if the process still lives, it is interrupted, its
# threads are counted and it is killed. Given an emulator, drive() runs the
# program under the emulator's gdb stub instead of as gdb's own child.
#
# inspect_core() writes down the same picture for a core file.
#
# The report is report.py's, beside this file (code and address only where
# the target gives the signal's details). gdb's own messages go to
# REPORT.log.

import os
import shlex
import signal
import subprocess
import sys
import tempfile
import time

import gdb

import json

# report.py is imported from the source tree, which gets no byte code.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from report import Report as _Report, interrupt_after  # noqa: E402
from report import now_ms as _now_ms  # noqa: E402


def _contract():
    """faultdemo's contract: FAULTDEMO_CONTRACT, or the tests' own copy."""
    path = os.environ.get("FAULTDEMO_CONTRACT") or os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..", "expected",
        "contract.json")
    with open(path, encoding="utf-8") as file:
        return json.load(file)


_FAULT_FUNCTION = _contract()["fault"]["function"]


def _offset_in_fault_function(pc):
    """How far pc lies into the contract's fault function, or None where gdb
    cannot find that function."""
    try:
        symbol = gdb.lookup_global_symbol(_FAULT_FUNCTION) or \
            gdb.lookup_symbol(_FAULT_FUNCTION)[0]
    except gdb.error:
        symbol = None
    if symbol is None:
        return None
    start = int(symbol.value().address)
    return pc - start if start <= pc else None


def _quiet(report_path):
    for command in (
        "set pagination off",
        "set confirm off",
        "set debuginfod enabled off",
        "set print thread-events off",
        "set print inferior-events off",
        "set logging file " + report_path + ".log",
        "set logging overwrite on",
        "set logging redirect on",
        "set logging enabled on",
    ):
        gdb.execute(command)


def _frames(thread):
    thread.switch()
    names = []
    frame = gdb.newest_frame()
    while frame is not None:
        names.append(frame.name() or "??")
        frame = frame.older()
    return names


def _signal_details(stop_signal):
    """The signal's number, code and fault address where the target gives
    them ($_siginfo); else (qemu-user's gdb stub) only the number of the
    signal the thread stopped with."""
    try:
        siginfo = gdb.parse_and_eval("$_siginfo")
        if siginfo.type.code != gdb.TYPE_CODE_VOID:
            address = int(siginfo["_sifields"]["_sigfault"]["si_addr"])
            return {"signo": int(siginfo["si_signo"]),
                    "code": int(siginfo["si_code"]), "address": hex(address)}
    except gdb.error:
        pass
    return {"signo": int(getattr(signal, stop_signal))}


def _picture(report, stop_signal="SIGSEGV"):
    """Writes down the fault the selected thread has stopped at."""
    inferior = gdb.selected_inferior()
    faulting = gdb.selected_thread()
    frame = gdb.newest_frame()
    instruction = frame.architecture().disassemble(frame.pc())[0]
    details = _signal_details(stop_signal)
    threads = inferior.threads()
    offset = _offset_in_fault_function(frame.pc())
    if offset is not None:
        details["pc_in_function"] = offset
    report.record(
        "fault", _frames(faulting), time=_now_ms(), threads=len(threads),
        lwp=faulting.ptid[1], name=faulting.name or "", **details,
        length=instruction["length"], instruction=instruction["asm"])
    for thread in threads:
        if thread.ptid != faulting.ptid:
            report.record("other", _frames(thread), lwp=thread.ptid[1],
                          name=thread.name or "")
    faulting.switch()
    return instruction["length"]


class _Stops:
    """What the last resumption ended with."""

    def __init__(self):
        self.signal = None
        self.exited = False
        gdb.events.stop.connect(self._stopped)
        gdb.events.exited.connect(self._exited)

    def _stopped(self, event):
        if isinstance(event, gdb.SignalEvent):
            self.signal = event.stop_signal

    def _exited(self, _event):
        self.exited = True

    def resume(self, command):
        self.signal = None
        gdb.execute(command, to_string=True)
        return self.signal


def _end(report, how):
    if how == "killed":
        report.record("end", time=_now_ms(), how="killed", value=0)
        return
    exit_signal = gdb.parse_and_eval("$_exitsignal")
    if exit_signal.type.code != gdb.TYPE_CODE_VOID:
        report.record("end", time=_now_ms(), how="signal",
                      value=int(exit_signal))
    else:
        report.record("end", time=_now_ms(), how="exited",
                      value=int(gdb.parse_and_eval("$_exitcode")))


class _Child:
    """The program as gdb's own child."""

    def start(self, arguments, stops):
        stops.resume("starti %s >&9 9>&-" % arguments)
        return gdb.selected_inferior().pid

    def finish(self):
        pass


class _Emulated:
    """The program under an emulator's gdb stub (qemu-user's -g). The stub
    listens on a unix socket in a directory of its own, so that sessions run
    side by side never meet on a port. The emulator is the driver's child,
    and a SIGINT sent to it reaches the program, which the stub reports as
    a stop."""

    def __init__(self, emulator, sysroot):
        self._emulator = list(emulator)
        self._sysroot = sysroot
        self._dir = None
        self._process = None

    def start(self, arguments, _stops):
        self._dir = tempfile.mkdtemp(prefix="faultdemo-stub-")
        stub = os.path.join(self._dir, "stub")
        program = gdb.current_progspace().filename
        self._process = subprocess.Popen(
            self._emulator + ["-g", stub, program] + shlex.split(arguments),
            stdin=subprocess.DEVNULL, stdout=9)
        deadline = time.monotonic() + 30
        while not os.path.exists(stub):
            if self._process.poll() is not None or time.monotonic() > deadline:
                raise gdb.GdbError("no gdb stub at " + stub)
            time.sleep(0.01)
        gdb.execute("set sysroot " + self._sysroot)
        gdb.execute("target remote " + stub, to_string=True)
        return self._process.pid

    def finish(self):
        if self._process is not None:
            try:
                self._process.wait(30)
            except subprocess.TimeoutExpired:
                self._process.kill()
                self._process.wait()
        if self._dir is not None:
            for name in os.listdir(self._dir):
                os.unlink(os.path.join(self._dir, name))
            os.rmdir(self._dir)


def drive(report_path, actions, watch_ms=0, emulator=None, sysroot=None):
    _quiet(report_path)
    report = _Report(report_path)
    # SIGSEGV stops the program but is delivered only when asked for.
    gdb.execute("handle SIGSEGV stop print nopass")
    gdb.execute("handle SIGINT stop print nopass")
    stops = _Stops()
    # The watcher hands the program's standard output to gdb as descriptor 9,
    # apart from gdb's own messages. The arguments are those of --args, as gdb
    # quoted them for the shell that starts the program.
    shown = gdb.execute("show args", to_string=True)
    arguments = shown[shown.index('"') + 1:shown.rindex('"')]
    target = _Emulated(emulator, sysroot) if emulator else _Child()
    try:
        _watch(report, actions, watch_ms, stops, target.start(arguments, stops))
    finally:
        target.finish()


def _watch(report, actions, watch_ms, stops, pid):
    """Meets each fault with the next action until the process ends or, after
    watch_ms, pid is sent a SIGINT."""
    finished = interrupt_after(pid, watch_ms)

    actions = list(actions)
    stopped_by = stops.resume("continue")
    while not stops.exited:
        if stopped_by == "SIGSEGV":
            length = _picture(report, stopped_by)
            if (actions.pop(0) if actions else "pass") == "resume":
                gdb.execute("set $pc = $pc + %d" % length)
                stopped_by = stops.resume("continue")
            else:
                stopped_by = stops.resume("signal SIGSEGV")
        elif stopped_by == "SIGINT":
            report.record("threads", time=_now_ms(),
                          count=len(gdb.selected_inferior().threads()))
            finished.set()
            gdb.execute("kill")
            _end(report, "killed")
            return
        else:
            stopped_by = stops.resume("continue")
    finished.set()
    _end(report, "exit")


def inspect_core(report_path, core_path):
    _quiet(report_path)
    report = _Report(report_path)
    gdb.execute("core-file " + core_path)
    _picture(report)
