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


def cid_keyed_cff(program, cids):
    """The CFF table of an OpenType-CFF PROGRAM made CID-keyed, as TeX
    engines and cairo embed them: one font dictionary holding the
    program's private values, glyph n given CID cids[n] (cids[0] is 0)."""
    from fontTools.cffLib import FDArrayIndex, FDSelect, FontDict
    font = TTFont(io.BytesIO(program))
    cff = font["CFF "].cff
    top = cff.topDictIndex[0]
    order = font.getGlyphOrder()
    top.ROS = ("Adobe", "Identity", 0)
    top.CIDCount = max(cids) + 1
    fd = FontDict()
    fd.rawDict = {}
    fd.Private = top.Private
    fd.FontMatrix = [0.001, 0, 0, 0.001, 0, 0]
    fonts = FDArrayIndex()
    fonts.append(fd)
    top.FDArray = fonts
    select = FDSelect()
    select.format = 3
    select.gidArray = [0] * len(order)
    top.FDSelect = select
    del top.rawDict["Private"]
    del top.Private
    names = [".notdef"] + ["cid%05d" % c for c in cids[1:]]
    strings = top.CharStrings
    strings.charStrings = {n: i for i, n in enumerate(names)}
    strings.fdSelect = select
    top.charset = names
    font.setGlyphOrder(names)
    out = io.BytesIO()
    cff.compile(out, font)
    return out.getvalue()
