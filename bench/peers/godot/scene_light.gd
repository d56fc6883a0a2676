# The script on every node of the scene2000 case: the peer's counterpart of
# our benchmark's light and socket components (a few values, references to
# other nodes as node paths), with a ready hook that does a little work.
extends Spatial

export var count = 0
export var intensity = 1.0
export var label = ""
export var offset = Vector3()
export var target = NodePath()
export(Array, NodePath) var chain = []
export var weight = 0
export var socket = NodePath()

var woken = 0


func _ready():
	if not target.is_empty() and get_node_or_null(target) != null:
		woken += 1
	woken += 1
