"""Renders assets/ui/menu_background.png: the compound seen from above its south-west corner,
a few soldiers about, in the game's own window renderer.

    python3 assets/src/menu_background.py [BUILD_DIR]      (default build/)

It writes a one-off scene beside a short window script into a temporary folder: the Level object
of assets/scenes/GamePlay.json as it stands, a camera and posed character models. Then it runs
`varnok play --scenes TMP --start-scene MenuView --script` under Xvfb (unless a display is set)
and keeps the screenshot. Re-run it after changing the level and commit the picture.
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
SCENE = os.path.join(ROOT, "assets", "scenes", "GamePlay.json")
OUT = os.path.join(ROOT, "assets", "ui", "menu_background.png")

# Where the camera stands and looks (pitch down, yaw from +Z toward +X), in degrees.
CAMERA = {"position": [-13, 3.6, -4], "rotation": [10, 24, 0], "fieldOfView": 58}

# Characters posed about the yard: model, position, yaw, clip.
FIGURES = [
    ("models/soldier.glb", [-7, 0, 14.3], 180, "cover"),
    ("models/soldier.glb", [-9.5, 0, 15], 160, "fire"),
    ("models/enemy.glb", [5, 0, 12], 190, "idle"),
    ("models/soldier.glb", [4, 0, 7.3], 200, "cover"),
    ("models/enemy.glb", [0, 0, 16], 180, "walk"),
]
RIFLE = "models/gun_4.glb"


def scene():
    level = next(o for o in json.load(open(SCENE))["objects"] if o["name"] == "Level")
    objects = [level, {
        "name": "Camera", "tag": "MainCamera", "position": CAMERA["position"], "rotation": CAMERA["rotation"],
        "components": [{"type": "Camera", "fieldOfView": CAMERA["fieldOfView"]}]}]
    for i, (model, pos, yaw, clip) in enumerate(FIGURES):
        fig = {"name": "Figure %d" % (i + 1), "position": pos, "rotation": [0, yaw, 0],
               "components": [{"type": "ModelRenderer", "model": model, "clip": clip}]}
        if "soldier" in model:
            fig["children"] = [{"name": "Rifle", "components": [
                {"type": "ModelRenderer", "model": RIFLE, "bone": "Hand_R"}]}]
        objects.append(fig)
    return {"name": "MenuView", "objects": objects}


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build")
    varnok = os.path.join(build, "varnok")
    if not os.path.exists(varnok):
        raise SystemExit("menu_background: no %s; build the game first" % varnok)
    tmp = tempfile.mkdtemp(prefix="varnok-menu-view-")
    try:
        with open(os.path.join(tmp, "MenuView.json"), "w") as f:
            json.dump(scene(), f, indent=1)
        shot = os.path.join(tmp, "shot.png")
        with open(os.path.join(tmp, "shot.vks"), "w") as f:
            # Half a second lets the clips leave their first frame.
            f.write("wait 0.5\nscreenshot %s\n" % shot)
        cmd = [varnok, "play", "--scenes", tmp, "--start-scene", "MenuView", "--size", "1280x720",
               "--data-dir", os.path.join(tmp, "data"), "--script", os.path.join(tmp, "shot.vks")]
        if not os.environ.get("DISPLAY"):
            cmd = ["xvfb-run", "-a", "-s", "-screen 0 1280x720x24"] + cmd
        subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL)
        shutil.copyfile(shot, OUT)
        print("wrote assets/ui/menu_background.png (%d bytes)" % os.path.getsize(OUT))
    finally:
        shutil.rmtree(tmp, ignore_errors=True)


if __name__ == "__main__":
    main()
