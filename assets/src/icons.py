"""The splash logo and the menu icons, drawn as flat shapes and rendered with transparency.

  ui/logo.png       512x256: "VARNOK" over an emblem (font: Bebas Neue, SIL OFL 1.1,
                    from the Debian package fonts-bebas-neue)
  ui/coin.png, lock.png, sound_on.png, sound_off.png, store.png   128x128
  ui/app_icon_512.png, app_icon_192.png   the installed page's icon: the emblem on a dark square
                    that fills the icon (the emblem inside the middle 80 %, so a launcher's
                    round or squircle mask keeps all of it)

Shapes live in the XY plane (units: the icon is 2 x 2, centred), later shapes drawn higher in Z
so they cover earlier ones; an orthographic camera looks down on them.
"""
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import bmesh  # noqa: E402

import vkasset as vk  # noqa: E402
from vkasset import bpy  # noqa: E402

FONT = "/usr/share/fonts/opentype/bebas-neue/BebasNeue-Bold.otf"

WHITE = (1, 1, 1)
GOLD = (0.98, 0.76, 0.18)
GOLD_DARK = (0.72, 0.48, 0.08)
RED = (0.85, 0.18, 0.14)
OLIVE = (0.30, 0.36, 0.20)
DARK = (0.08, 0.09, 0.08)


class Canvas:
    def __init__(self):
        vk.reset()
        self.z = 0.0
        self.mats = {}

    def _mat(self, colour):
        if colour not in self.mats:
            m = bpy.data.materials.new("c%d" % len(self.mats))
            # Colours above are sRGB as seen; the renderer works in linear light.
            m.diffuse_color = (*[ch ** 2.2 for ch in colour], 1.0)
            self.mats[colour] = m
        return self.mats[colour]

    def _obj(self, bm, colour):
        self.z += 0.01
        mesh = bpy.data.meshes.new("shape")
        bm.to_mesh(mesh)
        bm.free()
        mesh.materials.append(self._mat(colour))
        obj = bpy.data.objects.new("shape", mesh)
        obj.location.z = self.z
        bpy.context.scene.collection.objects.link(obj)
        return obj

    def poly(self, pts, colour):
        bm = bmesh.new()
        vs = [bm.verts.new((x, y, 0)) for x, y in pts]
        bm.faces.new(vs)
        return self._obj(bm, colour)

    def disc(self, cx, cy, r, colour, seg=48):
        return self.poly([(cx + r * math.cos(2 * math.pi * i / seg),
                           cy + r * math.sin(2 * math.pi * i / seg)) for i in range(seg)], colour)

    def arc(self, cx, cy, r0, r1, a0, a1, colour, seg=32):
        """A band between radii r0 and r1 from angle a0 to a1 (degrees)."""
        bm = bmesh.new()
        inner, outer = [], []
        for i in range(seg + 1):
            a = math.radians(a0 + (a1 - a0) * i / seg)
            inner.append(bm.verts.new((cx + r0 * math.cos(a), cy + r0 * math.sin(a), 0)))
            outer.append(bm.verts.new((cx + r1 * math.cos(a), cy + r1 * math.sin(a), 0)))
        for i in range(seg):
            bm.faces.new((inner[i], outer[i], outer[i + 1], inner[i + 1]))
        return self._obj(bm, colour)

    def rect(self, x0, y0, x1, y1, colour):
        return self.poly([(x0, y0), (x1, y0), (x1, y1), (x0, y1)], colour)

    def round_rect(self, x0, y0, x1, y1, r, colour, seg=6):
        pts = []
        for cx, cy, a in ((x1 - r, y0 + r, -90), (x1 - r, y1 - r, 0), (x0 + r, y1 - r, 90),
                          (x0 + r, y0 + r, 180)):
            for i in range(seg + 1):
                t = math.radians(a + 90 * i / seg)
                pts.append((cx + r * math.cos(t), cy + r * math.sin(t)))
        return self.poly(pts, colour)

    def bar(self, x0, y0, x1, y1, w, colour):
        """A straight stroke of width w from (x0, y0) to (x1, y1)."""
        dx, dy = x1 - x0, y1 - y0
        n = math.hypot(dx, dy)
        nx, ny = -dy / n * w / 2, dx / n * w / 2
        return self.poly([(x0 + nx, y0 + ny), (x1 + nx, y1 + ny), (x1 - nx, y1 - ny),
                          (x0 - nx, y0 - ny)], colour)

    def star(self, cx, cy, r, colour, points=5, inner=0.45):
        pts = []
        for i in range(points * 2):
            a = math.radians(90 + 180 * i / points)
            rr = r if i % 2 == 0 else r * inner
            pts.append((cx + rr * math.cos(a), cy + rr * math.sin(a)))
        return self.poly(pts, colour)

    def text(self, body, x, y, size, colour, spacing=1.0):
        curve = bpy.data.curves.new("text", "FONT")
        curve.body = body
        curve.font = bpy.data.fonts.load(FONT)
        curve.size = size
        curve.space_character = spacing
        curve.align_x = "CENTER"
        curve.align_y = "CENTER"
        self.z += 0.01
        obj = bpy.data.objects.new("text", curve)
        obj.location = (x, y, self.z)
        curve.materials.append(self._mat(colour))
        bpy.context.scene.collection.objects.link(obj)
        return obj

    def render(self, path, width, height, half_width=1.0):
        scene = bpy.context.scene
        cam = bpy.data.objects.new("cam", bpy.data.cameras.new("cam"))
        cam.data.type = "ORTHO"
        cam.data.ortho_scale = 2 * half_width
        cam.location = (0, 0, 10)
        scene.collection.objects.link(cam)
        scene.camera = cam
        scene.render.engine = "BLENDER_WORKBENCH"
        scene.display.shading.light = "FLAT"
        scene.display.shading.color_type = "MATERIAL"
        scene.display.render_aa = "32"
        scene.view_settings.view_transform = "Standard"
        scene.render.film_transparent = True
        # No date or render time in the PNG's metadata, so an unchanged icon stays unchanged.
        for attr in dir(scene.render):
            if attr.startswith("use_stamp_"):
                setattr(scene.render, attr, False)
        scene.render.image_settings.file_format = "PNG"
        scene.render.image_settings.color_mode = "RGBA"
        scene.render.resolution_x, scene.render.resolution_y = width, height
        if scene.world is None:
            scene.world = bpy.data.worlds.new("World")
        os.makedirs(os.path.dirname(path), exist_ok=True)
        scene.render.filepath = path
        bpy.ops.render.render(write_still=True)


def logo():
    c = Canvas()
    # emblem: a dark shield with an olive face, a gold chevron and star, behind the name
    c.poly([(-0.62, 0.92), (0.62, 0.92), (0.62, 0.1), (0, -0.95), (-0.62, 0.1)], DARK)
    c.poly([(-0.54, 0.84), (0.54, 0.84), (0.54, 0.13), (0, -0.85), (-0.54, 0.13)], OLIVE)
    c.poly([(-0.54, -0.05), (0, -0.45), (0.54, -0.05), (0.54, 0.13), (0, -0.27), (-0.54, 0.13)],
           GOLD)
    c.star(0, 0.5, 0.24, GOLD)
    # the name, with a dark drop shadow so it reads on any background
    c.text("VARNOK", 0.03, -0.05, 1.25, DARK, spacing=1.05)
    c.text("VARNOK", 0.0, -0.02, 1.25, WHITE, spacing=1.05)
    c.rect(-1.55, -0.62, 1.55, -0.56, GOLD)
    c.render(os.path.join(vk.UI, "logo.png"), 512, 256, half_width=2.0)


def app_icon():
    for size in (512, 192):
        c = Canvas()
        c.rect(-1, -1, 1, 1, DARK)
        # the logo's emblem, scaled into the safe middle of the square
        k = 0.74
        c.poly([(-0.62 * k, 0.92 * k), (0.62 * k, 0.92 * k), (0.62 * k, 0.1 * k), (0, -0.95 * k),
                (-0.62 * k, 0.1 * k)], GOLD_DARK)
        c.poly([(-0.54 * k, 0.84 * k), (0.54 * k, 0.84 * k), (0.54 * k, 0.13 * k), (0, -0.85 * k),
                (-0.54 * k, 0.13 * k)], OLIVE)
        c.poly([(-0.54 * k, -0.05 * k), (0, -0.45 * k), (0.54 * k, -0.05 * k), (0.54 * k, 0.13 * k),
                (0, -0.27 * k), (-0.54 * k, 0.13 * k)], GOLD)
        c.star(0, 0.5 * k, 0.24 * k, GOLD)
        c.render(os.path.join(vk.UI, "app_icon_%d.png" % size), size, size)


def coin():
    c = Canvas()
    c.disc(0, 0, 0.92, GOLD_DARK)
    c.disc(0, 0, 0.80, GOLD)
    c.arc(0, 0, 0.64, 0.70, 0, 360, GOLD_DARK, seg=48)
    c.star(0, 0, 0.45, GOLD_DARK)
    c.star(0.0, 0.03, 0.40, (1.0, 0.88, 0.45))
    c.render(os.path.join(vk.UI, "coin.png"), 128, 128)


def lock():
    c = Canvas()
    c.arc(0, 0.18, 0.30, 0.46, 0, 180, WHITE)
    c.rect(-0.46, 0.0, -0.30, 0.18, WHITE)
    c.rect(0.30, 0.0, 0.46, 0.18, WHITE)
    c.round_rect(-0.68, -0.88, 0.68, 0.08, 0.12, WHITE)
    c.disc(0, -0.32, 0.13, DARK)
    c.poly([(-0.06, -0.36), (0.06, -0.36), (0.09, -0.66), (-0.09, -0.66)], DARK)
    c.render(os.path.join(vk.UI, "lock.png"), 128, 128)


def speaker(c):
    c.rect(-0.82, -0.28, -0.48, 0.28, WHITE)
    c.poly([(-0.50, 0.28), (-0.08, 0.66), (-0.08, -0.66), (-0.50, -0.28)], WHITE)


def sound_on():
    c = Canvas()
    speaker(c)
    for r in (0.28, 0.55, 0.82):
        c.arc(-0.02, 0, r - 0.06 + 0.0, r + 0.06, -45, 45, WHITE)
    c.render(os.path.join(vk.UI, "sound_on.png"), 128, 128)


def sound_off():
    c = Canvas()
    speaker(c)
    c.bar(0.15, 0.35, 0.85, -0.35, 0.16, WHITE)
    c.bar(0.15, -0.35, 0.85, 0.35, 0.16, WHITE)
    c.render(os.path.join(vk.UI, "sound_off.png"), 128, 128)


def store():
    c = Canvas()
    # a shopping bag: handle, body, a fold line
    c.arc(0, 0.30, 0.26, 0.38, 0, 180, WHITE)
    c.poly([(-0.72, 0.30), (0.72, 0.30), (0.82, -0.88), (-0.82, -0.88)], WHITE)
    c.rect(-0.72, 0.14, 0.72, 0.20, DARK)
    c.disc(-0.32, 0.02, 0.06, DARK)
    c.disc(0.32, 0.02, 0.06, DARK)
    c.render(os.path.join(vk.UI, "store.png"), 128, 128)


def main():
    for fn in (logo, coin, lock, sound_on, sound_off, store, app_icon):
        fn()


if __name__ == "__main__":
    main()
