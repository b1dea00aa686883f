#!/usr/bin/env python3
"""Cuts the DejaVu faces down to what the web page can show: every character of the shipped texts
(content/ and the game's own strings), Latin-1 and Cyrillic, keeping only the tables the game's
font reader (stb_truetype) looks at: outlines, metrics and GPOS pair kerning, which it takes
before a kern table. Run by the web build:
  subset-fonts.py SOURCE_ROOT FONT_DIR OUT_DIR FACE.ttf ..."""
import os
import subprocess
import sys

# Printable ASCII and Latin-1, Cyrillic; the shipped texts add what else they use.
RANGES = "U+0020-007E,U+00A0-00FF,U+0400-04FF"
TEXT_SUFFIXES = (".tsv", ".json", ".txt", ".cpp", ".h")


def shipped_characters(root):
    chars = set()
    for top in ("content", "game", "engine", "app"):
        for folder, _, files in os.walk(os.path.join(root, top)):
            for name in files:
                if not name.endswith(TEXT_SUFFIXES):
                    continue
                with open(os.path.join(folder, name), encoding="utf-8", errors="ignore") as f:
                    chars.update(c for c in f.read() if ord(c) > 0x7E)
    return "".join(sorted(chars))


def main(root, font_dir, out_dir, faces):
    os.makedirs(out_dir, exist_ok=True)
    text = os.path.join(out_dir, "shipped-characters.txt")
    with open(text, "w", encoding="utf-8") as f:
        f.write(shipped_characters(root))
    for face in faces:
        subprocess.run(
            ["pyftsubset", os.path.join(font_dir, face), f"--text-file={text}", f"--unicodes={RANGES}",
             "--layout-features=kern", "--drop-tables+=GSUB,GDEF,MATH", "--no-hinting", "--notdef-outline",
             f"--output-file={os.path.join(out_dir, face)}"],
            check=True, stderr=subprocess.DEVNULL)


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4:])
