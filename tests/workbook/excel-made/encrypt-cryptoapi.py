#!/usr/bin/python3
# Encrypts the Workbook stream of an unencrypted BIFF8 .xls with RC4 CryptoAPI (FILEPASS 4.2,
# RC4 with a 128-bit key, SHA-1) under a password, and writes it into a new compound file.
import os, struct, hashlib, sys, warnings
warnings.filterwarnings('ignore')
from cryptography.hazmat.primitives.ciphers import Cipher, algorithms
def rc4(key):
    return Cipher(algorithms.ARC4(key), mode=None).encryptor()
def records(s):
    at, out = 0, []
    while at + 4 <= len(s):
        t, l = struct.unpack_from('<HH', s, at); out.append((t, s[at+4:at+4+l])); at += 4 + l
    return out
def read_workbook(path):
    import olefile  # Debian's python3-olefile
    return olefile.OleFileIO(path).openstream('Workbook').read()
def encrypt(wb, password, keybits=128):
    pw = password.encode('utf-16-le'); salt = os.urandom(16); verifier = os.urandom(16)
    h0 = hashlib.sha1(salt + pw).digest()
    key = lambda block: hashlib.sha1(h0 + struct.pack('<I', block)).digest()[:keybits // 8] + (b'\0' * 11 if keybits == 40 else b'')
    csp = 'Microsoft Enhanced Cryptographic Provider v1.0'.encode('utf-16-le') + b'\0\0'
    header = struct.pack('<IIIIIIII', 0x04, 0, 0x6801, 0x8004, keybits, 1, 0, 0) + csp
    c = rc4(key(0)); ev = c.update(verifier) + c.update(hashlib.sha1(verifier).digest())
    filepass = struct.pack('<HHHI', 1, 4, 2, 0x04) + struct.pack('<I', len(header)) + header + struct.pack('<I', 16) + salt + ev[:16] + struct.pack('<I', 20) + ev[16:]
    recs = records(wb)
    # FILEPASS after the first BOF: later records move by its size, and so do the sheets' offsets.
    shift = 4 + len(filepass)
    recs.insert(1, (0x002F, filepass))
    recs = [(t, (struct.pack('<I', struct.unpack_from('<I', b)[0] + shift) + b[4:]) if t == 0x85 else b) for t, b in recs]
    plain = {0x0809, 0x002F, 0x0194, 0x0195, 0x00E1, 0x0196, 0x0138}
    out = bytearray(b''.join(struct.pack('<HH', t, len(b)) + b for t, b in recs))
    at = 0
    for t, b in recs:
        body = at + 4
        if t not in plain:
            start = body + (4 if t == 0x85 else 0)
            for p in range(start, body + len(b)):
                block, offset = divmod(p, 1024)
                ks = rc4(key(block)).update(b'\0' * (offset + 1))[-1]
                out[p] ^= ks
        at = body + len(b)
    return bytes(out)
def compound(name, s):
    s = s + b'\0' * ((512 - len(s) % 512) % 512); n = len(s) // 512
    f = 1
    while f * 128 < f + 1 + n: f += 1
    fat = [0xFFFFFFFD] * f + [0xFFFFFFFE] + [f + 1 + j + 1 if j + 1 < n else 0xFFFFFFFE for j in range(n)]
    fat += [0xFFFFFFFF] * (f * 128 - len(fat))
    hdr = bytes.fromhex('D0CF11E0A1B11AE1') + b'\0' * 16 + struct.pack('<HHHHH', 0x3E, 3, 0xFFFE, 9, 6) + b'\0' * 6
    hdr += struct.pack('<IIIII', 0, f, f, 0, 4096) + struct.pack('<IIII', 0xFFFFFFFE, 0, 0xFFFFFFFE, 0)
    hdr += b''.join(struct.pack('<I', i if i < f else 0xFFFFFFFF) for i in range(109))
    def entry(nm, typ, child, start, size):
        nb = nm.encode('utf-16-le') + b'\0\0' if nm else b''
        return nb + b'\0' * (64 - len(nb)) + struct.pack('<HBB', len(nb), typ, 1) + struct.pack('<III', 0xFFFFFFFF, 0xFFFFFFFF, child) + b'\0' * 36 + struct.pack('<III', start, size, 0)
    d = entry('Root Entry', 5, 1, 0xFFFFFFFE, 0) + entry(name, 2, 0xFFFFFFFF, f + 1, size_) + entry('', 0, 0xFFFFFFFF, 0, 0) * 2
    return hdr + b''.join(struct.pack('<I', x) for x in fat) + d + s
wb = read_workbook(sys.argv[1])
enc = encrypt(wb, sys.argv[3])
if len(enc) < 4096: enc += struct.pack('<HH', 0x000A, 0)  # never happens for the sheet used
size_ = len(enc)
open(sys.argv[2], 'wb').write(compound('Workbook', enc))
