#!/usr/bin/env python3
"""Plays the game in a window as a person would: real X input through the XTest extension (the
pointer moved and clicked, keys held) and grabs of the screen as PNG, on an X display such as
Xvfb. It talks to libX11 and libXtst directly, so it needs nothing beyond what the window build
already installs.

    Xvfb :77 -screen 0 1280x720x24 &
    DISPLAY=:77 build/varnok play --size 1280x720 --data-dir /tmp/play &
    scripts/xplay.py :77 sleep:4 grab:menu.png click:640:265 sleep:1 hold:w:1.2 grab:walked.png

Steps, run in order: sleep:SECONDS, move:X:Y, click:X:Y, mousedown, mouseup, press:KEY,
hold:KEY:SECONDS, keydown:KEY, keyup:KEY, grab:FILE.png (the whole screen). KEY is an X keysym
name (w, space, Escape, F12). Unlike a driver script (`varnok play --script`), this goes through
the path players get: an unscripted session, drawn straight into the window.
"""
import ctypes
import struct
import sys
import time
import zlib

x11 = ctypes.CDLL("libX11.so.6")
xtst = ctypes.CDLL("libXtst.so.6")
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XDefaultRootWindow.restype = ctypes.c_ulong
x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x11.XStringToKeysym.restype = ctypes.c_ulong
x11.XStringToKeysym.argtypes = [ctypes.c_char_p]
x11.XKeysymToKeycode.restype = ctypes.c_ubyte
x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
x11.XFlush.argtypes = [ctypes.c_void_p]
x11.XGetGeometry.argtypes = [ctypes.c_void_p, ctypes.c_ulong] + [ctypes.c_void_p] * 7
x11.XGetImage.restype = ctypes.c_void_p
x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                          ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
for name in ("XTestFakeKeyEvent", "XTestFakeButtonEvent"):
    getattr(xtst, name).argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
xtst.XTestQueryExtension.argtypes = [ctypes.c_void_p] + [ctypes.POINTER(ctypes.c_int)] * 4
xtst.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_int, ctypes.c_ulong]


class XImage(ctypes.Structure):  # the leading fields of Xlib's XImage
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.POINTER(ctypes.c_ubyte)),
                ("byte_order", ctypes.c_int), ("bitmap_unit", ctypes.c_int),
                ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int), ("depth", ctypes.c_int),
                ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int)]


ALL_PLANES, Z_PIXMAP = 0xFFFFFFFF, 2


class Display:
    def __init__(self, name):
        self.d = x11.XOpenDisplay(name.encode())
        if not self.d:
            sys.exit(f"xplay: cannot open display {name}")
        if not xtst.XTestQueryExtension(self.d, *(ctypes.byref(ctypes.c_int()) for _ in range(4))):
            sys.exit(f"xplay: display {name} has no XTest extension")
        self.root = x11.XDefaultRootWindow(self.d)

    def flush(self):
        x11.XFlush(self.d)

    def move(self, x, y):
        xtst.XTestFakeMotionEvent(self.d, -1, x, y, 0)
        self.flush()

    def button(self, down):
        xtst.XTestFakeButtonEvent(self.d, 1, 1 if down else 0, 0)
        self.flush()

    def key(self, name, down):
        code = x11.XKeysymToKeycode(self.d, x11.XStringToKeysym(name.encode()))
        if not code:
            sys.exit(f"xplay: no key called {name}")
        xtst.XTestFakeKeyEvent(self.d, code, 1 if down else 0, 0)
        self.flush()

    def grab(self, path):
        w, h = ctypes.c_uint(), ctypes.c_uint()
        unused = [ctypes.c_ulong(), ctypes.c_int(), ctypes.c_int(), ctypes.c_uint(), ctypes.c_uint()]
        x11.XGetGeometry(self.d, self.root, ctypes.byref(unused[0]), ctypes.byref(unused[1]),
                         ctypes.byref(unused[2]), ctypes.byref(w), ctypes.byref(h), ctypes.byref(unused[3]),
                         ctypes.byref(unused[4]))
        image = XImage.from_address(x11.XGetImage(self.d, self.root, 0, 0, w.value, h.value, ALL_PLANES, Z_PIXMAP))
        if image.bits_per_pixel != 32:
            sys.exit(f"xplay: cannot grab a {image.bits_per_pixel}-bit screen")
        raw = ctypes.string_at(image.data, image.bytes_per_line * image.height)
        rows = bytearray()
        for y in range(image.height):
            row = raw[y * image.bytes_per_line:y * image.bytes_per_line + image.width * 4]
            rgb = bytearray(image.width * 3)
            rgb[0::3], rgb[1::3], rgb[2::3] = row[2::4], row[1::4], row[0::4]  # BGRX in memory
            rows += b"\x00" + rgb
        write_png(path, image.width, image.height, bytes(rows))


def write_png(path, width, height, filtered_rows):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(filtered_rows, 6)) +
                chunk(b"IEND", b""))


def main(argv):
    if len(argv) < 2:
        sys.exit(__doc__)
    display = Display(argv[1])
    for step in argv[2:]:
        op, *a = step.split(":")
        try:
            if op == "sleep":
                time.sleep(float(a[0]))
            elif op == "move":
                display.move(int(a[0]), int(a[1]))
            elif op == "click":
                display.move(int(a[0]), int(a[1]))
                time.sleep(0.05)
                display.button(True)
                time.sleep(0.08)
                display.button(False)
            elif op in ("mousedown", "mouseup"):
                display.button(op == "mousedown")
            elif op == "press":
                display.key(a[0], True)
                time.sleep(0.08)
                display.key(a[0], False)
            elif op == "hold":
                display.key(a[0], True)
                time.sleep(float(a[1]))
                display.key(a[0], False)
            elif op in ("keydown", "keyup"):
                display.key(a[0], op == "keydown")
            elif op == "grab":
                display.grab(a[0])
            else:
                sys.exit(f"xplay: unknown step {step!r}")
        except (IndexError, ValueError):
            sys.exit(f"xplay: step {step!r} is missing or has a wrong value")


if __name__ == "__main__":
    main(sys.argv)
