#!/usr/bin/python3
# Writes an .xlsx package encrypted with agile encryption (AES-256, SHA-512) into a compound file.
import os, struct, hashlib, base64, sys
from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes
def aes(key, iv, data):
    e = Cipher(algorithms.AES(key), modes.CBC(iv)).encryptor(); return e.update(data) + e.finalize()
def pad(b, n=16): return b + b'\0' * ((n - len(b) % n) % n)
def encrypt(package, password, spin=100000):
    pw = password.encode('utf-16-le')
    dsalt, psalt, secret, vin = os.urandom(16), os.urandom(16), os.urandom(32), os.urandom(16)
    h = hashlib.sha512(psalt + pw).digest()
    for i in range(spin): h = hashlib.sha512(struct.pack('<I', i) + h).digest()
    k = lambda blk: hashlib.sha512(h + blk).digest()[:32]
    ev_in = aes(k(bytes.fromhex('fea7d2763b4b9e79')), psalt, vin)
    ev_val = aes(k(bytes.fromhex('d7aa0f6d3061344e')), psalt, hashlib.sha512(vin).digest())
    ekey = aes(k(bytes.fromhex('146e0be7abacd0d6')), psalt, secret)
    out = struct.pack('<Q', len(package))
    for i in range(0, len(package), 4096):
        iv = hashlib.sha512(dsalt + struct.pack('<I', i // 4096)).digest()[:16]
        out += aes(secret, iv, pad(package[i:i+4096]))
    b = lambda x: base64.b64encode(x).decode()
    hmac_key = os.urandom(64)
    ik = aes(secret, hashlib.sha512(dsalt + bytes.fromhex('5fb2ad010cb9e1f6')).digest()[:16], hmac_key)
    import hmac as hm
    iv_ = aes(secret, hashlib.sha512(dsalt + bytes.fromhex('a0677f02b22c8433')).digest()[:16], hm.new(hmac_key, out, hashlib.sha512).digest())
    xml = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\r\n<encryption xmlns="http://schemas.microsoft.com/office/2006/encryption" '
      'xmlns:p="http://schemas.microsoft.com/office/2006/keyEncryptor/password"><keyData saltSize="16" blockSize="16" keyBits="256" hashSize="64" '
      'cipherAlgorithm="AES" cipherChaining="ChainingModeCBC" hashAlgorithm="SHA512" saltValue="%s"/><dataIntegrity encryptedHmacKey="%s" encryptedHmacValue="%s"/>'
      '<keyEncryptors><keyEncryptor uri="http://schemas.microsoft.com/office/2006/keyEncryptor/password"><p:encryptedKey spinCount="%d" saltSize="16" blockSize="16" '
      'keyBits="256" hashSize="64" cipherAlgorithm="AES" cipherChaining="ChainingModeCBC" hashAlgorithm="SHA512" saltValue="%s" encryptedVerifierHashInput="%s" '
      'encryptedVerifierHashValue="%s" encryptedKeyValue="%s"/></keyEncryptor></keyEncryptors></encryption>') % (b(dsalt), b(ik), b(iv_), spin, b(psalt), b(ev_in), b(ev_val), b(ekey))
    info = struct.pack('<HHI', 4, 4, 0x40) + xml.encode()
    info += b' ' * max(0, 4200 - len(info))  # past the mini stream cutoff
    return info, out
def compound(streams):
    # All streams in regular 512-byte sectors: the mini stream cutoff is 0.
    data, starts = b'', []
    for name, s in streams:
        starts.append(len(data) // 512); data += s + b'\0' * ((512 - len(s) % 512) % 512)
    nsec = len(data) // 512
    ndir = 1
    f = 1
    while f * 128 < f + ndir + nsec: f += 1
    fat = [0xFFFFFFFD] * f + [0xFFFFFFFE]
    base = f + ndir
    for (name, s), st in zip(streams, starts):
        n = (len(s) + 511) // 512
        for j in range(n): fat.append(base + st + j + 1 if j + 1 < n else 0xFFFFFFFE)
    fat += [0xFFFFFFFF] * (f * 128 - len(fat))
    hdr = bytes.fromhex('D0CF11E0A1B11AE1') + b'\0' * 16 + struct.pack('<HHHHH', 0x3E, 3, 0xFFFE, 9, 6) + b'\0' * 6
    hdr += struct.pack('<IIIII', 0, f, f, 0, 4096) + struct.pack('<IIII', 0xFFFFFFFE, 0, 0xFFFFFFFE, 0)
    hdr += b''.join(struct.pack('<I', i if i < f else 0xFFFFFFFF) for i in range(109))
    def entry(name, typ, left, right, child, start, size):
        nb = name.encode('utf-16-le') + b'\0\0' if name else b''
        return nb + b'\0' * (64 - len(nb)) + struct.pack('<HBB', len(nb), typ, 1) + struct.pack('<III', left, right, child) + b'\0' * 20 + b'\0' * 16 + struct.pack('<III', start, size, 0)
    N = 0xFFFFFFFF
    d = entry('Root Entry', 5, N, N, 1, 0xFFFFFFFE, 0)
    d += entry(streams[0][0], 2, N, 2, N, base + starts[0], len(streams[0][1]))
    d += entry(streams[1][0], 2, N, N, N, base + starts[1], len(streams[1][1]))
    d += entry('', 0, N, N, N, 0, 0)
    return hdr + b''.join(struct.pack('<I', x) for x in fat) + d + data
pkg = open(sys.argv[1], 'rb').read()
info, enc = encrypt(pkg, sys.argv[3])
open(sys.argv[2], 'wb').write(compound([('EncryptionInfo', info), ('EncryptedPackage', enc)]))
