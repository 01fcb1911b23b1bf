#!/usr/bin/env python3
"""Checks the committed assets against what assets/models/README.md promises.

Reads each glb's container and JSON chunk with the standard library only (no Blender, no numpy),
so it runs wherever the game's tests run:
  - the container is well formed and every buffer view and accessor fits its buffer;
  - the guns have Body, Magazine and Muzzle, the muzzle ahead of the grip;
  - the soldiers are skinned (at most 4 weights a vertex), carry Hand_R and the six animations,
    stand about 1.8 m tall on the origin and stay under the triangle budget;
  - each prop's collider boxes cover what is drawn, and the level layout keeps clear of the
    spawn points, the enemies, the crates and the ledge;
  - embedded textures are PNGs of at most 512x512, and everything fits the size budget.
Exit status 0 when all hold; otherwise every failure is printed.
"""
import json
import math
import os
import struct
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
ASSETS = os.path.join(ROOT, "assets")
MODELS = os.path.join(ASSETS, "models")

BUDGET_BYTES = 30 * 1024 * 1024
GUNS = ["gun_%d.glb" % n for n in range(1, 7)]
SOLDIERS = ["soldier.glb", "enemy.glb"]
ANIMATIONS = {"idle", "walk", "cover", "fire", "hit", "death"}
MAX_TRIANGLES_SOLDIER = 3000

failures = []


def fail(where, message):
    failures.append("%s: %s" % (where, message))


# ---------------------------------------------------------------------------------------------
# glb reading

class Glb:
    def __init__(self, path):
        self.path = path
        self.name = os.path.relpath(path, ROOT)
        with open(path, "rb") as f:
            data = f.read()
        magic, version, length = struct.unpack_from("<4sII", data, 0)
        if magic != b"glTF" or version != 2:
            raise ValueError("not a glTF 2.0 binary")
        if length != len(data):
            raise ValueError("header length %d, file has %d bytes" % (length, len(data)))
        clen, ctype = struct.unpack_from("<II", data, 12)
        if ctype != 0x4E4F534A:
            raise ValueError("first chunk is not JSON")
        self.json = json.loads(data[20:20 + clen])
        self.bin = b""
        off = 20 + clen
        if off < len(data):
            blen, btype = struct.unpack_from("<II", data, off)
            if btype != 0x004E4942:
                raise ValueError("second chunk is not BIN")
            self.bin = data[off + 8:off + 8 + blen]
        self._check_views()

    def _check_views(self):
        j = self.json
        for i, bv in enumerate(j.get("bufferViews", [])):
            end = bv.get("byteOffset", 0) + bv["byteLength"]
            if end > len(self.bin):
                raise ValueError("bufferView %d ends at %d past the %d-byte buffer"
                                 % (i, end, len(self.bin)))
        sizes = {5120: 1, 5121: 1, 5122: 2, 5123: 2, 5125: 4, 5126: 4}
        comps = {"SCALAR": 1, "VEC2": 2, "VEC3": 3, "VEC4": 4, "MAT4": 16}
        for i, acc in enumerate(j.get("accessors", [])):
            bv = j["bufferViews"][acc["bufferView"]]
            elem = sizes[acc["componentType"]] * comps[acc["type"]]
            stride = bv.get("byteStride", elem)
            need = acc.get("byteOffset", 0) + stride * (acc["count"] - 1) + elem
            if need > bv["byteLength"]:
                raise ValueError("accessor %d needs %d bytes of a %d-byte view"
                                 % (i, need, bv["byteLength"]))

    def nodes(self):
        return {n.get("name", ""): i for i, n in enumerate(self.json.get("nodes", []))}

    def world_matrices(self):
        """Rest-pose world matrix of every node (column-major 4x4 as nested lists)."""
        nodes = self.json.get("nodes", [])
        parent = {}
        for i, n in enumerate(nodes):
            for c in n.get("children", []):
                parent[c] = i
        cache = {}

        def world(i):
            if i not in cache:
                m = local(nodes[i])
                cache[i] = mul(world(parent[i]), m) if i in parent else m
            return cache[i]
        return [world(i) for i in range(len(nodes))]

    def mesh_bounds(self):
        """World-space bounds of every mesh's POSITION accessor corners, rest pose."""
        mats = self.world_matrices()
        lo, hi = [math.inf] * 3, [-math.inf] * 3
        for i, n in enumerate(self.json.get("nodes", [])):
            if "mesh" not in n:
                continue
            m = mats[i] if "skin" not in n else identity()
            for prim in self.json["meshes"][n["mesh"]]["primitives"]:
                acc = self.json["accessors"][prim["attributes"]["POSITION"]]
                for corner in corners(acc["min"], acc["max"]):
                    p = apply(m, corner)
                    lo = [min(a, b) for a, b in zip(lo, p)]
                    hi = [max(a, b) for a, b in zip(hi, p)]
        return lo, hi

    def triangles(self):
        n = 0
        for mesh in self.json.get("meshes", []):
            for prim in mesh["primitives"]:
                if "indices" in prim:
                    n += self.json["accessors"][prim["indices"]]["count"] // 3
                else:
                    n += self.json["accessors"][prim["attributes"]["POSITION"]]["count"] // 3
        return n

    def images(self):
        """(width, height, mime) of every embedded image."""
        out = []
        for img in self.json.get("images", []):
            bv = self.json["bufferViews"][img["bufferView"]]
            start = bv.get("byteOffset", 0)
            raw = self.bin[start:start + bv["byteLength"]]
            out.append(png_size(raw) + (img.get("mimeType"),))
        return out


def png_size(raw):
    if raw[:8] != b"\x89PNG\r\n\x1a\n":
        return (0, 0)
    return struct.unpack(">II", raw[16:24])


def identity():
    return [[1.0 if r == c else 0.0 for r in range(4)] for c in range(4)]


def local(node):
    if "matrix" in node:
        m = node["matrix"]
        return [m[c * 4:c * 4 + 4] for c in range(4)]
    tx, ty, tz = node.get("translation", [0, 0, 0])
    x, y, z, w = node.get("rotation", [0, 0, 0, 1])
    sx, sy, sz = node.get("scale", [1, 1, 1])
    r = [[1 - 2 * (y * y + z * z), 2 * (x * y + z * w), 2 * (x * z - y * w), 0],
         [2 * (x * y - z * w), 1 - 2 * (x * x + z * z), 2 * (y * z + x * w), 0],
         [2 * (x * z + y * w), 2 * (y * z - x * w), 1 - 2 * (x * x + y * y), 0]]
    cols = [[v * s for v in col] for col, s in zip(r, (sx, sy, sz))]
    return cols + [[tx, ty, tz, 1]]


def mul(a, b):
    # column-major: (a*b) column c = a * b[c]
    return [[sum(a[k][r] * b[c][k] for k in range(4)) for r in range(4)] for c in range(4)]


def apply(m, p):
    return [m[0][r] * p[0] + m[1][r] * p[1] + m[2][r] * p[2] + m[3][r] for r in range(3)]


def corners(lo, hi):
    return [[(lo, hi)[(k >> a) & 1][a] for a in range(3)] for k in range(8)]


def load(name):
    path = os.path.join(MODELS, name)
    if not os.path.exists(path):
        fail(name, "missing (scripts/assets.sh makes it)")
        return None
    try:
        return Glb(path)
    except (ValueError, KeyError, IndexError, struct.error, json.JSONDecodeError) as e:
        fail(name, "unreadable: %s" % e)
        return None


# ---------------------------------------------------------------------------------------------
# checks

def check_images(g):
    for w, h, mime in g.images():
        if mime != "image/png" or not (0 < w <= 512 and 0 < h <= 512):
            fail(g.name, "embedded image %dx%d %s; want a PNG of at most 512x512" % (w, h, mime))


def check_gun(g):
    nodes = g.nodes()
    for want in ("Body", "Magazine", "Muzzle"):
        if want not in nodes:
            fail(g.name, "no node named %r" % want)
    if "Muzzle" in nodes:
        m = g.world_matrices()[nodes["Muzzle"]]
        x, y, z = m[3][:3]
        # The barrel points along +Z from the grip at the origin.
        if not (z > 0.1 and abs(x) < 0.05 and abs(y) < 0.2):
            fail(g.name, "Muzzle at (%.3f, %.3f, %.3f); want it ahead of the grip on +Z" % (x, y, z))
    lo, hi = g.mesh_bounds()
    if not (lo[2] < 0.05 and hi[2] > 0.1):
        fail(g.name, "the grip (origin) is not inside the gun's length")


def check_soldier(g):
    j = g.json
    nodes = g.nodes()
    if not j.get("skins"):
        fail(g.name, "no skin")
    else:
        joints = {j["nodes"][i].get("name") for i in j["skins"][0]["joints"]}
        for bone in ("Hips", "Spine", "Chest", "Neck", "Head", "Hand_R", "Hand_L",
                     "UpperArm_R", "LowerArm_R", "UpperLeg_L", "LowerLeg_L", "Foot_L", "Foot_R"):
            if bone not in joints:
                fail(g.name, "skin has no joint %r" % bone)
    names = {a.get("name") for a in j.get("animations", [])}
    if names != ANIMATIONS:
        fail(g.name, "animations %s; want exactly %s" % (sorted(names), sorted(ANIMATIONS)))
    for mesh in j.get("meshes", []):
        for prim in mesh["primitives"]:
            attrs = prim["attributes"]
            if "JOINTS_1" in attrs or "WEIGHTS_1" in attrs:
                fail(g.name, "more than 4 joint weights on a vertex")
            if "JOINTS_0" not in attrs:
                fail(g.name, "a primitive of %r is not skinned" % mesh.get("name"))
    tris = g.triangles()
    if tris > MAX_TRIANGLES_SOLDIER:
        fail(g.name, "%d triangles; budget %d" % (tris, MAX_TRIANGLES_SOLDIER))
    lo, hi = g.mesh_bounds()
    if not (1.65 < hi[1] < 1.95 and abs(lo[1]) < 0.05):
        fail(g.name, "stands from %.2f to %.2f m; want feet at 0, about 1.8 m tall" % (lo[1], hi[1]))
    if "Hand_R" not in nodes:
        fail(g.name, "no Hand_R node")
    # The far body (drawn for characters far away) follows the body's skin with fewer triangles.
    bodies = [n for n in j["nodes"] if "mesh" in n]
    far = [n for n in bodies if n.get("name", "").endswith("_far")]
    near = [n for n in bodies if n not in far]
    if len(near) != 1 or len(far) > 1:
        fail(g.name, "meshes %s; want one body and at most one *_far" % [n.get("name") for n in bodies])
    elif far:
        def count(n):
            return sum(j["accessors"][p["indices"]]["count"] // 3
                       for p in j["meshes"][n["mesh"]]["primitives"])
        if far[0].get("skin") != near[0].get("skin"):
            fail(g.name, "%s is not on the body's skin" % far[0].get("name"))
        if count(far[0]) >= count(near[0]):
            fail(g.name, "%s has %d triangles, the body %d; want fewer"
                 % (far[0].get("name"), count(far[0]), count(near[0])))


def boxes_overlap(c1, s1, c2, s2, margin=0.0):
    return all(abs(a - b) < (x + y) / 2 + margin for a, b, x, y in zip(c1, c2, s1, s2))


def yawed(box, yaw_deg, pos):
    """World AABB of a prop-space box under a yaw (about +Y, engine frame) and a position."""
    c, s = box["center"], box["size"]
    t = math.radians(yaw_deg)
    co, si = math.cos(t), math.sin(t)
    # Engine: +Y up, yaw turns +Z toward +X.
    cx = c[0] * co + c[2] * si
    cz = -c[0] * si + c[2] * co
    sx = abs(s[0] * co) + abs(s[2] * si)
    sz = abs(s[0] * si) + abs(s[2] * co)
    return [pos[0] + cx, pos[1] + c[1], pos[2] + cz], [sx, s[1], sz]


def check_props():
    path = os.path.join(MODELS, "props.json")
    if not os.path.exists(path):
        fail("props.json", "missing")
        return {}
    props = json.load(open(path))["props"]
    for name, prop in props.items():
        g = load(prop["model"])
        if g is None:
            continue
        check_images(g)
        if not g.json.get("textures"):
            fail(g.name, "no texture")
        cols = prop["colliders"]
        if not cols:
            fail(name, "no collider")
            continue
        # The drawn mesh and the union of the colliders agree on the outline (engine frame
        # is glTF with X negated), within 10 cm: no invisible walls, no walk-through parts.
        lo, hi = g.mesh_bounds()
        lo, hi = [-hi[0], lo[1], lo[2]], [-lo[0], hi[1], hi[2]]
        clo = [min(c["center"][a] - c["size"][a] / 2 for c in cols) for a in range(3)]
        chi = [max(c["center"][a] + c["size"][a] / 2 for c in cols) for a in range(3)]
        for a, axis in enumerate("xyz"):
            if abs(lo[a] - clo[a]) > 0.1 or abs(hi[a] - chi[a]) > 0.1:
                fail(name, "drawn %s %.2f..%.2f, colliders %.2f..%.2f"
                     % (axis, lo[a], hi[a], clo[a], chi[a]))
        if abs(lo[1]) > 0.02:
            fail(name, "does not stand on its origin (lowest point %.2f)" % lo[1])
    return props


# Places in the play area that the level must leave free: (name, centre, size), engine frame.
KEEP_CLEAR = [
    ("Spawn 0", [0, 0.9, -12], [1.0, 1.8, 1.0]),
    ("Spawn 1", [-10, 0.9, -6], [1.0, 1.8, 1.0]),
    ("Spawn 2", [10, 0.9, -6], [1.0, 1.8, 1.0]),
    ("Enemy 1", [-6, 0.9, 10], [1.0, 1.8, 1.0]),
    ("Enemy 2", [5, 0.9, 12], [1.0, 1.8, 1.0]),
    ("Enemy 3", [0, 0.9, 16], [1.0, 1.8, 1.0]),
    ("Enemy 4", [-9, 0.9, 18], [1.0, 1.8, 1.0]),
    ("Enemy 5", [9, 0.9, 20], [1.0, 1.8, 1.0]),
    ("Crate 2 Cover", [4, 0.9, 7.3], [1.0, 1.8, 1.0]),
    ("Crate 3 Cover", [-7, 0.9, 14.3], [1.0, 1.8, 1.0]),
    ("Crate 2 Open", [7, 0.9, 9], [1.0, 1.8, 1.0]),
    ("Crate 3 Open", [-9.5, 0.9, 15], [1.0, 1.8, 1.0]),
    ("Ledge", [-14, 1.5, -2], [3, 0.3, 2]),
    ("Climb Trigger", [-14, 1, -4], [3, 1.8, 1]),
    ("Supply Drop", [2, 0.6, -5], [1.2, 1.2, 1.2]),
    ("Radio", [-1.5, 1.6, -7], [0.4, 0.3, 0.2]),
    ("Health Pickup", [6, 0.8, -9], [0.5, 0.5, 0.5]),
]
SPAWNS = [[0, 0, -12], [-10, 0, -6], [10, 0, -6]]
ENEMIES = [[-6, 0, 10], [5, 0, 12], [0, 0, 16], [-9, 0, 18], [9, 0, 20]]
SCENE_CRATES = {
    "Crate 1": ([-3, 0.5, 4], [1, 1, 1]),
    "Crate 2": ([4, 0.5, 6], [1.5, 1, 1.5]),
    "Crate 3": ([-7, 0.75, 13], [2, 1.5, 1]),
}


def check_layout(props):
    path = os.path.join(MODELS, "level_layout.json")
    if not os.path.exists(path):
        return
    layout = json.load(open(path))
    placed = []
    for item in layout["props"]:
        where = "level_layout.json %s" % item.get("name", item["prop"])
        if item["prop"] not in props:
            fail(where, "unknown prop %r" % item["prop"])
            continue
        boxes = [yawed(b, item.get("yawDegrees", 0), item["position"])
                 for b in props[item["prop"]]["colliders"]]
        placed.append((item, boxes))
        crate = item.get("replaces")
        if crate:
            c, s = SCENE_CRATES[crate]
            got = boxes[0]
            if any(abs(a - b) > 0.01 for a, b in zip(got[0] + got[1], c + s)):
                fail(where, "draws %s at %s size %s; the scene has it at %s size %s"
                     % (crate, got[0], got[1], c, s))
        for c, s in boxes:
            if item.get("perimeter"):
                # Wall pieces stand on the compound's edge, over the scene's wall colliders.
                if not any(abs(abs(c[a]) - 30) < 0.6 for a in (0, 2)):
                    fail(where, "a perimeter piece away from the walls")
                continue
            for lo_hi in (c[0] - s[0] / 2, c[0] + s[0] / 2, c[2] - s[2] / 2, c[2] + s[2] / 2):
                if abs(lo_hi) > 29.5:
                    fail(where, "reaches past the compound walls")
                    break
            for name, kc, ks in KEEP_CLEAR:
                if boxes_overlap(c, s, kc, ks):
                    fail(where, "overlaps %s" % name)
            if not crate:
                for name, (kc, ks) in SCENE_CRATES.items():
                    if boxes_overlap(c, s, kc, ks):
                        fail(where, "overlaps %s" % name)
    # Two props that stand inside each other show that the layout was not looked at.
    for i, (a, ab) in enumerate(placed):
        for b, bb in placed[i + 1:]:
            if a.get("perimeter") and b.get("perimeter"):
                continue          # wall pieces meet at the corners, like the walls
            if any(boxes_overlap(c1, s1, c2, s2, margin=-0.05) for c1, s1 in ab for c2, s2 in bb):
                fail("level_layout.json", "%s and %s overlap" % (a.get("name", a["prop"]),
                                                                 b.get("name", b["prop"])))
    # From each spawn point the player sees most of the enemies: eye to chest, past every prop
    # and the scene's crates.
    obstacles = [bx for _, boxes in placed for bx in boxes]
    obstacles += [(c, s) for c, s in SCENE_CRATES.values()]
    for spawn in SPAWNS:
        eye = [spawn[0], 1.6, spawn[2]]
        seen = [e for e in ENEMIES
                if not any(segment_hits_box(eye, [e[0], 1.2, e[2]], c, s) for c, s in obstacles)]
        if len(seen) < 3:
            fail("level_layout.json", "from the spawn at %s only %d enemies are in sight"
                 % (spawn, len(seen)))


def segment_hits_box(p, q, c, s):
    t0, t1 = 0.0, 1.0
    for a in range(3):
        d = q[a] - p[a]
        lo, hi = c[a] - s[a] / 2, c[a] + s[a] / 2
        if abs(d) < 1e-9:
            if not lo <= p[a] <= hi:
                return False
            continue
        ta, tb = sorted(((lo - p[a]) / d, (hi - p[a]) / d))
        t0, t1 = max(t0, ta), min(t1, tb)
        if t0 > t1:
            return False
    return True


def main():
    for name in GUNS:
        g = load(name)
        if g:
            check_gun(g)
            check_images(g)
    for name in SOLDIERS:
        g = load(name)
        if g:
            check_soldier(g)
            check_images(g)
    props = check_props()
    check_layout(props)
    total = 0
    for folder in ("models", "textures", "ui"):
        d = os.path.join(ASSETS, folder)
        for f in sorted(os.listdir(d)) if os.path.isdir(d) else []:
            total += os.path.getsize(os.path.join(d, f))
    if total > BUDGET_BYTES:
        fail("assets", "%.1f MB; budget %.0f MB" % (total / 1e6, BUDGET_BYTES / 1e6))
    for f in failures:
        print("FAIL", f)
    print("assets: %.2f MB in models, textures and ui; %s"
          % (total / 1e6, "%d problem(s)" % len(failures) if failures else "all good"))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
