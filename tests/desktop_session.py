# SPDX-License-Identifier: MIT
"""What the checks that drive the real client on a desktop of their own share.

Each check runs on a session bus of its own, so that no desktop's screen reader or settings take part,
with its own Xvfb and the simulator on a free loopback port; everything it starts it ends by process id.
"""

import os
import select
import socket
import subprocess
import sys

START_SECONDS = 20


class CheckFailed(Exception):
    pass


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def start(stack, command, **options):
    """Starts a process that the stack ends, gently first, when the check is over."""
    process = subprocess.Popen(command, **options)

    def stop():
        if process.poll() is None:
            process.terminate()
            try:
                process.wait(5)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()

    stack.callback(stop)
    return process


def start_display(stack):
    """Starts Xvfb; returns its display name."""
    read_end, write_end = os.pipe()
    start(stack, ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
          pass_fds=[write_end], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    number = b""
    while not number.endswith(b"\n"):
        chunk = os.read(read_end, 16) if select.select([read_end], [], [], START_SECONDS)[0] else b""
        if not chunk:
            raise CheckFailed("Xvfb did not start")
        number += chunk
    os.close(read_end)
    return ":" + number.decode().strip()


def start_simulator(stack, program, port, *options):
    # Steady inputs, so that what the check reads is what the client showed.
    simulator = start(stack, [program, "--address", "127.0.0.1", "--port", str(port), "--steady", *options],
                      stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    if "serving" not in simulator.stdout.readline():
        raise CheckFailed(f"the simulator did not start on port {port}")
    return simulator


def run_on_own_session_bus(name, main_file, check, programs):
    """Runs check() inside a session bus of its own; the buses and the services they start talk on stdout
    and stderr, so the check reports on the ones it was given. Returns the exit status."""
    for program in programs:
        if not os.access(program, os.X_OK):
            print(f"{name}: {program} is not a program; build first", file=sys.stderr)
            return 2
    variable = f"KALVORO_{name.upper()}_REPORT"
    if variable not in os.environ:
        report = (os.dup(1), os.dup(2))
        return subprocess.call(["dbus-run-session", "--", sys.executable, os.path.abspath(main_file), *sys.argv[1:]],
                               env=dict(os.environ, **{variable: "%d,%d" % report}), pass_fds=report,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    out, err = (int(fd) for fd in os.environ[variable].split(","))
    sys.stdout = os.fdopen(out, "w", buffering=1)
    sys.stderr = os.fdopen(err, "w", buffering=1)
    return check()

