#!/usr/bin/env python3
"""End-to-end tests of spectrum-window and spectrum-full.

Each case starts its own virtual X server with xvfb-run, runs a real program on it, presses keys
with xdotool, captures the window (xwd piped to ImageMagick's convert) and compares the picture
with what the firmware or the test's own snapshot must show.

    e2e.py CASE --window PATH --full PATH --rom PATH --work DIR
"""

import argparse
import os
import shutil
import struct
import subprocess
import sys
import time

sys.dont_write_bytecode = True  # nothing written into the sources
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from e2e_rate import SlowReadings, rate_report, sampled_rate  # noqa: E402

START_LINE = "Running process... Press ESC for quit.\n"

# Palette index to the colour on screen: the programs set 6-bit components 51 (normal) and 63
# (bright), which the library shows as (c << 2) | (c >> 4): 207 and 255.
def palette_rgb(index):
    level = 207 if index < 8 else 255
    return (level if index & 2 else 0, level if index & 4 else 0, level if index & 1 else 0)


BLACK = palette_rgb(0)
WHITE = palette_rgb(7)


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


# ---- The Spectrum's screen, computed independently of the programs ------------------------------

def display_address(y):
    """First byte of screen line y in the display file (bits y7 y6 | y2 y1 y0 | y5 y4 y3)."""
    return 0x4000 | ((y & 0xC0) << 5) | ((y & 0x07) << 8) | ((y & 0x38) << 2)


def expected_picture(ram, border, flash_swapped):
    """The 320x200 picture of RAM (0x4000-0xFFFF as bytes) as RGB bytes, row by row."""
    border_rgb = bytes(palette_rgb(border))
    picture = bytearray(border_rgb * (320 * 200))
    for y in range(192):
        at = ((y + 4) * 320 + 32) * 3
        for cell in range(32):
            pixels = ram[display_address(y) + cell - 0x4000]
            attribute = ram[0x5800 + 32 * (y // 8) + cell - 0x4000]
            bright = 8 if attribute & 0x40 else 0
            ink = bytes(palette_rgb(bright + (attribute & 7)))
            paper = bytes(palette_rgb(bright + ((attribute >> 3) & 7)))
            if attribute & 0x80 and flash_swapped:
                ink, paper = paper, ink
            for bit in range(8):
                picture[at:at + 3] = ink if pixels & (0x80 >> bit) else paper
                at += 3
    return bytes(picture)


def rom_glyph(rom, char):
    """The 8 pixel rows of a character in the ROM's character set (0x20-0x7F, at 0x3D00)."""
    base = 0x3D00 + (char - 0x20) * 8
    return rom[base:base + 8]


def text_mismatch(image, rom, row, col, text, ink=BLACK, paper=WHITE):
    """None when the text stands at character row/column in the ROM's glyphs, else the first
    cell that differs. '©' is the Spectrum's character 0x7F."""
    for i, ch in enumerate(text):
        code = 0x7F if ch == "©" else ord(ch)
        glyph = rom_glyph(rom, code)
        for line in range(8):
            y = 4 + row * 8 + line
            for bit in range(8):
                x = 32 + (col + i) * 8 + bit
                want = ink if glyph[line] & (0x80 >> bit) else paper
                if image.pixel(x, y) != want:
                    return f"character {i} ({ch!r}) of {text!r} at row {row}: pixel {x},{y} is {image.pixel(x, y)}, not {want}"
    return None


# ---- Snapshots built by the tests -----------------------------------------------------------------

def sna(ram, pc, sp, border=0, iff=False, im=1, i=0x3F):
    """A 48K SNA: the header, then RAM with PC pushed below sp."""
    ram = bytearray(ram)
    sp = (sp - 2) & 0xFFFF
    ram[sp - 0x4000] = pc & 0xFF
    ram[sp + 1 - 0x4000] = pc >> 8
    header = bytes([i]) + bytes(18) + bytes([0x04 if iff else 0x00, 0]) + bytes(2)
    header += struct.pack("<H", sp) + bytes([im, border])
    assert len(header) == 27
    return header + bytes(ram)


def blank_ram(attribute=0x38):
    ram = bytearray(0xC000)
    for a in range(768):
        ram[0x1800 + a] = attribute
    return ram


def put(ram, address, code):
    ram[address - 0x4000:address - 0x4000 + len(code)] = bytes(code)


def colours_snapshot():
    """Every attribute 0-255 in the top eight character rows (FLASH and BRIGHT among them), each
    cell with set and clear pixels; border 1 in the header, changed to 5 by the program (OUT),
    which then loops with interrupts disabled."""
    ram = blank_ram()
    for y in range(64):
        for cell in range(32):
            ram[display_address(y) + cell - 0x4000] = 0xF0 | (y & 7)
    for a in range(256):
        ram[0x1800 + a] = a
    put(ram, 0x8000, [0x3E, 0x05, 0xD3, 0xFE, 0x18, 0xFE])  # LD A,5; OUT (0xFE),A; JR $
    return sna(ram, pc=0x8000, sp=0xFF00, border=1), ram, 5


# ---- Running a program ------------------------------------------------------------------------------

def run(command, **kwargs):
    return subprocess.run(command, check=True, capture_output=True, **kwargs)


class Image:
    def __init__(self, ppm):
        # P6 <width> <height> <maxval>, one whitespace byte, then RGB bytes.
        fields, at = [], 0
        while len(fields) < 4:
            while ppm[at:at + 1].isspace():
                at += 1
            if ppm[at:at + 1] == b"#":
                at = ppm.index(b"\n", at)
                continue
            end = at
            while not ppm[end:end + 1].isspace():
                end += 1
            fields.append(ppm[at:end])
            at = end
        check(fields[0] == b"P6" and fields[3] == b"255", f"capture is not an 8-bit PPM: {fields}")
        self.width, self.height = int(fields[1]), int(fields[2])
        self.data = ppm[at + 1:at + 1 + self.width * self.height * 3]
        check(len(self.data) == self.width * self.height * 3, "capture is cut short")

    def pixel(self, x, y):
        i = (y * self.width + x) * 3
        return tuple(self.data[i:i + 3])


class Program:
    """A running program with its window; ended by Esc, which must give status 0."""

    last_capture = None  # the latest xwd capture of any program, kept for a failure's report

    def __init__(self, path, args=(), work=".", size=(320, 200)):
        self.stdout_path = os.path.join(work, "stdout.txt")
        self.stderr_path = os.path.join(work, "stderr.txt")
        self.out = open(self.stdout_path, "w")
        self.err = open(self.stderr_path, "w")
        self.process = subprocess.Popen([path, *args], stdout=self.out, stderr=self.err)
        try:
            self.window = self._find_window(*size)
            run(["xdotool", "windowfocus", "--sync", self.window], timeout=10)
        except BaseException:
            self.kill()
            raise

    def _find_window(self, width, height, timeout=15):
        """The program's visible window of the given size: its own top-level window, or, in a
        full-screen mode, the library's screen window without a name."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            check(self.process.poll() is None, f"the program ended early with status {self.process.returncode}")
            candidates = []
            for query in (["--class", "allegro"], ["--name", ""]):
                found = subprocess.run(["xdotool", "search", "--onlyvisible", *query], capture_output=True, text=True)
                candidates += found.stdout.split()
            for window in candidates:
                geometry = subprocess.run(["xdotool", "getwindowgeometry", "--shell", window],
                                          capture_output=True, text=True).stdout
                values = dict(line.split("=", 1) for line in geometry.split() if "=" in line)
                if values.get("WIDTH") == str(width) and values.get("HEIGHT") == str(height):
                    return window
            time.sleep(0.1)
        raise Failure(f"no {width}x{height} program window appeared")

    def capture(self, stamps=None):
        """The window's picture. With `stamps`, appends the monotonic times just before and after
        the X server was asked for it: the picture is of a moment between the two."""
        before = time.monotonic()
        xwd = subprocess.run(["xwd", "-id", self.window, "-silent"], check=True, capture_output=True, timeout=10)
        if stamps is not None:
            stamps.append((before, time.monotonic()))
        Program.last_capture = xwd.stdout
        ppm = subprocess.run(["convert", "xwd:-", "ppm:-"], input=xwd.stdout, check=True, capture_output=True,
                             timeout=10)
        return Image(ppm.stdout)

    def wait_for(self, test, what, timeout=20, interval=0.1):
        """Captures until test(image) gives None; else fails with its last answer."""
        deadline = time.monotonic() + timeout
        answer = "no capture"
        while time.monotonic() < deadline:
            check(self.process.poll() is None, f"the program ended early with status {self.process.returncode}")
            image = self.capture()
            answer = test(image)
            if answer is None:
                return image
            time.sleep(interval)
        raise Failure(f"{what}: {answer}")

    def keydown(self, *keys):
        run(["xdotool", "keydown", *keys], timeout=10)

    def keyup(self, *keys):
        run(["xdotool", "keyup", *keys], timeout=10)

    def tap(self, *keys, hold=0.08, gap=0.15):
        """Holds the keys together (in order) for `hold` seconds, then releases them."""
        self.keydown(*keys)
        time.sleep(hold)
        self.keyup(*reversed(keys))
        time.sleep(gap)

    def quit(self):
        """Esc ends the program with status 0 and the start-up line as the only output."""
        self.tap("Escape")
        try:
            status = self.process.wait(timeout=15)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
            raise Failure("the program did not end on Esc")
        self.out.close()
        self.err.close()
        check(status == 0, f"status {status} after Esc")
        with open(self.stdout_path) as f:
            output = f.read()
        check(output == START_LINE, f"console output {output!r}")

    def kill(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()


def picture_mismatch(image, expected, top=0):
    """None when the rows from `top` on hold the expected 320-pixel-wide RGB picture."""
    check(image.width == 320, f"window is {image.width} pixels wide, not 320")
    start = top * 320 * 3
    got = image.data[start:start + len(expected)]
    if got == expected:
        return None
    i = next((i for i in range(min(len(got), len(expected))) if got[i] != expected[i]), len(got)) // 3
    x, y = i % 320, i // 320
    return f"pixel {x},{y + top} is {tuple(got[i * 3:i * 3 + 3])}, expected {tuple(expected[i * 3:i * 3 + 3])}"


def window_size(image, width, height):
    check((image.width, image.height) == (width, height), f"window is {image.width}x{image.height}, not {width}x{height}")


# ---- The cases ----------------------------------------------------------------------------------------

def power_on_mismatch(rom):
    """The ROM's power-on screen: white border and paper, the copyright line at the bottom."""
    def test(image):
        message = text_mismatch(image, rom, 23, 0, "© 1982 Sinclair Research Ltd    ")
        if message:
            return message
        for y in range(200):
            for x in range(320):
                inside_text_row = 4 + 23 * 8 <= y < 4 + 24 * 8 and 32 <= x < 288
                if not inside_text_row and image.pixel(x, y) != WHITE:
                    return f"pixel {x},{y} is {image.pixel(x, y)}, not white"
        return None
    return test


def case_power_on(args):
    """No snapshot: the ROM starts as at power-on and prints its copyright line."""
    p = Program(args.window, work=args.work)
    try:
        window_size(p.capture(), 320, 200)
        p.wait_for(power_on_mismatch(args.rom_bytes), "power-on screen")
        p.quit()
    finally:
        p.kill()


def case_basic_line(args):
    """PRINT 6*7 typed on the keyboard (P gives PRINT in K mode, SYMBOL SHIFT + B gives *)."""
    rom = args.rom_bytes
    p = Program(args.window, work=args.work)
    try:
        p.wait_for(power_on_mismatch(rom), "power-on screen")
        p.tap("p")
        p.tap("6")
        p.tap("62", "b")  # raw keycode 62: the right shift alone, SYMBOL SHIFT
        p.tap("7")
        p.wait_for(lambda image: text_mismatch(image, rom, 23, 0, "PRINT 6*7"), "the typed line")
        p.tap("Return")

        def result(image):
            return text_mismatch(image, rom, 0, 0, "42 ") or text_mismatch(image, rom, 23, 0, "0 OK, 0:1")
        p.wait_for(result, "the line's result")
        p.quit()
    finally:
        p.kill()


def expect_both_flash_phases(p, ram, border, top=0, timeout=30):
    """Captures until the picture has been seen exactly in both flash phases. Each phase lasts
    0.32 s; the pause between captures varies, so that captures which happen to take about a
    whole flash period (on a busy machine) cannot keep landing on the same phase."""
    swapped = expected_picture(ram, border, True)
    normal = expected_picture(ram, border, False)
    seen = set()
    last = None
    captures = 0
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline and len(seen) < 2:
        image = p.capture()
        a = picture_mismatch(image, swapped, top)
        b = picture_mismatch(image, normal, top)
        if a is None:
            seen.add("swapped")
        elif b is None:
            seen.add("normal")
        else:
            last = f"swapped phase: {a}; normal phase: {b}"
        captures += 1
        time.sleep(0.05 + 0.07 * (captures % 5))
    check(len(seen) == 2, f"flash phases seen in {captures} captures: {sorted(seen) or 'none'}; last difference: {last}")
    return image


def case_colours_and_flash(args):
    """A test-built snapshot: border set by OUT, all 256 attributes, FLASH seen in both phases."""
    snapshot, ram, border = colours_snapshot()
    path = os.path.join(args.work, "colours.sna")
    with open(path, "wb") as f:
        f.write(snapshot)
    p = Program(args.window, [path], work=args.work)
    try:
        window_size(p.capture(), 320, 200)
        expect_both_flash_phases(p, ram, border)
        p.quit()
    finally:
        p.kill()


def case_attached(args):
    """A copy of the program with "SNAB" and the snapshot appended runs the snapshot."""
    snapshot, ram, border = colours_snapshot()
    program = os.path.join(args.work, "spectrum-attached")
    with open(args.window, "rb") as f:
        own = f.read()
    with open(program, "wb") as f:
        f.write(own + b"SNAB" + snapshot)
    os.chmod(program, 0o755)
    p = Program(program, work=args.work)
    try:
        expect_both_flash_phases(p, ram, border)
        p.quit()
    finally:
        p.kill()


def case_attached_on_path(args):
    """An attached program started by its bare name through PATH still finds its own file:
    argv[0] is then only "spectrum-on-path", which names no file in the working folder."""
    snapshot, ram, border = colours_snapshot()
    folder = os.path.join(args.work, "on-path")
    os.makedirs(folder, exist_ok=True)
    program = os.path.join(folder, "spectrum-on-path")
    with open(args.window, "rb") as f:
        own = f.read()
    with open(program, "wb") as f:
        f.write(own + b"SNAB" + snapshot)
    os.chmod(program, 0o755)
    os.environ["PATH"] = folder + os.pathsep + os.environ.get("PATH", "")
    p = Program("spectrum-on-path", work=args.work)
    try:
        expect_both_flash_phases(p, ram, border)
        p.quit()
    finally:
        p.kill()


def case_full_screen(args):
    """spectrum-full shows the same picture in the top 200 rows of 320x240; the rest stays black."""
    snapshot, ram, border = colours_snapshot()
    path = os.path.join(args.work, "colours.sna")
    with open(path, "wb") as f:
        f.write(snapshot)
    p = Program(args.full, [path], work=args.work, size=(320, 240))
    try:
        image = p.capture()
        window_size(image, 320, 240)
        image = expect_both_flash_phases(p, ram, border)
        for y in range(200, 240):
            for x in range(320):
                check(image.pixel(x, y) == BLACK, f"row {y} drawn: pixel {x},{y} is {image.pixel(x, y)}")
        p.quit()
    finally:
        p.kill()


def case_kempston(args):
    """A program that copies port 0x1F to the screen's first byte; the keypad 5 and the cursor
    keys drive the joystick bits."""
    ram = blank_ram()
    put(ram, 0x8000, [0xDB, 0x1F, 0x32, 0x00, 0x40, 0x18, 0xF9])  # IN A,(0x1F); LD (0x4000),A; JR back
    path = os.path.join(args.work, "kempston.sna")
    with open(path, "wb") as f:
        f.write(sna(ram, pc=0x8000, sp=0xFF00, border=7))
    p = Program(args.window, [path], work=args.work)

    def shows(value):
        def test(image):
            got = 0
            for bit in range(8):
                got = (got << 1) | (image.pixel(32 + bit, 4) == BLACK)
            return None if got == value else f"port 0x1F reads 0x{got:02X}, not 0x{value:02X}"
        return test

    try:
        p.wait_for(shows(0x00), "joystick idle")
        for keys, value in [(["KP_Begin"], 0x10), (["Up"], 0x08), (["Down"], 0x04), (["Left"], 0x02),
                            (["Right"], 0x01), (["KP_Begin", "Up"], 0x18)]:
            p.keydown(*keys)
            try:
                p.wait_for(shows(value), f"holding {'+'.join(keys)}", timeout=5)
            finally:
                p.keyup(*keys)
            p.wait_for(shows(0x00), f"released {'+'.join(keys)}", timeout=5)
        p.quit()
    finally:
        p.kill()


def case_frame_rate(args):
    """An interrupt routine counts frames into the first two screen bytes; the count must grow
    by 50 a second, within 2%. The reading is taken over 20 s, so that the time a capture takes
    on a busy machine stays small beside it; a machine at 45 or 55 frames a second fails."""
    ram = blank_ram()
    put(ram, 0x8000, [0xFB, 0x18, 0xFE])  # EI; JR $
    handler = [0xF5, 0xE5,              # PUSH AF; PUSH HL
               0x2A, 0x00, 0x40,        # LD HL,(0x4000)
               0x23,                    # INC HL
               0x22, 0x00, 0x40,        # LD (0x4000),HL
               0xE1, 0xF1,              # POP HL; POP AF
               0xFB, 0xED, 0x4D]        # EI; RETI
    put(ram, 0x9000, handler)
    put(ram, 0xFEFF, [0x00, 0x90])      # mode 2 vector at I*256 + 0xFF
    path = os.path.join(args.work, "frames.sna")
    with open(path, "wb") as f:
        f.write(sna(ram, pc=0x8000, sp=0xFE00, border=7, im=2, i=0xFE))
    p = Program(args.window, [path], work=args.work)

    def count(image):
        value = 0
        for bit in range(16):
            value = (value << 1) | (image.pixel(32 + bit, 4) == BLACK)
        return ((value & 0xFF) << 8) | (value >> 8)  # low byte at 0x4000, high byte at 0x4001

    def sample():
        stamps = []
        image = p.capture(stamps)
        return count(image), stamps[0][0], stamps[0][1]

    try:
        p.wait_for(lambda image: None if count(image) > 10 else "counter not running", "frame counter")
        try:
            low, high, frames, seconds = sampled_rate(sample, 20, 0x10000)
        except SlowReadings as slow:
            raise Failure(str(slow))
        print(f"frames: {rate_report(low, high, frames, seconds)}")
        check(high >= 49 and low <= 51, f"{low:.2f} to {high:.2f} frames per second, not 50 within 2%")
        p.quit()
    finally:
        p.kill()


def case_no_display(args):
    """Without a display both programs print one line on stderr and end with status 1."""
    env = {k: v for k, v in os.environ.items() if k != "DISPLAY"}
    for program in (args.window, args.full):
        result = subprocess.run([program], env=env, capture_output=True, text=True, timeout=30)
        lines = result.stderr.splitlines()
        check(result.returncode == 1, f"{program}: status {result.returncode}")
        check(len(lines) == 1 and lines[0].strip(), f"{program}: stderr {result.stderr!r}")
        check("graphics" in lines[0], f"{program}: the line does not say what failed: {lines[0]!r}")


def case_no_marker(args):
    """The programs never hold the marker's four bytes in a row."""
    for program in (args.window, args.full):
        with open(program, "rb") as f:
            check(b"SNAB" not in f.read(), f"{program} contains the snapshot marker")


CASES = {name[5:]: f for name, f in globals().items() if name.startswith("case_")}
WITHOUT_X = ("no_display", "no_marker")

# Exit status of a run whose X server did not answer. xvfb-run's choice of a free display number
# can race with another xvfb-run started at the same moment, leaving a client on a server that
# refuses it; such a run is started again on a fresh server. -noreset keeps the server from
# resetting when a short-lived client (the check below, xdotool, xwd) is the last to disconnect,
# which would refuse a program that connects at that moment (on a busy machine, often).
NO_SERVER = 75


def run_under_xvfb(case):
    """Runs this script for the case under xvfb-run, each case from its own display number."""
    first_display = 200 + 10 * sorted(CASES).index(case)
    for attempt in range(3):
        command = ["xvfb-run", "-a", "-n", str(first_display + attempt), "-s", "-screen 0 640x480x24 -noreset",
                   sys.executable, os.path.abspath(__file__), "--under-x", *sys.argv[1:]]
        status = subprocess.run(command).returncode
        if status != NO_SERVER:
            return status
        print(f"the X server did not answer (attempt {attempt + 1}); starting another", file=sys.stderr)
    return 1


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("case", choices=sorted(CASES))
    parser.add_argument("--window", required=True)
    parser.add_argument("--full", required=True)
    parser.add_argument("--rom", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--under-x", action="store_true", help=argparse.SUPPRESS)
    args = parser.parse_args()
    if args.case not in WITHOUT_X and not args.under_x:
        return run_under_xvfb(args.case)
    if args.under_x and subprocess.run(["xdotool", "getdisplaygeometry"], capture_output=True).returncode != 0:
        return NO_SERVER
    with open(args.rom, "rb") as f:
        args.rom_bytes = f.read()
    args.work = os.path.join(args.work, args.case)
    shutil.rmtree(args.work, ignore_errors=True)
    os.makedirs(args.work)
    try:
        CASES[args.case](args)
    except Failure as failure:
        print(f"FAILED: {failure}", file=sys.stderr)
        if Program.last_capture:
            picture = os.path.join(args.work, "last-capture.png")
            subprocess.run(["convert", "xwd:-", picture], input=Program.last_capture)
            print(f"last capture: {picture}", file=sys.stderr)
        for name in ("stdout.txt", "stderr.txt"):
            path = os.path.join(args.work, name)
            if os.path.exists(path):
                with open(path) as f:
                    print(f"program {name}: {f.read()!r}", file=sys.stderr)
        return 1
    print(f"{args.case}: passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
