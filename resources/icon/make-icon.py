#!/usr/bin/python3
"""Draws Trevalo's icon (a white three-leaf clover on a green rounded square) at the sizes Windows
and Qt ask for, as PNG files beside this script, and joins them into Trevalo.ico with icoutils'
icotool. The files are committed; run this again only to change the design.

Each pixel's coverage is measured on an 8x8 grid of samples, so the small sizes stay clean
without any image library."""
import math
import os
import struct
import subprocess
import sys
import zlib

TAMANHOS = [16, 20, 24, 32, 40, 48, 64, 256]
PASTA = os.path.dirname(os.path.abspath(__file__))
AMOSTRAS = 8

VERDE_CLARO = (0x3B, 0xA5, 0x5C)
VERDE_ESCURO = (0x1E, 0x6B, 0x3A)
BRANCO = (0xFF, 0xFF, 0xFF)


def dentro_do_quadrado(x, y):
    """The rounded square filling the image, a small margin around it (unit coordinates)."""
    m, r = 0.03, 0.2
    cx = min(max(x, m + r), 1 - m - r)
    cy = min(max(y, m + r), 1 - m - r)
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r and m <= x <= 1 - m and m <= y <= 1 - m


FOLHAS = [(0.5, 0.30), (0.30, 0.54), (0.70, 0.54)]
RAIO_FOLHA = 0.175


def dentro_do_trevo(x, y):
    for cx, cy in FOLHAS:
        if (x - cx) ** 2 + (y - cy) ** 2 <= RAIO_FOLHA ** 2:
            return True
    # The heart where the leaves meet, so that no speck of green shows between them.
    if (x - 0.5) ** 2 + (y - 0.47) ** 2 <= 0.1 ** 2:
        return True
    # The stem: a thick segment from the middle down to the lower right.
    ax, ay, bx, by, meia = 0.5, 0.5, 0.64, 0.86, 0.045
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)))
    return (x - ax - t * dx) ** 2 + (y - ay - t * dy) ** 2 <= meia * meia


def pixel(px, py, n):
    fundo = trevo = 0
    for sy in range(AMOSTRAS):
        for sx in range(AMOSTRAS):
            x = (px + (sx + 0.5) / AMOSTRAS) / n
            y = (py + (sy + 0.5) / AMOSTRAS) / n
            if dentro_do_quadrado(x, y):
                fundo += 1
                if dentro_do_trevo(x, y):
                    trevo += 1
    total = AMOSTRAS * AMOSTRAS
    if fundo == 0:
        return (0, 0, 0, 0)
    t = (py + 0.5) / n  # the background's gradient, lighter at the top
    base = [round(c0 + (c1 - c0) * t) for c0, c1 in zip(VERDE_CLARO, VERDE_ESCURO)]
    k = trevo / fundo
    cor = [round(b + (w - b) * k) for b, w in zip(base, BRANCO)]
    return (*cor, round(255 * fundo / total))


def png(n):
    linhas = bytearray()
    for py in range(n):
        linhas.append(0)
        for px in range(n):
            linhas.extend(pixel(px, py, n))
    def bloco(tipo, dados):
        return struct.pack(">I", len(dados)) + tipo + dados + struct.pack(">I", zlib.crc32(tipo + dados) & 0xFFFFFFFF)
    return (b"\x89PNG\r\n\x1a\n" + bloco(b"IHDR", struct.pack(">IIBBBBB", n, n, 8, 6, 0, 0, 0)) +
            bloco(b"IDAT", zlib.compress(bytes(linhas), 9)) + bloco(b"IEND", b""))


def main():
    arquivos = []
    for n in TAMANHOS:
        nome = os.path.join(PASTA, f"trevalo-{n}.png")
        with open(nome, "wb") as f:
            f.write(png(n))
        arquivos.append(nome)
    # The sizes up to 48 as plain bitmaps (every Windows draws them), 64 and 256 as PNG.
    args = ["icotool", "-c", "-o", os.path.join(PASTA, "Trevalo.ico")]
    for nome, n in zip(arquivos, TAMANHOS):
        args += (["-r", nome] if n > 48 else [nome])
    subprocess.run(args, check=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
