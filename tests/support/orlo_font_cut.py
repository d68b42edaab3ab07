"""Installed faces cut down with fontTools, for fixtures that embed a font
the way producers cut them."""
import io

import pikepdf
from fontTools import subset
from fontTools.ttLib import TTFont


def cut_program(path, letters, **options):
    """The program of the installed face at PATH cut down to the glyphs of
    LETTERS, .notdef's outline kept; OPTIONS are more of the subsetter's
    options by name (retain_gids, glyph_names, name_IDs, ...)."""
    face = TTFont(path)
    settings = subset.Options()
    settings.notdef_outline = True
    for name, value in options.items():
        setattr(settings, name, value)
    cutter = subset.Subsetter(settings)
    cutter.populate(text=letters)
    cutter.subset(face)
    program = io.BytesIO()
    face.save(program)
    return program.getvalue()


def cut_face(path, letters):
    """The face at PATH cut down to LETTERS: its program, each letter's glyph
    code, and the codes' widths as a CID font's /W array in thousandths of
    the em."""
    program = cut_program(path, letters)
    face = TTFont(io.BytesIO(program))
    order = face.getGlyphOrder()
    codes = {chr(c): order.index(g) for c, g in face.getBestCmap().items()}
    per_em = face["head"].unitsPerEm
    widths = pikepdf.Array()
    for code in sorted(codes.values()):
        widths.extend([code, pikepdf.Array([round(face["hmtx"][order[code]][0] * 1000 / per_em)])])
    return program, codes, widths
