"""The scene-object helpers of the level tool: the shapes of a scene file's
objects and components as build_gameplay.py writes them, and the sizes,
colours, layers and paths its parts share."""

WALL_HEIGHT = 3.0
DOOR_HEIGHT = 2.2
UI_LAYER = 5
IGNORE_RAYCAST = 2

WALL_COLOR = [0.62, 0.66, 0.6, 1]
FLOOR_COLOR = [0.55, 0.57, 0.55, 1]
DOOR_COLOR = [0.42, 0.5, 0.47, 1]
EXIT_DOOR_COLOR = [0.5, 0.22, 0.18, 1]


# ---- scene objects -------------------------------------------------------------


def r3(v):
    return [round(float(a), 4) for a in v]


def obj(name, position=None, euler=None, scale=None, tag=None, layer=None, active=True,
        components=None, children=None):
    o = {"name": name}
    if tag:
        o["tag"] = tag
    if layer is not None:
        o["layer"] = layer
    if not active:
        o["active"] = False
    if position is not None:
        o["position"] = r3(position)
    if euler is not None and any(euler):
        o["euler"] = r3(euler)
    if scale is not None:
        o["scale"] = r3(scale)
    if components:
        o["components"] = components
    if children:
        o["children"] = children
    return o


def comp(type_name, **fields):
    c = {"type": type_name}
    if fields:
        c["fields"] = fields
    return c


def mesh(size, color, material="plain", shape="box", offset=(0, 0, 0), tiling=0, label=None):
    fields = {"shape": shape, "size": r3(size), "color": color, "material": material}
    if any(offset):
        fields["offset"] = r3(offset)
    if tiling:
        fields["tiling"] = tiling
    if label:
        fields["label"] = label
    return comp("MeshRenderer", **fields)


def box_collider(size, center=(0, 0, 0), trigger=False):
    fields = {"size": r3(size)}
    if any(center):
        fields["center"] = r3(center)
    if trigger:
        fields["isTrigger"] = True
    return comp("BoxCollider", **fields)


# The flash of Morva's blow (StrikeView, which her first attack frame
# shows) lies over the blood and under the dialogs.
STRIKE_PATH = "/Canvas/Strike"
