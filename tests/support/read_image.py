"""Reads an image file with the readers other tools use, for tests that
check what Varnix writes: TIFF through tifffile (its pages, colour maps,
resolution tags, ImageJ and OME metadata), any other format through Pillow.
Prints one JSON object; exits with 77 when the reader is not installed.

Run with Debian's /usr/bin/python3: read_image.py FILE
"""

import base64
import json
import sys
import xml.etree.ElementTree

SKIP = 77


def rational(tag):
    return None if tag is None else list(tag.value)


def ome_images(text):
    """The attributes of every Pixels element, by image."""
    root = xml.etree.ElementTree.fromstring(text)
    return [dict(pixels.attrib) for pixels in root.iter() if pixels.tag.endswith("}Pixels")]


def read_tiff(path):
    try:
        import tifffile
    except ImportError:
        print("tifffile is not installed")
        sys.exit(SKIP)
    with tifffile.TiffFile(path) as tif:
        pages = []
        for page in tif.pages:
            tags = page.tags
            unit = tags.get("ResolutionUnit")
            pages.append({
                "shape": list(page.shape),
                "photometric": int(page.photometric),
                "colormap": None if page.colormap is None else page.colormap.tolist(),
                "x_resolution": rational(tags.get("XResolution")),
                "y_resolution": rational(tags.get("YResolution")),
                "resolution_unit": None if unit is None else int(unit.value),
                "description": page.description or None,
                "pixels": base64.b64encode(page.asarray().tobytes()).decode("ascii"),
            })
        series = tif.series[0]
        return {
            "reader": "tifffile",
            "pages": pages,
            "is_ome": tif.is_ome,
            "is_imagej": tif.is_imagej,
            "imagej": tif.imagej_metadata,
            "ome": ome_images(tif.ome_metadata) if tif.is_ome else None,
            "series_shape": list(series.shape),
            "series_axes": series.axes,
        }


def read_other(path):
    try:
        import numpy
        from PIL import Image
    except ImportError:
        print("Pillow is not installed")
        sys.exit(SKIP)
    with Image.open(path) as image:
        pixels = numpy.asarray(image)
        return {
            "reader": "Pillow",
            "mode": image.mode,
            "palette": image.getpalette() if image.mode == "P" else None,
            "pages": [{
                "shape": list(pixels.shape),
                "pixels": base64.b64encode(pixels.tobytes()).decode("ascii"),
            }],
        }


def main():
    path = sys.argv[1]
    with open(path, "rb") as file:
        head = file.read(4)
    tiff = head in (b"II*\0", b"MM\0*", b"II+\0", b"MM\0+")
    print(json.dumps(read_tiff(path) if tiff else read_other(path)))


if __name__ == "__main__":
    main()
