"""The accessibility tree as the window checks read it through pyatspi.

The scripts that start a program and look for its controls share these:
a bounded walk of the tree that skips nodes which vanish while it is read,
a node's extents on the desktop and whether one rectangle lies in another.
"""
import pyatspi

MAX_DEPTH = 12


def walk_with_depth(node, max_depth=MAX_DEPTH, depth=0):
    """Yields (node, depth) for the node and everything below it."""
    if node is None or depth > max_depth:
        return
    try:
        yield node, depth
        count = node.childCount
    except Exception:
        return
    for i in range(count):
        try:
            child = node.getChildAtIndex(i)
        except Exception:
            continue
        yield from walk_with_depth(child, max_depth, depth + 1)


def walk(node, max_depth=MAX_DEPTH):
    """Yields the node and everything below it."""
    for found, _ in walk_with_depth(node, max_depth):
        yield found


def extents(node):
    e = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return (e.x, e.y, e.width, e.height)


def inside(inner, outer):
    return (inner[2] > 0 and inner[3] > 0 and inner[0] >= outer[0] and inner[1] >= outer[1]
            and inner[0] + inner[2] <= outer[0] + outer[2] and inner[1] + inner[3] <= outer[1] + outer[3])
