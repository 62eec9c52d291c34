# The report every debugger driver here writes, one record a line: its kind,
# then fields NAME=VALUE, all separated by tabs; each frame is a field
# "frame=NAME", innermost first. Times are CLOCK_MONOTONIC milliseconds.
# tests/debuggers/session.cpp reads it back; the two files are the whole of the format.
#   fault   time threads lwp name signo code address length instruction
#           pc_in_function frame... (the faulting thread's; pc_in_function
#           is how far the pc lies into the contract's fault function)
#   other   lwp name frame...   (each other thread, after its fault record)
#   threads time count          (when the watch ran out)
#   end     time how value      (how: signal, exited or killed; lldb, which
#                                cannot tell a signal from an exit status,
#                                writes status)
# A field the debugger cannot tell (lldb has no fault address in a core) is
# left out.

import os
import signal
import threading
import time


def now_ms():
    return time.monotonic() * 1000.0


class Report:
    def __init__(self, path):
        self._file = open(path, "w", encoding="utf-8")

    def record(self, kind, frames=(), **fields):
        # Tabs separate the items: a value's own (gdb's AArch64 disassembly
        # has one after the mnemonic) becomes a space.
        items = [kind] + ["%s=%s" % (name, str(value).replace("\t", " "))
                          for name, value in fields.items()]
        items += ["frame=" + frame.replace("\t", " ") for frame in frames]
        self._file.write("\t".join(items) + "\n")
        self._file.flush()


def interrupt_after(pid, watch_ms):
    """Sends the process SIGINT after watch_ms milliseconds (0: never),
    unless the event it gives is set first."""
    finished = threading.Event()
    if watch_ms:
        def interrupt():
            if not finished.wait(watch_ms / 1000.0):
                os.kill(pid, signal.SIGINT)
        threading.Thread(target=interrupt, daemon=True).start()
    return finished
