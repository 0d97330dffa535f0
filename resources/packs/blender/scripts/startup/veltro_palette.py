# Veltro Studio: the brand palette "Veltro" for Blender's paint modes.
# Blender runs the modules of the user scripts' "startup" folder at every start;
# this one adds the palette to every file that is opened and lacks it. The
# palette has no users until a paint tool picks it, so an untouched file stays
# as it was. Licence: MIT (Veltro Studio).
import bpy
from bpy.app.handlers import persistent

PALETTE_NAME = "Veltro"

# Name and sRGB hex value, in the order of the brand palette.
COLORS = (
    ("Tinte", 0x0D0D0D),
    ("Papier", 0xEFEEE9),
    ("News", 0xFF4F12),
    ("Shop", 0xE4F531),
    ("Studio", 0x00D4D8),
    ("Studio tief", 0x00676B),
    ("Nebelbank", 0xE4F531),
    ("Sandstein", 0x1F2BD0),
    ("Kupfer-Salon", 0xC9A03F),
    ("Textil Schwarz", 0x141210),
    ("Textil Weiß", 0xF2EFE8),
    ("Textil Grau", 0x8C8A86),
    ("Textil Navy", 0x1D2738),
    ("Textil Sand", 0xCDBB9A),
    ("Textil Creme", 0xEFE4CC),
)


def _srgb(value):
    # Palette colours are stored as display (sRGB) values, so no conversion.
    return ((value >> 16 & 0xFF) / 255.0, (value >> 8 & 0xFF) / 255.0, (value & 0xFF) / 255.0)


def ensure_palette():
    if PALETTE_NAME in bpy.data.palettes:
        return
    palette = bpy.data.palettes.new(PALETTE_NAME)
    for _name, value in COLORS:
        palette.colors.new().color = _srgb(value)


@persistent
def _on_load_post(*_args):
    ensure_palette()


def _after_start():
    # The data of the start-up file is not reachable while modules register.
    ensure_palette()
    return None


def register():
    if _on_load_post not in bpy.app.handlers.load_post:
        bpy.app.handlers.load_post.append(_on_load_post)
    bpy.app.timers.register(_after_start, first_interval=0.0)


def unregister():
    if _on_load_post in bpy.app.handlers.load_post:
        bpy.app.handlers.load_post.remove(_on_load_post)
    if bpy.app.timers.is_registered(_after_start):
        bpy.app.timers.unregister(_after_start)
