# Runs one benchmark case on this engine and prints its figure as one line
#   PEER <figure> <value>
# then quits. The case comes from the user arguments after "--":
#   --case=nodes10k | timers100k | scene2000 | startup | empty
#   --warmup=N   frames run before measuring (default 120)
#   --frames=N   frames measured (default 600)
#
# A frame's cost is the wall time from one frame to the next, read where this
# node's _process runs: it covers the whole main-loop iteration (physics
# steps when due, every node's _process, the timers, the server flush), which
# is what the engine spends per frame. The project turns off the sleep the
# headless server otherwise takes after each frame, and sets no frame cap,
# so frames follow each other as fast as the engine can run them.
#
# scene2000 is not a frame figure: it writes a text scene of 2,000 nodes
# laid out as our scene benchmark's file is (20 roots, 9 children each, 10
# leaves under each child; every node scripted, with values and node-path
# references), then loads it uncached, instances it and adds it to the tree,
# and prints the median wall time of those three steps over a few loads, in
# microseconds, after one load outside the timing.
extends Node

const Behaviour = preload("res://empty_process.gd")

const NODE_COUNT = 10000
const TIMER_COUNT = 100000
const TIMER_TIMEOUT_S = 1.0e6
const SCENE_ROOTS = 20
const SCENE_CHILDREN = 9
const SCENE_LEAVES = 10
const SCENE_PATH = "user://scene2000.tscn"
const SCENE_LOADS = 5
# A case that has not finished by then gives up instead of running on.
const WATCHDOG_MS = 45000

var case_name = ""
var figure = ""
var warmup = 120
var frames = 600
var frame = 0
var t_start = 0
var started_ms = 0
var keep_timers = []


func _ready():
	OS.low_processor_usage_mode = false
	OS.low_processor_usage_mode_sleep_usec = 0
	OS.vsync_enabled = false
	Engine.target_fps = 0
	started_ms = OS.get_ticks_msec()
	_parse_args()
	match case_name:
		"startup":
			# Nothing to build: the first frame ends the run; the figures
			# (wall time, peak memory) are taken by whoever started us.
			figure = ""
		"empty":
			figure = "empty_frame_us"
		"nodes10k":
			figure = "nodes10k_frame_us"
			for i in range(NODE_COUNT):
				var n = Node.new()
				n.set_script(Behaviour)
				n.name = "B%d" % i
				add_child(n)
		"timers100k":
			figure = "timers100k_frame_us"
			var tree = get_tree()
			for i in range(TIMER_COUNT):
				# The tree holds each timer until it fires; keeping our own
				# reference as well costs nothing per frame.
				keep_timers.append(tree.create_timer(TIMER_TIMEOUT_S))
		"scene2000":
			print("PEER scene2000_load_us %.1f" % _time_scene_loads())
			_finish(0)
			return
		_:
			printerr("peer bench: unknown or missing --case (got '%s'); " % case_name
				+ "use nodes10k, timers100k, scene2000, startup or empty")
			_finish(2)
			return
	set_process(true)


func _time_scene_loads():
	_write_scene()
	var times = []
	for i in range(SCENE_LOADS + 1):
		var t0 = OS.get_ticks_usec()
		var packed = ResourceLoader.load(SCENE_PATH, "PackedScene", true)
		var scene = packed.instance()
		add_child(scene)
		var elapsed = OS.get_ticks_usec() - t0
		if i > 0:
			times.append(elapsed)
		remove_child(scene)
		scene.free()
	times.sort()
	return float(times[times.size() / 2])


# Writes the scene: each node's values and references follow our benchmark's
# generator (a reference to the node before it, a chain of its parent and
# itself, and on every other node a socket referring to its parent).
func _write_scene():
	var out = PoolStringArray()
	out.append("[gd_scene load_steps=2 format=2]\n")
	out.append("[ext_resource path=\"res://scene_light.gd\" type=\"Script\" id=1]\n")
	out.append("[node name=\"Scene\" type=\"Spatial\"]\n")
	var i = 0
	var previous = ""
	for r in range(SCENE_ROOTS):
		var root = "Root%d" % r
		out.append(_scene_node("Root%d" % r, "", previous, i))
		i += 1
		previous = root
		for c in range(SCENE_CHILDREN):
			var child = "%s/Child%d" % [root, c]
			out.append(_scene_node("Child%d" % c, root, previous, i))
			i += 1
			previous = child
			for g in range(SCENE_LEAVES):
				out.append(_scene_node("Leaf%d" % g, child, previous, i))
				i += 1
				previous = "%s/Leaf%d" % [child, g]
	var f = File.new()
	f.open(SCENE_PATH, File.WRITE)
	f.store_string(out.join("\n"))
	f.close()


# One node entry; `parent` and `previous` are paths from the scene's root.
func _scene_node(name, parent, previous, i):
	var path = name if parent == "" else "%s/%s" % [parent, name]
	var up = ""
	for _k in range(path.count("/") + 1):
		up += "../"
	var lines = []
	if parent == "":
		lines.append("[node name=\"%s\" type=\"Spatial\" parent=\".\"]" % name)
	else:
		lines.append("[node name=\"%s\" type=\"Spatial\" parent=\"%s\"]" % [name, parent])
	lines.append("translation = Vector3( %s, 1, %s )" % [str(i * 0.5), str(-i * 0.25)])
	lines.append("rotation_degrees = Vector3( 0, %d, 0 )" % ((i * 15) % 360))
	lines.append("script = ExtResource( 1 )")
	lines.append("count = %d" % i)
	lines.append("intensity = %s" % str(0.5 + i % 7))
	lines.append("label = \"light %d\"" % i)
	lines.append("offset = Vector3( %d, %d, %d )" % [i % 3, i % 5, i % 11])
	if previous != "":
		lines.append("target = NodePath(\"%s%s\")" % [up, previous])
	if parent != "":
		lines.append("chain = [ NodePath(\"%s%s\"), NodePath(\".\") ]" % [up, parent])
		if i % 2 == 1:
			lines.append("weight = %d" % (i % 13))
			lines.append("socket = NodePath(\"..\")")
	return PoolStringArray(lines).join("\n") + "\n"


func _parse_args():
	for a in OS.get_cmdline_args():
		if a.begins_with("--case="):
			case_name = a.substr(7, a.length() - 7)
		elif a.begins_with("--warmup="):
			warmup = max(0, int(a.substr(9, a.length() - 9)))
		elif a.begins_with("--frames="):
			frames = max(1, int(a.substr(9, a.length() - 9)))


func _process(_delta):
	if case_name == "startup":
		print("PEER startup_first_frame_ms %d" % OS.get_ticks_msec())
		_finish(0)
		return
	if OS.get_ticks_msec() - started_ms > WATCHDOG_MS:
		printerr("peer bench: %s did not finish within %d ms" % [case_name, WATCHDOG_MS])
		_finish(3)
		return
	frame += 1
	if frame == warmup + 1:
		t_start = OS.get_ticks_usec()
	elif frame == warmup + 1 + frames:
		var elapsed = OS.get_ticks_usec() - t_start
		var per_frame = float(elapsed) / frames
		print("PEER %s %.1f" % [figure, per_frame])
		_finish(0)


func _finish(code):
	set_process(false)
	OS.exit_code = code
	get_tree().quit()
