"""Triple-DES (encrypt, decrypt, encrypt; one block at a time) of hex texts, by the DES of
pycryptodome, for checking the library's text encryption.

Reads lines "enc KEY HEXBYTES" or "dec KEY HEXBYTES" from the file named by the first argument
(KEY: 16 hex digits, the key value) and prints one line of hex per input line. The 24-byte key
is the key value big-endian followed by 16 zero bytes; pycryptodome's DES3 refuses such a key
(its second and third part are equal), so the three DES steps are done one by one.
"""
import sys

from Cryptodome.Cipher import DES


def parts(key_value_hex):
    key = bytes.fromhex(key_value_hex) + bytes(16)
    return [DES.new(key[i:i + 8], DES.MODE_ECB) for i in (0, 8, 16)]


def encrypt(key_value_hex, data):
    k1, k2, k3 = parts(key_value_hex)
    return k3.encrypt(k2.decrypt(k1.encrypt(data)))


def decrypt(key_value_hex, data):
    k1, k2, k3 = parts(key_value_hex)
    return k1.decrypt(k2.encrypt(k3.decrypt(data)))


def main():
    with open(sys.argv[1]) as cases:
        for line in cases:
            mode, key, data = line.split()
            data = bytes.fromhex(data)
            if mode == "enc":
                data += bytes(-len(data) % 8)
                print(encrypt(key, data).hex())
            else:
                print(decrypt(key, data).hex())


main()
