"""Prints, as JSON, what a screen reader reads of one program's web page over the accessibility bus.

    /usr/bin/python3 atspi_tree.py PID...

PIDs are the program's and its children's: the page may belong to the web process's own application.

One object: "nodes", the page's document and everything under it, each with its role, name,
description, states, its own text and the index of its parent; and "focused", the index of the node
that holds the focus, or null. Exits 2 while the program has no page in the tree yet.
"""

import json
import sys

import pyatspi

# Deep enough for any screen; a cycle or a runaway tree stops here instead of hanging the test.
MAX_NODES = 4000


def find_document(root):
    """The web page's document node, searched breadth first from the application."""
    queue = [root]
    while queue:
        node = queue.pop(0)
        try:
            if node.getRole() == pyatspi.ROLE_DOCUMENT_WEB:
                return node
            queue.extend(child for child in node if child is not None)
        except Exception:  # a node that went away while walking
            continue
    return None


def own_text(node):
    """The text the node itself carries (its Text interface), with embedded-object marks removed."""
    try:
        text = node.queryText()
    except NotImplementedError:
        return None
    content = text.getText(0, text.characterCount)
    return content.replace("\ufffc", "").strip()


def main():
    pids = {int(arg) for arg in sys.argv[1:]}
    desktop = pyatspi.Registry.getDesktop(0)
    document = None
    for app in desktop:
        if app is not None and app.get_process_id() in pids:
            document = find_document(app)
            if document is not None:
                break
    if document is None:
        sys.exit(2)

    nodes = []
    focused = None
    stack = [(document, None)]
    while stack and len(nodes) < MAX_NODES:
        node, parent = stack.pop()
        try:
            states = node.getState()
            entry = {
                "parent": parent,
                "role": node.getRoleName(),
                "name": node.name or "",
                "description": node.description or "",
                "states": [pyatspi.stateToString(s) for s in states.getStates()],
                "text": own_text(node),
            }
            children = [child for child in node if child is not None]
        except Exception:
            continue
        index = len(nodes)
        nodes.append(entry)
        if states.contains(pyatspi.STATE_FOCUSED):
            focused = index
        # Reversed, so the list keeps document order.
        stack.extend((child, index) for child in reversed(children))
    json.dump({"nodes": nodes, "focused": focused}, sys.stdout, ensure_ascii=False)


if __name__ == "__main__":
    main()
