# The behaviour the nodes10k case attaches to each of its nodes: a script
# whose per-frame callback does nothing, so what is left is what the engine
# spends to reach it.
extends Node


func _process(_delta):
	pass
