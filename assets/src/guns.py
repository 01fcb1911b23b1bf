"""The six guns, gun_1.glb .. gun_6.glb in menu order: Pistol, SMG, Shotgun, Assault rifle,
Sniper rifle, Machine gun.

Each file holds one root node named after the gun with three children:
  Body      the gun without its magazine
  Magazine  the magazine, its origin where it seats, so a reload can slide it out and back
  Muzzle    an empty at the barrel's tip, where flashes and traces start
The grip (where the right hand closes) is the origin; the barrel points forward.

Authoring frame: we place parts by (forward, up, side) in metres through G(), which maps them
onto Blender's axes (forward = -Y, which the exporter writes as glTF +Z).
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import numpy as np  # noqa: E402

import vkasset as vk  # noqa: E402


def G(f, u, s=0.0):
    """Gun frame (forward, up, side) to Blender coordinates."""
    return (s, -f, u)


def S(length, height, width):
    """Size along (forward, up, side) to Blender's (x, y, z)."""
    return (width, length, height)


class Kit:
    """The shared materials; the wood and grip textures are small, they are seen up close."""

    def __init__(self):
        n = vk.fbm(128, 11, octaves=3, base=4)
        x = np.linspace(0, 1, 128)[None, :]
        grain = 0.5 + 0.5 * np.sin(x * 50 + n * 9)
        wood = vk.tint(grain * 0.6 + n * 0.4, (0.26, 0.14, 0.06), (0.55, 0.34, 0.17))
        self.wood = vk.material("Wood", image=vk.make_image("gun_wood", wood), roughness=0.7)
        self.steel = vk.material("Gunmetal", (0.07, 0.075, 0.085), metallic=0.8, roughness=0.45)
        self.black = vk.material("Polymer", (0.035, 0.035, 0.035), roughness=0.75)
        self.olive = vk.material("Olive", (0.20, 0.22, 0.12), roughness=0.8)
        self.tan = vk.material("Tan", (0.45, 0.37, 0.24), roughness=0.8)
        self.glass = vk.material("Lens", (0.15, 0.35, 0.45), metallic=0.2, roughness=0.15)
        self.brass = vk.material("Brass", (0.75, 0.55, 0.2), metallic=0.9, roughness=0.35)


def prof(p, pts, width, mat, side=0.0):
    """A slab from a side silhouette given as (forward, up) points."""
    p.profile([(-f, u) for f, u in pts], width, center_x=side, mat=mat)


def barrel(p, kit, f0, f1, u, r, seg=8, mat=None):
    p.cyl(r, f1 - f0, center=G((f0 + f1) / 2, u), rot=(90, 0, 0), seg=seg, mat=mat or kit.steel)


def pistol(kit, body, mag):
    body.box(S(0.20, 0.035, 0.030), G(0.055, 0.045), mat=kit.steel)           # slide
    body.box(S(0.16, 0.025, 0.028), G(0.045, 0.018), mat=kit.black)           # frame
    body.box(S(0.045, 0.11, 0.030), G(-0.01, -0.045), mat=kit.black, rot=(-12, 0, 0))  # grip
    body.box(S(0.045, 0.006, 0.010), G(0.03, -0.012), mat=kit.black)          # trigger guard
    body.box(S(0.006, 0.025, 0.010), G(0.052, -0.002), mat=kit.black)
    body.box(S(0.010, 0.010, 0.006), G(0.15, 0.067), mat=kit.steel)           # front sight
    body.box(S(0.010, 0.010, 0.020), G(-0.035, 0.067), mat=kit.steel)         # rear sight
    barrel(body, kit, 0.15, 0.158, 0.05, 0.007)
    mag.box(S(0.038, 0.10, 0.024), G(-0.01, -0.05), mat=kit.steel, rot=(-12, 0, 0))
    mag.box(S(0.048, 0.012, 0.032), G(-0.022, -0.104), mat=kit.black, rot=(-12, 0, 0))
    return G(0.158, 0.05), G(0.0, -0.0)


def smg(kit, body, mag):
    body.box(S(0.30, 0.065, 0.045), G(0.06, 0.045), mat=kit.black)            # receiver
    body.box(S(0.05, 0.10, 0.035), G(-0.01, -0.04), mat=kit.black, rot=(-10, 0, 0))  # grip
    body.box(S(0.07, 0.008, 0.012), G(0.03, -0.015), mat=kit.black)           # guard
    body.cyl(0.022, 0.12, center=G(0.27, 0.05), rot=(90, 0, 0), seg=8, mat=kit.steel)  # shroud
    barrel(body, kit, 0.33, 0.38, 0.05, 0.009)
    body.box(S(0.02, 0.035, 0.01), G(0.19, 0.09), mat=kit.steel)              # front post
    body.box(S(0.03, 0.025, 0.02), G(-0.04, 0.088), mat=kit.steel)            # rear sight
    # folding wire stock: two rails and a butt plate
    for s in (-0.018, 0.018):
        body.box(S(0.22, 0.010, 0.008), G(-0.19, 0.05, s), mat=kit.steel)
    body.box(S(0.015, 0.09, 0.045), G(-0.30, 0.02), mat=kit.black)
    mag.box(S(0.035, 0.20, 0.025), G(0.10, -0.08), mat=kit.steel, rot=(-6, 0, 0))
    return G(0.38, 0.05), G(0.10, 0.015)


def shotgun(kit, body, mag):
    body.box(S(0.24, 0.075, 0.050), G(0.06, 0.04), mat=kit.steel)             # receiver
    body.box(S(0.06, 0.11, 0.040), G(-0.02, -0.04), mat=kit.wood, rot=(-25, 0, 0))  # wrist
    prof(body, [(-0.02, 0.07), (-0.42, 0.05), (-0.42, -0.11), (-0.12, -0.03), (-0.02, 0.0)],
         0.045, kit.wood)                                                     # stock
    body.box(S(0.02, 0.15, 0.05), G(-0.425, -0.0), mat=kit.black)             # butt pad
    barrel(body, kit, 0.18, 0.72, 0.06, 0.014)
    body.cyl(0.016, 0.40, center=G(0.38, 0.028), rot=(90, 0, 0), seg=8, mat=kit.steel)  # tube
    body.box(S(0.20, 0.05, 0.058), G(0.40, 0.03), mat=kit.wood)               # pump forend
    body.box(S(0.01, 0.012, 0.008), G(0.70, 0.08), mat=kit.brass)             # bead
    body.box(S(0.07, 0.008, 0.014), G(0.03, -0.018), mat=kit.steel)           # guard
    # a fat box of shells under the receiver: the shotgun is magazine fed
    mag.box(S(0.09, 0.10, 0.06), G(0.12, -0.05), mat=kit.black)
    mag.box(S(0.07, 0.02, 0.062), G(0.12, -0.08), mat=kit.brass)
    return G(0.72, 0.06), G(0.12, 0.0)


def assault_rifle(kit, body, mag):
    body.box(S(0.36, 0.07, 0.05), G(0.05, 0.04), mat=kit.steel)               # receiver
    body.box(S(0.05, 0.11, 0.035), G(-0.01, -0.045), mat=kit.black, rot=(-18, 0, 0))  # grip
    body.box(S(0.26, 0.065, 0.06), G(0.36, 0.045), mat=kit.olive)             # handguard
    barrel(body, kit, 0.49, 0.62, 0.05, 0.010)
    body.cyl(0.016, 0.05, center=G(0.63, 0.05), rot=(90, 0, 0), seg=6, mat=kit.black)   # brake
    body.box(S(0.02, 0.06, 0.012), G(0.47, 0.10), mat=kit.steel)              # front sight
    body.box(S(0.14, 0.03, 0.02), G(0.04, 0.09), mat=kit.black)               # carry rail
    prof(body, [(-0.13, 0.07), (-0.44, 0.06), (-0.44, -0.08), (-0.38, -0.08), (-0.15, 0.01)],
         0.042, kit.olive)                                                    # stock
    body.box(S(0.02, 0.15, 0.045), G(-0.45, 0.0), mat=kit.black)              # butt
    body.box(S(0.08, 0.008, 0.012), G(0.03, -0.02), mat=kit.black)
    # curved magazine: a banana silhouette, curving forward as it drops
    ts = [i / 5 for i in range(6)]
    back = [(0.085 + 0.08 * t * t, 0.01 - 0.21 * t) for t in ts]
    front = [(f + 0.06 + 0.01 * t, u) for (f, u), t in zip(back, ts)]
    prof(mag, front + back[::-1], 0.03, kit.tan)
    return G(0.655, 0.05), G(0.11, 0.005)


def sniper_rifle(kit, body, mag):
    body.box(S(0.30, 0.06, 0.045), G(0.07, 0.04), mat=kit.steel)              # receiver
    body.box(S(0.48, 0.055, 0.06), G(0.25, 0.005), mat=kit.tan)               # fore stock
    body.box(S(0.05, 0.10, 0.04), G(-0.02, -0.04), mat=kit.tan, rot=(-15, 0, 0))  # grip
    body.box(S(0.30, 0.06, 0.045), G(-0.24, 0.03), mat=kit.tan)               # comb
    body.box(S(0.24, 0.05, 0.045), G(-0.26, -0.07), mat=kit.tan)              # lower stock
    body.box(S(0.05, 0.16, 0.045), G(-0.12, -0.02), mat=kit.tan)              # thumbhole web
    body.box(S(0.025, 0.17, 0.05), G(-0.39, -0.02), mat=kit.black)            # butt pad
    barrel(body, kit, 0.22, 1.00, 0.05, 0.011)
    body.cyl(0.018, 0.06, center=G(1.02, 0.05), rot=(90, 0, 0), seg=6, mat=kit.steel)  # brake
    # scope: tube, bells and turrets
    body.cyl(0.016, 0.30, center=G(0.06, 0.13), rot=(90, 0, 0), seg=10, mat=kit.black)
    body.cyl(0.028, 0.08, center=G(0.23, 0.13), rot=(90, 0, 0), seg=10, mat=kit.black,
             radius2=0.018)
    body.cyl(0.024, 0.06, center=G(-0.10, 0.13), rot=(90, 0, 0), seg=10, mat=kit.black)
    body.cyl(0.022, 0.004, center=G(0.271, 0.13), rot=(90, 0, 0), seg=10, mat=kit.glass)
    body.cyl(0.012, 0.03, center=G(0.06, 0.155), seg=8, mat=kit.black)
    for f in (0.0, 0.12):
        body.box(S(0.02, 0.06, 0.02), G(f, 0.09), mat=kit.black)             # rings
    body.cyl(0.012, 0.04, center=G(0.02, 0.07, -0.04), rot=(0, 90, 0), seg=6, mat=kit.steel)  # bolt
    # folded bipod legs under the fore stock
    for s in (-0.02, 0.02):
        body.box(S(0.20, 0.012, 0.010), G(0.40, -0.035, s), mat=kit.black)
    mag.box(S(0.07, 0.06, 0.035), G(0.08, -0.03), mat=kit.black)
    return G(1.05, 0.05), G(0.08, -0.02)


def machine_gun(kit, body, mag):
    body.box(S(0.40, 0.09, 0.07), G(0.08, 0.05), mat=kit.black)               # receiver
    body.box(S(0.05, 0.11, 0.035), G(-0.01, -0.045), mat=kit.black, rot=(-15, 0, 0))
    body.box(S(0.10, 0.012, 0.015), G(0.03, -0.022), mat=kit.black)
    body.cyl(0.032, 0.34, center=G(0.45, 0.06), rot=(90, 0, 0), seg=8, mat=kit.steel)  # shroud
    for i in range(5):                                                        # cooling rings
        body.cyl(0.036, 0.015, center=G(0.32 + 0.065 * i, 0.06), rot=(90, 0, 0), seg=8,
                 mat=kit.black)
    barrel(body, kit, 0.62, 0.80, 0.06, 0.013)
    body.cyl(0.022, 0.06, center=G(0.81, 0.06), rot=(90, 0, 0), seg=6, mat=kit.black)  # flash hider
    body.box(S(0.16, 0.03, 0.02), G(0.12, 0.125), mat=kit.steel)              # feed cover rail
    body.box(S(0.03, 0.08, 0.015), G(0.30, 0.13), mat=kit.steel, rot=(0, 0, 0))  # carry handle
    body.box(S(0.12, 0.015, 0.015), G(0.30, 0.17), mat=kit.black)
    prof(body, [(-0.12, 0.09), (-0.42, 0.07), (-0.42, -0.07), (-0.30, -0.06), (-0.12, 0.0)],
         0.05, kit.black)                                                     # stock
    # bipod, folded back along the shroud
    for s in (-0.022, 0.022):
        body.box(S(0.22, 0.012, 0.012), G(0.52, 0.02, s), mat=kit.steel)
    body.box(S(0.03, 0.03, 0.06), G(0.64, 0.04), mat=kit.steel)
    # belt box hanging on the left side, with a strip of rounds up into the feed tray
    mag.box(S(0.14, 0.13, 0.08), G(0.12, -0.065, -0.045), mat=kit.olive)
    mag.box(S(0.145, 0.02, 0.085), G(0.12, -0.003, -0.045), mat=kit.black)
    mag.box(S(0.06, 0.03, 0.03), G(0.14, 0.02, -0.02), mat=kit.brass)
    return G(0.84, 0.06), G(0.12, -0.03, -0.045)


GUNS = [
    ("Pistol", pistol),
    ("SMG", smg),
    ("Shotgun", shotgun),
    ("AssaultRifle", assault_rifle),
    ("SniperRifle", sniper_rifle),
    ("MachineGun", machine_gun),
]


def build(index):
    name, fn = GUNS[index]
    vk.reset()
    kit = Kit()
    root = vk.empty(name)
    body = vk.Part("Body")
    mag = vk.Part("Magazine")
    muzzle, mag_seat = fn(kit, body, mag)
    body.build(parent=root)
    # The magazine mesh is authored in gun space; move its origin to where it seats so the
    # node's own translation is the seat and sliding it is one local translation.
    mag_obj = mag.build(parent=root)
    seat = vk.Vector(mag_seat)
    mag_obj.data.transform(vk.Matrix.Translation(-seat))
    mag_obj.location = seat
    vk.empty("Muzzle", muzzle, parent=root)
    return name


def main():
    opts = vk.args()
    only = os.environ.get("VARNOK_ONLY")
    for i in range(len(GUNS)):
        if only and str(i + 1) not in only.split(","):
            continue
        name = build(i)
        path = os.path.join(vk.MODELS, "gun_%d.glb" % (i + 1))
        objs = list(vk.bpy.context.scene.objects)
        print("%s: %d triangles" % (name, vk.triangles(objs)))
        vk.export_glb(path)
        if opts["preview"]:
            vk.preview(os.path.join(opts["preview"], "gun_%d.png" % (i + 1)), view=(-1.0, -0.2, 0.35))


if __name__ == "__main__":
    main()
