# SPDX-License-Identifier: MIT
"""What the checks that drive the real client on a desktop of their own share.

Each check runs as the first process of a PID namespace of its own, with its own /proc, so that no
program of the machine sees its programs nor it theirs (a screen reader that refuses to start beside
another of its user's no longer finds one); on a session bus of its own, so that no desktop's screen
reader or settings take part; in a private home, which holds all the settings, caches and sockets its
programs and the bus's services make; with its own Xvfb and the simulator on a free loopback port.
Everything it starts it ends by process id, and what is left when it ends, the kernel ends with the
namespace.
"""

import ctypes
import ctypes.util
import os
import select
import shutil
import signal
import socket
import subprocess
import sys
import tempfile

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


def start_simulator(stack, program, port, *options, steady=True):
    # Steady inputs, so that what the check reads is what the client showed.
    command = [program, "--address", "127.0.0.1", "--port", str(port), *(["--steady"] if steady else []), *options]
    simulator = start(stack, command, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    if "serving" not in simulator.stdout.readline():
        raise CheckFailed(f"the simulator did not start on port {port}")
    return simulator


def client_window(environment):
    """The X window of the client's window, once it is shown."""
    return subprocess.run(["xdotool", "search", "--sync", "--name", "^Kalvoro HTTP$"], env=environment,
                          capture_output=True, text=True, timeout=START_SECONDS, check=True).stdout.split()[0]


def focus_client_window(environment):
    """Gives the client's window the keyboard focus, once it is shown, so that keys pressed go to it."""
    subprocess.run(["xdotool", "windowfocus", "--sync", client_window(environment)], env=environment, check=True,
                   timeout=START_SECONDS)


class _ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5), ("pad", ctypes.c_long * 12)]


def close_client_window(environment):
    """Asks the client's window to close, as a window manager does at Alt+F4: the WM_DELETE_WINDOW message
    of the window's protocols (Xvfb runs no window manager)."""
    x11 = ctypes.CDLL(ctypes.util.find_library("X11"))
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
    x11.XFlush.argtypes = x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    window = int(client_window(environment))
    display = x11.XOpenDisplay(environment["DISPLAY"].encode())
    if not display:
        raise CheckFailed(f"cannot open the display {environment['DISPLAY']}")
    client_message = 33
    message = _ClientMessage(type=client_message, send_event=1, display=display, window=window,
                             message_type=x11.XInternAtom(display, b"WM_PROTOCOLS", 0), format=32)
    message.data[0] = x11.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
    x11.XSendEvent(display, window, 0, 0, ctypes.byref(message))
    x11.XFlush(display)
    x11.XCloseDisplay(display)


def run_rows(name, seconds, session, passed):
    """Runs session(report), which checks rows and gives how many failed and how many there were, within the
    time given; every failure is reported as `name: ...`, and `passed` after the number of rows when all
    passed. Returns the exit status."""

    def out_of_time(signum, frame):
        raise CheckFailed(f"the check took longer than {seconds} s")

    def report(line):
        print(f"{name}: {line}", file=sys.stderr)

    signal.signal(signal.SIGALRM, out_of_time)
    signal.alarm(seconds)
    try:
        failed, rows = session(report)
    except (CheckFailed, subprocess.SubprocessError) as failure:
        report(str(failure))
        return 1
    if failed:
        return 1
    print(f"{name}: {rows} {passed}")
    return 0


def pid_namespace():
    """The command that runs a program as the first process of a PID namespace of its own, with its own
    /proc; when it, or the unshare that started it, ends, everything else in the namespace is killed.
    As root that takes nothing more; another user needs a user namespace too, mapped to root inside."""
    unshare = shutil.which("unshare")
    if unshare is None:
        raise CheckFailed("unshare is missing; it is in util-linux")
    namespace = ["--pid", "--fork", "--mount-proc", "--kill-child"]
    refusals = []
    for command in ([unshare, *namespace], [unshare, "--user", "--map-root-user", *namespace]):
        probe = subprocess.run([*command, "true"], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        if probe.returncode == 0:
            return command
        refusals.append(probe.stderr.strip())
    raise CheckFailed(f"cannot make a PID namespace of its own ({'; '.join(refusals)}): that takes root, or user "
                      "namespaces open to users (sysctl user.max_user_namespaces above 0, and "
                      "kernel.unprivileged_userns_clone=1 and kernel.apparmor_restrict_unprivileged_userns=0 where "
                      "the kernel has them)")


def private_home_environment(home):
    runtime = os.path.join(home, "runtime")
    os.mkdir(runtime, 0o700)
    return dict(HOME=home, XDG_CONFIG_HOME=os.path.join(home, "config"), XDG_DATA_HOME=os.path.join(home, "data"),
                XDG_CACHE_HOME=os.path.join(home, "cache"), XDG_RUNTIME_DIR=runtime)


def run_in_own_session(name, main_file, check, programs):
    """Runs check() in a PID namespace, on a session bus and in a private home of its own; the buses and the
    services they start talk on stdout and stderr, so the check reports on the ones it was given. Returns
    the exit status."""
    for program in programs:
        if not os.access(program, os.X_OK):
            print(f"{name}: {program} is not a program; build first", file=sys.stderr)
            return 2
    variable = f"KALVORO_{name.upper()}_REPORT"
    if variable not in os.environ:
        try:
            namespace = pid_namespace()
        except CheckFailed as failure:
            print(f"{name}: {failure}", file=sys.stderr)
            return 2
        # Told to stop, the check kills unshare, and the namespace goes with it.
        for stop in (signal.SIGINT, signal.SIGTERM):
            signal.signal(stop, lambda signum, frame: sys.exit(128 + signum))
        report = (os.dup(1), os.dup(2))
        # The home goes once the namespace has, with everything that wrote to it.
        with tempfile.TemporaryDirectory(prefix=f"kalvoro-{name}-") as home:
            return subprocess.call([*namespace, "dbus-run-session", "--", sys.executable,
                                    os.path.abspath(main_file), *sys.argv[1:]],
                                   env=dict(os.environ, **private_home_environment(home), **{variable: "%d,%d" % report}),
                                   pass_fds=report, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    out, err = (int(fd) for fd in os.environ[variable].split(","))
    sys.stdout = os.fdopen(out, "w", buffering=1)
    sys.stderr = os.fdopen(err, "w", buffering=1)
    return check()
