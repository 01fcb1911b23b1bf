"""Level props and ground textures, plus props.json: the collider boxes of every prop.

Every prop stands on its origin: the origin is the centre of its footprint at ground level, so a
prop placed at (x, 0, z) sits on the ground. Its front (a door, a truck's bonnet) faces the
engine's +Z. Colliders are written in the engine's frame (see assets/models/README.md), as
axis-aligned boxes of the unrotated prop: {"center": [x, y, z], "size": [x, y, z]}.
"""
import json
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


PROPS = {
    # name: (builder, args); sizes in metres, Blender axes (x, depth y, height z)
    "crate_small": (crate, (1.0, 1.0, 1.0, 21)),          # Crate 1
    "crate_wide": (crate, (1.5, 1.5, 1.0, 22)),           # Crate 2
    "crate_long": (crate, (2.0, 1.0, 1.5, 23)),           # Crate 3
}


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
    if not only:
        path = os.path.join(vk.MODELS, "props.json")
        out = {"frame": "engine: +X right, +Y up, +Z forward; metres; origin at the footprint "
                        "centre on the ground",
               "props": {k: {"model": k + ".glb", "colliders": COLLIDERS.get(k, [])}
                         for k in PROPS}}
        with open(path, "w") as f:
            json.dump(out, f, indent=1)
            f.write("\n")
        print("wrote assets/models/props.json")


if __name__ == "__main__":
    main()
