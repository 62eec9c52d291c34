# Drives faultdemo under gdb for the tests, in batch mode:
#
#   gdb -q -batch -nx -x gdb_driver.py \
#       -ex "python drive('REPORT', ['resume', 'pass'], 5500)" --args faultdemo ARGS
#   gdb -q -batch -nx -x gdb_driver.py \
#       -ex "python inspect_core('REPORT', 'CORE')" faultdemo
#
# drive() runs the program with descriptor 9 of gdb as its standard output,
# stops at every SIGSEGV and writes down what a debugger sees there. Then
# it does what the next action says: 'resume' moves the faulting thread past
# its store (the program counter goes forward by the length of the faulting
# instruction and no signal is delivered); 'pass' delivers the SIGSEGV, which
# ends the process. Faults beyond the list of actions are passed on. After
# watch_ms milliseconds, if the process still lives, it is interrupted, its
# threads are counted and it is killed.
#
# inspect_core() writes down the same picture for a core file.
#
# The report has one record a line: its kind, then fields NAME=VALUE, all
# separated by tabs. Times are CLOCK_MONOTONIC milliseconds. gdb_client.cpp
# reads it back; the two files are the whole of the format.
#   fault   time threads lwp name signo code address length instruction
#           frame... (the faulting thread's, innermost first)
#   other   lwp name frame...   (each other thread, after its fault record)
#   threads time count          (when the watch ran out)
#   end     time how value      (how: signal, exited or killed)
# gdb's own messages go to REPORT.log.

import os
import signal
import threading
import time

import gdb


def _now_ms():
    return time.monotonic() * 1000.0


class _Report:
    def __init__(self, path):
        self._file = open(path, "w", encoding="utf-8")

    def record(self, kind, frames=(), **fields):
        items = [kind] + ["%s=%s" % item for item in fields.items()]
        items += ["frame=" + frame for frame in frames]
        self._file.write("\t".join(items) + "\n")
        self._file.flush()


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


def _picture(report):
    """Writes down the fault the selected thread has stopped at."""
    inferior = gdb.selected_inferior()
    faulting = gdb.selected_thread()
    frame = gdb.newest_frame()
    instruction = frame.architecture().disassemble(frame.pc())[0]
    siginfo = gdb.parse_and_eval("$_siginfo")
    address = int(siginfo["_sifields"]["_sigfault"]["si_addr"])
    threads = inferior.threads()
    report.record(
        "fault", _frames(faulting), time=_now_ms(), threads=len(threads),
        lwp=faulting.ptid[1], name=faulting.name or "",
        signo=int(siginfo["si_signo"]), code=int(siginfo["si_code"]),
        address=hex(address), length=instruction["length"],
        instruction=instruction["asm"])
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


def drive(report_path, actions, watch_ms=0):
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
    stops.resume("starti %s >&9 9>&-" % arguments)
    pid = gdb.selected_inferior().pid
    finished = threading.Event()
    if watch_ms:
        def interrupt():
            if not finished.wait(watch_ms / 1000.0):
                os.kill(pid, signal.SIGINT)
        threading.Thread(target=interrupt, daemon=True).start()

    actions = list(actions)
    stopped_by = stops.resume("continue")
    while not stops.exited:
        if stopped_by == "SIGSEGV":
            length = _picture(report)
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
