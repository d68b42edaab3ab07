"""Binary PGM and PPM images as the renderers and peers write them."""


def read_pnm(path):
    """(kind, width, height, pixel bytes) of a binary PGM (P5) or PPM (P6)
    image with 8-bit samples; comments in the header are passed over."""
    with open(path, "rb") as f:
        data = f.read()
    fields, pos = [], 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b"#":
            pos = data.index(b"\n", pos) + 1
            continue
        end = pos
        while end < len(data) and not data[end:end + 1].isspace():
            end += 1
        fields.append(data[pos:end])
        pos = end
    kind, width, height = fields[0], int(fields[1]), int(fields[2])
    if kind not in (b"P5", b"P6") or fields[3] != b"255":
        raise ValueError("%s is not an 8-bit binary PGM or PPM image" % path)
    channels = 1 if kind == b"P5" else 3
    pos += 1
    return kind, width, height, data[pos:pos + width * height * channels]


def read_ppm(path):
    """(width, height, RGB bytes) of an 8-bit binary PPM (P6) image."""
    kind, width, height, pixels = read_pnm(path)
    if kind != b"P6":
        raise ValueError("%s is not a PPM image" % path)
    return width, height, pixels
