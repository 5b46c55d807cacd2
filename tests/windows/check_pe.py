#!/usr/bin/python3
"""Checks what Windows reads from tavelo.exe itself: image settings, resources, version block,
manifest and imports.

    check_pe.py <tavelo.exe> <icon folder>

<icon folder> holds the PNGs that icongen drew for the build (icon-32.png ... icon-256.png); the
executable's icon images must be exactly those files. Exits 0 when every check holds, 1 with one
line per failed check otherwise.
"""

import struct
import sys
import xml.etree.ElementTree as ET
import zlib

import pefile

LANG_EN_US = 1033
RT_ICON, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST = 3, 14, 16, 24
GROUP_SIZES = [32, 16, 24, 48, 64, 256]

# The import list is pinned: system DLLs only, nothing of the compiler's runtime (libstdc++,
# libgcc, winpthread are linked in statically). msvcrt.dll is the C runtime that Debian's
# mingw-w64 targets.
ALLOWED_IMPORTS = {
    "kernel32.dll", "user32.dll", "gdi32.dll", "shell32.dll", "ole32.dll", "oleaut32.dll",
    "advapi32.dll", "bcrypt.dll", "shlwapi.dll", "version.dll", "msvcrt.dll",
}
REQUIRED_IMPORTS = {"kernel32.dll", "user32.dll", "msvcrt.dll"}

failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
    return condition


def check_image(pe):
    fh, oh = pe.FILE_HEADER, pe.OPTIONAL_HEADER
    check(fh.Machine == 0x8664, f"machine is 0x{fh.Machine:x}, not x86-64 (0x8664)")
    check(oh.Magic == 0x20B, f"optional header magic 0x{oh.Magic:x}, not PE32+ (0x20b)")
    check(fh.Characteristics & 0x0002, "not marked as an executable image")
    check(not fh.Characteristics & 0x2000, "marked as a DLL")
    check(oh.Subsystem == 2, f"subsystem {oh.Subsystem}, not the windowed GUI subsystem (2)")
    check((oh.MajorSubsystemVersion, oh.MinorSubsystemVersion) == (6, 0),
          f"subsystem version {oh.MajorSubsystemVersion}.{oh.MinorSubsystemVersion}, not 6.0")
    check(oh.SizeOfStackReserve == 1048576, f"stack reserve {oh.SizeOfStackReserve}, not 1048576")
    check(oh.SizeOfStackCommit == 4096, f"stack commit {oh.SizeOfStackCommit}, not 4096")
    for bit, name in [(0x0020, "high-entropy ASLR"), (0x0040, "dynamic base"),
                      (0x0100, "NX compatibility"), (0x8000, "terminal-server awareness")]:
        check(oh.DllCharacteristics & bit, f"{name} (0x{bit:04x}) is off")
    check(not any(s.Name.rstrip(b"\0").startswith(b".debug") for s in pe.sections),
          "debug sections left in (not stripped)")
    check(pe.FILE_HEADER.NumberOfSymbols == 0, "symbol table left in (not stripped)")


def resource_leaves(pe):
    """(type, id, language, bytes) for every resource, in directory order."""
    leaves = []
    for rtype in pe.DIRECTORY_ENTRY_RESOURCE.entries:
        for rid in rtype.directory.entries:
            for lang in rid.directory.entries:
                entry = lang.data.struct
                leaves.append((rtype.id if rtype.id is not None else str(rtype.name),
                               rid.id if rid.id is not None else str(rid.name),
                               lang.id, pe.get_data(entry.OffsetToData, entry.Size)))
    return leaves


def png_header(data):
    if data[:8] != b"\x89PNG\r\n\x1a\n" or data[12:16] != b"IHDR":
        return None
    return struct.unpack(">IIBBBBB", data[16:29])


def check_icons(leaves, icon_dir):
    icons = {rid: data for rtype, rid, _, data in leaves if rtype == RT_ICON}
    groups = [data for rtype, rid, _, data in leaves if rtype == RT_GROUP_ICON and rid == 32512]
    if not check(len(groups) == 1, "no icon group 32512"):
        return
    group = groups[0]
    reserved, kind, count = struct.unpack_from("<HHH", group, 0)
    check((reserved, kind, count) == (0, 1, 6), f"icon group header {(reserved, kind, count)}, not (0, 1, 6)")
    check(len(group) == 6 + 14 * count, f"icon group is {len(group)} bytes, not {6 + 14 * count}")
    for index in range(min(count, 6)):
        w, h, colours, res, planes, bits, size, image_id = struct.unpack_from("<BBBBHHIH", group, 6 + 14 * index)
        px = GROUP_SIZES[index]
        side = 0 if px == 256 else px
        where = f"icon group entry {index + 1}"
        check((w, h) == (side, side), f"{where}: size byte {w}x{h}, not {side}x{side} ({px} px)")
        check((colours, res, planes, bits) == (0, 0, 1, 32),
              f"{where}: colours/reserved/planes/bits {(colours, res, planes, bits)}, not (0, 0, 1, 32)")
        check(image_id == index + 1, f"{where}: image id {image_id}, not {index + 1}")
        image = icons.get(image_id)
        if not check(image is not None, f"{where}: no icon image {image_id}"):
            continue
        check(size == len(image), f"{where}: says {size} bytes, image {image_id} has {len(image)}")
        check(png_header(image) == (px, px, 8, 6, 0, 0, 0),
              f"icon image {image_id}: PNG header {png_header(image)}, not {px}x{px} 8-bit RGBA")
        with open(f"{icon_dir}/icon-{px}.png", "rb") as f:
            check(image == f.read(), f"icon image {image_id} differs from icongen's icon-{px}.png")
        pixels = decode_rgba_png(image)
        check(pixels is not None and all(pixels[i] == pixels[i + 1] == pixels[i + 2] and pixels[i + 3] == 255
                                         for i in range(0, len(pixels), 4)),
              f"icon image {image_id}: not opaque grey")


def decode_rgba_png(data):
    """RGBA bytes of an 8-bit RGBA PNG whose rows all use filter 0 (as icongen writes them)."""
    header = png_header(data)
    if header is None:
        return None
    width, height = header[0], header[1]
    pos, idat = 8, b""
    while pos < len(data):
        length, kind = struct.unpack_from(">I4s", data, pos)
        if kind == b"IDAT":
            idat += data[pos + 8:pos + 8 + length]
        pos += 12 + length
    raw = zlib.decompress(idat)
    stride = width * 4 + 1
    if len(raw) != stride * height or any(raw[r * stride] != 0 for r in range(height)):
        return None
    return b"".join(raw[r * stride + 1:(r + 1) * stride] for r in range(height))


def parse_version_node(data, pos):
    """One VS_VERSIONINFO-style node: (key, value bytes, value type, children, end)."""
    length, value_length, value_type = struct.unpack_from("<HHH", data, pos)
    end = pos + length
    key_start = pos + 6
    key_end = key_start
    while data[key_end:key_end + 2] != b"\0\0":
        key_end += 2
    key = data[key_start:key_end].decode("utf-16-le")
    cursor = (key_end + 2 + 3) & ~3
    value_bytes = value_length * 2 if value_type == 1 else value_length
    value = data[cursor:cursor + value_bytes]
    cursor = (cursor + value_bytes + 3) & ~3
    children = []
    while cursor < end:
        child = parse_version_node(data, cursor)
        children.append(child)
        cursor = (child[4] + 3) & ~3
    return key, value, value_type, children, end


def check_version(leaves):
    blocks = [data for rtype, rid, _, data in leaves if rtype == RT_VERSION and rid == 1]
    if not check(len(blocks) == 1, "no version block 1"):
        return
    key, fixed, _, children, _ = parse_version_node(blocks[0], 0)
    check(key == "VS_VERSION_INFO", f"version block key {key!r}")
    if not check(len(fixed) == 52, f"fixed file info is {len(fixed)} bytes, not 52"):
        return
    (signature, _struc, fv_ms, fv_ls, pv_ms, pv_ls, mask, flags, os_, ftype, subtype,
     date_ms, date_ls) = struct.unpack("<13I", fixed)
    check(signature == 0xFEEF04BD, "fixed file info signature wrong")
    check((fv_ms, fv_ls) == (0x00000001, 0x00010000), "file version is not 0.1.1.0")
    check((pv_ms, pv_ls) == (0x00000001, 0x00010000), "product version is not 0.1.1.0")
    check(mask == 0x3F, f"flags mask 0x{mask:x}, not 0x3f")
    check(flags == 0, f"flags 0x{flags:x}, not 0")
    check(os_ == 0x00040004, f"file OS 0x{os_:x}, not VOS_NT_WINDOWS32 (0x40004)")
    check(ftype == 1, f"file type {ftype}, not VFT_APP (1)")
    check(subtype == 0, f"file subtype {subtype}, not 0")
    check((date_ms, date_ls) == (0, 0), "file date is not 0")

    names = [c[0] for c in children]
    check(names == ["StringFileInfo", "VarFileInfo"], f"version children {names}")
    for child in children:
        if child[0] == "StringFileInfo":
            tables = child[3]
            check([t[0] for t in tables] == ["000004b0"], f"string tables {[t[0] for t in tables]}")
            if tables:
                strings = [(s[0], s[1].decode("utf-16-le").rstrip("\0")) for s in tables[0][3]]
                expected = [("CompanyName", "quillmesh"), ("FileDescription", "Tavelo"), ("FileVersion", "0.1.1"),
                            ("ProductName", "Tavelo"), ("ProductVersion", "0.1.1")]
                check(strings == expected, f"version strings {strings}")
        elif child[0] == "VarFileInfo":
            entries = [(v[0], v[1]) for v in child[3]]
            check(entries == [("Translation", struct.pack("<HH", 0x0000, 0x04B0))],
                  f"translation list {entries}")


def element_tree(element):
    """A comparable form of an XML element: tag, attributes, children (whitespace ignored)."""
    text = (element.text or "").strip()
    return (element.tag, dict(element.attrib), text, [element_tree(child) for child in element])


def check_manifest(leaves):
    manifests = [data for rtype, rid, _, data in leaves if rtype == RT_MANIFEST]
    if not check(len(manifests) == 1, f"{len(manifests)} manifests, not 1"):
        return
    ns = "{urn:schemas-microsoft-com:asm.v1}"
    root = ET.fromstring(manifests[0])
    expected = (f"{ns}assembly", {"manifestVersion": "1.0"}, "", [
        (f"{ns}dependency", {}, "", [
            (f"{ns}dependentAssembly", {}, "", [
                (f"{ns}assemblyIdentity", {
                    "type": "win32", "name": "Microsoft.Windows.Common-Controls", "version": "6.0.0.0",
                    "processorArchitecture": "*", "publicKeyToken": "6595b64144ccf1df", "language": "*",
                }, "", []),
            ]),
        ]),
    ])
    check(element_tree(root) == expected, f"manifest is {element_tree(root)}")


def check_imports(pe):
    dlls = {entry.dll.decode().lower() for entry in getattr(pe, "DIRECTORY_ENTRY_IMPORT", [])}
    check(dlls <= ALLOWED_IMPORTS, f"imports outside the allowed list: {sorted(dlls - ALLOWED_IMPORTS)}")
    check(REQUIRED_IMPORTS <= dlls, f"expected imports missing: {sorted(REQUIRED_IMPORTS - dlls)}")
    check(not hasattr(pe, "DIRECTORY_ENTRY_DELAY_IMPORT"), "delay-load imports present")


def main():
    if len(sys.argv) != 3:
        print(__doc__)
        return 2
    pe = pefile.PE(sys.argv[1])
    check_image(pe)
    leaves = resource_leaves(pe)
    expected_order = [(RT_ICON, i, LANG_EN_US) for i in range(1, 7)] + [
        (RT_GROUP_ICON, 32512, LANG_EN_US), (RT_VERSION, 1, LANG_EN_US), (RT_MANIFEST, 1, LANG_EN_US)]
    found = [(t, i, lang) for t, i, lang, _ in leaves]
    check(found == expected_order, f"resources are {found}, not {expected_order}")
    check_icons(leaves, sys.argv[2])
    check_version(leaves)
    check_manifest(leaves)
    check_imports(pe)
    for failure in failures:
        print("FAIL:", failure)
    print("check_pe:", "ok" if not failures else f"{len(failures)} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
