# Drives faultdemo under lldb for the tests, in batch mode, through lldb's
# Python API:
#
#   lldb -b -x -o "command script import lldb_driver.py" \
#       -o "script lldb_driver.drive('REPORT', ['resume', 'pass'], 5500)" \
#       -- faultdemo ARGS
#   lldb -b -x -o "command script import lldb_driver.py" \
#       -o "script lldb_driver.inspect_core('REPORT', 'CORE')" faultdemo
#
# The same picture, actions and report as gdb_driver.py's (report.py, beside
# this file). drive() launches the program stopped at its entry (lldb sets how
# signals are handled only for a launched process), with descriptor 9 of lldb
# as its standard output, stops at every SIGSEGV without delivering it and
# writes down what lldb sees there. 'resume' moves the faulting thread past
# its store with `register write pc`, by the length of the decoded
# instruction; 'pass' delivers the SIGSEGV. After watch_ms milliseconds, if
# the process still lives, it is interrupted, its threads are counted and it
# is killed. lldb's own messages go to REPORT.log.
#
# lldb tells no si_code, only its words for it, and has no fault address for
# a core: those fields are then left out of the report. Nor does it tell a
# process ended by a signal from one that exited: its end is "status".

import os
import re
import signal
import sys

import lldb

# report.py is imported from the source tree, which gets no byte code.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from report import Report, interrupt_after, now_ms  # noqa: E402

# lldb's words for the si_code of a SIGSEGV.
_SEGV_CODES = {"invalid address": 1, "invalid permissions": 2}


def _command(debugger, command, context=None):
    result = lldb.SBCommandReturnObject()
    interpreter = debugger.GetCommandInterpreter()
    if context is None:
        interpreter.HandleCommand(command, result)
    else:
        interpreter.HandleCommand(command, context, result)
    if not result.Succeeded():
        raise RuntimeError("%s: %s" % (command, result.GetError()))
    return result.GetOutput()


def _function_name(frame):
    """The frame's function without its parameter list, as gdb names it."""
    name = frame.GetFunctionName() or frame.GetSymbol().GetName() or "??"
    if name.endswith(")"):
        depth = 0
        for i in range(len(name) - 1, -1, -1):
            depth += {")": 1, "(": -1}.get(name[i], 0)
            if depth == 0:
                return name[:i]
    return name


def _frames(thread):
    return [_function_name(frame) for frame in thread]


def _stop_signal(thread):
    if thread.GetStopReason() != lldb.eStopReasonSignal:
        return 0
    return thread.GetStopReasonDataAtIndex(0)


def _picture(report, process, faulting):
    """Writes down the fault the thread has stopped at; gives the length of
    the faulting instruction."""
    target = process.GetTarget()
    frame = faulting.GetFrameAtIndex(0)
    instruction = target.ReadInstructions(frame.GetPCAddress(), 1)[0]
    description = faulting.GetStopDescription(256)
    fields = {}
    for words, code in _SEGV_CODES.items():
        if words in description:
            fields["code"] = code
    address = re.search(r"fault address: (0x[0-9a-fA-F]+)", description)
    if address:
        fields["address"] = hex(int(address.group(1), 16))
    report.record(
        "fault", _frames(faulting), time=now_ms(),
        threads=process.GetNumThreads(), lwp=faulting.GetThreadID(),
        name=faulting.GetName() or "", signo=_stop_signal(faulting),
        length=instruction.GetByteSize(),
        instruction="%s %s" % (instruction.GetMnemonic(target),
                               instruction.GetOperands(target)),
        **fields)
    for thread in process:
        if thread.GetThreadID() != faulting.GetThreadID():
            report.record("other", _frames(thread), lwp=thread.GetThreadID(),
                          name=thread.GetName() or "")
    return instruction.GetByteSize()


def _quiet(debugger, report_path):
    log = open(report_path + ".log", "w", encoding="utf-8")
    debugger.SetOutputFileHandle(log, True)
    debugger.SetErrorFileHandle(log, False)
    debugger.SetAsync(False)


def _end(report, process):
    # lldb 14 gives the number of the signal that ended a process as its
    # exit status, and nothing tells the two apart: the end is written down
    # as a status, which the reader takes for an unknown end.
    report.record("end", time=now_ms(), how="status",
                  value=process.GetExitStatus())


def drive(report_path, actions, watch_ms=0):
    debugger = lldb.debugger
    _quiet(debugger, report_path)
    report = Report(report_path)
    target = debugger.GetSelectedTarget()
    # The program and its arguments are those given after "--".
    info = target.GetLaunchInfo()
    info.SetLaunchFlags(info.GetLaunchFlags() | lldb.eLaunchFlagStopAtEntry)
    # The watcher hands the program's standard output to lldb as descriptor
    # 9, apart from lldb's own messages.
    info.AddOpenFileAction(1, "/proc/%d/fd/9" % os.getpid(), False, True)
    error = lldb.SBError()
    process = target.Launch(info, error)
    if not error.Success():
        raise RuntimeError("launch: %s" % error.GetCString())
    # SIGSEGV stops the program but is delivered only when asked for.
    _command(debugger, "process handle SIGSEGV -s true -p false -n true")
    _command(debugger, "process handle SIGINT -s true -p false -n true")
    pid = process.GetProcessID()
    finished = interrupt_after(pid, watch_ms)

    actions = list(actions)
    process.Continue()
    while process.GetState() == lldb.eStateStopped:
        stopped = [t for t in process if _stop_signal(t) != 0]
        signo = _stop_signal(stopped[0]) if stopped else 0
        if signo == signal.SIGSEGV:
            thread = stopped[0]
            process.SetSelectedThread(thread)
            length = _picture(report, process, thread)
            if (actions.pop(0) if actions else "pass") == "resume":
                context = lldb.SBExecutionContext(thread.GetFrameAtIndex(0))
                _command(debugger, "register write pc `$pc+%d`" % length,
                         context)
            else:
                _command(debugger, "process handle SIGSEGV -p true")
        elif signo == signal.SIGINT:
            report.record("threads", time=now_ms(),
                          count=process.GetNumThreads())
            finished.set()
            process.Kill()
            report.record("end", time=now_ms(), how="killed", value=0)
            return
        process.Continue()
    finished.set()
    _end(report, process)


def inspect_core(report_path, core_path):
    debugger = lldb.debugger
    _quiet(debugger, report_path)
    report = Report(report_path)
    process = debugger.GetSelectedTarget().LoadCore(core_path)
    faulting = [t for t in process if _stop_signal(t) == signal.SIGSEGV]
    if faulting:
        _picture(report, process, faulting[0])
