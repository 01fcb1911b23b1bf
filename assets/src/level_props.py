"""Level props and ground textures, plus props.json: the collider boxes of every prop.

Every prop stands on its origin: the origin is the centre of its footprint at ground level, so a
prop placed at (x, 0, z) sits on the ground. Its front (a door, a truck's bonnet) faces the
engine's +Z. Colliders are written in the engine's frame (see assets/models/README.md), as
axis-aligned boxes of the unrotated prop: {"center": [x, y, z], "size": [x, y, z]}.
"""
import json
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import numpy as np  # noqa: E402

import vkasset as vk  # noqa: E402


# ---------------------------------------------------------------------------------------------
# Textures

def planks(size, seed, dark, light, boards=5, frame=True):
    """Boards running across the texture with dark seams, and a frame around the edge."""
    n = vk.fbm(size, seed, octaves=4, base=4)
    y = np.arange(size)[:, None] / size
    x = np.arange(size)[None, :] / size
    grain = 0.5 + 0.5 * np.sin((x * 30 + n * 6 + np.floor(y * boards) * 1.7) * 2)
    g = 0.55 + 0.25 * grain + 0.2 * n
    board = np.floor(y * boards)
    g = g * (0.9 + 0.1 * np.sin(board * 12.9898) ** 2)
    seam = (np.abs((y * boards) % 1 - 0.5) > 0.46)
    g = np.where(seam, g * 0.35, g)
    if frame:
        e = 0.09
        edge = (x < e) | (x > 1 - e) | (y < e) | (y > 1 - e)
        diag = np.abs(x - y) < e * 0.7
        g = np.where(edge | diag, g * 0.8 + 0.12, g)
        border = ((np.abs(x - e) < 0.008) | (np.abs(x - 1 + e) < 0.008) |
                  (np.abs(y - e) < 0.008) | (np.abs(y - 1 + e) < 0.008))
        g = np.where(border & ~(x < 0.004) & ~(y < 0.004), g * 0.5, g)
    return vk.tint(np.clip(g, 0, 1), dark, light)


def grime(size, seed, base, spread=0.25, cells=4):
    n = vk.fbm(size, seed, octaves=5, base=cells)
    b = np.array(base)
    return b[None, None, :] * (1 - spread + 2 * spread * n)[..., None]


# ---------------------------------------------------------------------------------------------
# Collider bookkeeping: boxes given in Blender's frame, stored in the engine's.

COLLIDERS = {}


def collide(prop, center, size):
    """center/size in Blender coordinates (x, y, z up) of the prop."""
    cx, cy, cz = center
    sx, sy, sz = size
    # Blender -> glTF is (x, z, -y); glTF -> engine negates x.
    COLLIDERS.setdefault(prop, []).append({
        "center": [round(-cx, 4) + 0.0, round(cz, 4), round(-cy, 4) + 0.0],
        "size": [round(sx, 4), round(sz, 4), round(sy, 4)],
    })


def box_collider_part(part, prop, size, center, **kw):
    """A drawn box that is also its own collider."""
    part.box(size, center, **kw)
    collide(prop, center, size)


# ---------------------------------------------------------------------------------------------
# Props. Each builder makes its meshes in an empty scene and records its colliders.

def crate(name, sx, sy, sz, seed):
    tex = vk.make_image(name + "_wood", planks(256, seed, (0.30, 0.19, 0.09), (0.66, 0.47, 0.26)))
    wood = vk.material("CrateWood", image=tex, roughness=0.85)
    p = vk.Part(name)
    p.box((sx, sy, sz), (0, 0, sz / 2), mat=wood, uv=("fit",))
    p.build()
    collide(name, (0, 0, sz / 2), (sx, sy, sz))


def ribs(size, seed, colour, count=8, depth=0.35):
    """Vertical corrugation: light and dark bands with grime, for container walls."""
    x = np.arange(size)[None, :] / size
    band = 0.5 + 0.5 * np.sin(x * count * 2 * np.pi)
    n = vk.fbm(size, seed, octaves=4, base=4)
    rust = vk.fbm(size, seed + 5, octaves=3, base=8)
    g = (1 - depth) + depth * band
    rgb = np.array(colour)[None, None, :] * (g * (0.85 + 0.3 * n))[..., None]
    rust_col = np.array((0.35, 0.18, 0.08))
    mask = np.clip((rust - 0.62) * 6, 0, 1)[..., None]
    return rgb * (1 - mask) + rust_col * mask * (0.8 + 0.4 * n[..., None])


def bands(size, seed, colour):
    """A drum's side: two raised rings and a worn paint look."""
    y = np.arange(size)[:, None] / size
    ring = (np.abs(y - 1 / 3) < 0.025) | (np.abs(y - 2 / 3) < 0.025)
    n = vk.fbm(size, seed, octaves=4, base=4)
    g = np.where(ring, 0.6, 0.85 + 0.3 * n) * np.ones((1, size))
    return np.array(colour)[None, None, :] * g[..., None]


def concrete(size, seed, base=(0.55, 0.54, 0.51), seams=2):
    n = vk.fbm(size, seed, octaves=5, base=4)
    speck = vk.rng(seed).random((size, size))
    g = 0.8 + 0.35 * n - 0.15 * (speck > 0.97)
    x = np.arange(size)[None, :] / size
    y = np.arange(size)[:, None] / size
    if seams:
        seam = (np.abs((x * seams) % 1 - 0.5) > 0.492) | (np.abs((y * seams) % 1 - 0.5) > 0.492)
        g = np.where(seam, g * 0.7, g)
    return np.array(base)[None, None, :] * g[..., None]


def dirt(size, seed):
    n = vk.fbm(size, seed, octaves=6, base=4)
    m = vk.fbm(size, seed + 1, octaves=3, base=2)
    r = vk.rng(seed).random((size, size))
    rgb = vk.tint(n, (0.30, 0.24, 0.16), (0.55, 0.46, 0.33))
    rgb = rgb * (0.85 + 0.3 * m[..., None])
    pebbles = (r > 0.985)[..., None]
    return np.where(pebbles, rgb * 1.35, rgb)


def burlap(size, seed, colour):
    x = np.arange(size)[None, :]
    y = np.arange(size)[:, None]
    weave = 0.85 + 0.15 * ((x // 2 + y // 2) % 2)
    n = vk.fbm(size, seed, octaves=3, base=4)
    return np.array(colour)[None, None, :] * (weave * (0.8 + 0.35 * n))[..., None]


def mat_tex(name, rgb, roughness=0.85, metallic=0.0):
    return vk.material(name, image=vk.make_image(name, rgb), roughness=roughness,
                       metallic=metallic)


def building(name, seed):
    """A two-storey block, 8 x 6 m, 6.4 m to the roof; door and windows are recesses."""
    W, D, H = 8.0, 6.0, 6.4
    wall = mat_tex(name + "_plaster", grime(256, seed, (0.72, 0.64, 0.50), spread=0.18))
    base = mat_tex(name + "_base", concrete(128, seed + 1, (0.42, 0.40, 0.37), seams=0))
    dark = vk.material("Opening", (0.05, 0.05, 0.06), roughness=0.9)
    trim = vk.material("Trim", (0.33, 0.30, 0.26), roughness=0.8)
    door = vk.material("DoorPanel", (0.22, 0.26, 0.30), roughness=0.6, metallic=0.3)
    p = vk.Part(name)
    p.box((W, D, H), (0, 0, H / 2), mat=wall, uv=("tile", 3.0))
    p.box((W + 0.04, D + 0.04, 0.6), (0, 0, 0.3), mat=base, uv=("tile", 2.0))   # plinth
    p.box((W + 0.1, D + 0.1, 0.15), (0, 0, 3.2), mat=trim)                      # floor band
    # The parapet's sides end halfway into its front and back, so no two of its boxes share an
    # edge and the trim stays closed (back-face culled) without changing what is seen.
    for sx, sy, sz, cx, cy in ((W + 0.1, 0.2, 0.45, 0, -D / 2 + 0.05), (W + 0.1, 0.2, 0.45, 0, D / 2 - 0.05),
                               (0.2, D - 0.1, 0.45, -W / 2 + 0.05, 0), (0.2, D - 0.1, 0.45, W / 2 - 0.05, 0)):
        p.box((sx, sy, sz), (cx, cy, H + sz / 2), mat=trim)                     # parapet
    # front (-Y) door and windows; the recess is drawn as a dark panel just proud of the wall
    f = -D / 2 - 0.01
    p.box((1.3, 0.02, 2.3), (-1.6, f, 1.15), mat=dark)
    p.box((1.1, 0.03, 2.15), (-1.6, f - 0.01, 1.08), mat=door)
    p.box((1.5, 0.08, 0.12), (-1.6, f - 0.03, 2.36), mat=trim)                 # lintel
    for face_y, xs in ((f, (1.8,)), (D / 2 + 0.01, (-2.2, 2.2))):
        for x in xs:
            p.box((1.2, 0.02, 1.1), (x, face_y, 1.7), mat=dark)
            p.box((1.4, 0.1, 0.08), (x, face_y - 0.04 * (1 if face_y < 0 else -1), 1.1), mat=trim)
    for face_y in (f, D / 2 + 0.01):
        for x in (-2.4, 0.0, 2.4):
            p.box((1.2, 0.02, 1.2), (x, face_y, 4.7), mat=dark)
            p.box((1.4, 0.1, 0.08), (x, face_y - 0.04 * (1 if face_y < 0 else -1), 4.05), mat=trim)
    for face_x in (-W / 2 - 0.01, W / 2 + 0.01):
        for y in (-1.3, 1.3):
            p.box((0.02, 1.1, 1.1), (face_x, y, 4.7), mat=dark)
        p.box((0.02, 1.1, 1.1), (face_x, 0.0, 1.7), mat=dark)
    # an air-conditioner box and a roof hatch so the outline is not a plain cube
    p.box((0.9, 0.5, 0.6), (2.6, D / 2 + 0.25, 2.6), mat=trim)
    p.box((1.2, 1.2, 0.5), (1.5, 1.0, H + 0.25), mat=base)
    p.build()
    collide(name, (0, 0, H / 2), (W, D, H))
    collide(name, (0, 0, H + 0.25), (W + 0.1, D + 0.1, 0.5))                    # roof edge
    collide(name, (2.6, D / 2 + 0.25, 2.6), (0.9, 0.5, 0.6))


def container(name, seed, colour):
    """A 20-foot shipping container, doors at the +Y end."""
    L, W, H = 6.06, 2.44, 2.59
    wall = mat_tex(name + "_ribs", ribs(256, seed, colour), roughness=0.7, metallic=0.4)
    frame = vk.material(name + "_frame", tuple(c * 0.6 for c in colour), roughness=0.6,
                        metallic=0.4)
    bar = vk.material("LockBar", (0.5, 0.5, 0.48), roughness=0.4, metallic=0.8)
    p = vk.Part(name)
    # walls: the container lies along Y; ribs run up the long sides
    p.box((W - 0.1, L - 0.1, H - 0.1), (0, 0, H / 2), mat=wall, uv=("tile", 1.2))
    for x in (-W / 2 + 0.06, W / 2 - 0.06):
        for y in (-L / 2 + 0.06, L / 2 - 0.06):
            p.box((0.12, 0.12, H), (x, y, H / 2), mat=frame)                    # corner posts
    # The rails end at the posts' centres, inside them, so no two frame boxes share an edge and
    # the frame stays closed (back-face culled) without changing what is seen.
    for z in (0.06, H - 0.06):
        for x in (-W / 2 + 0.06, W / 2 - 0.06):
            p.box((0.12, L - 0.12, 0.12), (x, 0, z), mat=frame)                 # rails
        for y in (-L / 2 + 0.06, L / 2 - 0.06):
            p.box((W - 0.12, 0.12, 0.12), (0, y, z), mat=frame)
    for x in (-0.75, -0.35, 0.35, 0.75):                                        # door bars
        p.cyl(0.025, H - 0.4, (x, L / 2 + 0.02, H / 2), mat=bar, seg=6)
    p.box((0.02, 0.03, H - 0.3), (0, L / 2 - 0.0, H / 2), mat=frame)
    p.build()
    collide(name, (0, 0, H / 2), (W, L, H))


def sandbags(name, seed):
    """A wall of bags, 3 m long, three rows high, staggered."""
    bag = mat_tex(name + "_burlap", burlap(128, seed, (0.58, 0.50, 0.34)), roughness=1.0)
    p = vk.Part(name)
    L, rows = 3.0, 3
    bag_l, bag_d, bag_h = 0.6, 0.38, 0.24
    # A bag is a brick bulging at the middle, pinched at its ends and top: straight sides up to
    # 55 % of its height, then sloping in to 0.8 of its length and 0.6 of its depth. The two
    # lower rows are two bags deep, 0.22 m apart; a front and a back bag overlap so far that
    # together they are one such shape 0.6 m deep whose top is 0.448 m deep, so each pair is
    # built as that one closed solid and the faces inside it are never made.
    pair_d = bag_d + 0.22
    for r in range(rows):
        z = bag_h / 2 + r * (bag_h - 0.02)
        off = 0.0 if r % 2 == 0 else bag_l / 2
        n = int(L / bag_l) - (1 if r % 2 else 0) if r < 2 else int(L / bag_l)
        d = pair_d if r < 2 else bag_d
        top_d = bag_d * 0.6 + 0.22 if r < 2 else bag_d * 0.6
        for i in range(n):
            x = -L / 2 + bag_l / 2 + off + i * bag_l
            w = bag_l - 0.03
            p.stack([(-bag_h * 0.475, w, d), (bag_h * 0.075, w, d),
                     (bag_h * 0.525, w * 0.8, top_d)], (x, 0.0, z), mat=bag, uv=("tile", 0.5))
    p.build()
    top = bag_h / 2 + (rows - 1) * (bag_h - 0.02) + bag_h / 2
    collide(name, (0, 0, top / 2), (L, 0.6, top))


def truck(name, seed):
    """A light utility truck: bonnet forward (-Y), two-seat cab, open bed."""
    paint = mat_tex(name + "_paint", grime(128, seed, (0.30, 0.33, 0.22), spread=0.15),
                    roughness=0.6, metallic=0.2)
    dark = vk.material("Chassis", (0.08, 0.08, 0.08), roughness=0.8)
    tyre = vk.material("Tyre", (0.04, 0.04, 0.04), roughness=0.95)
    hub = vk.material("Hub", (0.35, 0.35, 0.33), roughness=0.5, metallic=0.6)
    glass = vk.material("Glass", (0.12, 0.18, 0.22), roughness=0.1, metallic=0.3)
    light = vk.material("Headlamp", (0.95, 0.9, 0.7), roughness=0.3)
    p = vk.Part(name)
    L, W = 4.6, 1.9
    p.box((W - 0.1, L - 0.2, 0.3), (0, 0, 0.55), mat=dark)                     # chassis
    # The bonnet and the cab's lower half are one box: they meet face to face, and two faces
    # there would never be seen (and would keep the paint from being back-face culled).
    p.box((W, 2.8, 0.55), (0, -0.85, 0.95), mat=paint, uv=("tile", 1.0))       # bonnet, cab lower
    p.box((W, 0.15, 0.4), (0, -2.25, 0.75), mat=dark)                          # grille
    for x in (-0.65, 0.65):
        p.box((0.25, 0.05, 0.15), (x, -2.33, 0.95), mat=light)
    p.box((W - 0.1, 1.1, 0.65), (0, 0.0, 1.55), mat=paint, uv=("tile", 1.0))   # cab
    p.box((W - 0.16, 0.05, 0.5), (0, -0.56, 1.55), mat=glass)                  # windscreen
    for x in (-W / 2 + 0.04, W / 2 - 0.04):
        p.box((0.03, 0.7, 0.4), (x, 0.05, 1.58), mat=glass)                    # side windows
    p.box((W - 0.1, 1.15, 0.05), (0, 0.0, 1.9), mat=dark)                      # roof
    # bed: floor and low walls; the side walls reach down into the floor, so they share no
    # edge with it
    p.box((W, 1.95, 0.12), (0, 1.35, 0.78), mat=paint)
    for x in (-W / 2 + 0.05, W / 2 - 0.05):
        p.box((0.1, 1.95, 0.56), (x, 1.35, 1.06), mat=paint)
    p.box((W, 0.1, 0.5), (0, 2.28, 1.09), mat=paint)
    p.box((W, 0.1, 0.5), (0, 0.42, 1.09), mat=paint)
    p.box((1.0, 0.8, 0.5), (0.3, 1.3, 1.09), mat=dark)                         # cargo tarp
    for y in (-1.45, 1.45):
        for x in (-W / 2 + 0.2, W / 2 - 0.2):
            p.cyl(0.4, 0.32, (x, y, 0.4), mat=tyre, rot=(0, 90, 0), seg=10)
            p.cyl(0.2, 0.34, (x, y, 0.4), mat=hub, rot=(0, 90, 0), seg=6)
    p.build()
    collide(name, (0, -0.35 / 2 + 0.0, 0.65), (W, L - 0.05 + 0.0, 1.3))
    collide(name, (0, 0.0, 1.6), (W - 0.1, 1.15, 0.6))
    # The body spans y -2.35..2.33, so the low box is centred on that span.
    COLLIDERS[name][0]["center"][2] = -round((-2.355 + 2.33) / 2, 3) + 0.0
    COLLIDERS[name][0]["size"][2] = 4.69


def watchtower(name, seed):
    """A timber tower: four legs, a walled platform at 4 m, a roof on posts, a ladder."""
    wood = mat_tex(name + "_planks", planks(128, seed, (0.28, 0.19, 0.11), (0.52, 0.38, 0.24),
                                            boards=4, frame=False))
    post = vk.material("TowerPost", (0.25, 0.17, 0.10), roughness=0.9)
    roof = mat_tex(name + "_roof", ribs(128, seed + 2, (0.35, 0.36, 0.34), count=6),
                   roughness=0.6, metallic=0.5)
    p = vk.Part(name)
    S, P = 3.0, 4.0            # footprint, platform height
    for x in (-S / 2 + 0.1, S / 2 - 0.1):
        for y in (-S / 2 + 0.1, S / 2 - 0.1):
            p.box((0.2, 0.2, P + 2.4), (x, y, (P + 2.4) / 2), mat=post)
    for z in (1.2, 2.6):                                                        # braces
        for y in (-S / 2 + 0.1, S / 2 - 0.1):
            p.box((S - 0.2, 0.08, 0.12), (0, y, z), mat=post)
        for x in (-S / 2 + 0.1, S / 2 - 0.1):
            p.box((0.08, S - 0.2, 0.12), (x, 0, z), mat=post)
    p.box((S + 0.2, S + 0.2, 0.15), (0, 0, P), mat=wood, uv=("tile", 1.5))      # platform
    for sx, sy, cx, cy in ((S + 0.2, 0.08, 0, -S / 2 - 0.06), (S + 0.2, 0.08, 0, S / 2 + 0.06),
                           (0.08, S + 0.12, -S / 2 - 0.06, 0), (0.08, S + 0.12, S / 2 + 0.06, 0)):
        # down into the platform, and the sides ending inside the front and back: no two
        # boxes share an edge, so the planks stay closed and back-face culled
        p.box((sx, sy, 1.075), (cx, cy, P + 0.5375), mat=wood, uv=("tile", 1.5))  # parapet
    p.box((S + 0.6, S + 0.6, 0.08), (0, 0, P + 2.44), mat=roof, uv=("tile", 1.0))
    # ladder up the back (+Y) side
    for x in (-0.25, 0.25):
        p.box((0.06, 0.06, P), (x, S / 2 + 0.25, P / 2), mat=post)
    for i in range(12):
        p.box((0.5, 0.04, 0.04), (0, S / 2 + 0.25, 0.3 + i * 0.32), mat=post)
    p.build()
    for x in (-S / 2 + 0.1, S / 2 - 0.1):
        for y in (-S / 2 + 0.1, S / 2 - 0.1):
            collide(name, (x, y, P / 2), (0.2, 0.2, P))                         # legs
    collide(name, (0, 0, P + 0.5), (S + 0.2, S + 0.2, 1.15))                    # platform, walls
    collide(name, (0, 0, P + 2.44), (S + 0.6, S + 0.6, 0.1))                    # roof
    collide(name, (0, S / 2 + 0.25, P / 2), (0.56, 0.06, P))                    # ladder


def barrel(name, seed, colour):
    """A 200-litre drum."""
    side = mat_tex(name + "_paint", bands(128, seed, colour), roughness=0.5, metallic=0.5)
    p = vk.Part(name)
    r, h = 0.29, 0.88
    p.cyl(r, h, (0, 0, h / 2), mat=side, seg=12, uv=("tile", h))
    p.cyl(r + 0.012, 0.03, (0, 0, 0.02), mat=side, seg=12)
    p.cyl(r + 0.012, 0.03, (0, 0, h - 0.02), mat=side, seg=12)
    p.build()
    collide(name, (0, 0, h / 2), (2 * r, 2 * r, h))


def wall_segment(name, seed):
    """6 m of the compound wall, 5 m high and 1 m thick: ten of them make one side."""
    L, H, T = 6.0, 5.0, 1.0
    con = mat_tex(name + "_concrete", concrete(256, seed, seams=2))
    cap = vk.material("WallCap", (0.40, 0.39, 0.37), roughness=0.9)
    wire = vk.material("Wire", (0.25, 0.25, 0.25), roughness=0.5, metallic=0.7)
    p = vk.Part(name)
    p.box((L, T, H - 0.2), (0, 0, (H - 0.2) / 2), mat=con, uv=("tile", 3.0))
    p.box((L, T, 0.2), (0, 0, H - 0.1), mat=cap)
    for x in (-2.5, -0.5, 1.5):
        p.box((0.06, 0.06, 0.5), (x, 0, H + 0.25), mat=wire)
    p.box((L, 0.03, 0.03), (0, 0, H + 0.3), mat=wire)
    p.box((L, 0.03, 0.03), (0, 0, H + 0.45), mat=wire)
    p.build()
    collide(name, (0, 0, H / 2), (L, T, H))
    collide(name, (0, 0, H + 0.25), (L, 0.06, 0.5))


def gate(name, seed):
    """A closed steel gate between two pillars, the same outline as a wall segment."""
    L, H, T = 6.0, 5.0, 1.0
    con = mat_tex(name + "_concrete", concrete(128, seed, (0.5, 0.49, 0.46), seams=1))
    steel = mat_tex(name + "_steel", ribs(128, seed + 1, (0.25, 0.30, 0.34), count=10,
                                          depth=0.25), roughness=0.5, metallic=0.6)
    stripe = vk.material("GateStripe", (0.85, 0.65, 0.10), roughness=0.6)
    p = vk.Part(name)
    for x in (-L / 2 + 0.5, L / 2 - 0.5):
        p.box((1.0, T, H), (x, 0, H / 2), mat=con, uv=("tile", 2.0))
    p.box((L - 2.0, 0.3, H - 0.6), (0, 0, (H - 0.6) / 2), mat=steel, uv=("tile", 1.0))
    p.box((L - 2.0, 0.32, 0.25), (0, 0, 1.2), mat=stripe)
    p.box((0.05, 0.32, H - 0.6), (0, 0, (H - 0.6) / 2), mat=stripe)
    p.build()
    collide(name, (-L / 2 + 0.5, 0, H / 2), (1.0, T, H))
    collide(name, (L / 2 - 0.5, 0, H / 2), (1.0, T, H))
    collide(name, (0, 0, (H - 0.6) / 2), (L - 2.0, 0.32, H - 0.6))


def radio(name="radio"):
    """The field radio the player's detector looks for, on a tripod. Its origin is the centre of
    the set, where the scene's Radio collider is; the feet reach the ground 1.6 m below. Only
    the set is solid: the legs are too thin to stop a bullet or a body."""
    case = mat_tex(name + "_case", grime(64, 101, (0.27, 0.30, 0.17), spread=0.2), roughness=0.7)
    face = vk.material("RadioFace", (0.08, 0.08, 0.08), roughness=0.5)
    dial = vk.material("RadioDial", (0.85, 0.62, 0.18), roughness=0.4)
    metal = vk.material("RadioMetal", (0.18, 0.18, 0.19), roughness=0.4, metallic=0.8)
    p = vk.Part(name)
    p.box((0.4, 0.2, 0.3), (0, 0, 0), mat=case, uv=("fit",))
    # The front faces the south spawn (engine -Z is Blender +Y).
    p.box((0.34, 0.012, 0.2), (0, 0.104, -0.02), mat=face)
    p.box((0.12, 0.014, 0.05), (-0.08, 0.106, 0.03), mat=dial)
    for x in (0.06, 0.12):
        p.cyl(0.018, 0.03, (x, 0.115, -0.06), mat=metal, rot=(90, 0, 0), seg=10)
    p.box((0.22, 0.03, 0.025), (0, 0, 0.17), mat=metal)             # carrying handle
    p.box((0.02, 0.03, 0.03), (-0.11, 0, 0.155), mat=metal)
    p.box((0.02, 0.03, 0.03), (0.11, 0, 0.155), mat=metal)
    p.cyl(0.006, 0.75, (0.16, -0.05, 0.15 + 0.375), mat=metal, seg=6)  # whip antenna
    p.cyl(0.014, 0.05, (0.16, -0.05, 0.175), mat=metal, seg=8)
    # Tripod: a plate under the set and three legs splayed to the ground.
    p.box((0.3, 0.18, 0.02), (0, 0, -0.16), mat=metal)
    top, ground_z, spread = -0.17, -1.6, 0.38
    for k in range(3):
        a = math.radians(90 + 120 * k)
        fx, fy = spread * math.cos(a), spread * math.sin(a)
        length = math.sqrt(fx * fx + fy * fy + (top - ground_z) ** 2)
        tilt = math.degrees(math.atan2(spread, top - ground_z))
        # A leg along Z, tilted outwards toward its foot.
        rot = vk.Euler((0, -math.radians(tilt), a)).to_quaternion()
        p.cyl(0.012, length, (fx / 2, fy / 2, (top + ground_z) / 2), mat=metal, rot=rot, seg=6)
    p.build()


PROPS = {
    # name: (builder, args); sizes in metres
    "crate_small": (crate, (1.0, 1.0, 1.0, 21)),          # the scene's Crate 1
    "crate_wide": (crate, (1.5, 1.5, 1.0, 22)),           # Crate 2
    "crate_long": (crate, (2.0, 1.0, 1.5, 23)),           # Crate 3
    "building": (building, (31,)),
    "container_red": (container, (41, (0.55, 0.16, 0.10))),
    "container_blue": (container, (42, (0.14, 0.26, 0.42))),
    "sandbags": (sandbags, (51,)),
    "truck": (truck, (61,)),
    "watchtower": (watchtower, (71,)),
    "barrel": (barrel, (81, (0.15, 0.32, 0.55))),
    "barrel_rusty": (barrel, (82, (0.50, 0.22, 0.10))),
    "wall_segment": (wall_segment, (91,)),
    "gate": (gate, (92,)),
}


def ground():
    """The ground textures and a 4 m tile that shows them; the level's ground collider is the
    scene's own plane."""
    vk.reset()
    d = dirt(512, 101)
    img = vk.make_image("ground_dirt", d, os.path.join(vk.TEXTURES, "ground_dirt.png"))
    vk.make_image("ground_concrete", concrete(512, 102, seams=4),
                  os.path.join(vk.TEXTURES, "ground_concrete.png"))
    mat = vk.material("GroundDirt", image=img, roughness=1.0)
    p = vk.Part("GroundTile")
    p.box((4.0, 4.0, 0.02), (0, 0, -0.01), mat=mat, uv=("fit",))
    obj = p.build()
    # Only the top face is seen: the thin box loses the rest.
    import bmesh
    bm = bmesh.new()
    bm.from_mesh(obj.data)
    bm.normal_update()
    bmesh.ops.delete(bm, geom=[f for f in bm.faces if f.normal.z < 0.5], context="FACES")
    bm.verts.ensure_lookup_table()
    bmesh.ops.translate(bm, verts=bm.verts, vec=(0, 0, -bm.verts[0].co.z))
    bm.to_mesh(obj.data)
    bm.free()
    vk.export_glb(os.path.join(vk.MODELS, "ground_tile.glb"))
    ground_yard()


def ground_yard(half=30.0, tile=4.0):
    """The compound's whole floor, 60 x 60 m, origin at its centre: one model instead of 225
    tiles, the dirt repeating every 4 m. Built of 4 m quads so that lighting and fog, which vary
    across it, have vertices to work with."""
    vk.reset()
    img = vk.make_image("ground_dirt", dirt(512, 101))
    mat = vk.material("GroundDirt", image=img, roughness=1.0)
    p = vk.Part("GroundYard")
    n = int(round(2 * half / tile))
    for i in range(n):
        for j in range(n):
            x = -half + tile * (i + 0.5)
            y = -half + tile * (j + 0.5)
            p.box((tile, tile, 0.02), (x, y, -0.01), mat=mat, uv=("tile", tile))
    obj = p.build()
    import bmesh
    bm = bmesh.new()
    bm.from_mesh(obj.data)
    bm.normal_update()
    bmesh.ops.delete(bm, geom=[f for f in bm.faces if f.normal.z < 0.5], context="FACES")
    bmesh.ops.delete(bm, geom=[v for v in bm.verts if not v.link_faces], context="VERTS")
    bm.verts.ensure_lookup_table()
    bmesh.ops.translate(bm, verts=bm.verts, vec=(0, 0, -bm.verts[0].co.z))
    bm.to_mesh(obj.data)
    bm.free()
    vk.export_glb(os.path.join(vk.MODELS, "ground_yard.glb"))


def compact_json(obj):
    """JSON with one collider or one placement a line: easy to read and to diff."""
    text = json.dumps(obj, indent=1)
    import re
    return re.sub(r"\[\s+([-0-9.,\s]+?)\s+\]", lambda m: "[" + " ".join(m.group(1).split()) + "]",
                  text)


# ---------------------------------------------------------------------------------------------
# The compound: 60 x 60 m inside walls at +-30 m. The player spawns at the south (z -12, -6)
# looking north; the enemies hold the north half (z 10..20). The middle stays open from each
# spawn; buildings and the tower stand along the edges, containers, sandbags and the truck give
# mid cover. Engine frame: (x, y, z), yaw in degrees about +Y.

def perimeter():
    items = []
    centres = [-27 + 6 * i for i in range(10)]
    for x in centres:
        items.append(("North wall %+d" % x, "wall_segment", (x, 0, 30), 0))
        prop = "gate" if x == -3 else "wall_segment"
        items.append(("South %s %+d" % ("gate" if x == -3 else "wall", x), prop, (x, 0, -30), 180))
    for z in centres:
        items.append(("East wall %+d" % z, "wall_segment", (30, 0, z), 90))
        items.append(("West wall %+d" % z, "wall_segment", (-30, 0, z), 90))
    return items


LAYOUT = [
    # the scene's crates, drawn where their colliders are
    ("Crate 1", "crate_small", (-3, 0, 4), 0, "Crate 1"),
    ("Crate 2", "crate_wide", (4, 0, 6), 0, "Crate 2"),
    # a second crate on Crate 2: one crate's height does not hide a ducked soldier's head
    ("Crate 2 top", "crate_wide", (4, 1, 6), 90, None),
    ("Crate 3", "crate_long", (-7, 0, 13), 0, "Crate 3"),
    # edges: buildings facing the middle, a tower in the north-east corner
    ("Building west", "building", (-21, 0, 20), 90, None),
    ("Building north", "building", (-12, 0, 25.5), 180, None),
    ("Building south-west", "building", (-22, 0, -20), 90, None),
    ("Building east", "building", (22, 0, 22), -90, None),
    ("Watchtower", "watchtower", (24, 0, 6), 0, None),
    ("Watchtower south", "watchtower", (-25, 0, 0), 0, None),
    # mid cover
    ("Container west", "container_red", (-16, 0, 8), 0, None),
    ("Container east", "container_blue", (16, 0, 11), 0, None),
    ("Container south-east", "container_red", (17, 0, -16), 90, None),
    ("Container north", "container_blue", (8, 0, 26), 90, None),
    ("Truck", "truck", (15, 0, 1), 15, None),
    ("Sandbags centre", "sandbags", (0, 0, 21), 0, None),
    ("Sandbags west", "sandbags", (-6, 0, 1), 0, None),
    ("Sandbags east", "sandbags", (7, 0, 0), -20, None),
    ("Sandbags north-east", "sandbags", (12, 0, 17), 90, None),
    ("Crate by building", "crate_long", (-17, 0, 15), 90, None),
    ("Crate stack", "crate_small", (12.5, 0, -11), 0, None),
    ("Crate stack 2", "crate_wide", (14, 0, -12.5), 0, None),
    ("Barrel 1", "barrel", (-12, 0, 2), 0, None),
    ("Barrel 2", "barrel_rusty", (-12.7, 0, 2.5), 0, None),
    ("Barrel 3", "barrel", (-12.1, 0, 3.2), 0, None),
    ("Barrel 4", "barrel_rusty", (13.3, 0, 14.5), 0, None),
    ("Barrel 5", "barrel", (-3, 0, 24), 0, None),
    ("Barrel 6", "barrel_rusty", (-2.3, 0, 24.4), 0, None),
]


def write_layout():
    items = []
    for name, prop, pos, yaw, replaces in LAYOUT:
        item = {"name": name, "prop": prop, "position": list(pos), "yawDegrees": yaw}
        if replaces:
            item["replaces"] = replaces
        items.append(item)
    for name, prop, pos, yaw in perimeter():
        items.append({"name": name, "prop": prop, "position": list(pos), "yawDegrees": yaw,
                      "perimeter": True})
    out = {"frame": "engine: +X right, +Y up, +Z forward; yaw about +Y turns +Z toward +X",
           "ground": {"texture": "textures/ground_dirt.png", "tileMetres": 4},
           "props": items}
    with open(os.path.join(vk.MODELS, "level_layout.json"), "w") as f:
        f.write(compact_json(out) + "\n")
    print("wrote assets/models/level_layout.json")


def main():
    opts = vk.args()
    only = os.environ.get("VARNOK_ONLY")
    for name, (fn, a) in PROPS.items():
        if only and name not in only.split(","):
            continue
        vk.reset()
        fn(name, *a)
        objs = list(vk.bpy.context.scene.objects)
        print("%s: %d triangles" % (name, vk.triangles(objs)))
        vk.export_glb(os.path.join(vk.MODELS, name + ".glb"))
        if opts["preview"]:
            vk.preview(os.path.join(opts["preview"], name + ".png"))
    if not only or "ground" in only.split(","):
        ground()
    if not only or "radio" in only.split(","):
        vk.reset()
        radio()
        vk.export_glb(os.path.join(vk.MODELS, "radio.glb"))
        if opts["preview"]:
            vk.preview(os.path.join(opts["preview"], "radio.png"))
    if not only:
        path = os.path.join(vk.MODELS, "props.json")
        out = {"frame": "engine: +X right, +Y up, +Z forward; metres; origin at the footprint "
                        "centre on the ground",
               "props": {k: {"model": k + ".glb", "colliders": COLLIDERS.get(k, [])}
                         for k in PROPS}}
        with open(path, "w") as f:
            f.write(compact_json(out) + "\n")
        print("wrote assets/models/props.json")
        write_layout()


if __name__ == "__main__":
    main()
