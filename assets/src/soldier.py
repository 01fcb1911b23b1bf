"""The two soldier models: soldier.glb (tactical soldier: helmet, plate vest, dark camouflage)
and enemy.glb (enemy character: cap, jacket, face scarf). One skeleton, one set of animations,
two looks chosen by a table of parameters.

Authoring frame (Blender): the soldier faces -Y (the exporter writes glTF +Z), its left is +X,
up is +Z, feet on the origin. Poses are written as rotations in the skeleton's rest axes
(degrees about X, Y, Z), each applied in its parent's posed frame:
  +X on an upward bone leans it forward, on a downward bone swings it back;
  +Z turns to the soldier's left; +Y tilts the top toward the soldier's left.
The arms are not keyed by angle while a gun is held: two-bone IK puts the palms on the gun,
which is held in the chest's frame, so leaning or recoil carries the gun with the body.
"""
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import numpy as np  # noqa: E402

import vkasset as vk  # noqa: E402
from vkasset import Matrix, Quaternion, Vector, bpy  # noqa: E402

# ---------------------------------------------------------------------------------------------
# Skeleton: name -> (head, tail, parent). Hand_R is handled apart: its frame holds the gun.

SHOULDER_Z = 1.43
BONES = {
    "Hips": ((0, 0, 0.95), (0, 0, 1.05), None),
    "Spine": ((0, 0, 1.05), (0, 0, 1.24), "Hips"),
    "Chest": ((0, 0, 1.24), (0, 0, 1.46), "Spine"),
    "Neck": ((0, 0, 1.46), (0, 0, 1.55), "Chest"),
    "Head": ((0, 0, 1.55), (0, 0, 1.80), "Neck"),
    "UpperArm_L": ((0.19, 0, SHOULDER_Z), (0.25, 0, 1.14), "Chest"),
    "LowerArm_L": ((0.25, 0, 1.14), (0.28, 0, 0.89), "UpperArm_L"),
    "Hand_L": ((0.28, 0, 0.89), (0.29, 0, 0.80), "LowerArm_L"),
    "UpperArm_R": ((-0.19, 0, SHOULDER_Z), (-0.25, 0, 1.14), "Chest"),
    "LowerArm_R": ((-0.25, 0, 1.14), (-0.28, 0, 0.89), "UpperArm_R"),
    "UpperLeg_L": ((0.10, 0, 0.93), (0.11, 0, 0.50), "Hips"),
    "LowerLeg_L": ((0.11, 0, 0.50), (0.11, 0.02, 0.09), "UpperLeg_L"),
    "Foot_L": ((0.11, 0.02, 0.09), (0.11, -0.14, 0.03), "LowerLeg_L"),
    "UpperLeg_R": ((-0.10, 0, 0.93), (-0.11, 0, 0.50), "Hips"),
    "LowerLeg_R": ((-0.11, 0, 0.50), (-0.11, 0.02, 0.09), "UpperLeg_R"),
    "Foot_R": ((-0.11, 0.02, 0.09), (-0.11, -0.14, 0.03), "LowerLeg_R"),
}
# The right hand: its head is the palm, its Y (the bone) is the gun's up and its Z the gun's
# forward; at rest the arm hangs, so the gun would point down with its top forward.
HAND_R_HEAD = Vector((-0.285, -0.01, 0.85))
HAND_R_UP = Vector((0, -1, 0))
HAND_R_FWD = Vector((-0.03, 0, -1)).normalized()


def make_skeleton():
    arm_data = bpy.data.armatures.new("Skeleton")
    arm = bpy.data.objects.new("Skeleton", arm_data)
    bpy.context.scene.collection.objects.link(arm)
    bpy.context.view_layer.objects.active = arm
    bpy.ops.object.mode_set(mode="EDIT")
    eb = arm_data.edit_bones
    for name, (head, tail, parent) in BONES.items():
        b = eb.new(name)
        b.head, b.tail = head, tail
        # Limbs roll so their local Z points forward (-Y) and X sideways: bends read the same
        # on both sides. Upright bones keep Blender's default.
        b.align_roll(Vector((0, -1, 0)) if abs(b.vector.normalized().z) > 0.5 and "Arm" in name
                     else b.z_axis)
        if parent:
            b.parent = eb[parent]
            b.use_connect = False
    h = eb.new("Hand_R")
    h.head = HAND_R_HEAD
    h.tail = HAND_R_HEAD + HAND_R_UP * 0.08
    h.align_roll(HAND_R_FWD)
    h.parent = eb["LowerArm_R"]
    bpy.ops.object.mode_set(mode="OBJECT")
    for pb in arm.pose.bones:
        pb.rotation_mode = "QUATERNION"
    return arm


# ---------------------------------------------------------------------------------------------
# Looks

def camo(seed, colours, size=128):
    """Blotches of 3-4 colours from thresholded noise."""
    n1 = vk.fbm(size, seed, octaves=3, base=4)
    n2 = vk.fbm(size, seed + 7, octaves=3, base=4)
    out = np.zeros((size, size, 3))
    out[:] = colours[0]
    out[n1 > 0.52] = colours[1]
    out[n2 > 0.56] = colours[2]
    if len(colours) > 3:
        out[(n1 < 0.38) & (n2 < 0.45)] = colours[3]
    return out * (0.92 + 0.08 * vk.fbm(size, seed + 3, octaves=2, base=16))[..., None]


def fabric(seed, colour, size=64):
    return np.array(colour)[None, None, :] * (0.88 + 0.24 * vk.fbm(size, seed, 3, 8))[..., None]


LOOKS = {
    "soldier": dict(
        uniform=lambda: camo(5, [(0.25, 0.28, 0.19), (0.15, 0.18, 0.11), (0.36, 0.33, 0.22),
                                 (0.09, 0.10, 0.08)]),
        trousers=None,                          # same camo as the jacket
        vest=(0.20, 0.23, 0.15), pouch=(0.15, 0.17, 0.11), boots=(0.05, 0.045, 0.04),
        gloves=(0.06, 0.06, 0.06), skin=(0.62, 0.45, 0.34), headgear="helmet",
        helmet=(0.24, 0.28, 0.18), goggles=(0.05, 0.06, 0.06)),
    "enemy": dict(
        uniform=lambda: fabric(9, (0.46, 0.24, 0.16)),
        trousers=lambda: fabric(10, (0.18, 0.20, 0.25)),
        vest=None, pouch=(0.30, 0.24, 0.15), boots=(0.20, 0.13, 0.08),
        gloves=None, skin=(0.55, 0.38, 0.28), headgear="cap",
        cap=(0.08, 0.08, 0.09), scarf=(0.55, 0.50, 0.40)),
}


def limb(p, head, tail, w, d, mat, group, taper=(0.85, 0.85), pad=0.0):
    """A box from `head` to `tail` (w wide, d deep), thinner toward the tail."""
    head, tail = Vector(head), Vector(tail)
    axis = tail - head
    length = axis.length + 2 * pad
    # The box's +Z face is the tapered one; turning +Z onto head->tail puts it at the tail.
    q = Vector((0, 0, 1)).rotation_difference(axis.normalized())
    p.box((w, d, length), (head + tail) / 2, mat=mat, rot=q, group=group, taper=taper,
          uv=("tile", 0.5))


def build_body(look, far=False):
    """The body, or with `far` its copy for characters far away and their shadows: the same
    boxes less the nose (2.5 cm proud of a face of its own colour) and, for the enemy, what its
    scarves and jacket all but hide (collar, neck) and the knee pads of the trousers' own cloth;
    and a helmet of fewer facets (1 cm from the sphere at most). It follows the same skeleton.
    The small pack behind the vest lies wholly inside the vest and the back pack, so neither
    body has it."""
    L = LOOKS[look]
    uni = vk.material(look + "_uniform", image=vk.make_image(look + "_uniform", L["uniform"]()),
                      roughness=0.9)
    trs = uni if L["trousers"] is None else vk.material(
        look + "_trousers", image=vk.make_image(look + "_trousers", L["trousers"]()),
        roughness=0.9)
    skin = vk.material(look + "_skin", L["skin"], roughness=0.7)
    boots = vk.material(look + "_boots", L["boots"], roughness=0.6)
    hands = skin if L["gloves"] is None else vk.material(look + "_gloves", L["gloves"])
    pouch = vk.material(look + "_pouch", L["pouch"], roughness=0.9)
    p = vk.Part(look.capitalize() + ("_far" if far else ""))
    enemy = L["vest"] is None
    B = BONES

    # torso
    p.box((0.33, 0.21, 0.18), (0, 0.0, 0.97), mat=trs, group="Hips", uv=("tile", 0.5))
    p.box((0.31, 0.20, 0.20), (0, 0.0, 1.15), mat=uni, group="Spine", uv=("tile", 0.5))
    p.box((0.40, 0.23, 0.24), (0, 0.0, 1.35), mat=uni, group="Chest", uv=("tile", 0.5),
          taper=(1.0, 0.95))
    if not (far and enemy):     # the enemy's collar lies within its scarf and jacket but 5 mm
        p.box((0.14, 0.14, 0.06), (0, 0.0, 1.49), mat=uni, group="Chest")   # collar
    if not (far and enemy):
        p.cyl(0.055, 0.09, (0, 0.0, 1.52), mat=skin, seg=6, group="Neck")
    # belt
    p.box((0.345, 0.22, 0.04), (0, 0.0, 1.05), mat=boots, group="Hips")
    if L["vest"]:
        vest = vk.material(look + "_vest", L["vest"], roughness=0.85)
        p.box((0.42, 0.27, 0.30), (0, 0.0, 1.30), mat=vest, group="Chest", taper=(0.96, 0.95))
        for x in (-0.11, 0.0, 0.11):                                          # magazine pouches
            p.box((0.09, 0.05, 0.11), (x, -0.15, 1.22), mat=pouch, group="Chest")
        p.box((0.30, 0.14, 0.26), (0.0, 0.20, 1.30), mat=pouch, group="Chest")  # back pack
    else:
        # chest rig of two pouches and a strap across the jacket
        p.box((0.09, 0.05, 0.10), (-0.08, -0.125, 1.20), mat=pouch, group="Chest")
        p.box((0.09, 0.05, 0.10), (0.08, -0.125, 1.20), mat=pouch, group="Chest")
        p.box((0.05, 0.245, 0.40), (0.0, 0.0, 1.30), mat=pouch, group="Chest",
              rot=(0, 35, 0))

    # head
    p.box((0.19, 0.21, 0.23), (0, -0.01, 1.66), mat=skin, group="Head", taper=(1.0, 0.95))
    if not far:
        p.box((0.05, 0.04, 0.04), (0, -0.125, 1.64), mat=skin, group="Head")      # nose
    if L["headgear"] == "helmet":
        helm = vk.material(look + "_helmet", L["helmet"], roughness=0.7)
        p.sphere(0.135, (0, 0.0, 1.73), mat=helm, seg=8 if far else 10, rings=4 if far else 6,
                 scale=(1.0, 1.1, 0.78), group="Head")
        p.box((0.25, 0.27, 0.025), (0, 0.0, 1.70), mat=helm, group="Head")          # rim
        gog = vk.material(look + "_goggles", L["goggles"], roughness=0.3, metallic=0.3)
        p.box((0.17, 0.03, 0.045), (0, -0.115, 1.675), mat=gog, group="Head")
        p.box((0.03, 0.05, 0.08), (0.1, -0.05, 1.74), mat=boots, group="Head")      # lamp
    else:
        cap = vk.material(look + "_cap", L["cap"], roughness=0.8)
        p.box((0.21, 0.23, 0.08), (0, 0.0, 1.80), mat=cap, group="Head", taper=(0.92, 0.9))
        p.box((0.17, 0.10, 0.015), (0, -0.15, 1.765), mat=cap, group="Head", rot=(-8, 0, 0))
        scarf = vk.material(look + "_scarf", L["scarf"], roughness=0.9)
        p.box((0.205, 0.22, 0.09), (0, -0.01, 1.58), mat=scarf, group="Head")
        p.box((0.24, 0.24, 0.05), (0, 0.0, 1.50), mat=scarf, group="Neck")

    # arms: sleeves, forearms, hands
    for side, sx in (("L", 1), ("R", -1)):
        up = B["UpperArm_" + side]
        lo = B["LowerArm_" + side]
        p.box((0.13, 0.15, 0.12), (sx * 0.19, 0.0, 1.41), mat=uni, group="UpperArm_" + side)
        limb(p, up[0], up[1], 0.105, 0.11, uni, "UpperArm_" + side)
        limb(p, lo[0], lo[1], 0.09, 0.095, uni, "LowerArm_" + side, taper=(0.8, 0.8))
    hl = B["Hand_L"]
    p.box((0.05, 0.09, 0.10), Vector(hl[0]) + Vector((0.005, -0.01, -0.05)), mat=hands,
          group="Hand_L")
    p.box((0.05, 0.09, 0.10), HAND_R_HEAD + Vector((0.0, 0.0, -0.01)), mat=hands,
          group="Hand_R")

    # legs and boots
    for side, sx in (("L", 1), ("R", -1)):
        ul = B["UpperLeg_" + side]
        ll = B["LowerLeg_" + side]
        limb(p, ul[0], ul[1], 0.15, 0.16, trs, "UpperLeg_" + side)
        limb(p, ll[0], ll[1], 0.12, 0.13, trs, "LowerLeg_" + side, taper=(0.85, 0.9))
        if not (far and enemy):
            p.box((0.12, 0.13, 0.06), (sx * 0.11, -0.0, 0.52), mat=pouch if L["vest"] else trs,
                  group="LowerLeg_" + side)                                   # knee pad
        p.box((0.12, 0.27, 0.10), (sx * 0.11, -0.06, 0.05), mat=boots, group="Foot_" + side)
        p.box((0.125, 0.14, 0.08), (sx * 0.11, 0.02, 0.13), mat=boots,
              group="LowerLeg_" + side)                                       # boot top
    return p.build(merge=False)


# ---------------------------------------------------------------------------------------------
# Posing

def rest_matrix(arm, name):
    return arm.data.bones[name].matrix_local


def set_fk(arm, name, rot=(0, 0, 0), loc=(0, 0, 0)):
    """Rotation `rot` (degrees, rest armature axes) about the bone's head, in its parent's posed
    frame; `loc` a move in armature axes."""
    pb = arm.pose.bones[name]
    bl = rest_matrix(arm, name).to_3x3()
    r = vk.Euler([math.radians(a) for a in rot], "XYZ").to_matrix()
    pb.rotation_quaternion = (bl.inverted() @ r @ bl).to_quaternion()
    pb.location = bl.inverted() @ Vector(loc)


def frame_from(y_axis, z_hint, origin):
    """An armature-space matrix whose Y is y_axis and whose Z is as close to z_hint as it can."""
    y = y_axis.normalized()
    z = (z_hint - y * z_hint.dot(y)).normalized()
    x = y.cross(z)
    m = Matrix((x, y, z)).transposed().to_4x4()
    m.translation = origin
    return m


def two_bone(root, target, l1, l2, pole):
    """Elbow position for a two-bone chain from root to target, bending toward `pole`."""
    d = target - root
    dist = min(d.length, (l1 + l2) * 0.999)
    dn = d.normalized()
    a = (l1 * l1 - l2 * l2 + dist * dist) / (2 * dist)
    h = math.sqrt(max(l1 * l1 - a * a, 0.0))
    side = (pole - dn * pole.dot(dn)).normalized()
    return root + dn * a + side * h


def place_arm(arm, side, palm, palm_up, palm_fwd, pole):
    """Puts the arm's palm at `palm` (armature space) by two-bone IK, then orients the hand."""
    upper = arm.pose.bones["UpperArm_" + side]
    lower = arm.pose.bones["LowerArm_" + side]
    l1 = (Vector(BONES["UpperArm_" + side][1]) - Vector(BONES["UpperArm_" + side][0])).length
    l2 = (Vector(BONES["LowerArm_" + side][1]) - Vector(BONES["LowerArm_" + side][0])).length
    # The wrist sits a little behind and below the palm along the forearm.
    wrist = palm - palm_fwd * 0.05 - palm_up * 0.01
    shoulder = upper.head.copy()
    elbow = two_bone(shoulder, wrist, l1, l2, pole)
    upper.matrix = frame_from(elbow - shoulder, Vector((0, -1, 0)), shoulder)
    bpy.context.view_layer.update()
    lower.matrix = frame_from(wrist - elbow, Vector((0, -1, 0)), elbow)
    bpy.context.view_layer.update()
    if side == "R":
        hand = arm.pose.bones["Hand_R"]
        hand.matrix = frame_from(palm_up, palm_fwd, palm)
    else:
        hand = arm.pose.bones["Hand_L"]
        hand.matrix = frame_from(palm_fwd, -palm_up, wrist + palm_fwd * 0.0)
    bpy.context.view_layer.update()


# Gun holds, in the chest's rest frame: the right palm's place, the gun's forward and up.
HOLDS = {
    "aim": dict(palm=Vector((-0.12, -0.30, 1.26)), pitch=0.0, support=0.30),
    "ready": dict(palm=Vector((-0.13, -0.28, 1.18)), pitch=-12.0, support=0.28),
    "low": dict(palm=Vector((-0.14, -0.22, 1.08)), pitch=-35.0, support=0.26),
    # crouched: the body leans forward, so the gun is raised in the chest's frame to point
    # level-ish over the cover
    "crouch": dict(palm=Vector((-0.13, -0.27, 1.22)), pitch=14.0, support=0.28),
}


def hold(arm, name, kick=0.0):
    """Puts both hands on a long gun held per HOLDS[name], moved with the posed chest."""
    h = HOLDS[name]
    chest = arm.pose.bones["Chest"]
    delta = chest.matrix @ rest_matrix(arm, "Chest").inverted()
    pitch = math.radians(h["pitch"] + kick * 6)
    fwd_rest = Vector((0, -math.cos(pitch), math.sin(pitch)))
    up_rest = Vector((0, math.sin(pitch), math.cos(pitch)))
    palm = delta @ (h["palm"] + Vector((0, kick * 0.04, 0)))
    fwd = (delta.to_3x3() @ fwd_rest).normalized()
    up = (delta.to_3x3() @ up_rest).normalized()
    place_arm(arm, "R", palm, up, fwd, Vector((-1, 0.3, -1)))
    support = palm + fwd * h["support"] - up * 0.03 + Vector((0.02, 0, 0))
    place_arm(arm, "L", support, up, fwd, Vector((0.6, 0.2, -1)))


BODY_BONES = [b for b in BONES] + ["Hand_R"]
LAST_KEY = {}                 # each bone's last keyed rotation, to keep keys on one hemisphere


def key_pose(arm, frame, pose):
    """pose: {"fk": {bone: rot}, "hips": (dx, dy, dz), "hold": name or None, "kick": k}."""
    for name in BODY_BONES:
        arm.pose.bones[name].rotation_quaternion = (1, 0, 0, 0)
        arm.pose.bones[name].location = (0, 0, 0)
    bpy.context.view_layer.update()
    for name, rot in pose.get("fk", {}).items():
        set_fk(arm, name, rot, pose.get("hips", (0, 0, 0)) if name == "Hips" else (0, 0, 0))
    if "Hips" not in pose.get("fk", {}) and "hips" in pose:
        set_fk(arm, "Hips", (0, 0, 0), pose["hips"])
    bpy.context.view_layer.update()
    if pose.get("hold"):
        hold(arm, pose["hold"], pose.get("kick", 0.0))
    for pb in arm.pose.bones:
        q = pb.rotation_quaternion.copy()
        if pb.name in LAST_KEY:
            q.make_compatible(LAST_KEY[pb.name])
            pb.rotation_quaternion = q
        LAST_KEY[pb.name] = q
        pb.keyframe_insert("rotation_quaternion", frame=frame)
        pb.keyframe_insert("location", frame=frame)


def make_action(arm, name, keys, loop):
    act = bpy.data.actions.new(name)
    act.use_fake_user = True
    arm.animation_data_create()
    arm.animation_data.action = act
    LAST_KEY.clear()
    for frame, pose in keys:
        key_pose(arm, frame, pose)
    track = arm.animation_data.nla_tracks.new()
    track.name = name
    strip = track.strips.new(name, int(keys[0][0]), act)
    strip.name = name
    arm.animation_data.action = None
    return act


def mix(a, b, t):
    """A pose between two poses (fk rotations and hips), for in-between keys."""
    out = {"fk": {}, "hold": a.get("hold") if t < 0.5 else b.get("hold")}
    for name in set(a.get("fk", {})) | set(b.get("fk", {})):
        ra = a.get("fk", {}).get(name, (0, 0, 0))
        rb = b.get("fk", {}).get(name, (0, 0, 0))
        out["fk"][name] = tuple(x + (y - x) * t for x, y in zip(ra, rb))
    ha, hb = a.get("hips", (0, 0, 0)), b.get("hips", (0, 0, 0))
    out["hips"] = tuple(x + (y - x) * t for x, y in zip(ha, hb))
    return out


STAND = {"fk": {"UpperLeg_L": (0, -3, 0), "UpperLeg_R": (0, 3, 0), "Head": (-3, 0, 0)},
         "hold": "ready"}


def animations():
    anims = {}
    # idle: breathing, a slow look around
    a = {"fk": dict(STAND["fk"], Chest=(1, 0, 0), Head=(-3, 0, 4)), "hold": "ready"}
    b = {"fk": dict(STAND["fk"], Chest=(-2, 0, 0), Spine=(1, 0, 0), Head=(0, 0, -4)),
         "hips": (0, 0, -0.01), "hold": "ready"}
    anims["idle"] = ([(0, a), (30, b), (60, a)], True)

    # walk: one stride in place; contact, passing, contact, passing
    def step(lf, lk, rf, rk, bob, twist):
        return {"fk": {"UpperLeg_L": (lf, -2, 0), "LowerLeg_L": (lk, 0, 0),
                       "Foot_L": (-lf * 0.3 - lk * 0.4, 0, 0),
                       "UpperLeg_R": (rf, 2, 0), "LowerLeg_R": (rk, 0, 0),
                       "Foot_R": (-rf * 0.3 - rk * 0.4, 0, 0),
                       "Spine": (4, 0, twist), "Chest": (2, 0, -twist), "Head": (-5, 0, 0)},
                "hips": (0, 0, bob), "hold": "ready"}
    anims["walk"] = ([(0, step(-24, 8, 18, 12, -0.035, 4)),
                      (8, step(-2, 12, 2, 55, 0.0, 0)),
                      (15, step(18, 12, -24, 8, -0.035, -4)),
                      (23, step(2, 55, -2, 12, 0.0, 0)),
                      (30, step(-24, 8, 18, 12, -0.035, 4))], True)

    # cover: crouched on the right knee behind cover, small sway
    def crouch(sway):
        return {"fk": {"UpperLeg_L": (-72, -6, 0), "LowerLeg_L": (122, 0, 0),
                       "Foot_L": (-50, 0, 0),
                       "UpperLeg_R": (-12, 6, 0), "LowerLeg_R": (102, 0, 0),
                       "Foot_R": (-15, 0, 0),
                       "Spine": (14, 0, sway), "Chest": (8, sway * 0.5, 0),
                       "Head": (-16, 0, -sway)},
                "hips": (0, 0.05, -0.42), "hold": "crouch"}
    anims["cover"] = ([(0, crouch(3)), (30, crouch(-3)), (60, crouch(3))], True)

    # fire: feet staggered, aiming, recoil on each loop
    def aim(kick):
        return {"fk": {"UpperLeg_L": (-12, -3, 0), "LowerLeg_L": (10, 0, 0),
                       "UpperLeg_R": (10, 4, 0), "LowerLeg_R": (4, 0, 0),
                       "Foot_L": (2, 0, 0), "Foot_R": (-12, 0, 0),
                       "Spine": (4 - kick * 3, 0, 6), "Chest": (-kick * 4, 0, -4),
                       "Head": (-4 + kick * 2, 0, -2)},
                "hips": (0, 0, -0.02), "hold": "aim", "kick": kick}
    anims["fire"] = ([(0, aim(0)), (2, aim(1)), (6, aim(0.3)), (12, aim(0))], True)

    # hit: a flinch back and a recovery
    def flinch(k):
        return {"fk": dict(STAND["fk"], Spine=(-8 * k, 0, 6 * k), Chest=(-10 * k, -4 * k, 0),
                           Head=(-3 - 14 * k, 8 * k, 0), LowerLeg_L=(10 * k, 0, 0),
                           UpperLeg_L=(-8 * k, -3, 0)),
                "hips": (0, 0.05 * k, -0.03 * k), "hold": "ready"}
    anims["hit"] = ([(0, flinch(0)), (3, flinch(1)), (7, flinch(0.7)), (15, flinch(0))], False)

    # death: jolt, knees give, fall on the back, lie still
    d0 = {"fk": dict(STAND["fk"]), "hold": "ready"}
    d1 = {"fk": dict(STAND["fk"], Chest=(-18, 0, 8), Head=(-20, 0, 0)),
          "hips": (0, 0.06, -0.03), "hold": "ready"}
    d2 = {"fk": {"Hips": (-22, 0, 4), "UpperLeg_L": (-35, 0, 0), "LowerLeg_L": (65, 0, 0),
                 "UpperLeg_R": (-25, 0, 0), "LowerLeg_R": (55, 0, 0), "Chest": (-10, 0, 0),
                 "Head": (-10, 0, 0), "UpperArm_L": (-40, -45, 0), "LowerArm_L": (-30, 0, 0),
                 "UpperArm_R": (-45, 50, 0), "LowerArm_R": (-20, 0, 0)},
          "hips": (0, 0.18, -0.30)}
    d3 = {"fk": {"Hips": (-86, 0, 6), "UpperLeg_L": (-25, -8, 0), "LowerLeg_L": (35, 0, 0),
                 "UpperLeg_R": (-8, 8, 0), "LowerLeg_R": (12, 0, 0), "Foot_L": (10, 0, 0),
                 "Chest": (4, 0, 0), "Head": (-12, 0, 10),
                 "UpperArm_L": (-10, -70, 0), "LowerArm_L": (-25, 0, 0),
                 "UpperArm_R": (-15, 80, 0), "LowerArm_R": (-20, 0, 0)},
          "hips": (0, 0.55, -0.80)}
    d4 = {"fk": dict(d3["fk"], Hips=(-90, 0, 6), UpperLeg_L=(-14, -8, 0), LowerLeg_L=(18, 0, 0),
                     UpperLeg_R=(-4, 8, 0), LowerLeg_R=(6, 0, 0), Head=(-4, 0, 25)),
          "hips": (0, 0.58, -0.80)}
    anims["death"] = ([(0, d0), (4, d1), (14, d2), (24, d3), (30, mix(d3, d4, 0.6)), (42, d4)],
                      False)
    return anims


# Maps Blender coordinates to glTF's (x, z, -y): a gun imported into Blender and placed by the
# hand's frame through this sits as the engine will show it under the Hand_R node.
GLTF_FROM_BLENDER = Matrix(((1, 0, 0, 0), (0, 0, 1, 0), (0, -1, 0, 0), (0, 0, 0, 1)))


def preview_gun():
    """The assault rifle, for previews only: shows that the hands and the gun agree."""
    import guns
    kit = guns.Kit()
    root = vk.empty("PreviewGun")
    body, mag = vk.Part("PreviewGunBody"), vk.Part("PreviewGunMag")
    guns.assault_rifle(kit, body, mag)
    body.build(parent=root)
    mag.build(parent=root)
    return root


def build(look):
    vk.reset()
    arm = make_skeleton()
    body = build_body(look)
    for b in (body, build_body(look, far=True)):
        b.parent = arm
        mod = b.modifiers.new("Skin", "ARMATURE")
        mod.object = arm
    for name, (keys, loop) in animations().items():
        make_action(arm, name, keys, loop)
    scene = bpy.context.scene
    scene.frame_start, scene.frame_end = 0, 60
    return arm, body


def main():
    opts = vk.args()
    for look, file in (("soldier", "soldier.glb"), ("enemy", "enemy.glb")):
        only = os.environ.get("VARNOK_ONLY")
        if only and look not in only.split(","):
            continue
        arm, body = build(look)
        far = bpy.data.objects[body.name + "_far"]
        print("%s: %d triangles, %d far" % (look, vk.triangles([body]), vk.triangles([far])))
        vk.export_glb(os.path.join(vk.MODELS, file), animations=True)
        if opts["preview"]:
            gun = preview_gun()
            # One still of each action at a telling frame.
            for name, frame in (("idle", 0), ("walk", 8), ("cover", 0), ("fire", 2),
                                ("hit", 3), ("death", 42)):
                arm.animation_data.action = bpy.data.actions[name]
                for t in arm.animation_data.nla_tracks:
                    t.mute = True
                bpy.context.scene.frame_set(frame)
                hand = arm.matrix_world @ arm.pose.bones["Hand_R"].matrix
                gun.matrix_world = hand @ GLTF_FROM_BLENDER
                vk.preview(os.path.join(opts["preview"], "%s_%s.png" % (look, name)),
                           view=(-0.9, -1.3, 0.45), size=(320, 400))
            arm.animation_data.action = None


if __name__ == "__main__":
    main()
