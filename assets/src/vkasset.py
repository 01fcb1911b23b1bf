"""Shared helpers for the asset scripts: scene reset, procedural textures, box-built meshes,
materials, glb export and preview renders.

Every script runs inside Blender (3.4) started headless by scripts/assets.sh:
    blender --background --factory-startup --python assets/src/NAME.py -- [--preview DIR]

Frames: we author in Blender's own frame (Z up, metres) and let the glTF exporter turn it into
glTF's (+Y up). A model's front faces Blender -Y, which the exporter writes as glTF +Z, the
engine's forward. Textures are computed here with numpy, so nothing is read from disk.
"""
import math
import os
import sys

import bmesh
import bpy
import numpy as np
from mathutils import Euler, Matrix, Quaternion, Vector  # noqa: F401

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
MODELS = os.path.join(ROOT, "assets", "models")
TEXTURES = os.path.join(ROOT, "assets", "textures")
UI = os.path.join(ROOT, "assets", "ui")


def args():
    """Options after Blender's `--`: --preview DIR renders a PNG of each model there."""
    argv = sys.argv[sys.argv.index("--") + 1:] if "--" in sys.argv else []
    out = {"preview": None}
    if "--preview" in argv:
        out["preview"] = argv[argv.index("--preview") + 1]
    return out


def reset():
    """An empty scene, so one script's leftovers never leak into the next file."""
    bpy.ops.wm.read_factory_settings(use_empty=True)
    for coll in (bpy.data.objects, bpy.data.meshes, bpy.data.materials, bpy.data.images,
                 bpy.data.actions, bpy.data.armatures):
        for item in list(coll):
            coll.remove(item)
    bpy.context.scene.render.fps = 30


# ---------------------------------------------------------------------------------------------
# Procedural textures. Each returns float RGB(A) arrays of shape (h, w, 3|4), values 0..1,
# row 0 at the bottom (Blender's image order). A fixed seed keeps re-runs byte-stable.

def rng(seed):
    return np.random.default_rng(seed)


def value_noise(size, cells, seed):
    """Smooth tileable value noise in 0..1: random lattice, bilinear-smoothstep blended."""
    r = rng(seed)
    grid = r.random((cells, cells))
    t = np.arange(size) * cells / size
    i0 = np.floor(t).astype(int) % cells
    i1 = (i0 + 1) % cells
    f = t - np.floor(t)
    f = f * f * (3 - 2 * f)
    rows0 = grid[i0][:, i0] * (1 - f)[None, :] + grid[i0][:, i1] * f[None, :]
    rows1 = grid[i1][:, i0] * (1 - f)[None, :] + grid[i1][:, i1] * f[None, :]
    return rows0 * (1 - f)[:, None] + rows1 * f[:, None]


def fbm(size, seed, octaves=4, base=4):
    out = np.zeros((size, size))
    amp, total = 1.0, 0.0
    for o in range(octaves):
        out += amp * value_noise(size, base * 2 ** o, seed + o)
        total += amp
        amp *= 0.5
    return out / total


def tint(gray, dark, light):
    """Maps a 0..1 field to a colour ramp between two RGB colours."""
    d = np.array(dark, dtype=float)
    l = np.array(light, dtype=float)
    return d[None, None, :] * (1 - gray[..., None]) + l[None, None, :] * gray[..., None]


def make_image(name, rgb, save_to=None):
    """A Blender image from an (h, w, 3|4) array; packed so the exporter embeds it in the glb."""
    h, w = rgb.shape[:2]
    assert h <= 512 and w <= 512, "textures stay at 512x512 or less"
    rgba = np.ones((h, w, 4), dtype=np.float32)
    rgba[..., :rgb.shape[2]] = np.clip(rgb, 0, 1)
    img = bpy.data.images.new(name, w, h, alpha=rgb.shape[2] == 4)
    img.pixels.foreach_set(rgba.ravel())
    img.file_format = "PNG"
    if save_to:
        os.makedirs(os.path.dirname(save_to), exist_ok=True)
        img.filepath_raw = save_to
        img.save()
    img.pack()
    return img


# ---------------------------------------------------------------------------------------------
# Materials: glTF metallic-roughness, base colour from a texture or a plain factor.

def material(name, color=(0.5, 0.5, 0.5), image=None, metallic=0.0, roughness=0.8):
    mat = bpy.data.materials.get(name)
    if mat:
        return mat
    mat = bpy.data.materials.new(name)
    mat.use_nodes = True
    nodes = mat.node_tree.nodes
    bsdf = nodes["Principled BSDF"]
    bsdf.inputs["Base Color"].default_value = (*color, 1.0)
    bsdf.inputs["Metallic"].default_value = metallic
    bsdf.inputs["Roughness"].default_value = roughness
    bsdf.inputs["Specular"].default_value = 0.3
    if image is not None:
        tex = nodes.new("ShaderNodeTexImage")
        tex.image = image
        tex.interpolation = "Linear"
        mat.node_tree.links.new(tex.outputs["Color"], bsdf.inputs["Base Color"])
    mat.diffuse_color = (*color, 1.0)
    return mat


# ---------------------------------------------------------------------------------------------
# Mesh building. A Part gathers boxes, cylinders and wedges in one bmesh, each with a material
# and UVs, then becomes one object. UVs are written per primitive:
#   uv=("fit",)            each face spans the whole texture (crate faces, labels)
#   uv=("tile", metres)    planar by face normal, one texture repeat every `metres`

class Part:
    def __init__(self, name):
        self.name = name
        self.bm = bmesh.new()
        self.uv = self.bm.loops.layers.uv.new("UVMap")
        self.mats = []
        self.deform = self.bm.verts.layers.deform.verify()
        self.group_names = []     # vertex groups, in the order of the deform layer's indices

    def _mat_index(self, mat):
        if mat not in self.mats:
            self.mats.append(mat)
        return self.mats.index(mat)

    def _place(self, verts, center, rot):
        if rot is None:
            m = None
        elif hasattr(rot, "to_matrix"):
            m = rot.to_matrix()          # a Quaternion or Euler built by the caller
        else:
            m = Euler([math.radians(a) for a in rot]).to_matrix()
        c = Vector(center)
        for v in verts:
            if m is not None:
                v.co = m @ v.co
            v.co += c

    def _uv_faces(self, faces, uv, extent):
        for f in faces:
            n = f.normal
            axis = max(range(3), key=lambda i: abs(n[i]))
            u_ax, v_ax = [(1, 2), (0, 2), (0, 1)][axis]
            for loop in f.loops:
                p = loop.vert.co
                if uv[0] == "fit":
                    u = (p[u_ax] + extent[u_ax] / 2) / max(extent[u_ax], 1e-6)
                    v = (p[v_ax] + extent[v_ax] / 2) / max(extent[v_ax], 1e-6)
                else:
                    u, v = p[u_ax] / uv[1], p[v_ax] / uv[1]
                if axis == 1 and n[1] > 0 or axis == 0 and n[0] < 0:
                    u = -u if uv[0] == "tile" else 1 - u
                loop[self.uv].uv = (u, v)

    def _finish_prim(self, geom, mat, uv, extent, center, rot, group):
        verts = [g for g in geom if isinstance(g, bmesh.types.BMVert)]
        faces = list({f for v in verts for f in v.link_faces})
        idx = self._mat_index(mat)
        for f in faces:
            f.material_index = idx
        bmesh.ops.recalc_face_normals(self.bm, faces=faces)
        self.bm.normal_update()
        self._uv_faces(faces, uv, extent)
        self._place(verts, center, rot)
        if group:
            # `group` is a bone name (weight 1) or a list of (bone name, weight).
            pairs = [(group, 1.0)] if isinstance(group, str) else group
            for name, w in pairs:
                if name not in self.group_names:
                    self.group_names.append(name)
                gi = self.group_names.index(name)
                for v in verts:
                    v[self.deform][gi] = w
        return verts

    def box(self, size, center=(0, 0, 0), mat=None, rot=None, uv=("tile", 1.0), group=None,
            taper=None):
        """An axis box `size` (x, y, z) around `center`, turned by `rot` degrees (XYZ Euler).
        `taper` (sx, sy) scales the top face, for limbs and sloped roofs."""
        res = bmesh.ops.create_cube(self.bm, size=1.0)
        verts = res["verts"]
        for v in verts:
            if taper and v.co.z > 0:
                v.co.x *= taper[0]
                v.co.y *= taper[1]
            v.co.x *= size[0]
            v.co.y *= size[1]
            v.co.z *= size[2]
        return self._finish_prim(verts, mat, uv, size, center, rot, group)

    def stack(self, sections, center=(0, 0, 0), mat=None, rot=None, uv=("tile", 1.0),
              group=None):
        """A closed solid of rectangles stacked up Z, joined by straight sides: `sections` are
        (z, width, depth) from the bottom up. Two sections make a box; three make a box with a
        sloped top in one closed mesh, without the face a box on a box leaves hidden inside."""
        bm = self.bm
        rings = [[bm.verts.new((sx * w / 2, sy * d / 2, z))
                  for sx, sy in ((-1, -1), (1, -1), (1, 1), (-1, 1))] for z, w, d in sections]
        bm.faces.new(list(reversed(rings[0])))
        for lo, hi in zip(rings, rings[1:]):
            for i in range(4):
                j = (i + 1) % 4
                bm.faces.new((lo[i], lo[j], hi[j], hi[i]))
        bm.faces.new(rings[-1])
        zs = [z for z, _, _ in sections]
        extent = (max(w for _, w, _ in sections), max(d for _, _, d in sections), max(zs) - min(zs))
        return self._finish_prim([v for r in rings for v in r], mat, uv, extent, center, rot, group)

    def cyl(self, radius, depth, center=(0, 0, 0), mat=None, rot=None, seg=8, uv=("tile", 1.0),
            group=None, radius2=None):
        """A cylinder along Z (turn it with `rot`); `radius2` makes a cone frustum."""
        res = bmesh.ops.create_cone(self.bm, cap_ends=True, cap_tris=False, segments=seg,
                                    radius1=radius, radius2=radius if radius2 is None else radius2,
                                    depth=depth)
        size = (2 * radius, 2 * radius, depth)
        return self._finish_prim(res["verts"], mat, uv, size, center, rot, group)

    def sphere(self, radius, center=(0, 0, 0), mat=None, seg=8, rings=5, scale=(1, 1, 1),
               uv=("tile", 1.0), group=None, rot=None):
        res = bmesh.ops.create_uvsphere(self.bm, u_segments=seg, v_segments=rings, radius=radius)
        for v in res["verts"]:
            v.co.x *= scale[0]
            v.co.y *= scale[1]
            v.co.z *= scale[2]
        size = (2 * radius * scale[0], 2 * radius * scale[1], 2 * radius * scale[2])
        return self._finish_prim(res["verts"], mat, uv, size, center, rot, group)

    def profile(self, points, width, center_x=0.0, mat=None, uv=("tile", 1.0), group=None):
        """A side silhouette extruded across X: `points` are (y, z) pairs in Blender's frame,
        counter-clockwise or not, convex or not; the slab is `width` thick around center_x."""
        bm = self.bm
        front = [bm.verts.new((center_x - width / 2, y, z)) for y, z in points]
        back = [bm.verts.new((center_x + width / 2, y, z)) for y, z in points]
        faces = [bm.faces.new(front), bm.faces.new(list(reversed(back)))]
        n = len(points)
        for i in range(n):
            j = (i + 1) % n
            faces.append(bm.faces.new((front[i], front[j], back[j], back[i])))
        ys = [p[0] for p in points]
        zs = [p[1] for p in points]
        extent = (width, max(ys) - min(ys), max(zs) - min(zs))
        return self._finish_prim(front + back, mat, uv, extent, (0, 0, 0), None, group)

    def wedge(self, size, center=(0, 0, 0), mat=None, rot=None, uv=("tile", 1.0), group=None):
        """A box whose top slopes down toward +Y (full height at -Y, zero at +Y)."""
        res = bmesh.ops.create_cube(self.bm, size=1.0)
        verts = res["verts"]
        for v in verts:
            if v.co.z > 0 and v.co.y > 0:
                v.co.z = -0.5
        bmesh.ops.remove_doubles(self.bm, verts=verts, dist=1e-5)
        verts = [v for v in verts if v.is_valid]
        for v in verts:
            v.co.x *= size[0]
            v.co.y *= size[1]
            v.co.z *= size[2]
        return self._finish_prim(verts, mat, uv, size, center, rot, group)

    def build(self, parent=None, location=(0, 0, 0), merge=True):
        mesh = bpy.data.meshes.new(self.name)
        if merge:
            bmesh.ops.remove_doubles(self.bm, verts=self.bm.verts, dist=1e-6)
        self.bm.to_mesh(mesh)
        for m in self.mats:
            mesh.materials.append(m)
        obj = bpy.data.objects.new(self.name, mesh)
        for name in self.group_names:
            obj.vertex_groups.new(name=name)
        bpy.context.scene.collection.objects.link(obj)
        obj.location = location
        if parent:
            obj.parent = parent
        self.bm.free()
        return obj


def empty(name, location=(0, 0, 0), parent=None):
    obj = bpy.data.objects.new(name, None)
    obj.empty_display_size = 0.05
    obj.location = location
    bpy.context.scene.collection.objects.link(obj)
    if parent:
        obj.parent = parent
    return obj


def triangles(objs):
    n = 0
    for o in objs:
        if o.type == "MESH":
            for p in o.data.polygons:
                n += len(p.vertices) - 2
    return n


def export_glb(path, animations=False):
    """Writes the whole scene as one glb: Y up, textures embedded, at most 4 weights a vertex."""
    os.makedirs(os.path.dirname(path), exist_ok=True)
    bpy.ops.export_scene.gltf(
        filepath=path, export_format="GLB", export_yup=True, export_apply=True,
        export_texcoords=True, export_normals=True, export_tangents=False,
        export_materials="EXPORT", export_colors=False, export_cameras=False,
        export_lights=False, export_extras=False, export_image_format="AUTO",
        export_animations=animations, export_skins=animations, export_all_influences=False,
        export_nla_strips=True, export_force_sampling=True, export_def_bones=False,
        export_optimize_animation_size=True, export_morph=False, export_copyright="Varnok")
    print("wrote %s (%d bytes)" % (os.path.relpath(path, ROOT), os.path.getsize(path)))


# ---------------------------------------------------------------------------------------------
# Previews: a Workbench render with a three-quarter camera that frames every mesh.

def preview(path, view=(1.0, -1.3, 0.7), size=(480, 360), frame=None):
    scene = bpy.context.scene
    meshes = [o for o in scene.objects if o.type == "MESH"]
    if not meshes:
        return
    deps = bpy.context.evaluated_depsgraph_get()
    pts = []
    for o in meshes:
        ev = o.evaluated_get(deps)
        me = ev.to_mesh()
        pts += [ev.matrix_world @ v.co for v in me.vertices]
        ev.to_mesh_clear()
    lo = Vector([min(p[i] for p in pts) for i in range(3)])
    hi = Vector([max(p[i] for p in pts) for i in range(3)])
    centre = (lo + hi) / 2
    radius = max((hi - lo).length / 2, 0.05)
    cam_data = bpy.data.cameras.new("PreviewCam")
    cam_data.lens = 50
    cam = bpy.data.objects.new("PreviewCam", cam_data)
    scene.collection.objects.link(cam)
    d = Vector(view).normalized()
    cam.location = centre + d * radius * 3.2
    cam.rotation_euler = (-d).to_track_quat("-Z", "Y").to_euler()
    scene.camera = cam
    scene.render.engine = "BLENDER_WORKBENCH"
    scene.display.shading.light = "STUDIO"
    scene.display.shading.color_type = "TEXTURE"
    scene.display.shading.show_shadows = True
    scene.display.shading.show_cavity = True
    scene.render.resolution_x, scene.render.resolution_y = size
    scene.render.film_transparent = False
    if scene.world is None:
        scene.world = bpy.data.worlds.new("World")
    scene.render.filepath = path
    os.makedirs(os.path.dirname(path), exist_ok=True)
    bpy.ops.render.render(write_still=True)
    bpy.data.objects.remove(cam)
