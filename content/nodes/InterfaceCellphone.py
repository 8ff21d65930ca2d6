#!/usr/bin/env python3
"""Writes InterfaceCellphone.json, the phone's node archive, next to this file.

The art is laid out in the portrait 320 x 480 frame the phone's hit tests use
(origin lower left). The root turns that frame onto the landscape screen: at
its resting position (480, 0) its transform is x' = 320 - y, y' = x, so a
child's own coordinates sit 160 below the frame (frame y = node y + 160).
That turn is not free: the clipping boxes, the hit tests and the slide are
given in the portrait frame, and the program's texts (titles, status line,
message) run along the root's x axis, so they run up a landscape screen
whatever the art does. The window shows the picture upright while the phone
is out instead.
Everything is cut from one small atlas: stretched colour patches, discs and a
blocky 3 x 5 font for the contact names and the digits, and the keypad's
call and delete marks.
"""
import json
import os

SHIFT = 160  # frame y - node y

FONT = {
    "A": ["###", "#.#", "###", "#.#", "#.#"], "B": ["##.", "#.#", "##.", "#.#", "##."],
    "C": ["###", "#..", "#..", "#..", "###"], "D": ["##.", "#.#", "#.#", "#.#", "##."],
    "E": ["###", "#..", "##.", "#..", "###"], "F": ["###", "#..", "##.", "#..", "#.."],
    "G": ["###", "#..", "#.#", "#.#", "###"], "H": ["#.#", "#.#", "###", "#.#", "#.#"],
    "I": ["###", ".#.", ".#.", ".#.", "###"], "J": ["..#", "..#", "..#", "#.#", "###"],
    "K": ["#.#", "#.#", "##.", "#.#", "#.#"], "L": ["#..", "#..", "#..", "#..", "###"],
    "M": ["#.#", "###", "###", "#.#", "#.#"], "N": ["##.", "#.#", "#.#", "#.#", "#.#"],
    "O": ["###", "#.#", "#.#", "#.#", "###"], "P": ["###", "#.#", "###", "#..", "#.."],
    "R": ["##.", "#.#", "##.", "#.#", "#.#"], "S": ["###", "#..", "###", "..#", "###"],
    "T": ["###", ".#.", ".#.", ".#.", ".#."], "U": ["#.#", "#.#", "#.#", "#.#", "###"],
    "V": ["#.#", "#.#", "#.#", "#.#", ".#."], "Y": ["#.#", "#.#", ".#.", ".#.", ".#."],
    "Z": ["###", "..#", ".#.", "#..", "###"], "W": ["#.#", "#.#", "###", "###", "#.#"],
    "0": ["###", "#.#", "#.#", "#.#", "###"], "1": [".#.", "##.", ".#.", ".#.", "###"],
    "2": ["###", "..#", "###", "#..", "###"], "3": ["###", "..#", "###", "..#", "###"],
    "4": ["#.#", "#.#", "###", "..#", "..#"], "5": ["###", "#..", "###", "..#", "###"],
    "6": ["###", "#..", "###", "#.#", "###"], "7": ["###", "..#", "..#", ".#.", ".#."],
    "8": ["###", "#.#", "###", "#.#", "###"], "9": ["###", "#.#", "###", "..#", "###"],
    "<": ["..#", ".#.", "#..", ".#.", "..#"],
}
CHARS = sorted(FONT)
CELL_W, CELL_H, PIXEL = 16, 24, 4  # a glyph is 12 x 20 inside its cell

PATCHES = {
    "body": [40, 42, 48, 255], "rim": [78, 80, 90, 255], "black": [8, 8, 10, 255],
    "light": [226, 229, 234, 255], "white": [250, 250, 250, 255], "band": [36, 70, 130, 255],
    "tabbar": [26, 28, 34, 255], "key": [62, 66, 76, 255], "green": [60, 170, 80, 255],
    "red": [190, 60, 60, 255], "hilite": [255, 255, 255, 96], "line": [196, 199, 206, 255],
    "dark": [20, 22, 26, 255], "bubble": [140, 205, 140, 255], "tile": [238, 242, 230, 255],
    "grey": [120, 124, 134, 255], "slot": [18, 18, 20, 255], "amber": [230, 170, 60, 255],
    "blue": [70, 120, 200, 255],
}
PATCH_NAMES = list(PATCHES)
DISCS = {"homeRing": ([90, 92, 100, 255], [30, 31, 36, 255]), "homeLit": ([200, 205, 215, 255], [120, 126, 140, 255]),
         "shutter": ([200, 200, 205, 255], [150, 150, 160, 255]), "shutterLit": ([255, 255, 255, 255], [230, 80, 80, 255]),
         "avatar": ([150, 160, 180, 255], [110, 120, 140, 255]), "lens": ([80, 90, 110, 255], [20, 24, 34, 255])}
DISC_NAMES = list(DISCS)
GLYPH_ROWS = {"white": 16, "ink": 64}  # two rows of 32 cells each
DISC_Y = 112
GRADIENT_Y = 160

ops = []
for i, name in enumerate(PATCH_NAMES):
    ops.append({"rect": [8 * i, 0, 8, 8], "color": PATCHES[name]})
for shade, top in GLYPH_ROWS.items():
    color = [250, 250, 250, 255] if shade == "white" else [30, 34, 44, 255]
    for i, ch in enumerate(CHARS):
        cx, cy = (i % 32) * CELL_W + 2, top + (i // 32) * CELL_H + 2
        for row, bits in enumerate(FONT[ch]):
            col = 0
            while col < 3:
                if bits[col] == "#":
                    run = col
                    while run < 3 and bits[run] == "#":
                        run += 1
                    ops.append({"rect": [cx + col * PIXEL, cy + row * PIXEL, (run - col) * PIXEL, PIXEL], "color": color})
                    col = run
                else:
                    col += 1
for i, name in enumerate(DISC_NAMES):
    outer, inner = DISCS[name]
    ops.append({"disc": [48 * i + 24, DISC_Y + 24, 23], "color": outer})
    ops.append({"disc": [48 * i + 24, DISC_Y + 24, 17], "color": inner})
ops.append({"gradient": [0, GRADIENT_Y, 64, 64], "from": [60, 110, 190, 255], "to": [120, 60, 150, 255], "vertical": True})
ops.append({"gradient": [64, GRADIENT_Y, 64, 64], "from": [255, 255, 255, 70], "to": [255, 255, 255, 0], "vertical": True})
# The keypad's two marks, painted by the compiler's text step: the call key's
# handset and the delete key's arrow, 48 x 40 tiles beside the gradients.
MARKS = {"call": ("\u260e", 160), "delete": ("\u232b", 208)}
MARK_Y, MARK_W, MARK_H = 168, 48, 40
for glyph, x in MARKS.values():
    ops.append({"text": glyph, "size": 30, "color": [250, 250, 250, 255], "at": [x + MARK_W / 2, MARK_Y + MARK_H / 2],
                "align": "center"})


def patch(name, x, y, w, h):
    """A colour patch stretched over the frame rectangle (x, y, w, h)."""
    i = PATCH_NAMES.index(name)
    return {"rect": [8 * i + 2, 2, 4, 4], "at": [x, y - SHIFT], "size": [w, h]}


def frame(name, outer, inner):
    """The patch of `outer` (x, y, w, h) less `inner`, as four bars: no pixel is drawn twice."""
    ox, oy, ow, oh = outer
    ix, iy, iw, ih = inner
    return [patch(name, ox, oy, ow, iy - oy), patch(name, ox, iy + ih, ow, oy + oh - iy - ih),
            patch(name, ox, iy, ix - ox, ih), patch(name, ix + iw, iy, ox + ow - ix - iw, ih)]


def disc(name, cx, cy, r):
    i = DISC_NAMES.index(name)
    return {"rect": [48 * i, DISC_Y, 48, 48], "at": [cx - r, cy - r - SHIFT], "size": [2 * r, 2 * r]}


def gradient(k, x, y, w, h):
    return {"rect": [64 * k + 1, GRADIENT_Y + 1, 62, 62], "at": [x, y - SHIFT], "size": [w, h]}


def text(s, x, y, height, shade="white"):
    """Blocky text from its lower left corner; glyphs are 3 by 5, one apart."""
    px = height / 5.0
    quads = []
    for ch in s:
        if ch != " ":
            i = CHARS.index(ch)
            gx, gy = (i % 32) * CELL_W + 2, GLYPH_ROWS[shade] + (i // 32) * CELL_H + 2
            quads.append({"rect": [gx, gy, 12, 20], "at": [round(x), y - SHIFT], "size": [round(3 * px), height]})
        x += 4 * px
    return quads


def mark(name, cx, cy):
    """A keypad mark centred on the frame point (cx, cy)."""
    x = MARKS[name][1]
    return {"rect": [x, MARK_Y, MARK_W, MARK_H], "at": [cx - MARK_W / 2, cy - MARK_H / 2 - SHIFT],
            "size": [MARK_W, MARK_H]}


def text_width(s, height):
    return 4 * height / 5.0 * len(s) - height / 5.0


def node(name, quads, anchor=None):
    n = {"name": name, "frames": [{"split1": {"texture": "phone", "quads": quads}}]}
    if anchor:
        n["anchor"] = anchor
    return n


SCREEN = (59, 80, 205, 307)
CONTENT = (65, 99, 194, 200)
BAND = (59, 303, 205, 84)  # the title band above the content area

children = []
# The body: a dark slab with a rim, the screen window, the speaker and the home button.
# It covers the whole screen, so its layers are rings round each other rather than
# slabs stacked up: the phone is drawn over every frame it is out.
RIM = (0, 0, 320, 480)
BODY = (4, 4, 312, 472)
BEZEL = (SCREEN[0] - 3, SCREEN[1] - 3, SCREEN[2] + 6, SCREEN[3] + 6)
children.append(node("Cellphone", frame("rim", RIM, BODY) + frame("body", BODY, BEZEL) + frame("black", BEZEL, SCREEN) + [
    patch("light", *SCREEN),
    patch("slot", 130, 420, 60, 8), disc("lens", 110, 424, 7),
    disc("homeRing", 161, 55, 21),
]))
children.append(node("HomeButtonHighlight", [disc("homeLit", 161, 55, 21)]))
children.append(node("InfoView", [patch("light", *SCREEN), patch("band", *BAND), patch("line", 65, 301, 194, 2)]))
# Home: a wallpaper, the clock band and the four tabs at 64 + 49.25 k.
tabs = [patch("tabbar", 59, 80, 205, 56)]
tab_x = [64 + 49.25 * k for k in range(4)]
for k, x in enumerate(tab_x):
    x0 = round(x) + 4
    tabs.append(patch("key", x0, 88, 41, 40))
    if k == 0:  # keypad: a grid of keys
        for r in range(3):
            for c in range(3):
                tabs.append(patch("white", x0 + 8 + 9 * c, 94 + 10 * r, 7, 7))
    elif k == 1:  # messages: an envelope
        tabs.append(patch("white", x0 + 6, 98, 29, 20))
        tabs.append(patch("grey", x0 + 6, 112, 29, 2))
    elif k == 2:  # contacts: a head and shoulders
        tabs.append(disc("avatar", x0 + 20, 115, 8))
        tabs.append(patch("grey", x0 + 9, 92, 23, 12))
    else:  # camera: a body and its lens
        tabs.append(patch("grey", x0 + 5, 96, 31, 22))
        tabs.append(disc("lens", x0 + 20, 107, 8))
children.append(node("TabBarView", [gradient(0, 59, 136, 205, 251), patch("band", 59, 140, 205, 34)] + tabs))
for k, name in enumerate(["TabBarPhone", "TabBarMessages", "TabBarContacts", "TabBarCamera"]):
    children.append(node(name, [patch("hilite", round(tab_x[k]), 84, 49, 47)]))
# Messages: the sender's band and the message area with its bubble.
children.append(node("MessageSender", [patch("band", *BAND), disc("avatar", 84, 345, 16)] + text("MESSAGE", 110, 337, 15)))
children.append(node("MessageView", [patch("white", *CONTENT), patch("bubble", 71, 150, 182, 145), patch("line", 65, 120, 194, 1)]))
# Keypad: four rows of three keys over (64, 97, 197, 204).
keys = []
labels = [["1", "2", "3"], ["4", "5", "6"], ["7", "8", "9"], ["call", "0", "delete"]]
for r in range(4):
    for c in range(3):
        x0, y0 = 64 + round(c * 197 / 3), 97 + round((3 - r) * 51)
        label = labels[r][c]
        keys.append(patch("green" if label == "call" else "key", x0 + 2, y0 + 2, 62, 47))
        if label in MARKS:
            keys.append(mark(label, x0 + 33, y0 + 26))
        else:
            keys += text(label, x0 + 33 - text_width(label, 20) / 2, y0 + 16, 20)
children.append(node("KeyboardView", [patch("dark", 64, 97, 197, 204)] + keys))
children.append(node("KeyboardDigitHighlight", [patch("hilite", 66, 252, 62, 47)]))
children.append(node("KeyboardCallHighlight", [patch("hilite", 66, 99, 62, 47)]))
children.append(node("ContactView", [patch("white", *CONTENT)]))
# The contacts: rows 60 high whose bottom edge lies at the frame height the
# program gives as the node's position (drawn here at frame height 0).
for name in ["Home", "Anna", "Felicity", "John", "Don", "Todd", "Bank", "Vuzirer"]:
    quads = [patch("white", 65, 0, 194, 60), patch("line", 65, 0, 194, 1), disc("avatar", 92, 30, 20)]
    quads += text(name.upper(), 124, 22, 15, "ink")
    children.append(node("Contact" + name, quads))
# The camera: a viewfinder around the photo (77, 173)-(247, 286) and the shutter.
children.append(node("CameraView", [
    patch("dark", *CONTENT), patch("grey", 74, 170, 176, 119), patch("black", 77, 173, 170, 113),
    patch("amber", 74, 300, 12, 2), patch("amber", 238, 300, 12, 2),
]))
children.append(node("CameraButton", [disc("shutter", 160, 135, 24)]))
children.append(node("CameraButtonHighlight", [disc("shutterLit", 160, 135, 24)]))
# The typed digits: 14 apart around the screen's middle; the program moves them.
for d in range(10):
    children.append(node("Digit%d" % d, [patch("tile", 155, 325, 13, 26)] + text(str(d), 156, 328, 20, "ink")))
children.append(node("GlassEffect", [gradient(1, 59, 234, 205, 153)]))

doc = {
    "comment": "The cellphone: body, screens, tabs, keypad, contacts, camera and glass, drawn in the portrait "
               "phone frame; generated by InterfaceCellphone.py.",
    "textures": {"phone": {"paint": {"size": [512, 256], "fill": [0, 0, 0, 0], "ops": ops}}},
    "root": {"name": "InterfaceCellphone",
             "anchor": {"size": [320, 480], "anchor": [0, -1 / 3], "rotation": -90, "position": [480, 0]},
             "children": children},
}
out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "InterfaceCellphone.json")
with open(out, "w") as f:
    json.dump(doc, f, separators=(",", ":"))
    f.write("\n")
