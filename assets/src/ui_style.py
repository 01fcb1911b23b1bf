"""Applies the menus' look to the scene files: one small palette, the two faces (titles in the
display face, body text in the readable one), the level view behind full-screen panels, and
the icons beside the coins, locks, sound switch and store.

    python3 assets/src/ui_style.py          restyle assets/scenes/{MainMenu,GamePlay}.json in place
    python3 assets/src/ui_style.py --check  exit 1 when a file differs from what it would write

Only the Image and Text lines of the panels change, and icon objects ("Picture") are added as
the last child of the objects they illustrate; layout, names and bindings stay as written.
Running it twice changes nothing the second time, so it can follow any edit of the panels.
"""
import json
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
SCENES = os.path.join(os.path.dirname(os.path.dirname(HERE)), "assets", "scenes")

# The palette (display colours).
BACKDROP = "ui/menu_background.png"
DIM = [0.3, 0.32, 0.36]        # the level view behind a busy panel
PANEL = [0.08, 0.09, 0.11]     # dialogs and the gameplay panels
CARD = [0.1, 0.11, 0.13]       # cards on a panel
STEEL = [0.24, 0.28, 0.32]     # ordinary buttons
OLIVE = [0.36, 0.44, 0.2]      # the main action of a panel, open levels
OLIVE_LIGHT = [0.5, 0.6, 0.26]
AMBER = [0.86, 0.62, 0.12]     # coins and rewards
RED = [0.64, 0.2, 0.15]        # quitting, warnings
LOCKED = [0.05, 0.06, 0.07]
SHADE = [0.02, 0.02, 0.03]     # the dimming behind a dialog
GOLD = [0.98, 0.8, 0.26]       # titles and amounts
WHITE = [0.96, 0.96, 0.93]
INK = [0.1, 0.09, 0.07]        # text on amber

BUTTON_COLOURS = [  # old colour -> palette colour
    ([0.2, 0.45, 0.8], STEEL), ([0.5, 0.3, 0.7], STEEL), ([0.4, 0.4, 0.45], STEEL),
    ([0.15, 0.15, 0.2], STEEL),
    ([0.25, 0.6, 0.3], OLIVE), ([0.2, 0.7, 0.3], OLIVE), ([0.25, 0.55, 0.35], OLIVE),
    ([0.75, 0.55, 0.1], AMBER), ([0.85, 0.6, 0.1], AMBER),
    ([0.6, 0.2, 0.2], RED), ([0.55, 0.1, 0.1], RED),
    ([0.3, 0.7, 0.4], OLIVE_LIGHT), ([0.2, 0.2, 0.22], [0.16, 0.18, 0.2]),
]
FULL_SCREEN = {"MainPanel": [1, 1, 1], "LevelPanel": DIM, "StorePanel": DIM, "LoadingPanel": DIM}
# The gun panel shows the gun display in front of it: a plain backdrop keeps the gun readable.
PLAIN = {"TrainPanel": [0.09, 0.1, 0.12]}
DIALOGS = {"SettingsPanel", "QuitPanel", "Level Complete Panel", "Level Fail Panel", "Pause Panel"}
# The level's end hides the player's camera, so nothing of the level is left to dim behind
# these two: they stand on the dimmed view of the compound that the menus use.
ENDINGS = {"Level Complete Panel", "Level Fail Panel"}
MAIN_ACTIONS = {"Play", "Select", "Resume", "Level Complete Panel/Next"}  # olive whatever their old colour
TITLES = {"Title", "Heading", "Question"}

# Icons: (object path, picture, x, y, size) in canvas units.
ICONS = {
    "MainMenu.json": [
        ("Canvas/MainMenu/MainPanel/Store", "ui/store.png", 505, 338, 54),
        ("Canvas/MainMenu/MainPanel/FreeCoins", "ui/coin.png", 505, 428, 54),
        ("Canvas/MainMenu/CoinBar", "ui/coin.png", 50, 38, 54),
        ("Canvas/MainMenu/TrainPanel/Price", "ui/coin.png", 905, 473, 44),
        ("Canvas/MainMenu/StorePanel/Offer1", "ui/coin.png", 250, 240, 80),
        ("Canvas/MainMenu/StorePanel/Offer2", "ui/store.png", 600, 240, 80),
        ("Canvas/MainMenu/StorePanel/Offer3", "ui/store.png", 950, 240, 80),
        ("Canvas/SettingsPanel/Sound", "ui/sound_off.png", 505, 258, 64),
        ("Canvas/SettingsPanel/Mute", "ui/sound_on.png", 505, 258, 64),
    ] + [("Canvas/MainMenu/LevelPanel/Levels/Level%d/Lock" % (i + 1), "ui/lock.png",
          [190, 510, 830][i % 3] + 100, [180, 380][i // 3] + 22, 60) for i in range(6)],
    "GamePlay.json": [
        ("Panels/Level Complete Panel/Coins", "ui/coin.png", 522, 245, 50),
    ],
}
# Where styling applies: the menus' panels, not the in-game controls.
ROOTS = {"MainMenu.json": ("Canvas",), "GamePlay.json": ("Panels",)}

NAME = re.compile(r'^(\s{4,})"name": "([^"]*)",?\s*$')  # objects, not the scene's own name
COMPONENT = re.compile(r'^(\s*)(\{"type": "(Image|Text)".*\})(,?)\s*$')


def dumps(obj):
    return json.dumps(obj, separators=(", ", ": "))


def close(a, b):
    return all(abs(x - y) < 1e-3 for x, y in zip(a, b))


def restyle_image(path, comp, colours):
    name = path[-1]
    if name in FULL_SCREEN:
        comp.update(color=FULL_SCREEN[name], alpha=1, sprite=BACKDROP)
    elif name in ENDINGS:
        comp.update(color=DIM, alpha=1, sprite=BACKDROP)
    elif name in PLAIN:
        comp.pop("sprite", None)
        comp.update(color=PLAIN[name], alpha=1)
    elif name in DIALOGS:
        # A dialog is a full-screen backdrop that keeps taps off what lies behind it, with its
        # box ("Frame") on top: the backdrop only dims the view, so the player still sees where
        # the level stopped.
        comp.update(color=SHADE, alpha=0.6)
    elif name == "Frame" and len(path) > 1 and path[-2] in DIALOGS:
        comp.update(color=PANEL, alpha=0.94)
    elif re.fullmatch(r"Spec\d+", name):
        comp.update(color=CARD, alpha=0.88)
    elif name == "CoinBar":
        comp.update(color=[0.06, 0.07, 0.08], alpha=0.8)
    elif name == "Lock":
        comp.update(color=LOCKED, alpha=1)
    elif "sprite" not in comp:
        if name in MAIN_ACTIONS or "/".join(path[-2:]) in MAIN_ACTIONS:
            comp["color"] = OLIVE
        else:
            for old, new in BUTTON_COLOURS:
                if close(comp.get("color", [1, 1, 1]), old):
                    comp["color"] = new
                    break
    colours["/".join(path)] = comp.get("color")


def restyle_text(path, comp, colours, original_size):
    name = path[-1]
    parent = colours.get("/".join(path[:-1]))
    if name in TITLES or (name == "Message" and "LoadingPanel" in path):
        comp.update(font="title", color=GOLD, fontSize=round(original_size * 1.15))
    elif name == "Label" or re.fullmatch(r"Spec\d+", path[-2]) and name == "Name":
        ink = INK if parent and close(parent, AMBER) else WHITE
        comp.update(font="title", color=ink, fontSize=2 * round(original_size * 0.6))
    else:
        gold = any(close(comp.get("color", [0, 0, 0]), g) for g in ([0.95, 0.85, 0.4], [0.9, 0.8, 0.4], GOLD))
        on_amber = parent and close(parent, AMBER)
        comp["color"] = GOLD if gold and not on_amber else (INK if on_amber else WHITE)


def restyle(text, file, originals):
    lines = text.split("\n")
    stack = []  # (indent, name)
    colours = {}
    out = []
    for line in lines:
        m = NAME.match(line)
        if m:
            indent = len(m.group(1))
            while stack and stack[-1][0] >= indent:
                stack.pop()
            stack.append((indent, m.group(2)))
        c = COMPONENT.match(line)
        if c and stack:
            indent = len(c.group(1))
            path = [n for i, n in stack if i <= indent - 2]
            if stack[-1][0] == indent - 2 and path[0] in ROOTS[file]:
                comp = json.loads(c.group(2))
                key = "/".join(path)
                if c.group(3) == "Image":
                    restyle_image(path, comp, colours)
                else:
                    # Sizes grow from the size as first written, so a second run changes nothing.
                    size = originals.setdefault(key, comp.get("fontSize", 24))
                    restyle_text(path, comp, colours, size)
                line = c.group(1) + dumps(comp) + c.group(4)
        out.append(line)
    return "\n".join(out)


def find_object(lines, path):
    """(index of the object's "name" line, index of its closing brace line) or None."""
    depth_names = []
    for i, line in enumerate(lines):
        m = NAME.match(line)
        if not m:
            continue
        indent = len(m.group(1))
        while depth_names and depth_names[-1][0] >= indent:
            depth_names.pop()
        depth_names.append((indent, m.group(2)))
        if [n for _, n in depth_names] == path:
            for j in range(i + 1, len(lines)):
                if lines[j].strip() in ("}", "},") and len(lines[j]) - len(lines[j].lstrip()) == indent - 2:
                    return i, j
    return None


def add_icons(text, file):
    lines = text.split("\n")
    for path, picture, x, y, size in ICONS.get(file, []):
        found = find_object(lines, path.split("/"))
        if not found:
            raise SystemExit("ui_style: no object %s in %s" % (path, file))
        start, end = found
        indent = len(lines[start]) - len(lines[start].lstrip())
        body = lines[start:end]
        if any('"name": "Picture"' in l for l in body):
            continue
        pad = " " * (indent + 2)
        child = [pad + "{",
                 pad + '  "name": "Picture",',
                 pad + '  "components": [',
                 pad + '    {"type": "UiRect", "x": %d, "y": %d, "width": %d, "height": %d},' % (x, y, size, size),
                 pad + '    {"type": "Image", "color": [1, 1, 1], "sprite": "%s"}' % picture,
                 pad + "  ]",
                 pad + "}"]
        lead = " " * indent
        opens = [k for k in range(start, end) if lines[k].startswith(lead + '"children": [')]
        def closing(after):
            for k in range(after, end):
                if lines[k] in (lead + "]", lead + "],"):
                    return k
            raise SystemExit("ui_style: cannot place an icon in %s" % path)
        if opens:
            k = closing(opens[0] + 1)  # the children list's "]"
            lines[k - 1] = lines[k - 1] + ","
            lines[k:k] = child
        else:
            comps = [k for k in range(start, end) if lines[k].startswith(lead + '"components": [')]
            k = closing(comps[0] + 1)
            more = lines[k].endswith(",")
            lines[k] = lead + "],"
            lines[k + 1:k + 1] = [lead + '"children": ['] + child + [lead + ("]," if more else "]")]
    return "\n".join(lines)


def logo_and_notice(text, file):
    """The menu's title is the logo; the "Not enough coins" notice is a canvas of its own,
    drawn over everything, so the gun display of the camera-mode canvas never hides it."""
    if file != "MainMenu.json":
        return text
    title = re.search(r'\{"type": "UiRect", "x": 340, "y": 60, "width": 600, "height": 100\},\n(\s*)'
                      r'\{"type": "Text", "text": "VARNOK"[^\n]*\}', text)
    if title:
        text = text.replace(title.group(0), '{"type": "UiRect", "x": 465, "y": 18, "width": 350, "height": 175},\n'
                            + title.group(1) + '{"type": "Image", "color": [1, 1, 1], "sprite": "ui/logo.png"}')
    notice = re.search(r'("name": "PurchaseWarning",\n(\s*)"active": false,\n\s*"components": \[\n)(?!\s*\{"type": "Canvas")',
                       text)
    if notice:
        text = text.replace(notice.group(1), notice.group(1) + notice.group(2) + '  {"type": "Canvas", "sortingOrder": 5},\n')
    return text


def originals_of(path):
    """First-written font sizes, kept beside the script so restyling twice is a no-op."""
    store = os.path.join(HERE, "ui_style_sizes.json")
    data = json.load(open(store)) if os.path.exists(store) else {}
    return store, data


def main():
    check = "--check" in sys.argv[1:]
    store, sizes = originals_of(None)
    differs = False
    for file in ("MainMenu.json", "GamePlay.json"):
        path = os.path.join(SCENES, file)
        text = open(path).read()
        new = add_icons(restyle(logo_and_notice(text, file), file, sizes.setdefault(file, {})), file)
        json.loads(new)
        if new != text:
            differs = True
            if not check:
                open(path, "w").write(new)
                print("restyled assets/scenes/%s" % file)
    if not check:
        with open(store, "w") as f:
            json.dump(sizes, f, indent=1, sort_keys=True)
            f.write("\n")
    if check and differs:
        print("ui_style: the scenes are not what assets/src/ui_style.py writes")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
