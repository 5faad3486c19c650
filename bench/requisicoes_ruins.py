#!/usr/bin/env python3
"""Sends N malformed or random requests to a running node, then a normal one, and prints the
node's resident memory before, right after and a little later.
Usage: python3 bench/requisicoes_ruins.py <port> <pid> [N=10000]"""
import os, random, socket, sys, time

porta, pid = int(sys.argv[1]), int(sys.argv[2])
n = int(sys.argv[3]) if len(sys.argv) > 3 else 10000
rng = random.Random(17)


def rss():
    with open(f"/proc/{pid}/status") as f:
        return next(int(l.split()[1]) for l in f if l.startswith("VmRSS"))


def ruim(i):
    k = i % 6
    if k == 0:
        return bytes(rng.getrandbits(8) for _ in range(rng.randint(1, 400)))
    if k == 1:
        return b"GET /" + b"A" * rng.randint(9000, 20000) + b" HTTP/1.1\r\nHost: x\r\n\r\n"
    if k == 2:
        return b"POST /ev HTTP/1.1\r\nHost: x\r\nContent-Length: 99999999\r\n\r\nabc"
    if k == 3:
        return b"GET / HTTP/1.1\r\n" + b"X-A: " + b"b" * 20000 + b"\r\n\r\n"
    if k == 4:
        return b"GET /%zz%00?\xff HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n"
    return b"BREW /ev HTTP/9.9\r\n\r\n"


def envia(dados):
    s = socket.create_connection(("127.0.0.1", porta), timeout=3)
    try:
        s.sendall(dados)
        s.shutdown(socket.SHUT_WR)
        while s.recv(65536):
            pass
    except OSError:
        pass
    finally:
        s.close()


def normal():
    s = socket.create_connection(("127.0.0.1", porta), timeout=5)
    s.sendall(b"GET /files/js/marvento.js HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n")
    r = b""
    while True:
        d = s.recv(65536)
        if not d:
            break
        r += d
    s.close()
    return r.split(b"\r\n", 1)[0].decode()


antes = rss()
ini = time.time()
for i in range(n):
    envia(ruim(i))
print(f"{n} requisições ruins em {time.time() - ini:.1f} s; depois delas: {normal()}")
logo = rss()
time.sleep(5)
print(f"RSS: antes {antes} kB, logo depois {logo} kB, 5 s depois {rss()} kB")
