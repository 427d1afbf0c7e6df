"""Hosts on a private network made on this machine: a network namespace for
each host, joined to a bridge by a veth pair, with addresses that exist only
inside it.

The bridge sits in a namespace of its own, so nothing is added to the
machine's own network. No namespace is named (none is bound under
/run/netns): each is held by a process of this network, and the kernel
removes a namespace, with its links and the bridge, when its last process
ends. Every process started here is killed when the process that made the
network ends, however it ends, and close() ends them all at once; so nothing
outlives the network.
"""
import ctypes
import os
import shutil
import signal
import subprocess
import time

SUBNET = "10.27.0"  # the hosts get SUBNET.10, SUBNET.11, ...
COMMAND_TIMEOUT = 30  # seconds for one set-up command
HOLD_LIMIT = 1800  # seconds a namespace is held at most, even if nobody closes it

_PR_SET_PDEATHSIG = 1
_libc = ctypes.CDLL(None, use_errno=True)


class Unavailable(Exception):
    """This machine cannot make the network; the message says why."""


def unavailable_reason():
    """Why no network can be made here, or None where it may be."""
    if os.geteuid() != 0:
        return "making network namespaces needs root"
    missing = [tool for tool in ("ip", "unshare", "nsenter") if shutil.which(tool) is None]
    if missing:
        return f"{', '.join(missing)} not found (Debian: iproute2, util-linux)"
    return None


def _die_with_parent(parent):
    """Run in the child before its program: the kernel kills it when the
    thread that started it ends, so a network is made from a thread that
    lasts as long as the network (pytest's main thread)."""
    def set_up():
        _libc.prctl(_PR_SET_PDEATHSIG, signal.SIGKILL)
        if os.getppid() != parent:  # the parent ended before the line above
            os._exit(1)
    return set_up


def net_namespace(pid):
    """The network namespace of a process, as the kernel names it."""
    return os.readlink(f"/proc/{pid}/ns/net")


class PrivateNetwork:
    """with PrivateNetwork(["scheduler", "worker-1", ...]) as net: every host
    reachable from every other at net.address(host); net.start(host, argv)
    runs a program there."""

    def __init__(self, hosts):
        self._parent = os.getpid()
        self._processes = []
        self._namespaces = set()
        self._holders = {}
        self.addresses = {host: f"{SUBNET}.{10 + i}" for i, host in enumerate(hosts)}
        try:
            self._build(hosts)
        except BaseException:
            self.close()
            raise

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def address(self, host):
        return self.addresses[host]

    def start(self, host, argv, **popen_args):
        """argv in the network namespace of host, as a subprocess.Popen."""
        return self._spawn(["nsenter", f"--target={self._holders[host]}", "--net", "--", *argv], **popen_args)

    def run(self, host, argv):
        """argv in the namespace of host, to its end; a failure raises
        RuntimeError with what it printed."""
        process = self.start(host, argv, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        try:
            output, _ = process.communicate(timeout=COMMAND_TIMEOUT)
        except subprocess.TimeoutExpired:
            process.kill()
            output, _ = process.communicate()
        if process.returncode != 0:
            raise RuntimeError(f"{' '.join(argv)} in {host}: {output.strip()}")
        return output

    def processes_inside(self):
        """The processes now in one of this network's namespaces."""
        found = []
        for entry in os.listdir("/proc"):
            if entry.isdigit():
                try:
                    if net_namespace(entry) in self._namespaces:
                        found.append(int(entry))
                except OSError:  # ended meanwhile
                    pass
        return found

    def close(self):
        """Kills every process started here and waits for them; their
        namespaces, links and bridge go with them."""
        for process in self._processes:
            if process.poll() is None:
                process.kill()
        for process in self._processes:
            process.wait()
        # A process that one of them started, where any is still inside.
        for pid in self.processes_inside():
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        deadline = time.monotonic() + COMMAND_TIMEOUT
        while self.processes_inside() and time.monotonic() < deadline:
            time.sleep(0.05)

    def _spawn(self, argv, **popen_args):
        process = subprocess.Popen(argv, preexec_fn=_die_with_parent(self._parent), **popen_args)
        self._processes.append(process)
        return process

    def _hold(self, name):
        """A new network namespace, held by a process that only waits."""
        holder = self._spawn(["unshare", "--net", "--", "sleep", str(HOLD_LIMIT)], stderr=subprocess.PIPE)
        deadline = time.monotonic() + COMMAND_TIMEOUT
        while holder.poll() is None and time.monotonic() < deadline:
            # Once unshare has run, sleep runs in the new namespace.
            if net_namespace(holder.pid) != net_namespace(self._parent):
                self._holders[name] = holder.pid
                self._namespaces.add(net_namespace(holder.pid))
                return
            time.sleep(0.01)
        holder.kill()
        _, error = holder.communicate()
        raise Unavailable(f"no network namespace could be made: {error.decode(errors='replace').strip()}")

    def _build(self, hosts):
        self._hold("bridge")
        try:
            self.run("bridge", ["ip", "link", "add", "br0", "type", "bridge"])
            self.run("bridge", ["ip", "link", "set", "br0", "up"])
        except RuntimeError as error:
            raise Unavailable(f"no bridge could be made: {error}") from None
        for i, host in enumerate(hosts):
            self._hold(host)
            port = f"port{i}"
            try:
                self.run("bridge", ["ip", "link", "add", port, "type", "veth", "peer", "name", "eth0",
                                    "netns", str(self._holders[host])])
            except RuntimeError as error:
                raise Unavailable(f"no veth pair could be made: {error}") from None
            self.run("bridge", ["ip", "link", "set", port, "master", "br0", "up"])
            self.run(host, ["ip", "addr", "add", f"{self.addresses[host]}/24", "dev", "eth0"])
            self.run(host, ["ip", "link", "set", "eth0", "up"])
            self.run(host, ["ip", "link", "set", "lo", "up"])
