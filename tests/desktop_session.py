# SPDX-License-Identifier: MIT
"""What the checks that drive the real client on a desktop of their own share.

Each check runs as the first process of a PID namespace of its own, with its own /proc, so that no
program of the machine sees its programs nor it theirs (a screen reader that refuses to start beside
another of its user's no longer finds one); on a session bus of its own, so that no desktop's screen
reader or settings take part; in a private home, which holds all the settings, caches and sockets its
programs and the bus's services make; with its own Xvfb and the simulator on a free loopback port.
Everything it starts it ends by process id, and what is left when it ends, the kernel ends with the
namespace. Where the machine cannot give it such a session, a check is skipped (SKIPPED), unless
KALVORO_REQUIRE_DESKTOP is set, as on CI, which can.

What the UI Automation check, which drives Wine from the host, shares with them stands here too, and so
this module imports nothing of AT-SPI: the runner of a check's rows, the reading of a log as it grows, the
reading of the simulator's lines and of what the window's table tells.
"""

import argparse
import dataclasses
import ctypes
import ctypes.util
import json
import os
import re
import select
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

START_SECONDS = 20
# What CTest counts as a skip (the tests' SKIP_RETURN_CODE).
SKIPPED = 77


class CheckFailed(Exception):
    pass


def skip(name, why):
    """The exit status of a check that cannot run here: a skip, or a failure where a desktop is required."""
    required = bool(os.environ.get("KALVORO_REQUIRE_DESKTOP"))
    print(f"{name}: {'cannot run' if required else 'skipped'}: {why}", file=sys.stderr)
    return 1 if required else SKIPPED


class WindowTable:
    """What the window's table (tests/window_tables.cpp) tells the checks of the window: its title, the status
    line's texts and the reasons of an Error, by their names there."""

    def __init__(self, path):
        with open(path, encoding="utf-8") as file:
            table = json.load(file)
        self.title = table["title"]
        self.statuses = table["statuses"]
        self.reasons = table["reasons"]

    def error(self, reason):
        """What the status line tells of an Error for that reason."""
        return f"{self.statuses['error']}. {reason}"


# The simulator's lines (sim/main.cpp), once it listens and for each request; a Windows simulator ends
# them with a carriage return.
SERVING_LINE = re.compile(r"kalvoro-sim: serving http://(?:\[[^]]*\]|[^/:]+):(\d+)/current_state\.xml "
                          r"\(.*\)\r?\n?")
REQUEST_LINE = re.compile(r"([A-Z]+) (\S+) -> (\d{3})\r?\n?")


def served_port(line):
    """The port of the simulator's line telling that it serves, or None for another line."""
    match = SERVING_LINE.fullmatch(line)
    return int(match.group(1)) if match else None


def logged_request(line):
    """The target and the HTTP status of the simulator's line for a request
    ("GET /current_state.xml?pw=***&Output1=1 -> 200"), or None for another line."""
    match = REQUEST_LINE.fullmatch(line)
    return (match.group(2), int(match.group(3))) if match else None


def command_of(target):
    """What a request's target asks the module to do, after the password: "Output1=1", or "" for a Refresh."""
    return target.split("&", 1)[1] if "&" in target else ""


class LogTail:
    """A log that a program writes as the check runs, read as it grows: each complete line made into what
    parse gives, lines for which it gives None left out. `everything` holds all taken so far."""

    def __init__(self, path, parse):
        self.path = path
        self.parse = parse
        self.offset = 0
        self.everything = []

    def new(self):
        """What the lines written since the last look give."""
        try:
            with open(self.path, "rb") as log:
                log.seek(self.offset)
                data = log.read()
        except FileNotFoundError:
            return []
        complete = data.rfind(b"\n") + 1
        self.offset += complete
        lines = data[:complete].decode("utf-8", errors="replace").splitlines()
        taken = [item for item in map(self.parse, lines) if item is not None]
        self.everything += taken
        return taken

    def wait_for(self, what, condition, seconds):
        """What comes until condition(all of it) holds."""
        taken = []
        deadline = time.monotonic() + seconds
        while not condition(taken):
            if time.monotonic() > deadline:
                raise CheckFailed(f"gave up after {seconds} s waiting for {what}; got {taken}")
            time.sleep(0.1)
            taken += self.new()
        return taken

    def until_quiet(self, quiet_seconds, seconds, busy=lambda: False):
        """What comes until nothing has come for quiet_seconds while busy() did not hold, or seconds have gone."""
        taken = []
        last = time.monotonic()
        deadline = last + seconds
        while time.monotonic() - last < quiet_seconds and time.monotonic() < deadline:
            time.sleep(0.1)
            fresh = self.new()
            taken += fresh
            if fresh or busy():
                last = time.monotonic()
        return taken


@dataclasses.dataclass
class Type:
    """Text that a row types, where its other keys are xdotool's names of keys to press."""

    text: str


def key_command(key, type_delay_ms):
    """The xdotool command that presses the key, or types the text at that many milliseconds a letter."""
    if isinstance(key, Type):
        return ["xdotool", "type", "--delay", str(type_delay_ms), key.text]
    return ["xdotool", "key", key]


def press(keys, environment=None):
    """Presses each key, or types each text, in turn, each once what the one before gave has been taken in."""
    for key in keys:
        subprocess.run(key_command(key, 120), env=environment, check=True, timeout=START_SECONDS)
        time.sleep(0.15)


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


def start_simulator(stack, program, port, *options, steady=True, runner=()):
    """Starts the simulator, through the runner given (Wine) if any, once it serves; its log is on its stdout."""
    # Steady inputs, so that what the check reads is what the client showed.
    command = [*runner, program, "--address", "127.0.0.1", "--port", str(port), *(["--steady"] if steady else []),
               *options]
    simulator = start(stack, command, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    if served_port(simulator.stdout.readline()) != port:
        raise CheckFailed(f"the simulator did not start on port {port}")
    return simulator


def client_window(environment, title, seconds=START_SECONDS):
    """The X window of the client's window, once it is shown."""
    return subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--name", f"^{re.escape(title)}$"],
                          env=environment, capture_output=True, text=True, timeout=seconds,
                          check=True).stdout.split()[0]


def focus_client_window(environment, title):
    """Gives the client's window the keyboard focus, once it is shown, so that keys pressed go to it."""
    subprocess.run(["xdotool", "windowfocus", "--sync", client_window(environment, title)], env=environment,
                   check=True, timeout=START_SECONDS)


class _ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5), ("pad", ctypes.c_long * 12)]


def close_client_window(environment, title):
    """Asks the client's window to close, as a window manager does at Alt+F4: the WM_DELETE_WINDOW message
    of the window's protocols (Xvfb runs no window manager)."""
    x11 = ctypes.CDLL(ctypes.util.find_library("X11"))
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
    x11.XFlush.argtypes = x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    window = int(client_window(environment, title))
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
    passed. Told to stop, it ends as when out of time, with what it started ended. Returns the exit status."""

    def stop(signum, frame):
        raise CheckFailed(f"the check took longer than {seconds} s" if signum == signal.SIGALRM else
                          "the check was stopped")

    def report(line):
        print(f"{name}: {line}", file=sys.stderr)

    signal.signal(signal.SIGALRM, stop)
    signal.signal(signal.SIGTERM, stop)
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


def check_rows(rows, check_row, report, verbose):
    """Checks each row, which has a name, with check_row(row), which gives what it found wrong and what it
    saw; reports each row that failed, with what was seen, and with verbose every row. Returns how many
    failed."""
    failed = 0
    for row in rows:
        found, seen = check_row(row)
        if found:
            failed += 1
            report(f"{row.name}: {'; '.join(found)}; {seen}")
        elif verbose:
            report(f"{row.name}: {seen}")
    return failed


def expect_running(client):
    """Ends the check if the client has ended, which no row asks it to do."""
    if client.poll() is not None:
        raise CheckFailed(f"the client ended with {client.returncode}")


def desktop_arguments(description):
    """The parser of the arguments that every check of the client on a desktop takes."""
    parser = argparse.ArgumentParser(description=description)
    parser.add_argument("--client", required=True, help="the kalvoro program")
    parser.add_argument("--simulator", required=True, help="the kalvoro-sim program")
    parser.add_argument("--window", required=True, type=WindowTable,
                        help="the window's table, as tests/window_tables prints it")
    return parser


def add_verbose(parser, variable=None):
    """The option, or the environment variable given, that has a check tell what it saw of every row."""
    told = f" (also with {variable} set)" if variable else ""
    parser.add_argument("--verbose", action="store_true", default=bool(variable and os.environ.get(variable)),
                        help=f"show what was seen for every row{told}")


def run_check(name, main_file, description, seconds, session, passed, needs=None, verbose_variable=None):
    """The main of a check that presses keys in rows on a desktop session of its own: parses the arguments,
    and runs session(arguments, report) with run_rows in the session. Returns the exit status."""
    parser = desktop_arguments(description)
    add_verbose(parser, verbose_variable)
    arguments = parser.parse_args()
    return run_in_own_session(name, main_file,
                              lambda: run_rows(name, seconds, lambda report: session(arguments, report), passed),
                              [arguments.client, arguments.simulator], {"xdotool": "xdotool", **(needs or {})})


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


# What every check on a desktop session runs, and where the machine may lack it.
DESKTOP_PROGRAMS = {"Xvfb": "xvfb", "dbus-run-session": "dbus-daemon"}


def run_in_own_session(name, main_file, check, programs, needs=None):
    """Runs check() in a PID namespace, on a session bus and in a private home of its own; the buses and the
    services they start talk on stdout and stderr, so the check reports on the ones it was given. `programs`
    are the project's, which the build makes; `needs` names what else the check runs, with the Debian
    package that has it. Returns the exit status."""
    for program in programs:
        if not os.access(program, os.X_OK):
            print(f"{name}: {program} is not a program; build first", file=sys.stderr)
            return 2
    variable = f"KALVORO_{name.upper()}_REPORT"
    if variable not in os.environ:
        missing = [f"{program} (in {package})" for program, package in {**DESKTOP_PROGRAMS, **(needs or {})}.items()
                   if shutil.which(program) is None]
        if missing:
            return skip(name, f"{', '.join(missing)} missing; scripts/bootstrap installs them")
        try:
            namespace = pid_namespace()
        except CheckFailed as failure:
            return skip(name, str(failure))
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
