#!/usr/bin/python3
# Makes the archives of the archive tests with Python's own zip and tar writers:
#   make_test_archives.py OUT_FOLDER OUTSIDE_FOLDER
# OUTSIDE_FOLDER is a folder beside the extraction target that hostile entries aim at.
# Every archive's name says what it holds; the hostile ones start with "bad_".
import io
import os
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
# A hard link to a file outside, then data written to the link.
make_tar('bad_hardlink.tar', [('hl', 'hard', '../outside/secret.txt'), ('hl', 'file', b'evil')])
make_tar('bad_hardlink_absolute.tar', [('hl', 'hard', outside + '/secret.txt'), ('hl', 'file', b'evil')])
