"""Driving the PMD-85 programs under a virtual X server: start a program, find its window, press
keys with xdotool, capture the screen with xwd and ImageMagick, read the picture back as video
bytes and as text in the monitor's own character set, and end the run with Esc."""

import os
import subprocess
import sys
import time

# Palette entries as the library shows them: component c becomes (c << 2) | (c >> 4).
def shown_level(c):
    return (c << 2) | (c >> 4)

BLACK = 0
NORMAL = shown_level(47)  # palette entry 1
BRIGHT = shown_level(63)  # palette entry 2

# The firmware image the build embedded (from its ROM_DIR), for the monitor's character set.
ROM_PATH = os.environ.get("PMD_ROM", "")
PICTURE_W, PICTURE_H = 288, 256


# The most recent capture, saved when a case fails.
last_capture = None


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def run(cmd, **kw):
    return subprocess.run(cmd, check=True, capture_output=True, text=True, **kw).stdout


# ---- Programs ---------------------------------------------------------------------------------

def viewable_window(width, height):
    """The id and absolute position of a mapped window of the given size, or None."""
    tree = run(["xwininfo", "-root", "-tree"])
    for line in tree.splitlines():
        parts = line.split()
        if not parts or not parts[0].startswith("0x"):
            continue
        if not any(p.startswith(f"{width}x{height}+") for p in parts):
            continue
        info = run(["xwininfo", "-id", parts[0]])
        if "IsViewable" not in info:
            continue
        fields = dict(l.strip().split(":", 1) for l in info.splitlines() if ":" in l)
        return parts[0], int(fields["Absolute upper-left X"]), int(fields["Absolute upper-left Y"])
    return None


class Program:
    """A running program and the window that shows its picture: pmd85-window shows it in a
    288x256 window, pmd85-full at 176,72 of its 640x400 screen."""

    def __init__(self, path, args=(), full=False, window_timeout=15.0):
        self.name = os.path.basename(path)
        self.proc = subprocess.Popen([path, *args], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.size = (640, 400) if full else (PICTURE_W, PICTURE_H)
        self.offset = (176, 72) if full else (0, 0)
        found = None
        deadline = time.time() + window_timeout
        while found is None and time.time() < deadline:
            if self.proc.poll() is not None:
                out, err = self.proc.communicate()
                raise Failure(f"{self.name} ended early with status {self.proc.returncode}: {err.decode().strip()}")
            found = viewable_window(*self.size)
            if found is None:
                time.sleep(0.1)
        if found is None:
            self.proc.kill()  # only the program this test started, by its own id
            self.proc.communicate()
            raise Failure(f"no {self.size[0]}x{self.size[1]} window of {self.name} appeared")
        self.window, self.x, self.y = found

    def focus(self):
        run(["xdotool", "windowfocus", "--sync", self.window])

    def key(self, keysym, hold=0.06, after=0.06):
        """Holds one key (an X keysym name, or a raw keycode as a number) for `hold` seconds."""
        self.focus()
        run(["xdotool", "keydown", str(keysym)])
        time.sleep(hold)
        run(["xdotool", "keyup", str(keysym)])
        time.sleep(after)

    def chord(self, modifier, keysym, hold=0.08):
        """Holds `modifier`, presses `keysym`, releases both."""
        self.focus()
        run(["xdotool", "keydown", modifier])
        time.sleep(0.05)
        run(["xdotool", "keydown", keysym])
        time.sleep(hold)
        run(["xdotool", "keyup", keysym])
        time.sleep(0.05)
        run(["xdotool", "keyup", modifier])
        time.sleep(0.06)

    def type_text(self, text, hold=0.08, after=0.10):
        """Types letters, digits and spaces (the monitor's keys without Shift)."""
        for ch in text:
            self.key(keysym_of(ch), hold, after)

    def alive(self):
        return self.proc.poll() is None

    def quit(self, timeout=10.0):
        """Ends the run with Esc; returns the exit status and the console output."""
        if self.alive():
            self.key("Escape", hold=0.15)
        try:
            out, err = self.proc.communicate(timeout=timeout)
        except subprocess.TimeoutExpired:
            # Only the program this test started, by its own id.
            self.proc.kill()
            out, err = self.proc.communicate()
            raise Failure(f"{self.name} did not end on Esc")
        return self.proc.returncode, out.decode(), err.decode()


def keysym_of(ch):
    if ch == " ":
        return "space"
    if ch.isalnum():
        return ch.lower()
    names = {",": "comma", ".": "period", "/": "slash", "-": "minus", "=": "equal", ";": "semicolon",
             "'": "apostrophe"}
    return names[ch]


# ---- Screen -----------------------------------------------------------------------------------

def capture_picture(program, stamps=None):
    """The program's 288x256 picture as rows of grey levels."""
    return capture(program.x + program.offset[0], program.y + program.offset[1], stamps=stamps)


def capture(x=0, y=0, w=PICTURE_W, h=PICTURE_H, stamps=None):
    """The screen's rectangle as rows of grey levels (the picture has only grey colours; a pixel
    that is not grey is an error). With `stamps`, appends the monotonic times just before and
    after the X server was asked for the picture: it is of a moment between the two."""
    before = time.monotonic()
    xwd = subprocess.run(["xwd", "-root", "-silent"], check=True, capture_output=True).stdout
    if stamps is not None:
        stamps.append((before, time.monotonic()))
    data = subprocess.run(["convert", "xwd:-", "-crop", f"{w}x{h}+{x}+{y}", "+repage", "-depth", "8", "rgb:-"],
                          input=xwd, check=True, capture_output=True).stdout
    check(len(data) == w * h * 3, f"captured {len(data)} bytes, wanted {w}x{h} pixels")
    global last_capture
    rows = []
    for row in range(h):
        line = []
        for col in range(w):
            i = (row * w + col) * 3
            r, g, b = data[i], data[i + 1], data[i + 2]
            check(r == g == b, f"pixel {col},{row} is not grey: {r},{g},{b}")
            line.append(r)
        rows.append(line)
    last_capture = rows
    return rows


def video_bytes(rows):
    """The picture read back as video RAM bytes (bits 0-5 pixels, bit 6 bright); 256 lines of 48."""
    lines = []
    for y in range(PICTURE_H):
        line = []
        for i in range(48):
            byte, levels = 0, set()
            for j in range(6):
                v = rows[y][i * 6 + j]
                check(v in (BLACK, NORMAL, BRIGHT), f"pixel {i * 6 + j},{y} has level {v}")
                if v:
                    byte |= 1 << j
                    levels.add(v)
            check(len(levels) <= 1, f"byte {i} of line {y} mixes brightness levels")
            if BRIGHT in levels:
                byte |= 0x40
            line.append(byte)
        lines.append(line)
    return lines


def wait_for(program, predicate, timeout=10.0, interval=0.2):
    """Captures the picture until predicate(rows) holds; returns the last capture and whether
    it held."""
    deadline = time.time() + timeout
    while True:
        rows = capture_picture(program)
        if predicate(rows):
            return rows, True
        if time.time() > deadline:
            return rows, False
        time.sleep(interval)


def dump(rows, path):
    """Saves a capture as a PGM file to look at when a test fails."""
    with open(path, "wb") as f:
        f.write(f"P5 {len(rows[0])} {len(rows)} 255\n".encode())
        for line in rows:
            f.write(bytes(line))


def main(cases):
    """Runs the case named by the first argument."""
    name = sys.argv[1] if len(sys.argv) > 1 else ""
    if name not in cases:
        print(f"unknown case {name!r}; cases: {', '.join(cases)}", file=sys.stderr)
        return 2
    try:
        cases[name]()
    except Failure as e:
        print(f"FAIL {name}: {e}", file=sys.stderr)
        if last_capture is not None:
            path = os.path.abspath(f"e2e_{name}_last.pgm")
            dump(last_capture, path)
            print(f"last capture saved as {path}", file=sys.stderr)
        return 1
    print(f"ok {name}")
    return 0


# ---- Text in the monitor's character set ------------------------------------------------------

def rom_font():
    """The monitor's character set: glyphs of characters 0x20-0x5F, eight row bytes each, at
    offset 0x600 of the firmware (machine address 0x8600)."""
    with open(ROM_PATH, "rb") as f:
        rom = f.read()
    glyphs = {}
    for code in range(0x20, 0x60):
        glyph = tuple(rom[0x600 + (code - 0x20) * 8 + i] for i in range(8))
        glyphs.setdefault(glyph, chr(code))
    return glyphs


def text_line(vb, top, font):
    """The 48 character cells whose eight pixel rows start at line `top`, as text ('?' for a
    cell that is no glyph of the character set); brightness is ignored."""
    chars = []
    for i in range(48):
        glyph = tuple(vb[top + r][i] & 0x3F for r in range(8))
        chars.append(font.get(glyph, "?"))
    return "".join(chars)


def screen_text(vb, font):
    """Every non-blank text line of the picture: {top line: text}, for the cell rows where every
    cell is a glyph."""
    found = {}
    y = 0
    while y + 8 <= PICTURE_H:
        line = text_line(vb, y, font)
        if "?" not in line and line.strip():
            found[y] = line.rstrip()
            y += 8
        else:
            y += 1
    return found
