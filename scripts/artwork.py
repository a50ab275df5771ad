"""The wizard's artwork, drawn with PIL: flat shapes in the product's colours.

Every picture is drawn four times larger and reduced with a Lanczos filter,
which gives smooth edges. The progress-page pictures are drawn for 216 dpi
(the program scales them to the screen); the partner logo and the icons are
drawn at their final size.
"""
import os
import sys

from PIL import Image, ImageDraw, ImageFilter, ImageFont

S = 4  # supersampling factor

BLUE = (47, 111, 237)
BLUE_LIGHT = (92, 151, 255)
BLUE_DARK = (28, 74, 178)
NAVY = (27, 42, 74)
SKY = (232, 240, 254)
SKY_DEEP = (207, 223, 252)
AMBER = (255, 176, 32)
AMBER_DARK = (230, 140, 20)
GREEN = (46, 180, 120)
CORAL = (245, 104, 96)
GREY = (205, 212, 224)
GREY_DARK = (120, 132, 152)
WHITE = (255, 255, 255)

FONTS = "/usr/share/fonts/truetype/open-sans/"


def font(name, size):
    return ImageFont.truetype(FONTS + name, size)


def canvas(width, height):
    return Image.new("RGBA", (width * S, height * S), (0, 0, 0, 0))


def finish(image, width, height):
    return image.resize((width, height), Image.LANCZOS)


def gradient(size, top, bottom):
    """A vertical gradient of the given size."""
    width, height = size
    strip = Image.new("RGBA", (1, height))
    for y in range(height):
        t = y / max(1, height - 1)
        strip.putpixel((0, y), tuple(int(top[i] + (bottom[i] - top[i]) * t) for i in range(3)) + (255,))
    return strip.resize((width, height))


def cloud_mask(size, box):
    """A cloud: three circles on a rounded base, inside box (x, y, w, h)."""
    mask = Image.new("L", size, 0)
    d = ImageDraw.Draw(mask)
    x, y, w, h = box
    d.rounded_rectangle((x, y + 0.46 * h, x + w, y + h), radius=0.27 * h, fill=255)
    for cx, cy, r in ((0.27, 0.63, 0.29), (0.53, 0.42, 0.42), (0.77, 0.62, 0.27)):
        d.ellipse((x + cx * w - r * h, y + cy * h - r * h, x + cx * w + r * h, y + cy * h + r * h), fill=255)
    return mask


def paste_fill(image, mask, fill):
    """Paints `fill` (a colour or an image of the same size) through the mask."""
    layer = fill if isinstance(fill, Image.Image) else Image.new("RGBA", image.size, fill + (255,))
    image.paste(layer, (0, 0), mask)


def shadow(image, mask, offset, blur, alpha):
    """A soft shadow of the mask, under what is drawn later."""
    shade = Image.new("L", image.size, 0)
    shade.paste(mask.point(lambda v: v * alpha // 255), (offset[0], offset[1]))
    shade = shade.filter(ImageFilter.GaussianBlur(blur))
    image.paste(Image.new("RGBA", image.size, NAVY + (255,)), (0, 0), shade)


def arrow_up(d, cx, top, bottom, width, color):
    """A bold upward arrow: a triangle head on a stem."""
    head = width * 1.0
    d.polygon(((cx, top), (cx - head, top + head), (cx + head, top + head)), fill=color)
    d.rounded_rectangle((cx - width * 0.36, top + head * 0.9, cx + width * 0.36, bottom), radius=width * 0.18,
                        fill=color)


def brand_cloud(image, box, with_arrow=True):
    """The product's mark: a blue cloud with a white upward arrow."""
    x, y, w, h = box
    mask = cloud_mask(image.size, box)
    full = Image.new("RGBA", image.size, (0, 0, 0, 0))
    full.paste(gradient((int(w), int(h)), BLUE_LIGHT, BLUE_DARK), (int(x), int(y)))
    paste_fill(image, mask, full)
    if with_arrow:
        d = ImageDraw.Draw(image)
        arrow_up(d, x + 0.53 * w, y + 0.34 * h, y + 0.86 * h, 0.17 * h, WHITE)


def logo(text_second):
    """326 x 135 at 216 dpi: the mark and the two-line word mark."""
    width, height = 326, 135
    image = canvas(width, height)
    brand_cloud(image, (4 * S, 22 * S, 128 * S, 92 * S))
    d = ImageDraw.Draw(image)
    d.text((146 * S, 6 * S), "Nebrix", font=font("OpenSans-Bold.ttf", 50 * S), fill=NAVY)
    d.text((148 * S, 62 * S), text_second, font=font("OpenSans-Semibold.ttf", 46 * S), fill=BLUE)
    return finish(image, width, height)


def partner_logo():
    """48 x 48: the partner browser, a globe with an amber orbit."""
    size = 48
    image = canvas(size, size)
    d = ImageDraw.Draw(image)
    c = size * S / 2
    r = 19 * S
    disc = Image.new("L", image.size, 0)
    ImageDraw.Draw(disc).ellipse((c - r, c - r, c + r, c + r), fill=255)
    full = Image.new("RGBA", image.size, (0, 0, 0, 0))
    full.paste(gradient((2 * r, 2 * r), BLUE_LIGHT, BLUE_DARK), (int(c - r), int(c - r)))
    paste_fill(image, disc, full)
    line = int(2.2 * S)
    d.ellipse((c - r * 0.45, c - r, c + r * 0.45, c + r), outline=WHITE, width=line)
    d.line((c, c - r, c, c + r), fill=WHITE, width=line)
    d.line((c - r, c, c + r, c), fill=WHITE, width=line)
    d.arc((c - r, c - r * 1.55, c + r, c - r * 0.25), 35, 145, fill=WHITE, width=line)
    d.arc((c - r, c + r * 0.25, c + r, c + r * 1.55), 215, 325, fill=WHITE, width=line)
    # The orbit around the globe.
    d.arc((c - r * 1.22, c - r * 0.55, c + r * 1.22, c + r * 0.55), 200, 520, fill=AMBER, width=int(3.2 * S))
    return finish(image, size, size)


def backdrop(d, width, height):
    """The soft circle every slide stands on."""
    d.ellipse((70 * S, 30 * S, 493 * S, 453 * S), fill=SKY)
    d.ellipse((400 * S, 40 * S, 470 * S, 110 * S), fill=SKY_DEEP)
    d.ellipse((60 * S, 330 * S, 104 * S, 374 * S), fill=SKY_DEEP)


def document_icon(d, x, y, w, color):
    """A page with a folded corner and two lines."""
    h = w * 1.28
    fold = w * 0.32
    d.polygon(((x, y), (x + w - fold, y), (x + w, y + fold), (x + w, y + h), (x, y + h)), fill=WHITE,
              outline=color, width=int(w * 0.07))
    d.polygon(((x + w - fold, y), (x + w - fold, y + fold), (x + w, y + fold)), fill=color)
    for i in range(2):
        ly = y + h * (0.52 + 0.2 * i)
        d.rounded_rectangle((x + w * 0.2, ly, x + w * (0.8 - 0.2 * i), ly + w * 0.1), radius=w * 0.05, fill=color)


def slide_free_space():
    """1200: files leave a full laptop for the cloud; its storage bar turns green."""
    width, height = 563, 450
    image = canvas(width, height)
    d = ImageDraw.Draw(image)
    backdrop(d, width, height)
    # The laptop.
    screen = (92 * S, 190 * S, 372 * S, 360 * S)
    body_mask = Image.new("L", image.size, 0)
    ImageDraw.Draw(body_mask).rounded_rectangle(screen, radius=14 * S, fill=255)
    shadow(image, body_mask, (0, 10 * S), 14 * S, 60)
    d = ImageDraw.Draw(image)
    d.rounded_rectangle(screen, radius=14 * S, fill=NAVY)
    d.rounded_rectangle((106 * S, 204 * S, 358 * S, 346 * S), radius=6 * S, fill=WHITE)
    d.rounded_rectangle((60 * S, 356 * S, 404 * S, 378 * S), radius=10 * S, fill=GREY)
    d.rounded_rectangle((196 * S, 356 * S, 268 * S, 364 * S), radius=4 * S, fill=GREY_DARK)
    # The storage bar on the screen: most of it free again.
    d.text((126 * S, 222 * S), "Disk C:", font=font("OpenSans-Semibold.ttf", 20 * S), fill=NAVY)
    d.rounded_rectangle((126 * S, 262 * S, 338 * S, 286 * S), radius=12 * S, fill=(232, 236, 242))
    d.rounded_rectangle((126 * S, 262 * S, 190 * S, 286 * S), radius=12 * S, fill=GREEN)
    d.rounded_rectangle((126 * S, 302 * S, 300 * S, 314 * S), radius=6 * S, fill=(232, 236, 242))
    d.rounded_rectangle((126 * S, 324 * S, 250 * S, 334 * S), radius=5 * S, fill=(232, 236, 242))
    # The cloud, and the files on their way to it along a dotted path.
    cloud_box = (300 * S, 66 * S, 200 * S, 140 * S)
    cloud = cloud_mask(image.size, cloud_box)
    shadow(image, cloud, (0, 8 * S), 12 * S, 50)
    brand_cloud(image, cloud_box)
    d = ImageDraw.Draw(image)
    for i in range(9):
        t = i / 8
        px = (250 + 90 * t) * S
        py = (205 - 120 * t + 60 * t * t) * S
        d.ellipse((px - 3.5 * S, py - 3.5 * S, px + 3.5 * S, py + 3.5 * S), fill=BLUE_LIGHT)
    document_icon(d, 178 * S, 100 * S, 46 * S, AMBER_DARK)
    document_icon(d, 244 * S, 40 * S, 40 * S, CORAL)
    document_icon(d, 118 * S, 128 * S, 36 * S, BLUE)
    return finish(image, width, height)


def slide_notes():
    """1202: a note with a heading and lines, a pencil, and the cloud's check."""
    width, height = 563, 450
    image = canvas(width, height)
    d = ImageDraw.Draw(image)
    backdrop(d, width, height)
    page = Image.new("RGBA", image.size, (0, 0, 0, 0))
    pd = ImageDraw.Draw(page)
    box = (150 * S, 70 * S, 400 * S, 390 * S)
    pd.rounded_rectangle(box, radius=18 * S, fill=WHITE)
    pd.rounded_rectangle((150 * S, 70 * S, 400 * S, 120 * S), radius=18 * S, fill=BLUE)
    pd.rectangle((150 * S, 100 * S, 400 * S, 120 * S), fill=BLUE)
    for i, (length, color) in enumerate(((190, NAVY), (150, GREY), (205, GREY), (170, GREY), (120, GREY),
                                         (185, GREY), (95, AMBER))):
        y = (150 + 32 * i) * S
        pd.rounded_rectangle((178 * S, y, (178 + length) * S, y + 11 * S), radius=5 * S, fill=color)
    for i in range(3):
        pd.ellipse(((182 + 24 * i) * S, 87 * S, (194 + 24 * i) * S, 99 * S), fill=WHITE)
    page = page.rotate(-6, resample=Image.BICUBIC, center=(275 * S, 230 * S))
    mask = page.split()[3]
    shadow(image, mask, (0, 10 * S), 14 * S, 60)
    image.alpha_composite(page)
    # The pencil, lying across the note's corner.
    pencil = Image.new("RGBA", image.size, (0, 0, 0, 0))
    p = ImageDraw.Draw(pencil)
    p.rounded_rectangle((300 * S, 250 * S, 470 * S, 286 * S), radius=6 * S, fill=AMBER)
    p.rectangle((300 * S, 268 * S, 470 * S, 286 * S), fill=AMBER_DARK)
    p.rounded_rectangle((450 * S, 250 * S, 494 * S, 286 * S), radius=10 * S, fill=CORAL)
    p.rectangle((440 * S, 250 * S, 456 * S, 286 * S), fill=GREY_DARK)
    p.polygon(((300 * S, 250 * S), (300 * S, 286 * S), (258 * S, 268 * S)), fill=(246, 222, 186))
    p.polygon(((272 * S, 262 * S), (272 * S, 274 * S), (258 * S, 268 * S)), fill=NAVY)
    pencil = pencil.rotate(32, resample=Image.BICUBIC, center=(376 * S, 268 * S))
    shadow(image, pencil.split()[3], (4 * S, 8 * S), 8 * S, 50)
    image.alpha_composite(pencil)
    # The note is saved in the cloud.
    badge_box = (392 * S, 56 * S, 120 * S, 86 * S)
    shadow(image, cloud_mask(image.size, badge_box), (0, 6 * S), 8 * S, 45)
    brand_cloud(image, badge_box, with_arrow=False)
    d = ImageDraw.Draw(image)
    d.line(((426 * S, 104 * S), (446 * S, 122 * S), (482 * S, 86 * S)), fill=WHITE, width=12 * S, joint="curve")
    return finish(image, width, height)


def slide_screenshots():
    """1201: a monitor with a picture, a dashed selection with handles and the crosshair."""
    width, height = 563, 450
    image = canvas(width, height)
    d = ImageDraw.Draw(image)
    backdrop(d, width, height)
    frame = (70 * S, 90 * S, 470 * S, 340 * S)
    mask = Image.new("L", image.size, 0)
    ImageDraw.Draw(mask).rounded_rectangle(frame, radius=18 * S, fill=255)
    shadow(image, mask, (0, 10 * S), 14 * S, 60)
    d = ImageDraw.Draw(image)
    d.rounded_rectangle(frame, radius=18 * S, fill=NAVY)
    d.polygon(((240 * S, 340 * S), (300 * S, 340 * S), (312 * S, 384 * S), (228 * S, 384 * S)), fill=GREY_DARK)
    d.rounded_rectangle((190 * S, 378 * S, 350 * S, 394 * S), radius=8 * S, fill=GREY)
    # The picture on the screen: a sky, the sun, two hills.
    screen = (86 * S, 106 * S, 454 * S, 324 * S)
    picture = Image.new("RGBA", image.size, (0, 0, 0, 0))
    pd = ImageDraw.Draw(picture)
    pd.rectangle(screen, fill=(196, 222, 255))
    pd.ellipse((350 * S, 130 * S, 400 * S, 180 * S), fill=AMBER)
    pd.polygon(((86 * S, 324 * S), (86 * S, 250 * S), (200 * S, 170 * S), (330 * S, 324 * S)), fill=BLUE)
    pd.polygon(((220 * S, 324 * S), (340 * S, 215 * S), (454 * S, 290 * S), (454 * S, 324 * S)), fill=BLUE_DARK)
    screen_mask = Image.new("L", image.size, 0)
    ImageDraw.Draw(screen_mask).rounded_rectangle(screen, radius=6 * S, fill=255)
    image.paste(picture, (0, 0), screen_mask)
    # The selection: dimmed outside, dashed border, round handles.
    sel = (150 * S, 140 * S, 370 * S, 290 * S)
    dim = Image.new("RGBA", image.size, (0, 0, 0, 0))
    ImageDraw.Draw(dim).rectangle(screen, fill=NAVY + (90,))
    ImageDraw.Draw(dim).rectangle(sel, fill=(0, 0, 0, 0))
    dim_mask = Image.new("L", image.size, 0)
    dim_mask.paste(screen_mask)
    image.paste(dim, (0, 0), Image.composite(dim.split()[3], Image.new("L", image.size, 0), dim_mask))
    d = ImageDraw.Draw(image)
    dash = 14 * S
    for x0 in range(sel[0], sel[2], 2 * dash):
        for yy in (sel[1], sel[3]):
            d.line((x0, yy, min(x0 + dash, sel[2]), yy), fill=WHITE, width=4 * S)
    for y0 in range(sel[1], sel[3], 2 * dash):
        for xx in (sel[0], sel[2]):
            d.line((xx, y0, xx, min(y0 + dash, sel[3])), fill=WHITE, width=4 * S)
    for hx in (sel[0], sel[2]):
        for hy in (sel[1], sel[3]):
            d.ellipse((hx - 9 * S, hy - 9 * S, hx + 9 * S, hy + 9 * S), fill=WHITE, outline=BLUE, width=4 * S)
    # The crosshair at the corner being dragged.
    cx, cy = sel[2] + 34 * S, sel[3] + 30 * S
    d.line((cx - 22 * S, cy, cx + 22 * S, cy), fill=NAVY, width=5 * S)
    d.line((cx, cy - 22 * S, cx, cy + 22 * S), fill=NAVY, width=5 * S)
    d.ellipse((cx - 9 * S, cy - 9 * S, cx + 9 * S, cy + 9 * S), outline=NAVY, width=4 * S)
    # The screenshot goes to the cloud.
    badge_box = (394 * S, 40 * S, 124 * S, 88 * S)
    shadow(image, cloud_mask(image.size, badge_box), (0, 6 * S), 8 * S, 45)
    brand_cloud(image, badge_box)
    return finish(image, width, height)


def icon(size):
    """The window icon: the white cloud on the blue rounded square."""
    image = canvas(size, size)
    d = ImageDraw.Draw(image)
    full = size * S
    radius = full * 0.22
    square = Image.new("L", image.size, 0)
    ImageDraw.Draw(square).rounded_rectangle((0, 0, full - 1, full - 1), radius=radius, fill=255)
    paste_fill(image, square, gradient((full, full), BLUE_LIGHT, BLUE_DARK))
    box = (full * 0.14, full * 0.24, full * 0.72, full * 0.54)
    paste_fill(image, cloud_mask(image.size, box), WHITE)
    if size >= 24:
        arrow_up(d, box[0] + 0.53 * box[2], box[1] + 0.36 * box[3], box[1] + 0.86 * box[3], 0.16 * box[3], BLUE)
    return finish(image, size, size)


def main(folder):
    os.makedirs(folder, exist_ok=True)
    pictures = {
        "1100.png": partner_logo(),
        "1101.png": logo("Disk"),
        "1102.png": logo("Диск"),
        "1200.png": slide_free_space(),
        "1201.png": slide_screenshots(),
        "1202.png": slide_notes(),
    }
    for size in (16, 20, 24, 28, 32, 40, 48, 64, 128, 256):
        pictures["icon-128-%d.png" % size] = icon(size)
    for name, picture in pictures.items():
        picture.save(os.path.join(folder, name), optimize=True)
        print("%-18s %4d x %-4d" % (name, picture.width, picture.height))


if __name__ == "__main__":
    main(sys.argv[1])
