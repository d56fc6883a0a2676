"""The GamePlay scene's sounds, as the level tool writes them: every
AudioSource with all of its settings, the caption beside each scripted
sound (game/flow/captions.h), and the check that no scripted sound plays as
the scene loads. The engine's default for playOnAwake is true, so a source
that left it out would sound its door, bed, trolley or hit behind the
objective panel.
"""


def obj(name, components=None, children=None):
    o = {"name": name}
    if components:
        o["components"] = components
    if children:
        o["children"] = children
    return o


def comp(type_name, **fields):
    return {"type": type_name, "fields": fields}


def audio_source(clip=None, volume=1.0, loop=False, play_on_awake=False):
    """An AudioSource with every setting written: the engine's own default
    for playOnAwake is true, so a field left out would play the sound as
    the scene loads."""
    fields = {"volume": volume, "loop": loop, "playOnAwake": play_on_awake}
    if clip:
        fields["clip"] = clip
    return comp("AudioSource", **fields)


def sound_caption(text, places=None, near=4.0):
    """What a player without sound reads at the bottom of the screen when
    the source on the same object starts (see game/flow/captions.h)."""
    fields = {"text": text, "listener": "/Player/PlayerCamera", "nearDistance": near}
    if places:
        fields["places"] = places
    return comp("SoundCaption", **fields)


def audio(name, clip, volume=1.0, loop=False, play_on_awake=False, caption=None):
    comps = [audio_source(clip, volume, loop, play_on_awake)]
    if caption:
        comps.append(caption)
    return obj(name, components=comps)


# What the captions say for each scripted sound. A door's caption names the
# way to the leaf that is swinging; Morva's breath, where she is around you.
DOOR_CAPTION = "A door creaks open {where}"
BREATH_CAPTION = "Morva is breathing close by, {side}"


def sounds(door_leaves):
    """/World/Sounds: the four sources the ray caster and Morva play, each
    with its caption. `door_leaves`: one leaf of every double door."""
    leaves = list(door_leaves)
    return obj("Sounds", children=[
        audio("DoorOpen", "DoorOpen", caption=sound_caption(DOOR_CAPTION, places=leaves, near=3.0)),
        audio("TableFall", "TableFall", caption=sound_caption("Instruments crash to the floor")),
        audio("Bed", "BedCreak", caption=sound_caption("The bed creaks loudly")),
        audio("MorvaHit", "Hit", caption=sound_caption("Morva strikes!"))])


def caption_morva(objects):
    """Morva's voice (the Enemy's breath, one-shots on her own source) gets
    its caption on each of her figures."""
    def walk(o):
        if any(c["type"] == "Enemy" for c in o.get("components", [])):
            o["components"].append(sound_caption(BREATH_CAPTION, near=8.0))
        for child in o.get("children", []):
            walk(child)
    for o in objects:
        walk(o)


# Sources that may start as the scene loads: the looping ambience. Every
# other sound is scripted and must wait for its event.
PLAY_ON_AWAKE = {"/Audio/Ambience"}


def check_audio(objects):
    """Every AudioSource says whether it loops and plays on awake, and only
    the ambience plays on awake; a scene that breaks this is not written."""
    problems = []

    def walk(o, parent):
        path = parent + "/" + o["name"]
        for c in o.get("components", []):
            if c["type"] != "AudioSource":
                continue
            fields = c.get("fields", {})
            for key in ("playOnAwake", "loop", "volume"):
                if key not in fields:
                    problems.append("%s: AudioSource does not write %s" % (path, key))
            if fields.get("playOnAwake") and path not in PLAY_ON_AWAKE:
                problems.append("%s: a scripted sound plays on awake" % path)
        for child in o.get("children", []):
            walk(child, path)

    for o in objects:
        walk(o, "")
    if problems:
        raise SystemExit("audio settings:\n  " + "\n  ".join(problems))
