"""Writes the "Level" object of assets/scenes/GamePlay.json from the level layout and the props'
collider boxes, so that what stops a bullet is what is drawn.

    python3 assets/src/level_scene.py          rewrite the Level object in place
    python3 assets/src/level_scene.py --check  exit 1 when the scene differs from what it would write

Plain Python 3, no Blender: it only reads assets/models/props.json and level_layout.json. Only
the text of the Level object is replaced; the rest of the scene file stays as written by hand.

What it writes:
- "Ground": the yard model (60 x 60 m of dirt) over the ground collider, whose top is y = 0.
- "North Wall", "South Wall", "East Wall", "West Wall": each a static body holding the ten wall
  pieces (or the gate) of its side, every piece with its model and its own boxes. Together the
  boxes cover the same ground as the four long wall colliders did and rise as high as the
  pieces do; a ray that meets a piece reports its side's wall, as it did before.
- "Crate 1" .. "Crate 3": the scene's crates, now drawn, standing where their colliders were.
- every other prop of the layout under its layout name.
"""
import json
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
MODELS = os.path.join(ROOT, "assets", "models")
SCENE = os.path.join(ROOT, "assets", "scenes", "GamePlay.json")

WALL_SIDES = [("North Wall", "North "), ("South Wall", "South "), ("East Wall", "East "), ("West Wall", "West ")]
GROUND_MODEL = "models/ground_yard.glb"
GROUND_HALF = 30  # metres; the yard model and the ground collider share it


def num(v):
    v = round(float(v), 4)
    return str(int(v)) if v == int(v) else repr(v)


def vec(v):
    return "[" + ", ".join(num(x) for x in v) + "]"


def prop_object(item, props, indent):
    """One placed prop: its model and one BoxCollider per box of its props.json entry."""
    prop = props[item["prop"]]
    pad = " " * indent
    lines = [pad + "{", pad + '  "name": %s,' % json.dumps(item["name"]),
             pad + '  "position": %s,' % vec(item["position"])]
    yaw = item.get("yawDegrees", 0)
    if yaw:
        lines.append(pad + '  "rotation": %s,' % vec([0, yaw, 0]))
    comps = ['{"type": "ModelRenderer", "model": "models/%s"}' % prop["model"]]
    for box in prop["colliders"]:
        comps.append('{"type": "BoxCollider", "center": %s, "size": %s}' % (vec(box["center"]), vec(box["size"])))
    lines.append(pad + '  "components": [')
    lines += [pad + "    " + c + ("," if i + 1 < len(comps) else "") for i, c in enumerate(comps)]
    lines.append(pad + "  ]")
    lines.append(pad + "}")
    return "\n".join(lines)


def group_object(name, children, indent, components=None):
    pad = " " * indent
    body = ",\n".join(children)
    lines = [pad + "{", pad + '  "name": %s,' % json.dumps(name)]
    if components:
        lines.append(pad + '  "components": [%s],' % ", ".join(components))
    lines += [pad + '  "children": [', body, pad + "  ]", pad + "}"]
    return "\n".join(lines)


def level_text(props, layout, indent=4):
    pad = " " * indent
    children = []
    # The yard: drawn by its model, stopped by the collider under it (top face at y = 0).
    size = 2 * GROUND_HALF
    children.append("\n".join([
        pad + "    {",
        pad + '      "name": "Ground",',
        pad + '      "components": [',
        pad + '        {"type": "ModelRenderer", "model": "%s", "castShadows": false},' % GROUND_MODEL,
        pad + '        {"type": "BoxCollider", "center": [0, -0.5, 0], "size": %s}' % vec([size, 1, size]),
        pad + "      ]",
        pad + "    }"]))
    items = layout["props"]
    for side, prefix in WALL_SIDES:
        pieces = [prop_object(it, props, indent + 8) for it in items
                  if it.get("perimeter") and it["name"].startswith(prefix)]
        # One static body for the side: a ray that meets any piece reports the wall by its name.
        children.append(group_object(side, pieces, indent + 4, ['{"type": "Rigidbody", "bodyType": "static"}']))
    rest = [it for it in items if not it.get("perimeter")]
    # The scene's crates first, under their own names, then the rest in layout order.
    rest.sort(key=lambda it: 0 if it.get("replaces") else 1)
    for it in rest:
        if it.get("replaces"):
            it = dict(it, name=it["replaces"])
        children.append(prop_object(it, props, indent + 4))
    return group_object("Level", children, indent)


def level_span(text):
    """The [start, end) of the Level object's text: from its "{" to its matching "}"."""
    at = text.find('"name": "Level"')
    if at < 0:
        raise SystemExit("level_scene: no Level object in %s" % SCENE)
    start = text.rfind("{", 0, at)
    depth = 0
    in_string = False
    i = start
    while i < len(text):
        ch = text[i]
        if in_string:
            if ch == "\\":
                i += 1
            elif ch == '"':
                in_string = False
        elif ch == '"':
            in_string = True
        elif ch == "{":
            depth += 1
        elif ch == "}":
            depth -= 1
            if depth == 0:
                return text.rfind("\n", 0, start) + 1, i + 1
        i += 1
    raise SystemExit("level_scene: the Level object in %s never closes" % SCENE)


def main():
    props = json.load(open(os.path.join(MODELS, "props.json")))["props"]
    layout = json.load(open(os.path.join(MODELS, "level_layout.json")))
    text = open(SCENE).read()
    start, end = level_span(text)
    new = text[:start] + level_text(props, layout) + text[end:]
    json.loads(new)  # never write a scene that does not parse
    if "--check" in sys.argv[1:]:
        if new != text:
            print("level_scene: %s is not what assets/src/level_scene.py writes" % SCENE)
            return 1
        return 0
    if new != text:
        with open(SCENE, "w") as f:
            f.write(new)
        print("wrote assets/scenes/GamePlay.json (Level: %d props)" % len(layout["props"]))
    return 0


if __name__ == "__main__":
    sys.exit(main())
