"""Runs a command in a process group of its own, bounded in time: when it
ends, or its time is up, the whole group (the command and whatever it started,
cluster workers or compilers) is ended, however it went."""
import os
import signal
import subprocess


def run_in_group(command, timeout, capture=False, **popen_args):
    """Returns (status, output, timed_out); output is None unless captured
    (standard output and standard error together)."""
    if capture:
        popen_args.update(stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    process = subprocess.Popen(command, start_new_session=True, **popen_args)
    out, timed_out = None, False
    try:
        out, _ = process.communicate(timeout=timeout)
    except subprocess.TimeoutExpired:
        timed_out = True
    finally:
        try:
            os.killpg(process.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        process.wait()
    return process.returncode, out, timed_out
