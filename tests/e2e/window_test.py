#!/usr/bin/env python3
"""Drives the real Trelvo window as a person does: an X server (Xvfb) with a
window manager (openbox), clicks and keys from xdotool at the places the
layout gives in twips, and results read from files and from the window list.

Usage: window_test.py --program PATH/trelvo SCENARIO   (or "all")
"""

import argparse
import glob
import os
import re
import select
import shutil
import subprocess
import sys
import tempfile
import time

TIMEOUT = 30.0  # seconds for anything to appear or go (a loaded machine is slow)
POLL = 0.05


def project_version():
    """The version that CMake's project() gives the programs."""
    root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    with open(os.path.join(root, "CMakeLists.txt"), encoding="utf-8") as f:
        return re.search(r"^project\(Trelvo VERSION (\S+)", f.read(), re.M).group(1)


MAIN_TITLE = f"Ombrisk（Trelvo）V{project_version()}"
MESSAGE_TITLE = "Trelvo"


def wait_for(condition, what, timeout=TIMEOUT):
    """Polls `condition` until it gives something true; fails after `timeout`."""
    deadline = time.monotonic() + timeout
    while True:
        result = condition()
        if result:
            return result
        if time.monotonic() > deadline:
            raise AssertionError(f"timed out after {timeout:.0f} s waiting for {what}")
        time.sleep(POLL)


class Desktop:
    """Xvfb on a display number of its own choosing (so parallel runs never
    meet) and openbox on it. What runs on it keeps its output, which a failed
    scenario prints: a wait that timed out cannot tell a slow desktop from a
    dead one."""

    def __enter__(self):
        self.processes = {}  # name: Popen, in the order started
        self.env = None
        self.probes = 0
        self.runtime = tempfile.mkdtemp(prefix="trelvo-e2e-run-")
        try:
            self._start()
        except BaseException:
            self.__exit__(*sys.exc_info())
            raise
        return self

    def _start(self):
        # -noreset: an X server resets when its last client leaves and drops
        # a connection still being set up, so openbox, starting while a
        # wmctrl poll came and went, failed to open the display now and then.
        read_end, write_end = os.pipe()
        self.spawn("Xvfb", ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1024x768x24",
                            "-nolisten", "tcp", "-noreset"], pass_fds=(write_end,))
        os.close(write_end)
        number = b""
        deadline = time.monotonic() + TIMEOUT
        while not number.endswith(b"\n"):
            ready, _, _ = select.select([read_end], [], [], max(0.0, deadline - time.monotonic()))
            if not ready:
                raise AssertionError("Xvfb did not report its display")
            chunk = os.read(read_end, 16)
            if not chunk:
                raise AssertionError("Xvfb ended before it reported its display")
            number += chunk
        os.close(read_end)
        self.env = {k: v for k, v in os.environ.items()
                    if k not in ("QT_QPA_PLATFORM", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS")}
        self.env.update(DISPLAY=":" + number.decode().strip(), XDG_RUNTIME_DIR=self.runtime,
                        LC_ALL="C.UTF-8")
        openbox = self.spawn("openbox", ["openbox"])
        wait_for(lambda: openbox.poll() is not None or self.run(["wmctrl", "-m"], check=False),
                 "openbox to manage the screen")
        if openbox.poll() is not None:
            raise AssertionError("openbox ended before it managed the screen")
        wait_for(self._manages_a_window, "openbox to manage a window")

    def _manages_a_window(self):
        """Whether a probe window gets managed within a few seconds. openbox
        claims the screen (wmctrl -m) before it has finished starting, and a
        window mapped in between is never managed (a few desktops in a hundred
        under load, the program's main window and xmessage alike): only a
        managed probe shows that it is ready. A probe lost that way is closed
        and another sent."""
        self.probes += 1
        title = f"trelvo-e2e-probe-{self.probes}"
        probe = self.spawn("probe", ["xmessage", "-title", title, "probe"])
        try:
            return wait_for(lambda: self.window(title, exact=True), "the probe", timeout=5.0)
        except AssertionError:
            return None
        finally:
            probe.kill()
            probe.wait()
            del self.processes["probe"]

    def spawn(self, name, command, env=None, cwd=None, pass_fds=(), closed=()):
        """Starts `command` on this desktop, its output kept under `name`;
        the standard descriptors in `closed` it finds closed."""
        def close_them():
            for fd in closed:
                os.close(fd)
        with open(self._log_path(name), "wb") as log:
            process = subprocess.Popen(command, env=env or self.env, cwd=cwd, pass_fds=pass_fds,
                                       stdin=subprocess.DEVNULL, stdout=log, stderr=log,
                                       preexec_fn=close_them if closed else None)
        self.processes[name] = process
        return process

    def _log_path(self, name):
        return os.path.join(self.runtime, name + ".log")

    def output(self, name):
        """What the process started as `name` has printed so far."""
        with open(self._log_path(name), "rb") as log:
            return log.read().decode(errors="replace")

    def report(self):
        lines = [f"display {self.env['DISPLAY'] if self.env else '(none yet)'}"]
        for name, process in self.processes.items():
            status = process.poll()
            lines.append(f"{name}: " + ("still running" if status is None else
                                        f"ended with status {status}") + ", its output:")
            text = self.output(name).strip()
            lines.extend("  " + line for line in (text or "(nothing)").splitlines()[-30:])
        return "\n".join(lines)

    def __exit__(self, *exc):
        if exc and exc[0] is not None:
            print(self.report(), file=sys.stderr)
        for process in reversed(self.processes.values()):
            if process.poll() is not None:
                continue
            process.terminate()
            try:
                process.wait(timeout=TIMEOUT)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
        shutil.rmtree(self.runtime, ignore_errors=True)

    def run(self, command, check=True):
        try:
            done = subprocess.run(command, env=self.env, capture_output=True, text=True,
                                  timeout=TIMEOUT)
        except subprocess.TimeoutExpired:
            raise AssertionError(f"{command} did not answer within {TIMEOUT:.0f} s")
        if check and done.returncode != 0:
            raise AssertionError(f"{command} failed: {done.stderr.strip()}")
        return done.stdout if done.returncode == 0 else ""

    # --- the window list -------------------------------------------------

    def windows(self):
        """(id, title) of each managed window, bottom to top."""
        titles = {}
        for line in self.run(["wmctrl", "-l"], check=False).splitlines():
            parts = line.split(None, 3)
            if len(parts) >= 3:
                titles[int(parts[0], 16)] = parts[3] if len(parts) == 4 else ""
        stacking = self.run(["xprop", "-root", "_NET_CLIENT_LIST_STACKING"], check=False)
        order = [int(w, 16) for w in stacking.split("#", 1)[-1].replace(",", " ").split()
                 if w.startswith("0x")]
        return [(w, titles[w]) for w in order if w in titles]

    def window(self, title, exact=False):
        for wid, name in self.windows():
            if (name == title) if exact else name.startswith(title):
                return wid
        return None

    def wait_window(self, title, exact=False):
        return wait_for(lambda: self.window(title, exact), f"the window “{title}”")

    def wait_in_front(self, title, what, exact=False):
        """The window once the window manager has placed and focused it: only
        then do clicks at its coordinates, and keys, land where aimed."""
        wid = self.wait_window(title, exact)
        wait_for(lambda: self.active() == wid, f"{what} to take the focus")
        return wid

    def wait_gone(self, wid, what):
        wait_for(lambda: wid not in [w for w, _ in self.windows()], f"{what} to close")

    def frame(self, wid):
        """x, y, width, height of the window with its frame, and the frame's
        extents (left, right, top, bottom)."""
        info = dict(line.strip().split(": ", 1) for line in
                    self.run(["xwininfo", "-id", str(wid)]).splitlines() if ": " in line)
        extents = self.run(["xprop", "-id", str(wid), "_NET_FRAME_EXTENTS"]).split("=")[-1]
        left, right, top, bottom = (int(v) for v in extents.split(","))
        x, y = int(info["Absolute upper-left X"]), int(info["Absolute upper-left Y"])
        return ((x - left, y - top, int(info["Width"]) + left + right,
                 int(info["Height"]) + top + bottom), (left, right, top, bottom))

    def screen(self):
        width, height = self.run(["xdotool", "getdisplaygeometry"]).split()
        return int(width), int(height)

    def active(self):
        out = self.run(["xdotool", "getactivewindow"], check=False).strip()
        return int(out) if out else None

    def size(self, wid):
        values = dict(line.split("=", 1) for line in
                      self.run(["xdotool", "getwindowgeometry", "--shell", str(wid)]).split())
        return int(values["WIDTH"]), int(values["HEIGHT"])

    # --- a person's hands ------------------------------------------------

    def click(self, wid, x, y, twice=False):
        self.run(["xdotool", "mousemove", "--window", str(wid), str(x), str(y)])
        clicks = ["click", "--repeat", "2", "--delay", "100", "1"] if twice else ["click", "1"]
        self.run(["xdotool"] + clicks)

    def type(self, text):
        self.run(["xdotool", "type", "--delay", "30", text])

    def key(self, name):
        self.run(["xdotool", "key", name])


class MainWindowControls:
    """A person's clicks on the controls of the main window `main` (and of
    its dialogs), which are laid out in twips."""

    def __init__(self, desktop, main):
        self.desktop = desktop
        self.main = main
        # The window's width (6600 twips) gives the screen's resolution.
        width, _ = desktop.size(self.main)
        self.dpi = width * 1440 / 6600

    def px(self, twips):
        return int((twips * self.dpi + 720) // 1440)

    def click(self, wid, left, top, width, height, twice=False):
        """Clicks the middle of a control placed at left, top (twips) in `wid`."""
        self.desktop.click(wid, self.px(left + width // 2), self.px(top + height // 2), twice)

    # Controls of the main window: the panels lie at 240, 1920.
    def click_panel(self, left, top, width, height):
        self.click(self.main, 240 + left, 1920 + top, width, height)

    def join_where_proposed(self):
        """开始合并 over the list, then 确定 on the destination proposed; the
        destination dialog."""
        self.click_panel(4680, 1680, 1335, 495)
        saver = self.desktop.wait_in_front("保存", "the destination dialog", exact=True)
        self.click(saver, 1680, 2760, 1455, 300)
        return saver


class Trelvo(MainWindowControls):
    """The real program, run from a folder of its own (its options file and a
    series beside it live there) with `cwd` as its current folder; a program
    already in `app_dir` (an installed one) runs where it lies."""

    def __init__(self, desktop, program, app_dir, cwd, args=(), env=None, closed=()):
        if os.path.dirname(program) != app_dir:
            shutil.copy2(program, os.path.join(app_dir, "trelvo"))
        self.process = desktop.spawn("trelvo", [os.path.join(app_dir, "trelvo"), *args],
                                     env=env, cwd=cwd, closed=closed)
        try:
            super().__init__(desktop, desktop.wait_in_front(MAIN_TITLE, "the main window"))
        except BaseException:
            self.close()
            raise

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


def read(path):
    with open(path, "rb") as f:
        return f.read()


def read_or_none(path):
    return read(path) if os.path.exists(path) else None


def assert_centred(desktop, wid, area, what):
    """The window lies inside the screen, centred on `area` (x, y, width,
    height) with its frame, or with its contents: a window's frame is not
    known before it is shown."""
    (x, y, width, height), (left, right, top, bottom) = desktop.frame(wid)
    screen_width, screen_height = desktop.screen()
    assert 0 <= x and x + width <= screen_width and 0 <= y and y + height <= screen_height, \
        f"the window at {x},{y} ({width}x{height}) is not inside the screen"
    off_x = abs(2 * x + width - 2 * area[0] - area[2]) / 2
    off_y = abs(2 * y + height - 2 * area[1] - area[3]) / 2
    assert off_x <= (left + right) / 2 + 2 and off_y <= (top + bottom) / 2 + 2, \
        f"the window at {x},{y} ({width}x{height}) is not centred on {what} at {area}"


QUIET_OPTIONS = bytes(12)  # every option cleared: no piece count question


# --- scenarios -------------------------------------------------------------

def split_by_typed_kilobyte(desktop, trelvo, series, source):
    """Types a piece size of 1 KB into the size box and presses Enter; the
    three pieces `series`.001 … .003 must make `source`."""
    trelvo.click_panel(2280, 1800, 1200, 300)  # the size box
    wait_for(lambda: desktop.active() == trelvo.main, "the main window to take the focus")
    desktop.type("1")
    desktop.key("Return")
    pieces = [f"{series}.00{k}" for k in (1, 2, 3)]
    lengths = [1024, 1024, len(source) - 2048]
    wait_for(lambda: [len(read_or_none(p) or b"") for p in pieces] == lengths,
             f"pieces of 1,024 bytes as {series}.00k")
    assert b"".join(read(p) for p in pieces) == source, "the pieces do not make the source"


def typed_size_split_started_with_enter(desktop, program, tmp):
    app, work = make_dirs(tmp)
    write(os.path.join(app, "Trelvo.Opx"), QUIET_OPTIONS)
    source = os.urandom(3000)
    write(os.path.join(work, "src.bin"), source)
    trelvo = Trelvo(desktop, program, app, work)
    try:
        trelvo.click_panel(5280, 240, 615, 495)  # 选择文件
        picker = desktop.wait_in_front("请选择要切割的文件", "the picker")
        # A click on the main window (its bottom left corner, which the
        # centred picker leaves uncovered) leaves the picker in front: the
        # next clicks, on the picker, must reach it.
        trelvo.click(trelvo.main, 60, 4320, 60, 60)
        stack = [w for w, _ in desktop.windows()]
        assert stack.index(picker) > stack.index(trelvo.main), \
            f"the picker lies behind the main window: {desktop.windows()}"
        # The file list (3120, 600) shows src.bin as its first row.
        desktop.click(picker, trelvo.px(3120) + 30, trelvo.px(600) + 8, twice=True)
        desktop.wait_gone(picker, "the picker")
        # Into the size box's text, then typed keys and Enter; the keys go
        # where the focus is, so the window manager must have given it back.
        trelvo.click_panel(2280, 1800, 1200, 300)
        wait_for(lambda: desktop.active() == trelvo.main, "the main window to take the focus")
        desktop.type("1")
        desktop.key("Return")
        pieces = [os.path.join(work, f"src.bin.00{k}") for k in (1, 2, 3)]
        wait_for(lambda: [len(read_or_none(p) or b"") for p in pieces] == [1024, 1024, 952],
                 "pieces of 1,024 bytes")
        assert b"".join(read(p) for p in pieces) == source, "the pieces do not make the source"
        assert not os.path.exists(os.path.join(work, "src.bin.004"))
    finally:
        trelvo.close()


def overwrite_question_answered_no_keeps_the_dialog_in_front(desktop, program, tmp):
    app, work = make_dirs(tmp)
    write(os.path.join(app, "Trelvo.Opx"), QUIET_OPTIONS)
    write(os.path.join(app, "x.001"), b"ab")
    write(os.path.join(app, "x.002"), b"c")
    write(os.path.join(app, "x"), b"old")
    trelvo = Trelvo(desktop, program, app, work)  # opens with the series beside it
    try:
        saver = trelvo.join_where_proposed()
        # The key goes where the focus is: only once the question has it.
        question = desktop.wait_in_front(MESSAGE_TITLE, "the overwrite question", exact=True)
        assert_centred(desktop, question, desktop.frame(saver)[0], "the destination dialog")
        desktop.key("n")  # 否(&N)
        desktop.wait_gone(question, "the overwrite question")
        wait_for(lambda: desktop.active() == saver, "the focus back in the destination dialog")
        stack = [w for w, _ in desktop.windows()]
        assert stack.index(saver) > stack.index(trelvo.main), \
            f"the dialog lies behind the main window: {desktop.windows()}"
        assert read(os.path.join(app, "x")) == b"old"
        trelvo.click(saver, 3240, 2760, 1455, 300)  # 取消
        desktop.wait_gone(saver, "the destination dialog")
    finally:
        trelvo.close()


def a_series_swapped_to_free_mode_joins_as_the_series(desktop, program, tmp):
    app, work = make_dirs(tmp)
    write(os.path.join(app, "Trelvo.Opx"), QUIET_OPTIONS)
    write(os.path.join(app, "x.001"), b"ab")
    write(os.path.join(app, "x.002"), b"c")
    trelvo = Trelvo(desktop, program, app, work)  # opens with the series beside it
    try:
        trelvo.click_panel(4920, 120, 975, 375)  # 合并*.001 …
        picker = desktop.wait_in_front("选择要合并的文件", "the picker")
        trelvo.click(picker, 3960, 3360, 1575, 300)  # … and 取消: the free mode
        desktop.wait_gone(picker, "the picker")
        trelvo.join_where_proposed()
        wait_for(lambda: read_or_none(os.path.join(app, "x")) == b"abc", "the joined file x")
        assert desktop.window(MESSAGE_TITLE, exact=True) is None, "a question was asked"
        assert read(os.path.join(app, "x.001")) == b"ab", "a piece was replaced"
    finally:
        trelvo.close()


def a_split_through_the_dialogs_from_the_keyboard(desktop, program, tmp):
    app, work = make_dirs(tmp)
    write(os.path.join(app, "Trelvo.Opx"), QUIET_OPTIONS)
    source = os.urandom(3000)
    write(os.path.join(work, "src.bin"), source)
    os.makedirs(os.path.join(work, "out"))
    trelvo = Trelvo(desktop, program, app, work)
    try:
        trelvo.click_panel(5280, 240, 615, 495)  # 选择文件, then Esc
        picker = desktop.wait_in_front("请选择要切割的文件", "the picker")
        desktop.key("Escape")
        desktop.wait_gone(picker, "the picker")
        wait_for(lambda: desktop.active() == trelvo.main, "the main window to take the focus")

        trelvo.click_panel(5280, 240, 615, 495)  # 选择文件 again
        picker = desktop.wait_in_front("请选择要切割的文件", "the picker")
        for key in ("Tab", "Tab", "Down", "Return"):  # past the folders to src.bin, taken
            desktop.key(key)
        desktop.wait_gone(picker, "the picker")
        wait_for(lambda: desktop.active() == trelvo.main, "the main window to take the focus")

        trelvo.click_panel(5280, 840, 615, 495)  # 保存
        saver = desktop.wait_in_front("保存", "the destination dialog", exact=True)
        # From the folder box into the folder list, down to out, opened;
        # back in the box, Enter presses 确定, which only opening a folder
        # makes usable.
        for key in ("Tab", "Down", "Return", "shift+Tab", "Return"):
            desktop.key(key)
        desktop.wait_gone(saver, "the destination dialog")

        split_by_typed_kilobyte(desktop, trelvo, os.path.join(work, "out", "src.bin"), source)
        assert not os.path.exists(os.path.join(work, "src.bin.001")), "pieces beside the source"
    finally:
        trelvo.close()


def closing_the_window_ends_the_process_at_once(desktop, program, tmp):
    app, work = make_dirs(tmp)
    trelvo = Trelvo(desktop, program, app, work)
    try:
        desktop.run(["wmctrl", "-i", "-c", hex(trelvo.main)])  # the close box
        wait_for(lambda: trelvo.process.poll() is not None, "the process to end", timeout=3.0)
        assert trelvo.process.returncode == 0
        assert len(read(os.path.join(app, "Trelvo.Opx"))) == 12, "the options were not saved"
    finally:
        trelvo.close()


def a_long_series_beside_the_program_is_listed_at_once(desktop, program, tmp):
    app, work = make_dirs(tmp)
    write(os.path.join(app, "Trelvo.Opx"), QUIET_OPTIONS)
    pieces = 20000
    for k in range(1, pieces + 1):
        write(os.path.join(app, "x.%03d" % k), b"%c" % (k % 256))
    started = time.monotonic()
    trelvo = Trelvo(desktop, program, app, work)  # opens with the series beside it
    try:
        # 开始合并 does nothing while the series is still being read: it is
        # pressed again until the destination dialog answers.
        def dialog():
            trelvo.click_panel(4680, 1680, 1335, 495)
            try:
                return wait_for(lambda: desktop.window("保存", exact=True), "the dialog", 1)
            except AssertionError:
                return None
        wait_for(dialog, "the destination dialog, the series read", 5)
        listed = time.monotonic() - started
        assert listed < 5, f"the series took {listed:.1f} s to be listed"
        saver = desktop.wait_in_front("保存", "the destination dialog", exact=True)
        trelvo.click(saver, 1680, 2760, 1455, 300)  # 确定 on what is proposed
        whole = bytes(k % 256 for k in range(1, pieces + 1))
        wait_for(lambda: read_or_none(os.path.join(app, "x")) == whole,
                 "the joined file x, every piece in it")
    finally:
        trelvo.close()

def the_start_up_message_opens_centred_on_the_screen(desktop, program, tmp):
    app, work = make_dirs(tmp)
    # A value no option box holds: the options file is damaged, which the
    # program says before its window is shown.
    write(os.path.join(app, "Trelvo.Opx"), bytes([3, 0]) + bytes(10))
    shutil.copy2(program, os.path.join(app, "trelvo"))
    process = desktop.spawn("trelvo", [os.path.join(app, "trelvo")], cwd=work)
    try:
        box = desktop.wait_in_front(MESSAGE_TITLE, "the damaged-options message", exact=True)
        screen_width, screen_height = desktop.screen()
        assert_centred(desktop, box, (0, 0, screen_width, screen_height), "the screen")
        assert desktop.window(MAIN_TITLE) is None, "the main window is shown"
        desktop.key("Return")
        wait_for(lambda: process.poll() is not None, "the program to end")
    finally:
        if process.poll() is None:
            process.kill()
            process.wait()


def a_first_piece_given_at_start_opens_its_series(desktop, program, tmp):
    app, work = make_dirs(tmp)
    write(os.path.join(app, "Trelvo.Opx"), QUIET_OPTIONS)
    # A series beside the program too: the file asked for wins.
    write(os.path.join(app, "beside.001"), b"other")
    folder = os.path.join(work, "相册")
    os.makedirs(folder)
    data = os.urandom(5000)
    for k in range(3):
        write(os.path.join(folder, "photo.jpg.%03d" % (k + 1)), data[k * 2048:(k + 1) * 2048])
    # Relative, as typed in a terminal in `work`; a file manager gives a full path.
    trelvo = Trelvo(desktop, program, app, work, args=[os.path.join("相册", "photo.jpg.001")])
    try:
        trelvo.join_where_proposed()
        joined = os.path.join(folder, "photo.jpg")
        wait_for(lambda: read_or_none(joined) == data, "the joined file photo.jpg beside its pieces")
        assert not os.path.exists(os.path.join(app, "beside")), "the series beside the program was joined"
    finally:
        trelvo.close()


def any_other_file_given_at_start_is_the_split_source(desktop, program, tmp):
    app, work = make_dirs(tmp)
    write(os.path.join(app, "Trelvo.Opx"), QUIET_OPTIONS)
    os.makedirs(os.path.join(work, "in"))
    source = os.urandom(2500)
    write(os.path.join(work, "in", "notes.txt"), source)
    trelvo = Trelvo(desktop, program, app, tmp, args=[os.path.join(work, "in", "notes.txt")])
    try:
        split_by_typed_kilobyte(desktop, trelvo, os.path.join(work, "in", "notes.txt"), source)
    finally:
        trelvo.close()


def closed_standard_streams_are_no_files_of_its_own(desktop, program, tmp):
    """Started with its standard input, output and error closed, and told of
    a second file (which it says on the standard error it leaves alone): the
    display connection and the files it opens never take their numbers, so
    nothing it prints goes into them, and a split's pieces are exact."""
    app, work = make_dirs(tmp)
    write(os.path.join(app, "Trelvo.Opx"), QUIET_OPTIONS)
    os.makedirs(os.path.join(work, "in"))
    source = os.urandom(2500)
    notes = os.path.join(work, "in", "notes.txt")
    write(notes, source)
    trelvo = Trelvo(desktop, program, app, tmp, args=[notes, notes], closed=(0, 1, 2))
    try:
        held = [os.readlink(f"/proc/{trelvo.process.pid}/fd/{fd}") for fd in (0, 1, 2)]
        assert held == ["/dev/null"] * 3, f"the standard descriptors hold {held}"
        split_by_typed_kilobyte(desktop, trelvo, notes, source)
    finally:
        trelvo.close()


def a_missing_file_given_at_start_is_told_and_the_window_opens(desktop, program, tmp):
    app, work = make_dirs(tmp)
    shutil.copy2(program, os.path.join(app, "trelvo"))
    os.makedirs(os.path.join(work, "folder.001"))
    for name in ("gone.001", "folder.001"):  # nothing there; no file there
        options = stale_options(app)
        process = desktop.spawn("trelvo", [os.path.join(app, "trelvo"), name], cwd=work)
        try:
            box = desktop.wait_in_front(MESSAGE_TITLE, f"the message on {name}", exact=True)
            desktop.key("Return")
            desktop.wait_gone(box, "the message")
            main = desktop.wait_in_front(MAIN_TITLE, "the main window")
            assert process.poll() is None, f"the program ended after the message on {name}"
            desktop.run(["wmctrl", "-i", "-c", hex(main)])  # the close box
            wait_for(lambda: process.poll() is not None, "the process to end")
            assert process.returncode == 0, f"status {process.returncode}"
            assert os.path.getmtime(options) > 946684800, "the options were not saved"
            assert sorted(os.listdir(work)) == ["folder.001"], f"{work} holds {os.listdir(work)}"
        finally:
            if process.poll() is None:
                process.kill()
                process.wait()


def an_installed_program_keeps_its_options_in_the_users_folder(desktop, program, tmp):
    """For the program of an unpacked package (tests/packaging): run where it
    lies, by this user (root in a container too), it writes nothing there."""
    app = os.path.dirname(program)
    home = os.path.join(tmp, "home")
    os.makedirs(home)
    before = sorted(os.listdir(app))
    env = dict(desktop.env, HOME=home)
    env.pop("XDG_CONFIG_HOME", None)
    trelvo = Trelvo(desktop, program, app, tmp, env=env)
    try:
        desktop.run(["wmctrl", "-i", "-c", hex(trelvo.main)])  # the close box
        wait_for(lambda: trelvo.process.poll() is not None, "the process to end")
        assert trelvo.process.returncode == 0, f"status {trelvo.process.returncode}"
        options = os.path.join(home, ".config", "trelvo", "Trelvo.Opx")
        assert len(read_or_none(options) or b"") == 12, "no options in the user's folder"
        assert sorted(os.listdir(app)) == before, f"the program's folder holds {sorted(os.listdir(app))}"
    finally:
        trelvo.close()


def make_sparse(path, size):
    """A file of `size` bytes that takes no disk until copied."""
    with open(path, "wb") as f:
        f.truncate(size)


def stale_options(app):
    """An options file older than any the program writes now; its time tells."""
    path = os.path.join(app, "Trelvo.Opx")
    write(path, QUIET_OPTIONS)
    os.utime(path, (946684800, 946684800))
    return path


def close_and_wait_for_the_end(desktop, trelvo, options):
    desktop.run(["wmctrl", "-i", "-c", hex(trelvo.main)])  # the close box
    wait_for(lambda: trelvo.process.poll() is not None, "the process to end", timeout=3.0)
    assert trelvo.process.returncode == 0, f"status {trelvo.process.returncode}"
    assert len(read(options)) == 12 and os.path.getmtime(options) > 946684800, \
        "the options were not saved"


def holds_a_new_file_in(pid, folder, known):
    """True once process `pid` has a file open in `folder` with data in it
    that is none of `known` (the staged output of a join has no name yet)."""
    fds = f"/proc/{pid}/fd"
    try:
        entries = os.listdir(fds)
    except OSError:
        return False
    for fd in entries:
        try:
            target = os.readlink(os.path.join(fds, fd))
            size = os.stat(os.path.join(fds, fd)).st_size
        except OSError:
            continue
        if target.startswith(folder + os.sep) and size > 0 and \
                os.path.basename(target) not in known:
            return True
    return False


def staged(folder, name):
    """Whether a running split has written `name` where it stages its series."""
    return bool(glob.glob(os.path.join(glob.escape(folder), ".trelvo-split-*", name)))


def start_a_long_split(desktop, trelvo, work):
    """Splits src.bin, the first file in `work`, into pieces of 1 KB, and
    returns once the split is writing them."""
    trelvo.click_panel(5280, 240, 615, 495)  # 选择文件
    picker = desktop.wait_in_front("请选择要切割的文件", "the picker")
    desktop.click(picker, trelvo.px(3120) + 30, trelvo.px(600) + 8, twice=True)
    desktop.wait_gone(picker, "the picker")
    trelvo.click_panel(2280, 1800, 1200, 300)  # the size box
    wait_for(lambda: desktop.active() == trelvo.main, "the main window to take the focus")
    desktop.type("1")
    desktop.key("Return")
    wait_for(lambda: staged(work, "src.bin.003"), "the split to be writing pieces")


def closing_during_a_split_stops_it_and_leaves_no_piece(desktop, program, tmp):
    app, work = make_dirs(tmp)
    options = stale_options(app)
    size = 256 << 20  # 262,144 pieces of 1 KiB
    make_sparse(os.path.join(work, "src.bin"), size)
    trelvo = Trelvo(desktop, program, app, work)
    try:
        start_a_long_split(desktop, trelvo, work)
        close_and_wait_for_the_end(desktop, trelvo, options)
        left = sorted(os.listdir(work))
        assert left == ["src.bin"], f"the split left {left[:5]} ({len(left)} names)"
        assert os.path.getsize(os.path.join(work, "src.bin")) == size
    finally:
        trelvo.close()


def closing_during_a_long_split_hides_the_window_at_once(desktop, program, tmp):
    """Tens of thousands of pieces written take a while to remove; the
    window goes at the close, and the process once they are gone."""
    app, work = make_dirs(tmp)
    options = stale_options(app)
    make_sparse(os.path.join(work, "src.bin"), 64 << 20)  # 65,536 pieces of 1 KiB
    trelvo = Trelvo(desktop, program, app, work)
    try:
        start_a_long_split(desktop, trelvo, work)
        wait_for(lambda: staged(work, "src.bin.40000"), "the split to have written 40,000 pieces",
                 timeout=120)
        desktop.run(["wmctrl", "-i", "-c", hex(trelvo.main)])  # the close box
        closed = time.monotonic()
        wait_for(lambda: trelvo.main not in [w for w, _ in desktop.windows()],
                 "the window to go", timeout=TIMEOUT)
        gone = time.monotonic() - closed
        running = trelvo.process.poll() is None
        wait_for(lambda: trelvo.process.poll() is not None, "the process to end", timeout=120)
        ended = time.monotonic() - closed
        assert gone <= 0.5 and running, \
            f"the window went {gone:.2f} s after the close, the process {ended:.2f} s"
        assert trelvo.process.returncode == 0, f"status {trelvo.process.returncode}"
        assert os.path.getmtime(options) > 946684800, "the options were not saved"
        left = sorted(os.listdir(work))
        assert left == ["src.bin"], f"the split left {left[:5]} ({len(left)} names)"
    finally:
        trelvo.close()


def a_tab_pressed_during_a_split_switches_the_panel(desktop, program, tmp):
    app, work = make_dirs(tmp)
    write(os.path.join(app, "Trelvo.Opx"), QUIET_OPTIONS)
    size = 64 << 20  # 65,536 pieces of 1 KiB: seconds of work
    pieces = size >> 10
    make_sparse(os.path.join(work, "src.bin"), size)
    first = os.path.join(work, "src.bin.001")  # put in place last, when the split is done
    trelvo = Trelvo(desktop, program, app, work)
    try:
        start_a_long_split(desktop, trelvo, work)
        trelvo.click(trelvo.main, 1200, 1680, 975, 255)  # the 合并 tab
        assert not os.path.exists(first), "the split ended before the tab was pressed"
        wait_for(lambda: os.path.exists(first), "the split to end", timeout=120)
        names = [n for n in os.listdir(work) if n.startswith("src.bin.")]
        assert len(names) == pieces, f"{len(names)} pieces"
        assert all(os.path.getsize(os.path.join(work, n)) == 1024 for n in names), \
            "a piece of another size"
        # The join panel is in front: where the split panel has 选择文件,
        # it has 合并*.001, which opens the picker of a join. A click while
        # the split is still ending is refused, so it is clicked until a
        # picker comes; but a picker reading a folder of 65,536 files takes
        # seconds on a loaded machine, and a click before it came would land
        # on it: each click is given the time a picker may need.
        def a_picker():
            trelvo.click_panel(4920, 120, 975, 375)
            try:
                return wait_for(lambda: desktop.window("选择要合并的文件") or
                                desktop.window("请选择要切割的文件"), "a picker", TIMEOUT / 3)
            except AssertionError:
                return None
        picker = wait_for(a_picker, "a picker, the split over", timeout=2 * TIMEOUT)
        assert desktop.window("请选择要切割的文件") is None, "the split panel is in front"
        assert picker == desktop.window("选择要合并的文件")
    finally:
        trelvo.close()


def closing_during_a_join_stops_it_and_changes_nothing(desktop, program, tmp):
    app, work = make_dirs(tmp)
    options = stale_options(app)
    size = 16 << 30
    pieces = ["x.001", "x.002"]
    for name in pieces:
        make_sparse(os.path.join(app, name), size)
    trelvo = Trelvo(desktop, program, app, work)  # opens with the series beside it
    try:
        trelvo.join_where_proposed()  # x beside the pieces
        wait_for(lambda: holds_a_new_file_in(trelvo.process.pid, app, pieces),
                 "the join to be writing")
        close_and_wait_for_the_end(desktop, trelvo, options)
        assert sorted(os.listdir(app)) == ["Trelvo.Opx", "trelvo"] + pieces, \
            f"the folder holds {sorted(os.listdir(app))}"
        for name in pieces:
            assert os.path.getsize(os.path.join(app, name)) == size, f"{name} changed"
    finally:
        trelvo.close()


SCENARIOS = {
    "startup-message-centred": the_start_up_message_opens_centred_on_the_screen,
    "close-during-split": closing_during_a_split_stops_it_and_leaves_no_piece,
    "close-during-long-split": closing_during_a_long_split_hides_the_window_at_once,
    "close-during-join": closing_during_a_join_stops_it_and_changes_nothing,
    "tab-during-split": a_tab_pressed_during_a_split_switches_the_panel,
    "typed-split-enter": typed_size_split_started_with_enter,
    "overwrite-no": overwrite_question_answered_no_keeps_the_dialog_in_front,
    "series-in-free-mode": a_series_swapped_to_free_mode_joins_as_the_series,
    "close-ends-process": closing_the_window_ends_the_process_at_once,
    "keyboard-dialogs": a_split_through_the_dialogs_from_the_keyboard,
    "long-series": a_long_series_beside_the_program_is_listed_at_once,
    "open-first-piece": a_first_piece_given_at_start_opens_its_series,
    "open-other-file": any_other_file_given_at_start_is_the_split_source,
    "open-missing-file": a_missing_file_given_at_start_is_told_and_the_window_opens,
    "closed-standard-streams": closed_standard_streams_are_no_files_of_its_own,
    # Only for an installed program (tests/packaging/package_test.py).
    "installed-options": an_installed_program_keeps_its_options_in_the_users_folder,
}


def make_dirs(tmp):
    app = os.path.join(tmp, "program")
    work = os.path.join(tmp, "work")
    os.makedirs(app)
    os.makedirs(work)
    return app, work


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("scenario", choices=sorted(SCENARIOS) + ["all"])
    args = parser.parse_args()
    names = sorted(set(SCENARIOS) - {"installed-options"}) if args.scenario == "all" \
        else [args.scenario]
    failed = 0
    for name in names:
        tmp = tempfile.mkdtemp(prefix="trelvo-e2e-")
        try:
            with Desktop() as desktop:
                SCENARIOS[name](desktop, os.path.abspath(args.program), tmp)
            print(f"PASS {name}")
        except AssertionError as problem:
            failed += 1
            print(f"FAIL {name}: {problem}")
        finally:
            shutil.rmtree(tmp, ignore_errors=True)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
