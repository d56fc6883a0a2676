# Runs one benchmark case on this engine and prints its figure as one line
#   PEER <figure> <value>
# then quits. The case comes from the user arguments after "--":
#   --case=nodes10k | timers100k | startup | empty
#   --warmup=N   frames run before measuring (default 120)
#   --frames=N   frames measured (default 600)
#
# A frame's cost is the wall time from one frame to the next, read where this
# node's _process runs: it covers the whole main-loop iteration (physics
# steps when due, every node's _process, the timers, the server flush), which
# is what the engine spends per frame. The project turns off the sleep the
# headless server otherwise takes after each frame, and sets no frame cap,
# so frames follow each other as fast as the engine can run them.
extends Node

const Behaviour = preload("res://empty_process.gd")

const NODE_COUNT = 10000
const TIMER_COUNT = 100000
const TIMER_TIMEOUT_S = 1.0e6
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
		_:
			printerr("peer bench: unknown or missing --case (got '%s'); " % case_name
				+ "use nodes10k, timers100k, startup or empty")
			_finish(2)
			return
	set_process(true)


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
