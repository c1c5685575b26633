#!/usr/bin/python3
# Makes the archives of the archive tests with Python's own zip and tar writers:
#   make_test_archives.py OUT_FOLDER OUTSIDE_FOLDER
# OUTSIDE_FOLDER is a folder beside the extraction target that hostile entries aim at.
# Every archive's name says what it holds; the hostile ones start with "bad_".
import io
import os
import struct
import sys
import tarfile
import zipfile

out, outside = sys.argv[1], sys.argv[2]
STAMP = (2023, 11, 14, 22, 13, 20)   # zip time (local, two-second steps)
TAR_TIME = 1700000000                # tar time (UTC)


def make_zip(name, entries, method=zipfile.ZIP_DEFLATED):
    """entries: (name, bytes, unix mode or None)"""
    with zipfile.ZipFile(os.path.join(out, name), 'w', method) as zf:
        for entry_name, data, mode in entries:
            info = zipfile.ZipInfo(entry_name, STAMP)
            info.compress_type = method
            if mode is not None:
                info.create_system = 3
                info.external_attr = mode << 16
            zf.writestr(info, data)


def make_tar(name, members, mode='w'):
    """members: (name, kind, bytes or link target); kind: file, dir, sym, hard"""
    with tarfile.open(os.path.join(out, name), mode) as tf:
        for member_name, kind, arg in members:
            info = tarfile.TarInfo(member_name)
            info.mtime = TAR_TIME
            if kind == 'file':
                info.size = len(arg)
                tf.addfile(info, io.BytesIO(arg))
                continue
            if kind == 'dir':
                info.type, info.mode = tarfile.DIRTYPE, 0o755
            elif kind == 'sym':
                info.type, info.linkname = tarfile.SYMTYPE, arg
            elif kind == 'hard':
                info.type, info.linkname = tarfile.LNKTYPE, arg
            tf.addfile(info)


# Well-formed archives.
make_zip('tree.zip', [
    ('top.txt', b'top level', None),
    ('sub/', b'', None),
    ('sub/inner/deep.bin', bytes(range(256)) * 40, None),
    ('empty/', b'', None),
    ('etc/DU2Zuz_A1/config.xml', b'<a/>', None),
    ('etc/DU2Zuz_A1/more/x.txt', b'x', None),
    ('etc/DU2Zuz_B2/y.txt', b'y', None),
    ('etc/other.txt', b'o', None),
    ('sub/Case.txt', b'upper', None),
])
make_zip('stored.zip', [('data.bin', b'0123456789' * 1000, None)], zipfile.ZIP_STORED)
make_zip('empty.zip', [])
make_zip('windows_names.zip', [('dir\\file.txt', b'backslashed', None)])
make_tar('tree.tar', [
    ('docs', 'dir', None),
    ('docs/readme.txt', 'file', b'read me'),
    ('docs/link.txt', 'sym', 'readme.txt'),
    ('docs/hard.txt', 'hard', 'docs/readme.txt'),
])
make_tar('tree.tar.gz', [('packed/a.txt', 'file', b'gzipped tar')], 'w:gz')

# Non-ASCII names, the same in every archive (see ArchiveFixtures.h).
FOLDER = 'Fahrt_\u00e4'
FILE = 'Gr\u00fc\u00dfe_\u20ac_\u0436.txt'
CP437_NAME = '\u00fcber_\u00c4.txt'
make_zip('names_utf8.zip', [(FOLDER + '/', b'', None), (FOLDER + '/' + FILE, b'non-ASCII', None)])
for tar_name, tar_format in (('names_gnu.tar', tarfile.GNU_FORMAT), ('names_pax.tar', tarfile.PAX_FORMAT)):
    with tarfile.open(os.path.join(out, tar_name), 'w', format=tar_format, encoding='utf-8') as tf:
        info = tarfile.TarInfo(FOLDER)
        info.type, info.mode, info.mtime = tarfile.DIRTYPE, 0o755, TAR_TIME
        tf.addfile(info)
        info = tarfile.TarInfo(FOLDER + '/' + FILE)
        info.size, info.mtime = 9, TAR_TIME
        tf.addfile(info, io.BytesIO(b'non-ASCII'))


def zip_with_raw_names(name, entries):
    """entries: (raw name bytes, data, UTF-8 flag). Python always flags a non-ASCII name and
    encodes it as UTF-8, so each entry is written under an ASCII stand-in of the same length,
    which is then replaced in both headers, with the flag set or cleared."""
    path = os.path.join(out, name)
    with zipfile.ZipFile(path, 'w') as zf:
        for i, (raw, data, _) in enumerate(entries):
            info = zipfile.ZipInfo(chr(ord('A') + i) * len(raw), STAMP)
            info.create_system = 0  # MS-DOS: names in the zip's original code page
            zf.writestr(info, data)
    b = bytearray(open(path, 'rb').read())
    for i, (raw, _, flagged) in enumerate(entries):
        stand_in = (chr(ord('A') + i) * len(raw)).encode()
        for signature, flag_at, name_at in ((b'PK\x03\x04', 6, 30), (b'PK\x01\x02', 8, 46)):
            at = b.find(signature)
            while at >= 0 and b[at + name_at:at + name_at + len(raw)] != stand_in:
                at = b.find(signature, at + 1)
            assert at >= 0, name
            b[at + name_at:at + name_at + len(raw)] = raw
            flags = struct.unpack_from('<H', b, at + flag_at)[0]
            struct.pack_into('<H', b, at + flag_at, flags | 0x800 if flagged else flags & ~0x800)
    open(path, 'wb').write(b)


# A name from a zip tool that writes the old DOS code page: no UTF-8 flag.
zip_with_raw_names('names_cp437.zip', [(CP437_NAME.encode('cp437'), b'code page 437', False)])
# Every byte above ASCII, each once, in one name (for the comparison with Python's reader).
zip_with_raw_names('names_cp437_all.zip', [(bytes(range(0x80, 0x100)), b'', False)])
# A name flagged as UTF-8 that is not UTF-8, between two good entries.
zip_with_raw_names('unreadable_name.zip', [(b'first.txt', b'1', False), (b'bad\xff.txt', b'2', True),
                                           (b'later.txt', b'3', False)])

# Hostile archives: each tries to write outside the target folder.
make_zip('bad_dotdot.zip', [('ok.txt', b'ok', None), ('../evil.txt', b'evil', None)])
make_zip('bad_backslash_dotdot.zip', [('..\\evil.txt', b'evil', None)])
make_zip('bad_nested_dotdot.zip', [('a/b/../../../evil.txt', b'evil', None)])
make_zip('bad_absolute.zip', [(outside + '/evil.txt', b'evil', None)])
make_zip('bad_symlink.zip', [('link', outside.encode(), 0o120777), ('link/evil.txt', b'evil', None)])
make_tar('bad_dotdot.tar', [('../evil.txt', 'file', b'evil')])
make_tar('bad_absolute.tar', [(outside + '/evil.txt', 'file', b'evil')])
make_tar('bad_symlink_absolute.tar', [('link', 'sym', outside), ('link/evil.txt', 'file', b'evil')])
make_tar('bad_symlink_relative.tar', [('link', 'sym', '../outside'), ('link/evil.txt', 'file', b'evil')])
# "d" alone is harmless; "e" climbs out through it although "d/.." looks like the folder itself.
make_tar('bad_symlink_chain.tar', [('d', 'sym', '.'), ('e', 'sym', 'd/..'), ('e/outside/evil.txt', 'file', b'evil')])
# A file that names the target folder itself: it has no place to go.
make_zip('bad_dot_file.zip', [('ok.txt', b'ok', None), ('.', b'where to?', None)])
make_tar('bad_dot_file.tar', [('./', 'dir', None), ('.', 'file', b'where to?')])
# A hard link to a file outside, then data written to the link.
make_tar('bad_hardlink.tar', [('hl', 'hard', '../outside/secret.txt'), ('hl', 'file', b'evil')])
make_tar('bad_hardlink_absolute.tar', [('hl', 'hard', outside + '/secret.txt'), ('hl', 'file', b'evil')])
