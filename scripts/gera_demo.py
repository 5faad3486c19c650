#!/usr/bin/env python3
"""Writes the demonstration data of Ondaria: db/demo_main.sql and db/demo_fotos.sql.

The program loads these scripts right after it creates the databases from the schema
(`carrega_demo` in db/criacao.cpp). The output is committed; rerun this script only when
the demonstration data change:

    python3 scripts/gera_demo.py            # writes both files under db/
    python3 scripts/gera_demo.py --pdfs DIR # also writes every embedded PDF into DIR

Rules kept here:
  - Deterministic: no clock, no random module, no hash ordering; the same output every run.
  - Dates of activity are SQL expressions relative to the day the databases are created
    (CURRENT_DATE + n), so "from tomorrow on" stays true whenever they are created. Birth
    dates and the vaccinations tied to them are fixed dates.
  - Every text fits WIN1252 as well as UTF8 databases.
  - Images and PDFs are built here (zlib PNGs, hand-written PDF 1.4) and stored as X'..'.
  - Standard library only.
"""

import argparse
import hashlib
import os
import struct
import sys
import zlib

RAIZ = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# Web-key cipher defaults of the installation (data/u_chaves.cpp), used only to print the
# keys of the demonstration documents in the header comment.
CHAVE_WEB = "WEBKEY"
DESLOCAMENTO_GUIA = 1000000


# --------------------------------------------------------------------------- SQL helpers

class Sql(str):
    """A raw SQL expression, written as is."""


def hoje(n=0):
    """The creation day plus n days."""
    if n == 0:
        return Sql("CURRENT_DATE")
    return Sql("CURRENT_DATE %s %d" % ("+" if n > 0 else "-", abs(n)))


def momento(n, hhmm):
    """A timestamp n days from the creation day at hh:mm."""
    h, m = hhmm.split(":")
    minutos = int(h) * 60 + int(m)
    return Sql("DATEADD(%d MINUTE TO CAST(%s AS TIMESTAMP))" % (minutos, hoje(n)))


def ano(n=0):
    return Sql("EXTRACT(YEAR FROM %s)" % hoje(n))


def lit(v):
    if v is None:
        return "NULL"
    if isinstance(v, Sql):
        return str(v)
    if isinstance(v, bool):
        raise TypeError("flags are texts")
    if isinstance(v, (int, float)):
        return repr(v)
    if isinstance(v, bytes):
        return "X'" + v.hex().upper() + "'"
    s = str(v)
    s.encode("cp1252")  # every text must fit WIN1252 databases
    return "'" + s.replace("'", "''") + "'"


class Script:
    def __init__(self):
        self.linhas = []

    def comentario(self, texto):
        self.linhas.append("")
        self.linhas.append("/* " + texto + " */")

    def bruto(self, sql):
        self.linhas.append(sql.rstrip().rstrip(";") + ";")

    def insere(self, tabela, colunas, *linhas):
        cols = [c.strip() for c in colunas.split(",")]
        for valores in linhas:
            if len(valores) != len(cols):
                raise ValueError("%s: %d columns, %d values" % (tabela, len(cols), len(valores)))
            self.linhas.append("INSERT INTO %s (%s) VALUES (%s);"
                               % (tabela, ", ".join(cols), ", ".join(lit(v) for v in valores)))

    def texto(self):
        return "\n".join(self.linhas) + "\n"


# --------------------------------------------------------------------------- determinism

class Sorteio:
    """A small linear congruential generator: the same sequence on every Python."""

    def __init__(self, semente):
        self.s = semente & 0xFFFFFFFF

    def prox(self):
        self.s = (1103515245 * self.s + 12345) & 0x7FFFFFFF
        return self.s

    def ate(self, n):
        return (self.prox() >> 8) % n

    def escolhe(self, seq):
        return seq[self.ate(len(seq))]

    def digitos(self, n):
        return "".join(str(self.ate(10)) for _ in range(n))


# --------------------------------------------------------------------------- documents

def cns_valido(base14):
    """Completes 14 digits into a card number whose weighted sum is a multiple of 11."""
    digs = [int(c) for c in base14]
    while True:
        soma = sum(d * (15 - i) for i, d in enumerate(digs))
        dv = (11 - soma % 11) % 11
        if dv < 10:
            return "".join(map(str, digs)) + str(dv)
        digs[13] = (digs[13] + 1) % 10


def cns_confere(cns):
    return (len(cns) == 15 and cns.isdigit() and cns != "0" * 15
            and sum(int(c) * (15 - i) for i, c in enumerate(cns)) % 11 == 0)


def cpf_valido(base9):
    d = [int(c) for c in base9]
    for n in (10, 11):
        s = sum(v * (n - i) for i, v in enumerate(d))
        r = (s * 10) % 11
        d.append(0 if r == 10 else r)
    t = "".join(map(str, d))
    return "%s.%s.%s-%s" % (t[0:3], t[3:6], t[6:9], t[9:11])


def cnpj_valido(base12):
    d = [int(c) for c in base12]
    for pesos in ([5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2], [6, 5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2]):
        s = sum(v * p for v, p in zip(d, pesos))
        r = s % 11
        d.append(0 if r < 2 else 11 - r)
    t = "".join(map(str, d))
    return "%s.%s.%s/%s-%s" % (t[0:2], t[2:5], t[5:8], t[8:12], t[12:14])


def cifra_web(texto, chave=CHAVE_WEB):
    """The web-key cipher: reversed text, each byte xor (key byte after its position + position)."""
    s = texto[::-1].encode("latin-1")
    out = bytearray()
    for i, b in enumerate(s):
        n = i + 1
        k = ord(chave[n % len(chave)])
        out.append(b ^ ((k + n) & 0xFF))
    return out.hex().upper()


def chave_requisicao(nr_requi):
    return cifra_web(nr_requi[2:11])


def chave_guia(id_guia):
    return cifra_web(str(id_guia + DESLOCAMENTO_GUIA))


def protocolo(rotulo):
    """A 16-character upper-case protocol derived from a label."""
    alfabeto = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789"
    h = hashlib.sha256(("ondaria-demo:" + rotulo).encode()).digest()
    return "".join(alfabeto[b % len(alfabeto)] for b in h[:16])


# --------------------------------------------------------------------------- PNG

def png(largura, altura, paleta, pixel):
    """An indexed-colour PNG; pixel(x, y) gives the palette index."""
    cru = bytearray()
    for y in range(altura):
        cru.append(0)
        cru.extend(pixel(x, y) for x in range(largura))

    def bloco(tipo, dados):
        c = struct.pack(">I", len(dados)) + tipo + dados
        return c + struct.pack(">I", zlib.crc32(tipo + dados) & 0xFFFFFFFF)

    ihdr = struct.pack(">IIBBBBB", largura, altura, 8, 3, 0, 0, 0)
    plte = b"".join(bytes(c) for c in paleta)
    return (b"\x89PNG\r\n\x1a\n" + bloco(b"IHDR", ihdr) + bloco(b"PLTE", plte)
            + bloco(b"IDAT", zlib.compress(bytes(cru), 9)) + bloco(b"IEND", b""))


def png_brasao():
    """The municipal crest: a teal shield with a gold border, a white wave and a gold star."""
    L, A = 64, 76
    paleta = [(255, 255, 255), (0, 96, 96), (212, 175, 55), (255, 255, 255), (0, 70, 110)]
    # index 0 is the background (white), 3 the white wave inside the shield

    def dentro(x, y, margem):
        cx = (L - 1) / 2
        if y < 4 + margem or y > A - 3 - margem:
            return False
        meia = L / 2 - 3 - margem
        if y < A * 0.55:
            return abs(x - cx) <= meia
        # lower part narrows to the point
        t = (y - A * 0.55) / (A - 3 - margem - A * 0.55)
        return abs(x - cx) <= meia * (1 - t) ** 0.7

    import math

    def estrela(x, y):
        cx, cy, r = 31.5, 24, 9
        dx, dy = x - cx, y - cy
        d = math.hypot(dx, dy)
        if d > r:
            return False
        ang = math.atan2(dy, dx) + math.pi / 2
        setor = (ang % (2 * math.pi / 5)) / (2 * math.pi / 5)
        limite = r * (0.45 + 0.55 * abs(1 - 2 * setor))
        return d <= r * 0.45 or d <= limite * (1 - abs(1 - 2 * setor)) + r * 0.45 * abs(1 - 2 * setor)

    def pixel(x, y):
        if not dentro(x, y, 0):
            return 0
        if not dentro(x, y, 3):
            return 2
        onda = 46 + 3 * math.sin(x / 5.0)
        if onda <= y <= onda + 4:
            return 3
        if onda + 8 <= y <= onda + 11:
            return 3
        if estrela(x, y):
            return 2
        return 1 if y < onda else 4

    return png(L, A, paleta, pixel)


def png_assinatura():
    """A handwritten-looking signature line, black on white."""
    import math
    L, A = 200, 48
    pontos = set()
    for i in range(0, 1800):
        t = i / 1800.0
        x = 10 + 175 * t
        y = 26 + 10 * math.sin(t * 19) * math.exp(-t * 1.2) + 4 * math.sin(t * 47)
        for dx in (0, 1):
            for dy in (0, 1):
                pontos.add((int(x) + dx, int(y) + dy))
    for x in range(20, 190):
        pontos.add((x, 41))

    def pixel(x, y):
        return 1 if (x, y) in pontos else 0

    return png(L, A, [(255, 255, 255), (20, 20, 70)], pixel)


def png_foto():
    """A plain avatar: head and shoulders on a light background."""
    import math
    L = A = 48

    def pixel(x, y):
        if math.hypot(x - 23.5, y - 17) <= 9:
            return 1
        if y >= 30 and math.hypot((x - 23.5) / 1.25, y - 48) <= 17:
            return 1
        return 0

    return png(L, A, [(214, 230, 230), (0, 96, 96)], pixel)


# --------------------------------------------------------------------------- PDF

def _texto_pdf(s):
    saida = []
    for b in s.encode("cp1252"):
        c = chr(b)
        if c in "()\\":
            saida.append("\\" + c)
        elif b < 32 or b > 126:
            saida.append("\\%03o" % b)
        else:
            saida.append(c)
    return "".join(saida)


def pdf(titulo, linhas, rodape):
    """A one-page PDF 1.4 (A4) with a bold title and lines of Helvetica text."""
    conteudo = ["BT", "/F2 15 Tf", "56 780 Td", "(%s) Tj" % _texto_pdf(titulo), "ET",
                "0.6 w 56 768 m 539 768 l S", "BT", "/F1 11 Tf", "14 TL", "56 746 Td"]
    for ln in linhas:
        conteudo.append("(%s) '" % _texto_pdf(ln))
    conteudo += ["ET", "BT", "/F1 8 Tf", "56 60 Td", "(%s) Tj" % _texto_pdf(rodape), "ET"]
    fluxo = "\n".join(conteudo).encode("latin-1")
    objetos = [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] "
        b"/Resources << /Font << /F1 5 0 R /F2 6 0 R >> >> /Contents 4 0 R >>",
        b"<< /Length " + str(len(fluxo)).encode() + b" >>\nstream\n" + fluxo + b"\nendstream",
        b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
        b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold /Encoding /WinAnsiEncoding >>",
    ]
    saida = bytearray(b"%PDF-1.4\n%\xe2\xe3\xcf\xd3\n")
    posicoes = []
    for i, corpo in enumerate(objetos, 1):
        posicoes.append(len(saida))
        saida += b"%d 0 obj\n" % i + corpo + b"\nendobj\n"
    inicio_xref = len(saida)
    saida += b"xref\n0 %d\n" % (len(objetos) + 1)
    saida += b"0000000000 65535 f \n"
    for p in posicoes:
        saida += b"%010d 00000 n \n" % p
    saida += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objetos) + 1, inicio_xref)
    if len(saida) > 2048:
        raise ValueError("PDF over 2 KB: " + titulo)
    return bytes(saida)


# --------------------------------------------------------------------------- the data

MUNICIPIO = 3599901
UF = "SP"

UNIDADES = [
    # code, public name, company name, CNES, street, number, district, phone, stock shown on the web
    (1, "UBS CENTRO - DR. ALCIDES MONTEIRO", "UNIDADE BÁSICA DE SAÚDE CENTRO", 2091501,
     "RUA SETE DE SETEMBRO", "480", "CENTRO", "(18)3321-4100", None),
    (2, "UBS JARDIM DAS FLORES", "UNIDADE BÁSICA DE SAÚDE JARDIM DAS FLORES", 2091528,
     "AVENIDA DAS ACÁCIAS", "1250", "JARDIM DAS FLORES", "(18)3321-4200", None),
    (3, "UBS VILA SÃO JOSÉ", "UNIDADE BÁSICA DE SAÚDE VILA SÃO JOSÉ", 2091536,
     "RUA PADRE ANCHIETA", "77", "VILA SÃO JOSÉ", "(18)3321-4300", None),
    (4, "CENTRO DE ESPECIALIDADES MÉDICAS", "CENTRO MUNICIPAL DE ESPECIALIDADES MÉDICAS", 2091544,
     "AVENIDA GETÚLIO VARGAS", "2100", "CENTRO", "(18)3321-4400", None),
    (5, "LABORATÓRIO MUNICIPAL DE ANÁLISES CLÍNICAS", "LABORATÓRIO MUNICIPAL DE ANÁLISES CLÍNICAS", 2091552,
     "RUA DOUTOR JOÃO BATISTA", "315", "CENTRO", "(18)3321-4500", None),
    (6, "FARMÁCIA MUNICIPAL CENTRAL", "FARMÁCIA MUNICIPAL CENTRAL", 2091560,
     "RUA SETE DE SETEMBRO", "502", "CENTRO", "(18)3321-4600", None),
    (7, "ALMOXARIFADO DA SAÚDE", "ALMOXARIFADO CENTRAL DA SECRETARIA DE SAÚDE", None,
     "RUA DOS FERROVIÁRIOS", "90", "PARQUE INDUSTRIAL", "(18)3321-4700", "N"),
    (8, "PRONTO ATENDIMENTO MUNICIPAL", "PRONTO ATENDIMENTO MUNICIPAL 24 HORAS", 2091579,
     "AVENIDA BRASIL", "3300", "PARQUE DAS ÁGUAS", "(18)3321-4800", None),
]

ESPECIALIDADES = [
    # code, name, days a missed appointment blocks, CBO, message of the booking
    ("001", "CLÍNICA GERAL", 0, "225125", "Chegue 15 minutos antes e traga o Cartão SUS."),
    ("002", "PEDIATRIA", 0, "225124", "Traga a caderneta de saúde da criança."),
    ("003", "GINECOLOGIA E OBSTETRÍCIA", 30, "225250", "Traga exames anteriores, se houver."),
    ("004", "CARDIOLOGIA", 60, "225120", "Traga a guia de encaminhamento e os exames recentes."),
    ("005", "ODONTOLOGIA", 15, "223208", "Escove os dentes antes da consulta."),
    ("006", "ENFERMAGEM", 0, "223505", None),
    ("007", "OFTALMOLOGIA", 30, "225265", "Traga os óculos que usa atualmente."),
]

PROFISSIONAIS = [
    # code, name, council number, speciality (CARGO), active, generic
    ("0000001", "ANA PAULA FERREIRA LIMA", "98231", "001", "T", None),
    ("0000002", "RICARDO TAVARES DE MOURA", "104552", "002", "T", None),
    ("0000003", "LUÍS FERNANDO GONÇALVES", "87710", "001", "T", None),
    ("0000004", "CÉLIA REGINA ASSUNÇÃO", "91344", "003", "T", None),
    ("0000005", "MÁRCIO ANTÔNIO BRANDÃO", "76102", "004", "T", None),
    ("0000006", "PATRÍCIA HELENA ROMÃO", "112876", "007", "T", None),
    ("0000007", "FÁBIO AUGUSTO GALVÃO", "45218", "005", "T", None),
    ("0000008", "INÊS MAGALHÃES CORRÊA", "301245", "006", "T", None),
    ("0000009", "SÉRGIO LUIZ ARAÚJO", "66021", "001", "F", None),
    ("0000099", "PROFISSIONAL NÃO IDENTIFICADO", None, None, "T", "S"),
]

# unit, professional, speciality, office
LOTACOES = [
    (1, "0000001", "001", 1), (1, "0000008", "006", 4), (2, "0000002", "002", 2),
    (2, "0000003", "001", 1), (3, "0000004", "003", 1), (3, "0000007", "005", 3),
    (4, "0000005", "004", 2), (4, "0000006", "007", 5), (1, "0000009", "001", 2),
    (8, "0000003", "001", 1),
]

TIPOS_VAGA = [
    # code, name, offered on the internet, exclusive unit, note, attendance type
    (1, "CONSULTA - INTERNET", "S", None, "Vaga liberada para agendamento pela internet.", "001"),
    (2, "PRIMEIRA CONSULTA", "S", None, "Primeira consulta na especialidade.", "001"),
    (3, "RETORNO", "N", None, "Somente para retorno agendado pelo profissional.", "002"),
    (4, "ENCAIXE", "N", None, "Uso exclusivo da recepção.", "003"),
    (5, "REGULAÇÃO - ENCAMINHAMENTO", "N", 4, "Vagas da central de regulação para guias.", "004"),
]

# Schedule blocks on the working days of the next three weeks.
# key, unit, professional, speciality, vacancy type, start, end, places, weekdays (0 = Sunday)
BLOCOS = [
    ("CG_CENTRO", 1, "0000001", "001", 1, "07:00", "11:00", 8, (1, 2, 3, 4, 5)),
    ("CG_CENTRO_RET", 1, "0000001", "001", 3, "13:00", "15:00", 4, (1, 2, 3, 4, 5)),
    ("PED_FLORES", 2, "0000002", "002", 1, "08:00", "11:00", 6, (1, 2, 3, 4, 5)),
    ("CG_FLORES", 2, "0000003", "001", 2, "13:00", "16:00", 6, (1, 2, 3, 4, 5)),
    ("GO_SAOJOSE", 3, "0000004", "003", 1, "08:00", "12:00", 5, (1, 2, 3, 4, 5)),
    ("ODONTO_SAOJOSE", 3, "0000007", "005", 1, "07:30", "11:30", 3, (1, 2, 3, 4, 5)),
    ("CARDIO_CEM", 4, "0000005", "004", 2, "08:00", "10:00", 2, (1, 2, 3, 4, 5)),
    ("CARDIO_CEM_REG", 4, "0000005", "004", 5, "10:00", "12:00", 4, (1, 2, 3, 4, 5)),
    ("OFTALMO_CEM", 4, "0000006", "007", 1, "14:00", "17:00", 4, (1, 3, 5)),
]
BLOCO = {b[0]: b for b in BLOCOS}
DIAS_AGENDA = 21

PRIMEIROS_F = ["MARIA", "ANA", "FRANCISCA", "ANTÔNIA", "ADRIANA", "JULIANA", "MÁRCIA", "FERNANDA",
               "PATRÍCIA", "ALINE", "CONCEIÇÃO", "LÚCIA", "VITÓRIA", "BEATRIZ", "INÊS", "CÉLIA",
               "HELENA", "LETÍCIA", "SANDRA", "RAQUEL"]
SEGUNDOS_F = ["DA CONCEIÇÃO", "APARECIDA", "DE FÁTIMA", "JOSÉ", "CLARA", "LUÍSA", "CRISTINA",
              "HELENA", "DE LOURDES", "REGINA"]
PRIMEIROS_M = ["JOÃO", "JOSÉ", "ANTÔNIO", "FRANCISCO", "CARLOS", "PAULO", "PEDRO", "LUCAS",
               "LUÍS", "MARCOS", "GABRIEL", "RAFAEL", "DANIEL", "MARCELO", "BRUNO", "EDUARDO",
               "FELIPE", "SEBASTIÃO", "ANDRÉ", "FÁBIO"]
SEGUNDOS_M = ["PEDRO", "CARLOS", "HENRIQUE", "AUGUSTO", "VÍTOR", "MIGUEL", "ROBERTO",
              "EDUARDO", "LUIZ", "ANTÔNIO"]
SOBRENOMES = ["SILVA", "SANTOS", "OLIVEIRA", "SOUZA", "RODRIGUES", "FERREIRA", "ALVES", "PEREIRA",
              "LIMA", "GOMES", "RIBEIRO", "CARVALHO", "ARAÚJO", "GONÇALVES", "MAGALHÃES", "BRANDÃO",
              "FALCÃO", "ROMÃO", "GALVÃO", "CONCEIÇÃO", "ASSUNÇÃO", "MONTEIRO", "BARBOSA", "CORRÊA"]
RUAS = [(1, 1, "RUA DAS PALMEIRAS", 2, "19650-110"), (2, 2, "AVENIDA DAS ACÁCIAS", 2, "19650-120"),
        (3, 1, "RUA PADRE ANCHIETA", 3, "19650-210"), (4, 1, "RUA SETE DE SETEMBRO", 1, "19650-000"),
        (5, 3, "TRAVESSA SÃO BENEDITO", 3, "19650-220"), (6, 2, "AVENIDA BRASIL", 4, "19650-300"),
        (7, 1, "RUA DOS IPÊS", 5, "19650-400"), (8, 1, "RUA JOSÉ BONIFÁCIO", 1, "19650-010")]
BAIRROS = [(1, "CENTRO"), (2, "JARDIM DAS FLORES"), (3, "VILA SÃO JOSÉ"), (4, "PARQUE DAS ÁGUAS"),
           (5, "CONJUNTO HABITACIONAL ESPERANÇA"), (6, "PARQUE INDUSTRIAL")]


def cidadaos():
    """The patient register: the demonstration citizens first, then generated ones."""
    r = Sorteio(20240611)
    lista = []

    def novo(nmat, nome, nasc, sexo, cpf, cel, mae, pai, **extra):
        c = dict(NMATRICULA=nmat, NOME=nome, NASC=nasc, SEXO=sexo, CPF=cpf, CELULAR=cel,
                 MAE=mae, PAI=pai)
        c.update(extra)
        lista.append(c)
        return c

    # 1: the citizen of the demonstrations (adult, CPF and cell phone)
    novo(1, "MARIA DA CONCEIÇÃO SILVA SANTOS", "1985-04-12", "F", cpf_valido("286154937"),
         "(18)99123-4567", "ANTÔNIA APARECIDA SILVA", "JOSÉ CARLOS SANTOS",
         NCARTAO=cns_valido("89800101234567"), RUA=1, NUMERO="145", BAIRRO=2, EMAIL="maria.conceicao@exemplo.com.br",
         PROFISSAO="PROFESSORA", ESTADO_CIVIL="C", RACA="03", ESCOL=6)
    # 2: her son, a small child (cell phone of the mother, no CPF)
    novo(2, "JOÃO PEDRO SILVA SANTOS", "2025-05-20", "M", None, "(18)99123-4567",
         "MARIA DA CONCEIÇÃO SILVA SANTOS", "PAULO ROBERTO SANTOS",
         NCARTAO=cns_valido("70250520000018"), RUA=1, NUMERO="145", BAIRRO=2, RACA="03", ESCOL=None)
    # 3: pregnant, missed her last gynaecology appointment
    novo(3, "ANA BEATRIZ GONÇALVES ARAÚJO", "1998-09-03", "F", cpf_valido("417302658"),
         "(18)98877-6655", "LÚCIA HELENA GONÇALVES", "ANDRÉ LUIZ ARAÚJO",
         NCARTAO=cns_valido("70030998123450"), RUA=3, NUMERO="77A", BAIRRO=3, RACA="01", ESCOL=5)
    # 4: an elderly man with neither CPF nor cell phone (cannot confirm on the web)
    novo(4, "SEBASTIÃO DE ASSUNÇÃO ROMÃO", "1941-01-20", "M", None, None,
         "CONCEIÇÃO DE ASSUNÇÃO", None, NCARTAO=cns_valido("70041941200001"), RUA=5, NUMERO="12",
         BAIRRO=3, RACA="02", ESCOL=1, FONE="(18)3322-1188")
    # 5: a girl of ten (HPV age)
    novo(5, "VITÓRIA LUÍSA FALCÃO", "2016-07-08", "F", None, "(18)99654-3210",
         "PATRÍCIA FALCÃO", "MARCOS FALCÃO", NCARTAO=cns_valido("70052016070811"), RUA=7,
         NUMERO="300", BAIRRO=5, RACA="03", ESCOL=3)
    # 6: a man who has only a CPF
    novo(6, "JOSÉ ANTÔNIO BRANDÃO", "1972-11-30", "M", cpf_valido("503918274"), None,
         "MARIA JOSÉ BRANDÃO", "ANTÔNIO BRANDÃO", NCARTAO=cns_valido("70061972113099"), RUA=6,
         NUMERO="1020", BAIRRO=4, RACA="01", ESCOL=4, FONE="(18)3321-9090")

    profissoes = ["DO LAR", "PEDREIRO", "ESTUDANTE", "COMERCIANTE", "APOSENTADO(A)", "MOTORISTA",
                  "AUXILIAR ADMINISTRATIVO", "AGRICULTOR(A)", "COSTUREIRA", "ELETRICISTA", None]
    for nmat in range(7, 65):
        sexo = "F" if r.ate(2) == 0 else "M"
        if sexo == "F":
            nome = "%s %s %s %s" % (r.escolhe(PRIMEIROS_F), r.escolhe(SEGUNDOS_F),
                                    r.escolhe(SOBRENOMES), r.escolhe(SOBRENOMES))
        else:
            nome = "%s %s %s %s" % (r.escolhe(PRIMEIROS_M), r.escolhe(SEGUNDOS_M),
                                    r.escolhe(SOBRENOMES), r.escolhe(SOBRENOMES))
        ano_n = 1938 + r.ate(86)  # 1938 .. 2023
        nasc = "%04d-%02d-%02d" % (ano_n, 1 + r.ate(12), 1 + r.ate(28))
        menor = ano_n >= 2010
        cpf = None if menor else cpf_valido(r.digitos(9))
        cel = "(18)9%s-%s" % (r.digitos(4), r.digitos(4))
        if not menor and r.ate(6) == 0:
            cel = None
        mae = "%s %s %s" % (r.escolhe(PRIMEIROS_F), r.escolhe(SOBRENOMES), r.escolhe(SOBRENOMES))
        pai = None if r.ate(4) == 0 else "%s %s %s" % (r.escolhe(PRIMEIROS_M), r.escolhe(SOBRENOMES),
                                                       nome.split()[-1])
        c = novo(nmat, nome, nasc, sexo, cpf, cel, mae, pai,
                 NCARTAO=cns_valido(r.escolhe("789") + r.digitos(13)),
                 RUA=1 + r.ate(len(RUAS)), NUMERO=str(10 + r.ate(1900)), RACA="0%d" % (1 + r.ate(4)),
                 ESCOL=None if menor else 1 + r.ate(7),
                 PROFISSAO=None if menor else r.escolhe(profissoes))
        c["BAIRRO"] = RUAS[c["RUA"] - 1][3]
    # register states counted by the public dashboard
    for c in lista:
        c.setdefault("FLUTUANTE", None)
        c.setdefault("OBITO", None)
        c.setdefault("ATIVO", None)
    for n in (41, 47, 53):
        lista[n - 1]["FLUTUANTE"] = "T"
    for n in (44, 58):
        lista[n - 1]["ATIVO"] = "F"
    lista[61 - 1]["OBITO"] = "T"
    # card numbers must be unique
    vistos = set()
    for c in lista:
        assert cns_confere(c["NCARTAO"]), c
        assert c["NCARTAO"] not in vistos
        vistos.add(c["NCARTAO"])
    sem_contato = [c for c in lista if not c["CPF"] and not c["CELULAR"]]
    assert len(sem_contato) == 1 and sem_contato[0]["NMATRICULA"] == 4, [c["NMATRICULA"] for c in sem_contato]
    return lista


def data_br(iso):
    a, m, d = iso.split("-")
    return "%s/%s/%s" % (d, m, a)


# --------------------------------------------------------------------------- main database

def gera_main():
    s = Script()
    pessoas = cidadaos()
    pessoa = {c["NMATRICULA"]: c for c in pessoas}
    pdfs = {}

    # protocols and request numbers quoted in the header
    prot = {k: protocolo(k) for k in ("FA", "ATESTADO", "RECEITA", "GUIA", "FA2")}
    req = {"A": "20000004711", "B": "20000005230", "C": "20000006185", "D": "20000006192",
           "E": "20000006201", "F": "20000006202", "G": "20000006203", "H": "20000006204"}

    m1, m2, m3, m4 = pessoa[1], pessoa[2], pessoa[3], pessoa[4]
    cab = [
        "Demonstration data of the main database (ORVO.FDB).",
        "",
        "Generated by scripts/gera_demo.py: change the generator and run it again, do not edit",
        "this file by hand. Activity dates are relative to the day the database is created.",
        "",
        "Citizens for the demonstrations (identification: CNS, birth date, then CPF or cell):",
        "  1  %s" % m1["NOME"],
        "     CNS %s  born %s  CPF %s  cell %s" % (m1["NCARTAO"], data_br(m1["NASC"]), m1["CPF"], m1["CELULAR"]),
        "     lab requests %s (released) and %s (not yet released), guides 101 to 104," % (req["C"], req["D"]),
        "     appointments booked in Oftalmologia and Cardiologia, vaccination card.",
        "  2  %s (her son, vaccination card of a child)" % m2["NOME"],
        "     CNS %s  born %s  no CPF, cell %s" % (m2["NCARTAO"], data_br(m2["NASC"]), m2["CELULAR"]),
        "  3  %s" % m3["NOME"],
        "     CNS %s  born %s  CPF %s" % (m3["NCARTAO"], data_br(m3["NASC"]), m3["CPF"]),
        "     missed a Ginecologia appointment ten days ago: bookings there within the next",
        "     twenty days are refused.",
        "  4  %s: CNS %s, born %s, neither CPF nor cell phone" % (m4["NOME"], m4["NCARTAO"], data_br(m4["NASC"])),
        "",
        "Vacancy types offered on the internet: 1 CONSULTA - INTERNET, 2 PRIMEIRA CONSULTA.",
        "Schedule blocks on the working days of the next %d days; Cardiologia (2 places) is full" % DIAS_AGENDA,
        "on its first two days and Odontologia on its first day; the first working day a week or",
        "more ahead is a municipal holiday; LUÍS FERNANDO GONÇALVES is absent on his second",
        "afternoon block at UBS JARDIM DAS FLORES.",
        "",
        "Web keys with the default web-key key %s and guide offset %d:" % (CHAVE_WEB, DESLOCAMENTO_GUIA),
        "  lab request %s  key %s" % (req["C"], chave_requisicao(req["C"])),
        "  lab request %s  key %s" % (req["D"], chave_requisicao(req["D"])),
        "  guide 101  key %s   guide 102  key %s" % (chave_guia(101), chave_guia(102)),
        "",
        "Signed-document protocols:",
        "  %s  attendance sheet (signed)" % prot["FA"],
        "  %s  medical certificate (signed)" % prot["ATESTADO"],
        "  %s  prescription (not signed)" % prot["RECEITA"],
        "  %s  referral guide 101 (signed)" % prot["GUIA"],
        "  %s  attendance sheet of a citizen of UBS Jardim das Flores" % prot["FA2"],
    ]
    s.linhas.append("/*")
    for ln in cab:
        s.linhas.append((" * " + ln).rstrip())
    s.linhas.append(" */")

    # ----------------------------------------------------------------- places and settings
    s.comentario("Municipalities, districts, streets, postal codes")
    s.insere("CADMUN", "CD_MUNICIPIO, MUNICIPIO, UF",
             (MUNICIPIO, "ONDARIA", UF), (3599902, "SERRA DOURADA", UF),
             (3599903, "RIO CLARO DO OESTE", UF), (3599904, "SÃO BENTO DAS ÁGUAS", UF))
    s.insere("REGIAO", "CD_BAIRRO, DESCRICAO", *BAIRROS)
    s.insere("TIPOLOGR", "CD_TIPOLOGR, TIPO", (1, "RUA"), (2, "AVENIDA"), (3, "TRAVESSA"))
    s.insere("RUAS", "CD_LOGRADOURO, CD_TIPOLOGR, LOGRADOURO, CD_BAIRRO, CEP", *RUAS)
    s.insere("CEP", "CEP, LOGRADOURO, BAIRRO, CD_MUNICIPIO, UF",
             *[(cep, nome, dict(BAIRROS)[b], MUNICIPIO, UF) for _, _, nome, b, cep in RUAS])

    s.comentario("Register look-ups")
    s.insere("NACIONALIDADE", "CD_NACIONALIDADE, DESCRICAO, PAIS", (10, "BRASILEIRA", "BRASIL"),
             (20, "NATURALIZADA", None), (30, "ESTRANGEIRA", None))
    s.insere("RACA", "CD_RACA, RACA", ("01", "BRANCA"), ("02", "PRETA"), ("03", "PARDA"),
             ("04", "AMARELA"), ("05", "INDÍGENA"))
    s.insere("ETNIAS_INDIGENAS", "CD_ETNIA, DE_ETNIA", ("0001", "GUARANI"), ("0002", "KAINGANG"), ("0003", "TERENA"))
    s.insere("TIPOIDENTIDADE", "CD_TIPOIDENT, TIPO", (10, "SSP"), (20, "DETRAN"))
    s.insere("TIPOESCOLARIDADE", "CD_TIPOESC, DE_TIPOESC",
             (1, "SEM ESCOLARIDADE"), (2, "FUNDAMENTAL INCOMPLETO"), (3, "FUNDAMENTAL COMPLETO"),
             (4, "MÉDIO INCOMPLETO"), (5, "MÉDIO COMPLETO"), (6, "SUPERIOR COMPLETO"), (7, "PÓS-GRADUAÇÃO"))
    s.insere("CONVENIOS", "CD_CONVENIO, NOME", (1, "SUS"), (2, "PARTICULAR"))
    s.insere("PLANOS", "CD_PLANO, CD_CONVENIO, DESCRICAO", (1, 1, "SUS - ATENÇÃO BÁSICA"))

    s.comentario("Occupations and specialities")
    s.insere("TU_CBO", "CD_CBO, DE_CBO",
             ("225125", "MÉDICO CLÍNICO"), ("225124", "MÉDICO PEDIATRA"),
             ("225250", "MÉDICO GINECOLOGISTA E OBSTETRA"), ("225120", "MÉDICO CARDIOLOGISTA"),
             ("223208", "CIRURGIÃO-DENTISTA - CLÍNICO GERAL"), ("223505", "ENFERMEIRO"),
             ("225265", "MÉDICO OFTALMOLOGISTA"), ("221205", "BIOMÉDICO"))
    s.insere("ESPECIALIDADES", "CD_ESPEC, ESPECIFICACAO, VIGENCIA, DESCEXCLI, MSG_AGENDA, CD_TIPOFICHA, CD_CBO",
             *[(c, n, v, "ATENDIMENTO EM " + n, msg, "001", cbo) for c, n, v, cbo, msg in ESPECIALIDADES])

    s.comentario("Health units (the almoxarifado keeps its stock off the citizens' search)")
    s.insere("CADUNI", "CD_UNIDADE, NOMEFANTASIA, RAZAOSOCIAL, CGC, CNES, LOGRADOURO, NUMERO, BAIRRO, CEP, "
             "CD_MUNICIPIO, TEL, GESTOR, DIR, FLG_ESTOQUE_ONDARIA",
             *[(u, nf, rs, cnpj_valido("46%06d0001" % (137000 + u)), cnes, rua, num, bairro, "19650-000",
                MUNICIPIO, tel, "SECRETARIA MUNICIPAL DE SAÚDE DE ONDARIA", "CELSO RIBEIRO MAGALHÃES", est)
               for u, nf, rs, cnes, rua, num, bairro, tel, est in UNIDADES])

    s.comentario("Professionals: one inactive and one generic, as the dashboard counts them")
    r = Sorteio(77)
    s.insere("CADMEDICO", "CD_MEDICO, NOME, TIPCODIGO, NUMEROCR, CNS, CPF, CARGO, FLG_GENERICO, FLG_ATIVO",
             *[(cod, nome, None if crm is None else ("CRO" if cargo == "005" else "COREN" if cargo == "006" else "CRM"),
                crm, None if crm is None else cns_valido("7" + r.digitos(13)),
                None if crm is None else cpf_valido(r.digitos(9)), cargo, gen, at)
               for cod, nome, crm, cargo, at, gen in PROFISSIONAIS])
    s.insere("UNIDADE_PROF", "CD_UNIDADE, CD_MEDICO",
             *sorted({(u, m) for u, m, _, _ in LOTACOES}))
    s.insere("UNIDADE_PROF_ESPEC", "CD_UNIDADE, CD_MEDICO, CD_ESPEC, CD_CONSULTORIO", *LOTACOES)

    s.comentario("Referral destinations")
    s.insere("TELEFONES_UTEIS", "CONT, LUGAR, CNES, ENDERECO, NUMERO, BAIRRO, CD_MUNICIPIO, FONE",
             (1, "HOSPITAL REGIONAL DE SERRA DOURADA", 2077396, "AVENIDA DOS EXPEDICIONÁRIOS", "1500", "CENTRO", 3599902, "(18)3401-2000"),
             (2, "AME - AMBULATÓRIO MÉDICO DE ESPECIALIDADES", 2077418, "RUA MARECHAL DEODORO", "880", "VILA NOVA", 3599902, "(18)3401-3500"),
             (3, "CENTRO DE ESPECIALIDADES MÉDICAS DE ONDARIA", 2091544, "AVENIDA GETÚLIO VARGAS", "2100", "CENTRO", MUNICIPIO, "(18)3321-4400"),
             (4, "CLÍNICA DE IMAGEM SÃO LUCAS (CONVENIADA)", 2077426, "RUA TIRADENTES", "410", "CENTRO", 3599903, "(18)3455-1010"))

    s.comentario("Users and permissions (user 1 is the user of a direct launch)")
    s.insere("USUARIOS", "CODIGO, NOME, NOMECOMPLETO, LOGIN, SENHA, CD_MEDICO, CD_PERFIL, CD_PROF, SECAOPAI, "
             "CODIGO_CRIP, DE_CARGO, PERMITE_PUBLICAR_REL",
             (1, "ONDARIA", "PORTAL DO CIDADÃO ONDARIA", "ONDARIA", None, None, 1, None, "SAÚDE", None,
              "USUÁRIO DO PORTAL", "N"),
             (2, "RECEPÇÃO CENTRO", "ELIANE MOREIRA DOS SANTOS", "ELIANE", None, None, 2, None, "SAÚDE", None,
              "RECEPCIONISTA", "N"),
             (3, "LABORATÓRIO", "MARINA COSTA LIMA", "MARINA", None, None, 3, 1, "LABORATÓRIO", None,
              "FARMACÊUTICA BIOQUÍMICA", "S"))
    s.insere("USUARIO_UNIDADE", "CODIGO, CD_UNIDADE", (1, 1), (2, 1), (3, 5))
    s.insere("PERMISSAO", "CODIGO, OPCAO, INC, ALT, EXC",
             (1, "ONDARIA", "S", "S", "S"),
             (1, "AGENDA DE CONSULTAS", "S", "S", "N"),
             (1, "FICHA DE ATENDIMENTO", "S", "N", "N"),
             (2, "AGENDA DE CONSULTAS", "S", "S", "S"),
             (2, "FICHA DE ATENDIMENTO", "S", "S", "N"),
             (3, "RESULTADOS DE EXAMES", "S", "S", "N"))

    # ----------------------------------------------------------------- referral set-up
    s.comentario("Referral guide states, priorities and kinds (kind 4 has no print layout)")
    s.insere("ENCA_STATUS", "ID_ENCA_STATUS, DE_ENCA_STATUS, COR_GRID, FLG_BLOQUEAR",
             (1, "AGUARDANDO REGULAÇÃO", 65535, "N"), (2, "EM ANÁLISE", 16776960, "N"),
             (3, "AGENDADA", 65280, "N"), (4, "REALIZADA", 12632256, "S"),
             (5, "CANCELADA", 255, "S"), (6, "DEVOLVIDA À UNIDADE", 33023, "N"))
    s.insere("ENCA_TIPO_VAGA", "CD_ENCA_TIPO_VAGA, DE_ENCA_TIPO_VAGA",
             (1, "ELETIVA"), (2, "PRIORITÁRIA"), (3, "URGENTE"))
    s.insere("TIPOENCA", "CD_ENCAM, DESCRICAO, FLG_TIPO, LAYOUT, FLAG_EXIGE_HIPOTESE",
             (1, "ENCAMINHAMENTO PARA ESPECIALIDADE", "G", None, "S"),
             (2, "SOLICITAÇÃO DE EXAMES (SADT)", "S", None, "N"),
             (3, "ENCAMINHAMENTO PARA OUTRO MUNICÍPIO", "G", None, "S"),
             (4, "TRATAMENTO FORA DO DOMICÍLIO (TFD)", "G", None, "S"))
    s.insere("TIPOENCA_LAYOUT", "LAYOUT, CD_ENCAM", ("", 1), ("", 2), ("", 3))
    s.insere("CID", "CD_CID, DESCRICAO",
             ("I10", "HIPERTENSÃO ESSENCIAL (PRIMÁRIA)"), ("E119", "DIABETES MELLITUS NÃO-INSULINO-DEPENDENTE - SEM COMPLICAÇÕES"),
             ("R072", "DOR PRECORDIAL"), ("H521", "MIOPIA"), ("M545", "DOR LOMBAR BAIXA"),
             ("Z348", "SUPERVISÃO DE OUTRAS GRAVIDEZES NORMAIS"), ("K801", "CALCULOSE DA VESÍCULA BILIAR COM OUTRAS FORMAS DE COLECISTITE"))
    servicos = [
        (1, "CONSULTA MÉDICA EM ATENÇÃO ESPECIALIZADA - CARDIOLOGIA", "0301010072", 10.00, 180),
        (2, "ECOCARDIOGRAFIA TRANSTORÁCICA", "0205010032", 39.94, 365),
        (3, "ULTRASSONOGRAFIA DE ABDOMEN TOTAL", "0205020046", 37.95, 180),
        (4, "CONSULTA MÉDICA EM ATENÇÃO ESPECIALIZADA - OFTALMOLOGIA", "0301010072", 10.00, 180),
        (5, "MAMOGRAFIA BILATERAL PARA RASTREAMENTO", "0204030188", 45.00, 365),
        (6, "TOMOGRAFIA COMPUTADORIZADA DO CRÂNIO", "0206010079", 97.44, 180),
        (7, "TESTE ERGOMÉTRICO", "0211020060", 30.00, 365),
        (8, "CONSULTA EM CIRURGIA GERAL", "0301010072", 10.00, 180),
    ]
    s.insere("CADSERVICO", "CD_SERVICO, DE_SERVICO, CD_PROCED, VALOR, DIAS_VIGENCIA, FLG_ATIVO, CD_ENCAM_EXCLUSIVO",
             *[(c, d, p, v, dv, "S", None) for c, d, p, v, dv in servicos])
    s.insere("ENCA_PROCED_COMUM", "CD_SERVICO, ID_COMUM, REDUZIDO",
             (1, None, "CONSULTA CARDIOLOGIA"), (2, None, "ECOCARDIOGRAMA"), (3, None, "USG ABDOMEN TOTAL"),
             (4, None, "CONSULTA OFTALMOLOGIA"), (6, 1, "TC CRÂNIO SEM CONTRASTE"))
    s.insere("CADPROCED", "CD_PROCED, NOME",
             ("0301100284", "ADMINISTRAÇÃO DE VACINA"), ("0301010072", "CONSULTA MÉDICA EM ATENÇÃO ESPECIALIZADA"))

    s.comentario("Installation settings: every citizen service switched on")
    s.insere("DADOSMUNICIPIOS",
             "CONT, CLIENTE, CHAVE, CGC, ENDERECO, NUMERO, BAIRRO, CEP, CD_MUNICIPIO, MUNICIPIO, ESTADO, FONE, "
             "BRASAO, SITE, CD_UNIDADE_ESTOQUE, CD_UNIDADE_INTERNA, ID_ENCA_STATUS, ID_ENCA_STATUS_RESULTADO, "
             "ID_STATUS_GUIA_AGENDADA, ID_ENCA_STATUS_INICIAL, ID_STATUS_GUIA_AGEND_EXC, CD_MEDICO_FAT_SADT, "
             "FLAG_AGENDA_FA, FLG_SOMENTE_CONFERIDO, FLG_ONDARIA_DASHBOARD, FLG_ONDARIA_ESTOQUE, "
             "FLG_ONDARIA_AUTENTICA_ASS, FLG_ONDARIA_ESTOQUE_DETALHADO, FLG_ONDARIA_AGENDA, FLG_ONDARIA_LAUDO_EX, "
             "FLG_ONDARIA_GUIA, FLG_ONDARIA_VACINA",
             (1, "PREFEITURA MUNICIPAL DE ONDARIA", "ONDARIA-DEMONSTRACAO", cnpj_valido("461370000001"),
              "PRAÇA DA MATRIZ", "100", "CENTRO", "19650-000", MUNICIPIO, "ONDARIA", UF, "(18)3321-4000",
              png_brasao(), "https://www.ondaria.sp.gov.br/saude", 6, 7, 1, 4, 3, 1, 1, "0000001",
              "S", "S", "S", "S", "S", "S", "S", "S", "S", "S"))

    # ----------------------------------------------------------------- citizens
    s.comentario("Patient register")
    cols = ("NMATRICULA, NOME, DATANASCIMENTO, SEXO, NCARTAO, CPF, CELULAR, FONE, EMAIL, PAI, MAE, RG, UFRG, "
            "CD_TIPOIDENT, ESTADO_CIVIL, PROFISSAO, ESCOLARIDADE, CD_NACIONALIDADE, CD_RACA, MUNNASCTO, "
            "CD_CONVENIO, CD_LOGRADOURO, ENDERECO, NUMERO, CD_BAIRRO, CEP, CD_MUNICIPIO, SEGMENTO, AREA, "
            "MICROAREA, FAMILIA, USOMUN, ALERTA, FLG_FLUTUANTE, OBITO, ATIVO")
    r = Sorteio(4242)
    linhas = []
    for c in pessoas:
        rua = RUAS[c["RUA"] - 1]
        adulto = int(c["NASC"][:4]) < 2008
        rg = "%s.%s.%s-%d" % (r.digitos(2), r.digitos(3), r.digitos(3), r.ate(10)) if adulto else None
        linhas.append((
            c["NMATRICULA"], c["NOME"], c["NASC"] + " 00:00:00", c["SEXO"], c["NCARTAO"], c["CPF"],
            c["CELULAR"], c.get("FONE"), c.get("EMAIL"), c["PAI"], c["MAE"], rg, UF if rg else None,
            10 if rg else None, c.get("ESTADO_CIVIL", "S" if not adulto else r.escolhe("SCCV")),
            c.get("PROFISSAO"), c.get("ESCOL"), 10, c["RACA"], MUNICIPIO, 1, rua[0],
            rua[2], c["NUMERO"],
            rua[3], rua[4], MUNICIPIO, "01", "%04d" % (1 + (rua[3] - 1) % 3), "%02d" % (1 + c["NMATRICULA"] % 6),
            "%03d" % c["NMATRICULA"], "%06d" % (c["NMATRICULA"] * 7 + 1000),
            "ALÉRGICA A DIPIRONA" if c["NMATRICULA"] == 1 else None,
            c["FLUTUANTE"], c["OBITO"], c["ATIVO"]))
    s.insere("CADSOCIAL", cols, *linhas)
    s.insere("CADSOCIAL_CADUNI", "NMATRICULA, CD_UNIDADE, USOMUN",
             (1, 1, "PR-001245"), (1, 4, "CEM-0087"), (1, 5, "LAB-11820"), (2, 2, "PR-004410"),
             (3, 3, "PR-002231"), (5, 2, "PR-004377"), (6, 1, "PR-000932"))
    s.insere("SPN_GESTACAO", "CD_GESTACAO, NMATRICULA, DT_ULTIMA_MENSTRUACAO, DT_PREV_PARTO, DT_INTERRUPCAO, FLG_SITUACAO",
             (1, 3, hoje(-140), hoje(140), None, "A"))

    # ----------------------------------------------------------------- schedule
    s.comentario("National holidays of this year and the next (schedule blocks skip them)")
    for a in (0, 1):
        for mmdd, nome in (("01-01", "CONFRATERNIZAÇÃO UNIVERSAL"), ("04-21", "TIRADENTES"),
                           ("05-01", "DIA DO TRABALHO"), ("09-07", "INDEPENDÊNCIA DO BRASIL"),
                           ("10-12", "NOSSA SENHORA APARECIDA"), ("11-02", "FINADOS"),
                           ("11-15", "PROCLAMAÇÃO DA REPÚBLICA"), ("11-20", "DIA NACIONAL DE ZUMBI E DA CONSCIÊNCIA NEGRA"),
                           ("12-25", "NATAL")):
            s.bruto("INSERT INTO FERIADO (DT_FERIADO, DE_FERIADO) VALUES "
                    "(CAST((EXTRACT(YEAR FROM CURRENT_DATE) + %d) || '-%s' AS DATE), %s)" % (a, mmdd, lit(nome)))

    s.comentario("Vacancy types: 1 and 2 are offered on the internet")
    s.insere("TIPO_VAGA", "CD_TIPO_VAGA, DE_TIPO_VAGA, FLG_WEB, CD_UNIDADE, OBSERVACAO, CD_TIPO_ATEND", *TIPOS_VAGA)

    s.comentario("Schedule blocks on the working days from tomorrow on, none on a national holiday")
    for chave, u, m, e, t, ini, fim, qtd, dias in BLOCOS:
        s.bruto(
            "INSERT INTO AGENDA_VAGAS (CD_UNIDADE, CD_MEDICO, CD_ESPEC, CD_TIPO_VAGA, DATA, HR_INI, HR_FIM, "
            "QTD_VAGAS, QTD_AGENDADA) WITH RECURSIVE DIAS (N) AS (SELECT 1 FROM RDB$DATABASE UNION ALL "
            "SELECT N + 1 FROM DIAS WHERE N < %d) SELECT %d, '%s', '%s', %d, CURRENT_DATE + N, '%s', '%s', %d, 0 "
            "FROM DIAS WHERE EXTRACT(WEEKDAY FROM CURRENT_DATE + N) IN (%s) AND NOT EXISTS "
            "(SELECT 1 FROM FERIADO F WHERE F.DT_FERIADO = CURRENT_DATE + N)"
            % (DIAS_AGENDA, u, m, e, t, ini, fim, qtd, ", ".join(map(str, dias))))

    def dia_bloco(chave, k):
        """The k-th date (from 1) of a schedule block series."""
        _, u, m, e, t, ini, _, _, _ = BLOCO[chave]
        return Sql("(SELECT V.DATA FROM AGENDA_VAGAS V WHERE V.CD_UNIDADE = %d AND V.CD_MEDICO = '%s' "
                   "AND V.CD_ESPEC = '%s' AND V.CD_TIPO_VAGA = %d AND V.HR_INI = '%s' ORDER BY V.DATA ROWS %d TO %d)"
                   % (u, m, e, t, ini, k, k))

    s.comentario("A municipal holiday on the first working day a week or more ahead, blocks included")
    s.bruto("INSERT INTO FERIADO (DT_FERIADO, DE_FERIADO) SELECT MIN(V.DATA), 'ANIVERSÁRIO DE ONDARIA' "
            "FROM AGENDA_VAGAS V WHERE V.DATA >= CURRENT_DATE + 7")

    s.comentario("An absence of a professional over one of his afternoon blocks")
    s.bruto("INSERT INTO AUSENCIA_PROF (ID_AUSENCIA, CD_UNIDADE, CD_MEDICO, DT_INICIAL, DT_FINAL, HR_INICIAL, "
            "HR_FINAL, MOTIVO) SELECT 1, 2, '0000003', D.DATA, D.DATA, '13:00', '16:00', "
            "'CURSO DE ATUALIZAÇÃO EM URGÊNCIAS' FROM (SELECT %s AS DATA FROM RDB$DATABASE) D" % dia_bloco("CG_FLORES", 2))
    s.insere("AUSENCIA_PROF", "ID_AUSENCIA, CD_UNIDADE, CD_MEDICO, DT_INICIAL, DT_FINAL, HR_INICIAL, HR_FINAL, MOTIVO",
             (2, 1, "0000009", hoje(-60), hoje(-31), "07:00", "17:00", "FÉRIAS"))

    # ----------------------------------------------------------------- appointments and sheets
    # Sheets are numbered per unit; each unit's counter "FA-" + seven digits follows the highest.
    nficha = {}

    def proxima_ficha(u):
        nficha[u] = nficha.get(u, 0) + 1
        return nficha[u]

    fichas = []   # rows of FICHAATENDIMENTO
    agendas = []  # (key, unit, date, time, professional, speciality, type, citizen, done, sheet, note, guide)

    def idade(nmat, data):
        nasc = pessoa[nmat]["NASC"]
        return Sql("CAST(TRUNC(DATEDIFF(DAY FROM DATE '%s' TO CAST(%s AS DATE)) / 365.25) AS INTEGER)"
                   % (nasc, lit(data)))

    def ficha(u, data, hora, nmat, med, esp, tipo_atend="001", **flags):
        n = proxima_ficha(u)
        f = dict(CD_UNIDADE=u, NFICHA=n, DATA=data, HORA=hora, NMATRICULA=nmat, CD_MEDICO=med, CD_ESPEC=esp,
                 CD_TIPOFICHA="001", CD_TIPO_ATEND=tipo_atend, CD_CARATER_ATEND="01",
                 IDADE=idade(nmat, data), IMPRESSA="N", POSCONSULTA="N", FLG_TRIAGEM="N",
                 FLG_CONSULTORIO="N", FLG_GESTANTE="N", FLG_COMPARTILHADO="N", FLG_ESUS="N", FLG_SPN="N",
                 CD_MOTIVO_FALTA=None, CD_GESTACAO=None)
        f.update(flags)
        fichas.append(f)
        return n

    def agenda(chave_ag, u, data, hora, med, esp, tipo, nmat, realizou=None, nf=None, obs=None, guia=None):
        agendas.append((chave_ag, u, data, hora, med, esp, tipo, nmat, realizou, nf, obs, guia))

    # past appointments
    nf = ficha(1, hoje(-40), "07:00", 1, "0000001", "001", POSCONSULTA="S", FLG_TRIAGEM="S",
               FLG_CONSULTORIO="S", IMPRESSA="S", FLG_ESUS="S")
    ficha_demo = nf
    agenda(1, 1, hoje(-40), "07:00", "0000001", "001", 1, 1, "S", nf)
    agenda(2, 3, hoje(-10), "08:00", "0000004", "003", 1, 3, "N", None, "PACIENTE NÃO COMPARECEU")
    nf = ficha(2, hoje(-20), "08:00", 5, "0000002", "002", POSCONSULTA="S", FLG_CONSULTORIO="S", FLG_ESUS="S")
    ficha_flores = nf
    agenda(3, 2, hoje(-20), "08:00", "0000002", "002", 1, 5, "S", nf)
    nf = ficha(1, hoje(-15), "07:00", 7, "0000001", "001", POSCONSULTA="S", FLG_CONSULTORIO="S")
    agenda(4, 1, hoje(-15), "07:00", "0000001", "001", 1, 7, "S", nf)
    nf = ficha(4, hoje(-25), "14:00", 9, "0000006", "007", POSCONSULTA="S", FLG_CONSULTORIO="S")
    agenda(5, 4, hoje(-25), "14:00", "0000006", "007", 1, 9, "S", nf)
    agenda(6, 3, hoje(-5), "07:30", "0000007", "005", 1, 11, "N", None, "FALTOU SEM JUSTIFICATIVA")
    nf = ficha(3, hoje(-30), "08:00", 3, "0000004", "003", POSCONSULTA="S", FLG_CONSULTORIO="S",
               FLG_GESTANTE="S", FLG_SPN="S", CD_GESTACAO=1)
    ficha_gestante = nf
    agenda(7, 3, hoje(-30), "08:00", "0000004", "003", 1, 3, "S", nf)
    # today (the dashboard opens on "Hoje")
    hoje_fichas = [
        (8, 1, "07:00", 13, "0000001", "001", dict(FLG_TRIAGEM="S", FLG_CONSULTORIO="S", POSCONSULTA="S", FLG_ESUS="S")),
        (9, 1, "07:00", 14, "0000001", "001", dict(FLG_TRIAGEM="S", FLG_CONSULTORIO="S")),
        (10, 1, "07:00", 15, "0000001", "001", dict(FLG_TRIAGEM="S")),
        (11, 2, "08:00", 16, "0000002", "002", dict(FLG_TRIAGEM="S", FLG_CONSULTORIO="S", POSCONSULTA="S")),
        (12, 2, "13:00", 17, "0000003", "001", dict(CD_MOTIVO_FALTA=1)),
        (13, 3, "08:00", 18, "0000004", "003", dict(FLG_GESTANTE="S", FLG_SPN="S", FLG_TRIAGEM="S", FLG_ESUS="S")),
    ]
    for chave_ag, u, hora, nmat, med, esp, fl in hoje_fichas:
        nf = ficha(u, hoje(0), hora, nmat, med, esp, **fl)
        agenda(chave_ag, u, hoje(0), hora, med, esp, 1, nmat, "N" if fl.get("CD_MOTIVO_FALTA") else "S", nf)
    ficha(8, hoje(0), "09:40", 19, "0000003", "001", "003", FLG_TRIAGEM="S", FLG_CONSULTORIO="S", POSCONSULTA="S")
    ficha(8, hoje(-1), "22:15", 20, "0000003", "001", "003", FLG_TRIAGEM="S", FLG_CONSULTORIO="S", POSCONSULTA="S")
    ficha(1, hoje(-3), "10:00", 1, "0000008", "006", "005", FLG_TRIAGEM="S")
    # booked on the internet with an attendance sheet (stored as attended, with the sheet number)
    web = [
        (14, "OFTALMO_CEM", 2, 1),
        (15, "CG_CENTRO", 1, 21),
        (16, "PED_FLORES", 1, 22),
    ]
    for chave_ag, bloco, k, nmat in web:
        _, u, med, esp, tipo, ini, _, _, _ = BLOCO[bloco]
        data = dia_bloco(bloco, k)
        nf = ficha(u, data, ini, nmat, med, esp)
        agenda(chave_ag, u, data, ini, med, esp, tipo, nmat, "S", nf)
    # booked at the desk: the regulated cardiology appointment of guide 101, and the full blocks
    _, u, med, esp, tipo, ini, _, _, _ = BLOCO["CARDIO_CEM_REG"]
    agenda(17, u, dia_bloco("CARDIO_CEM_REG", 3), ini, med, esp, tipo, 1, None, None, "GUIA 101 - REGULAÇÃO", 101)
    chave_ag = 18
    for bloco, k, nmats in (("CARDIO_CEM", 1, (23, 24)), ("CARDIO_CEM", 2, (25, 26)),
                            ("ODONTO_SAOJOSE", 1, (27, 28, 29)), ("GO_SAOJOSE", 2, (30,)),
                            ("CG_FLORES", 1, (31, 32)), ("PED_FLORES", 3, (33,))):
        _, u, med, esp, tipo, ini, _, _, _ = BLOCO[bloco]
        for nmat in nmats:
            agenda(chave_ag, u, dia_bloco(bloco, k), ini, med, esp, tipo, nmat)
            chave_ag += 1
    # a further regulated appointment, for guide 105
    _, u, med, esp, tipo, ini, _, _, _ = BLOCO["CARDIO_CEM_REG"]
    agenda(chave_ag, u, dia_bloco("CARDIO_CEM_REG", 4), ini, med, esp, tipo, 6, None, None, "GUIA 105 - REGULAÇÃO", 105)

    s.comentario("Attendance sheets")
    fcols = list(fichas[0].keys())
    s.insere("FICHAATENDIMENTO", ", ".join(fcols), *[tuple(f[c] for c in fcols) for f in fichas])

    s.comentario("Appointments: the trigger counts each one in its schedule block, filling some blocks")
    acols = ("CD_AGENDA, CD_UNIDADE, DATARETORNO, HORA, CD_MEDICO, CD_ESPEC, CD_TIPO_VAGA, NMATRICULA, FONE, "
             "FLG_REALIZOU, NFICHA, OBS, CD_MEDICO_SOLICITANTE, CD_CONVENIO, CD_USUARIO_INC, ID_GUIA_ENCA")
    for chave_ag, u, data, hora, med, esp, tipo, nmat, realizou, nf, obs, guia in agendas:
        c = pessoa[nmat]
        fone = c["CELULAR"] or c.get("FONE")
        vals = (chave_ag, u, data, hora, med, esp, tipo, nmat, fone, realizou, nf, obs,
                "0000001" if guia else None, 1, 2 if guia else 1, guia)
        s.insere("AGENDA", acols, vals)

    # ----------------------------------------------------------------- referral guides
    s.comentario("Referral guides of several citizens, with their procedures and history")
    guias = [
        # id, days ago, unit, professional, citizen, kind, destination, state, priority, CBO, CID, pregnancy, sheet
        (101, 35, 1, "0000001", 1, 1, 3, 3, 2, "225120", "R072", None, ficha_demo,
         "PACIENTE COM DOR PRECORDIAL AOS ESFORÇOS HÁ 3 MESES.", "ANGINA ESTÁVEL?", "AVALIAÇÃO CARDIOLÓGICA."),
        (102, 35, 1, "0000001", 1, 2, 4, 1, 1, None, "R072", None, ficha_demo,
         "INVESTIGAÇÃO DE DOR TORÁCICA.", None, "ECOCARDIOGRAMA E TESTE ERGOMÉTRICO."),
        (103, 200, 1, "0000001", 1, 2, 4, 4, 1, None, "K801", None, None,
         "DOR EM HIPOCÔNDRIO DIREITO.", "COLELITÍASE?", "ULTRASSONOGRAFIA DE ABDOMEN TOTAL."),
        (104, 12, 1, "0000001", 1, 4, 1, 2, 2, "225265", "H521", None, None,
         "MIOPIA PROGRESSIVA, NECESSITA AVALIAÇÃO EM SERVIÇO DE REFERÊNCIA.", None, "TRATAMENTO FORA DO DOMICÍLIO."),
        (105, 20, 1, "0000001", 6, 1, 3, 3, 1, "225120", "I10", None, None,
         "HIPERTENSÃO DE DIFÍCIL CONTROLE.", "HAS ESTÁGIO 2.", "AVALIAÇÃO CARDIOLÓGICA."),
        (106, 28, 3, "0000004", 3, 2, 4, 1, 2, None, "Z348", 1, ficha_gestante,
         "GESTANTE DE 20 SEMANAS, PRÉ-NATAL DE BAIXO RISCO.", None, "ULTRASSONOGRAFIA OBSTÉTRICA MORFOLÓGICA."),
        (107, 60, 2, "0000003", 12, 3, 1, 5, 1, None, "M545", None, None,
         "LOMBALGIA CRÔNICA.", None, "AVALIAÇÃO EM ORTOPEDIA."),
        (108, 8, 2, "0000003", 10, 1, 2, 6, 3, None, "I10", None, None,
         "PICOS HIPERTENSIVOS.", None, "AVALIAÇÃO CARDIOLÓGICA URGENTE."),
    ]
    s.insere("ENCAMINHAMENTO",
             "ID_GUIA_ENCA, DT_GUIA_ENCA, CD_UNIDADE, CD_MEDICO, NMATRICULA, CD_ENCAM, CD_DESTINO, ID_ENCA_STATUS, "
             "CD_ENCA_TIPO_VAGA, CD_CBO, CD_CID, CD_GESTACAO, CD_USUARIO, NFICHA, PONTO_REFERENCIA, ACOMPANHANTE, "
             "RESUMO, HIPOTESE, SOLICITACAO",
             *[(g, hoje(-d), u, m, p, k, dst, st, pr, cbo, cid, gest, 2, nf,
                "PRÓXIMO À ESCOLA ESTADUAL" if p == 1 else None, None, res, hip, sol)
               for g, d, u, m, p, k, dst, st, pr, cbo, cid, gest, nf, res, hip, sol in guias])
    s.insere("ENCA_PROCED", "ID_ITEM, ID_GUIA_ENCA, CD_SERVICO, ID_COMUM, QUANTIDADE",
             (1, 101, 1, None, 1), (1, 102, 2, None, 1), (2, 102, 7, None, 1), (1, 103, 3, None, 1),
             (1, 104, 4, None, 1), (1, 105, 1, None, 1), (1, 106, 3, None, 1), (1, 107, 8, None, 1),
             (1, 108, 1, None, 1))
    hist = []
    for g, d, *_resto in guias:
        st = _resto[5]
        passos = {1: [1], 2: [1, 2], 3: [1, 2, 3], 4: [1, 2, 3, 4], 5: [1, 5], 6: [1, 6]}[st]
        for i, p in enumerate(passos):
            dia = -d + i * max(1, d // (len(passos) + 1))
            hist.append((len(hist) + 1, g, p, momento(dia, "%02d:%02d" % (9 + i, 10 * i)), 2,
                         {1: "GUIA EMITIDA NA UNIDADE.", 2: "EM ANÁLISE PELA CENTRAL DE REGULAÇÃO.",
                          3: "CONSULTA AGENDADA. PACIENTE AVISADO POR TELEFONE.", 4: "PROCEDIMENTO REALIZADO.",
                          5: "CANCELADA A PEDIDO DO PACIENTE.", 6: "DEVOLVIDA: FALTA EXAME DE ECG."}[p]))
    s.insere("ENCA_HISTORICO", "ID_ENCA_HISTORICO, ID_GUIA_ENCA, ID_ENCA_STATUS, DATA, CD_USUARIO, OBS", *hist)
    s.insere("AGENDATRANSP", "CD_AGENDATRANSP, ID_GUIA_ENCA, DATA", (1, 104, hoje(9)))
    s.insere("TIPO_ANEXO", "ID_TIPO_ANEXO, DESCRICAO",
             (1, "ASSINATURA DIGITALIZADA"), (2, "LAUDO DE EXAME"), (3, "DOCUMENTO DO PACIENTE"))
    s.insere("DOCUMENTO_ANEXO", "ID_ANEXO, ID_TIPO_ANEXO, ID_GUIA_ENCA, NMATRICULA, CD_PROF, DESCRICAO, DATA, CD_USUARIO",
             (1, 1, None, None, 1, "ASSINATURA - MARINA COSTA LIMA", momento(-400, "08:00"), 3),
             (2, 2, 102, 1, None, "ELETROCARDIOGRAMA ANTERIOR", momento(-34, "10:15"), 2))

    # ----------------------------------------------------------------- other activity
    s.comentario("Billed SADT sheets, hospital stays, production, group activities, surveillance")
    s.insere("SADT", "CD_UNIDADE, NFICHA, DATA, ID_GUIA_ENCA, NR_REQUI, RX_REQ_NUMERO",
             (4, 101, hoje(-150), 103, None, None), (5, 1, hoje(0), None, req["E"], None),
             (5, 2, hoje(-7), None, req["C"], None), (8, 101, hoje(0), None, None, 3301),
             (4, 102, hoje(0), None, None, None))
    s.insere("INTERNACAO", "ID_INTERNACAO, CD_INTERNACAO, CD_UNIDADE, NMATRICULA, DT_INTERNA, DT_ALTA",
             (1, 501, 8, 34, hoje(0), None), (2, 502, 8, 35, hoje(-4), hoje(-1)))
    s.insere("PRODUCAO", "NPRODUCAO, DATA", (1, hoje(0)), (2, hoje(0)), (3, hoje(-2)))
    s.insere("COLETIVA", "NCOLETIVA, DATA", (1, hoje(0)), (2, hoje(-6)))
    s.insere("VS_ESTABELECIMENTO", "CD_ESTABELECIMENTO, RAZAOSOCIAL, FLG_ISENTO, FLG_LICENCA, FLG_CADASTRO",
             (1, "PADARIA PÃO DOURADO LTDA", "N", "S", "S"), (2, "DROGARIA SÃO JOÃO DE ONDARIA LTDA", "N", "S", "S"),
             (3, "ASSOCIAÇÃO BENEFICENTE SANTA LUZIA", "S", "S", "S"), (4, "MERCADO BOM PREÇO EIRELI", "N", "S", "S"),
             (5, "SALÃO DE BELEZA CONCEIÇÃO", "N", "N", "S"), (6, "ESCOLA MUNICIPAL MONTEIRO LOBATO", "S", "N", "S"),
             (7, "RESTAURANTE SABOR CAIPIRA ME", "N", "S", "S"), (8, "ÓTICA VISÃO CLARA LTDA", "N", "N", "N"))

    # ----------------------------------------------------------------- laboratory
    s.comentario("Laboratory catalogue")
    s.insere("EX_GRUPO", "CD_GRUPOEXA, NM_GRUPOEXA, FLAG_EXIBETIT, GR_RESERVADO, FLAG_NOVAPAGINA",
             (1, "HEMATOLOGIA", "S", None, "N"), (2, "BIOQUÍMICA", "S", None, "N"),
             (3, "URINÁLISE", "S", None, "S"), (4, "IMUNOLOGIA / HORMÔNIOS", "S", None, "N"))
    s.insere("EX_SUBGRUPO", "CD_SUBGRUPOEXA, NM_SUBGRUPOEXA, FLAG_EXIBETIT, SG_RESERVADO",
             (1, "ERITROGRAMA", "S", None), (2, "LEUCOGRAMA", "S", None), (3, "PLAQUETAS", "N", None),
             (4, "GLICEMIA", "N", None), (5, "PERFIL LIPÍDICO", "S", None), (6, "FUNÇÃO RENAL", "S", None),
             (7, "EXAME FÍSICO-QUÍMICO", "S", None), (8, "HORMÔNIOS", "N", None), (9, "SOROLOGIA", "N", None))
    s.insere("EX_UNIDADE", "CD_EX_UNID, DE_ABREVIACAO",
             (1, "milhões/mm³"), (2, "g/dL"), (3, "%"), (4, "/mm³"), (5, "mg/dL"), (6, "µUI/mL"))
    s.insere("EX_MATERIAIS", "CD_MATERIAL, DE_MATERIAL", (1, "SANGUE TOTAL (EDTA)"), (2, "SORO"), (3, "URINA (JATO MÉDIO)"))
    s.insere("EX_METODO", "CD_METODO, DE_METODO",
             (1, "AUTOMATIZADO - IMPEDÂNCIA E CITOMETRIA DE FLUXO"), (2, "ENZIMÁTICO COLORIMÉTRICO"),
             (3, "TIRA REAGENTE E MICROSCOPIA"), (4, "QUIMIOLUMINESCÊNCIA"), (5, "CROMATOGRAFIA LÍQUIDA (HPLC)"))
    s.insere("EX_PROFISSIONAIS", "CD_PROF, NM_PROF, DE_ASSINATURA",
             (1, "DRA. MARINA COSTA LIMA", "Dra. Marina Costa Lima\nFarmacêutica Bioquímica - CRF-SP 48.213\nResponsável técnica"),
             (2, "DR. ROBERTO ALVES PEREIRA", "Dr. Roberto Alves Pereira\nBiomédico - CRBM 1 22.907"))
    # code, name, group, subgroup, order, show title, method, previous results, material, restricted,
    # unit, material code, method code, price
    exames = [
        (10, "HEMOGRAMA COMPLETO", 1, 1, 1, "S", "S", "N", "S", "N", None, 1, 1, 4.11),
        (11, "HEMÁCIAS", 1, 1, 2, "S", "N", "N", "N", "N", 1, 1, 1, None),
        (12, "HEMOGLOBINA", 1, 1, 3, "S", "N", "N", "N", "N", 2, 1, 1, None),
        (13, "HEMATÓCRITO", 1, 1, 4, "S", "N", "N", "N", "N", 3, 1, 1, None),
        (14, "LEUCÓCITOS", 1, 2, 5, "S", "N", "N", "N", "N", 4, 1, 1, None),
        (15, "NEUTRÓFILOS", 1, 2, 6, "S", "N", "N", "N", "N", 4, 1, 1, None),
        (16, "PLAQUETAS", 1, 3, 7, "S", "N", "N", "N", "N", 4, 1, 1, None),
        (20, "GLICOSE EM JEJUM", 2, 4, 1, "S", "S", "S", "S", "N", 5, 2, 2, 1.85),
        (21, "COLESTEROL TOTAL", 2, 5, 2, "S", "S", "S", "S", "N", 5, 2, 2, 1.85),
        (22, "COLESTEROL HDL", 2, 5, 3, "S", "S", "N", "N", "N", 5, 2, 2, 3.51),
        (23, "COLESTEROL LDL (CALCULADO)", 2, 5, 4, "S", "N", "N", "N", "N", 5, 2, 2, 3.51),
        (24, "TRIGLICERÍDEOS", 2, 5, 5, "S", "S", "S", "S", "N", 5, 2, 2, 3.51),
        (25, "CREATININA", 2, 6, 6, "S", "S", "S", "S", "N", 5, 2, 2, 1.85),
        (26, "UREIA", 2, 6, 7, "S", "S", "N", "N", "N", 5, 2, 2, 1.85),
        (27, "HEMOGLOBINA GLICADA (HbA1c)", 2, 4, 8, "S", "S", "S", "S", "N", 3, 1, 5, 7.86),
        (30, "URINA TIPO I (EAS)", 3, 7, 1, "S", "S", "N", "S", "N", None, 3, 3, 3.70),
        (31, "DENSIDADE", 3, 7, 2, "S", "N", "N", "N", "N", None, 3, 3, None),
        (32, "PH", 3, 7, 3, "S", "N", "N", "N", "N", None, 3, 3, None),
        (33, "PROTEÍNAS", 3, 7, 4, "S", "N", "N", "N", "N", None, 3, 3, None),
        (34, "GLICOSE NA URINA", 3, 7, 5, "S", "N", "N", "N", "N", None, 3, 3, None),
        (35, "LEUCÓCITOS NA URINA", 3, 7, 6, "S", "N", "N", "N", "N", None, 3, 3, None),
        (40, "TSH - HORMÔNIO TIREOESTIMULANTE", 4, 8, 1, "S", "S", "S", "S", "N", 6, 2, 4, 8.96),
        (41, "ANTI-HIV 1 E 2", 4, 9, 2, "S", "S", "N", "S", "S", None, 2, 4, 10.00),
    ]
    s.insere("EXAMES", "CD_EXAME, EXAME, CD_GRUPOEXA, CD_SUBGRUPOEXA, FLAG_ORDIMP, FLAG_EXIBETIT, FLAG_IMPMETODO, "
             "FLAG_IMPRESULANT, FLAG_IMPMATERIAL, FLAG_RESTRITO, CD_EX_UNID, CD_MATERIAL, CD_METODO, VALOR, "
             "RESERVADO, CD_BANCADA, MAPA_TXT, OBSER",
             *[e + (None, 1 if e[2] in (1, 3) else 2, "MAPA-%02d" % e[2],
                    "Jejum de 8 horas." if e[0] in (20, 21, 24) else None) for e in exames])
    vn = [
        (11, "4,50 a 5,90 milhões/mm³", "M", None, None, None), (11, "4,00 a 5,20 milhões/mm³", "F", None, None, None),
        (12, "13,5 a 17,5 g/dL", "M", None, None, None), (12, "12,0 a 15,5 g/dL", "F", None, None, None),
        (13, "40 a 52 %", "M", None, None, None), (13, "36 a 46 %", "F", None, None, None),
        (14, "4.000 a 11.000 /mm³", "A", None, None, None),
        (15, "40 a 70 % (1.600 a 7.700 /mm³)", "A", None, None, None),
        (16, "150.000 a 450.000 /mm³", "A", None, None, None),
        (20, "NORMAL: 70 a 99 mg/dL", "A", 0, 120, "A"), (20, "PRÉ-DIABETES: 100 a 125 mg/dL", "A", 0, 120, "A"),
        (20, "DIABETES: igual ou acima de 126 mg/dL", "A", 0, 120, "A"),
        (21, "DESEJÁVEL: abaixo de 170 mg/dL", "A", 0, 19, "A"),
        (21, "DESEJÁVEL: abaixo de 190 mg/dL", "A", 20, 120, "A"),
        (22, "DESEJÁVEL: acima de 40 mg/dL", "A", None, None, None),
        (23, "ÓTIMO: abaixo de 100 mg/dL", "A", None, None, None),
        (24, "DESEJÁVEL: abaixo de 150 mg/dL", "A", 20, 120, "A"),
        (24, "DESEJÁVEL: abaixo de 90 mg/dL", "A", 0, 19, "A"),
        (25, "0,70 a 1,30 mg/dL", "M", None, None, None), (25, "0,60 a 1,10 mg/dL", "F", None, None, None),
        (26, "15 a 45 mg/dL", "A", None, None, None),
        (27, "4,0 a 5,6 %", "A", None, None, None),
        (31, "1,005 a 1,030", "A", None, None, None), (32, "5,0 a 7,0", "A", None, None, None),
        (33, "NEGATIVO", "A", None, None, None), (34, "NEGATIVO", "A", None, None, None),
        (35, "ATÉ 10.000 /mL", "A", None, None, None),
        (40, "0,45 a 4,50 µUI/mL", "A", 1, 120, "A"), (40, "0,70 a 6,00 µUI/mL", "A", 0, 11, "M"),
        (41, "NÃO REAGENTE", "A", None, None, None),
    ]
    s.insere("EX_VAL_NORMAIS", "ID_VAL_NORMAL, CD_EXAME, DE_VAL_NORMAL, SEXO, IDADE_INI, IDADE_FIM, TIPO_IDADE",
             *[(i + 1,) + v for i, v in enumerate(vn)])
    s.comentario("The adult reference of total cholesterol was lowered 90 days ago; older requests print the old one")
    s.insere("EX_VAL_NORMAIS_HIST", "ID_VAL_NORMAL_HIST, DATA, H_CD_EXAME, H_DE_VAL_NORMAL, H_SEXO, H_IDADE_INI, "
             "H_IDADE_FIM, H_TIPO_IDADE",
             (1, hoje(-90), 21, "DESEJÁVEL: abaixo de 200 mg/dL", "A", 20, 120, "A"))

    s.comentario("Exam requests and results")
    requisicoes = []  # header rows
    itens = []        # (unit, request, item, exam, state, released, released by, collected, external lab)
    comps = []        # (unit, request, item, component exam)
    resul = []        # (unit, request, item, exam, result, second value, highlight, bold)

    def requisicao(nr, nmat, dias, hora, req_unid, med, nf=None, **kw):
        requisicoes.append((5, nr, nmat, hoje(-dias), hora, hoje(-dias + 5), hoje(-dias), req_unid, nf, med,
                            1, 1, kw.get("situacao", "P"), kw.get("valor", 12.5), 0.0, kw.get("rn"), None,
                            "AM-%s" % nr[-5:], kw.get("suspeita")))

    def item(nr, n, exame, dias_coleta, situacao="P", liberado="S", resultados=(), externo=None):
        itens.append((5, nr, n, exame, situacao, liberado, 1 if liberado == "S" else None, hoje(-dias_coleta), externo))
        if not resultados:
            resultados = [(exame, None, None, None, None)]
        for ex, res, res2, dest, negrito in resultados:
            comps.append((5, nr, n, ex))
            if res is not None:
                resul.append((5, nr, n, ex, res, res2, dest, negrito, "N"))

    # citizen 1: two older requests (previous results), the current one released, one not yet released
    for chave_r, dias, glic, col, tg, creat, hba in (("A", 400, "98", "212", "180", "0,82", "5,9"),
                                                      ("B", 180, "104", "198", "162", "0,90", "6,1")):
        nr = req[chave_r]
        requisicao(nr, 1, dias, "07:10", 1, "0000001", situacao="I")
        item(nr, 1, 20, dias, "I", "S", [(20, glic, None, "*" if int(glic) > 99 else None, "S" if int(glic) > 99 else None)])
        item(nr, 2, 21, dias, "I", "S", [(21, col, None, "*" if int(col) >= 190 else None, None)])
        item(nr, 3, 24, dias, "I", "S", [(24, tg, None, "*", None)])
        item(nr, 4, 25, dias, "I", "S", [(25, creat, None, None, None)])
        item(nr, 5, 27, dias, "I", "S", [(27, hba, None, "*", "S")])
    nr = req["C"]
    requisicao(nr, 1, 7, "07:25", 1, "0000001", nf=ficha_demo, suspeita="CONTROLE DE DISLIPIDEMIA")
    item(nr, 1, 10, 6, resultados=[(11, "4,62", None, None, None), (12, "13,1", None, None, None),
                                   (13, "39,8", None, None, None), (14, "7.000", None, None, None),
                                   (15, "58", "4.060", None, None), (16, "265.000", None, None, None)])
    item(nr, 2, 20, 6, resultados=[(20, "101", None, "*", "S")])
    item(nr, 3, 21, 6, resultados=[(21, "189", None, None, None)])
    item(nr, 4, 22, 6, resultados=[(22, "52", None, None, None)])
    item(nr, 5, 23, 6, resultados=[(23, "108", None, "*", None)])
    item(nr, 6, 24, 6, resultados=[(24, "145", None, None, None)])
    item(nr, 7, 25, 6, resultados=[(25, "0,85", None, None, None)])
    item(nr, 8, 26, 6, resultados=[(26, "31", None, None, None)])
    item(nr, 9, 27, 6, resultados=[(27, "5,8", None, "*", "S")])
    item(nr, 10, 40, 6, resultados=[(40, "2,31", None, None, None)])
    nr = req["D"]
    requisicao(nr, 1, 1, "08:05", 1, "0000001")
    item(nr, 1, 30, 1, "P", "N", [(31, "1,020", None, None, None), (32, "6,0", None, None, None),
                                 (33, "NEGATIVO", None, None, None), (34, "NEGATIVO", None, None, None),
                                 (35, "6.000 /mL", None, None, None)])
    item(nr, 2, 41, 1, "C", "N")
    # other citizens (today's requests feed the dashboard)
    nr = req["E"]
    requisicao(nr, 13, 0, "07:40", 1, "0000001")
    item(nr, 1, 10, 0, "C", "N")
    item(nr, 2, 20, 0, "P", "S", [(20, "88", None, None, None)])
    item(nr, 3, 40, 0, "C", "N", externo=1)
    nr = req["F"]
    requisicao(nr, 16, 0, "08:10", 2, "0000002")
    item(nr, 1, 10, 0, "I", "S", [(11, "4,10", None, None, None), (12, "11,2", None, "*", "S"),
                                  (13, "34,0", None, "*", None), (14, "9.800", None, None, None),
                                  (15, "45", "4.410", None, None), (16, "310.000", None, None, None)])
    nr = req["G"]
    requisicao(nr, 3, 20, "09:00", 3, "0000004", suspeita="PRÉ-NATAL - 1º TRIMESTRE")
    item(nr, 1, 10, 19, "I", "S", [(11, "4,05", None, None, None), (12, "11,6", None, "*", None),
                                   (13, "35,1", None, None, None), (14, "8.200", None, None, None),
                                   (15, "62", "5.084", None, None), (16, "240.000", None, None, None)])
    item(nr, 2, 20, 19, "I", "S", [(20, "84", None, None, None)])
    item(nr, 3, 30, 19, "I", "S", [(31, "1,015", None, None, None), (32, "6,5", None, None, None),
                                   (33, "NEGATIVO", None, None, None), (34, "NEGATIVO", None, None, None),
                                   (35, "4.000 /mL", None, None, None)])
    nr = req["H"]
    requisicao(nr, 6, 2, "07:30", 1, "0000009")
    item(nr, 1, 20, 2, "P", "S", [(20, "132", None, "*", "S")])
    item(nr, 2, 27, 2, "P", "S", [(27, "7,4", None, "*", "S")])
    s.insere("EX_REQUISICAO", "CD_UNIDADE, NR_REQUI, NMATRICULA, DT_REQUER, HORA_REQUER, DT_ENTREGA, DT_COLETA, "
             "CD_UNIDADE_REQUER, NFICHA, CD_MEDICO, CD_PROF, CD_CONVENIO, FLAG_SITUACAO, VLR_TOTAL, VLR_PAGO, "
             "FLG_RN, ID_INTERNACAO, CD_AMOSTRA, SUSPEITA_CLINICA", *requisicoes)
    s.insere("EX_REQ_ITENS", "CD_UNIDADE, NR_REQUI, CD_ITEM, CD_EXAME, FLAG_SITUACAO, FLG_LIBERADO, CD_PROF_LIBEROU, "
             "DT_COLETA, CD_LAB_EXTERNO", *itens)
    s.insere("EX_REQ_EXAMES", "CD_UNIDADE, NR_REQUI, CD_ITEM, CD_EXAME", *comps)
    s.insere("EX_REQ_RESUL", "CD_UNIDADE, NR_REQUI, CD_ITEM, CD_EXAME, DE_RESULTADO, DE_RESULTADO2, FLAG_DESTACAR, "
             "FLAG_NEGRITO, FLAG_SUBLINHADO", *resul)

    # ----------------------------------------------------------------- vaccination
    s.comentario("National vaccination calendar (code 57 is left off the card of male patients)")
    pni_vacinas = [
        (15, "BCG", "BCG"), (9, "HEPATITE B", "HEP B"), (42, "PENTAVALENTE (DTP/HB/HIB)", "PENTA"),
        (22, "POLIOMIELITE INATIVADA (VIP)", "VIP"), (26, "PNEUMOCÓCICA 10 VALENTE", "PNEUMO 10"),
        (17, "ROTAVÍRUS HUMANO", "ROTAVÍRUS"), (27, "MENINGOCÓCICA C", "MENINGO C"),
        (6, "FEBRE AMARELA", "FEBRE AMAR"), (24, "TRÍPLICE VIRAL (SCR)", "TRÍP VIRAL"),
        (46, "DTP (TRÍPLICE BACTERIANA)", "DTP"), (50, "HEPATITE A", "HEP A"), (61, "VARICELA", "VARICELA"),
        (57, "HPV QUADRIVALENTE", "HPV"), (25, "DUPLA ADULTO (dT)", "dT"), (33, "INFLUENZA", "INFLUENZA"),
        (85, "COVID-19", "COVID-19"),
    ]
    s.insere("PNI_VACINA", "CD_VACINA, DE_VACINA, SG_VACINA", *pni_vacinas)
    s.insere("PNI_DOSE", "CD_DOSE, DE_DOSE",
             (1, "1ª DOSE"), (2, "2ª DOSE"), (3, "3ª DOSE"), (4, "DOSE ÚNICA"), (5, "1º REFORÇO"),
             (6, "2º REFORÇO"), (7, "DOSE AO NASCER"), (8, "REFORÇO"), (9, "DOSE"), (10, "DOSE ANUAL"))
    s.insere("PNI_FAIXA", "CD_FAIXA, DE_FAIXA, ANOS_ATE, MESES_ATE, DIAS_ATE",
             (1, "ATÉ 30 DIAS DE VIDA", 0, 0, 30), (2, "ATÉ 3 MESES", 0, 3, 0), (3, "ATÉ 7 MESES", 0, 7, 0),
             (4, "ATÉ 4 ANOS", 4, 0, 0), (5, "ATÉ 6 ANOS", 6, 0, 0), (6, "ATÉ 14 ANOS", 14, 0, 0),
             (7, "ATÉ 29 ANOS", 29, 0, 0), (8, "ATÉ 59 ANOS", 59, 0, 0))
    # vaccine, [(dose, recommended age, band)]
    calendario = [
        (15, [(4, "AO NASCER", 4)]),
        (9, [(7, "AO NASCER", 1)]),
        (42, [(1, "2 MESES", 5), (2, "4 MESES", 5), (3, "6 MESES", 5)]),
        (22, [(1, "2 MESES", 4), (2, "4 MESES", 4), (3, "6 MESES", 4)]),
        (26, [(1, "2 MESES", 4), (2, "4 MESES", 4), (8, "12 MESES", 4)]),
        (17, [(1, "2 MESES", 2), (2, "4 MESES", 3)]),
        (27, [(1, "3 MESES", 4), (2, "5 MESES", 4), (8, "12 MESES", 4)]),
        (6, [(9, "9 MESES", 8), (8, "4 ANOS", 8)]),
        (24, [(1, "12 MESES", 7), (2, "15 MESES", 7)]),
        (46, [(5, "15 MESES", 5), (6, "4 ANOS", 5)]),
        (50, [(4, "15 MESES", 4)]),
        (61, [(4, "4 ANOS", 5)]),
        (57, [(1, None, 6), (2, None, 6)]),
        (25, [(1, "A PARTIR DE 7 ANOS", None), (2, "60 DIAS APÓS A 1ª", None), (3, "60 DIAS APÓS A 2ª", None),
              (8, "A CADA 10 ANOS", None)]),
        (33, [(10, "A PARTIR DE 6 MESES", None)]),
    ]
    cart, det = [], []
    for ordem_v, (vac, doses) in enumerate(calendario, 1):
        for ordem_d, (dose, obs, faixa) in enumerate(doses, 1):
            cc = len(cart) + 1
            cart.append((cc, vac, dose, ordem_v, ordem_d))
            if vac == 57:
                det.append((cc, 1, 2, "MENINAS 9 A 14 ANOS", faixa))
                det.append((cc, 0, 2, "MENINOS 9 A 14 ANOS", faixa))
            else:
                det.append((cc, 2, 1, obs, faixa))
    s.insere("PNI_CARTEIRA", "CD_CARTEIRA, CD_VACINA, CD_DOSE, CD_ORDEM_VACINA, CD_ORDEM_DOSE", *cart)
    s.insere("PNI_CARTEIRA_DETALHE", "CD_CARTEIRA, CD_SEXO, CD_ALVO, DE_OBSER, CD_FAIXA", *det)
    pares = sorted({(v, d) for _, v, d, _, _ in cart} | {(9, 1), (9, 2), (9, 3), (85, 1), (85, 2), (85, 8)})
    s.insere("PNI_VACINA_DOSE", "CD_VACINA, CD_DOSE", *pares)

    s.comentario("The municipality's vaccines mapped to the national codes (rabies has no mapping)")
    cadvac = [
        # code, name, national vaccine, [(dose, label, interval days, national dose)]
        (1, "BCG", 15, [(1, "DU", 0, 4)]),
        (2, "HEPATITE B", 9, [(1, "D1", 0, 7), (2, "D2", 30, 2), (3, "D3", 180, 3)]),
        (3, "PENTAVALENTE", 42, [(1, "D1", 0, 1), (2, "D2", 60, 2), (3, "D3", 60, 3)]),
        (4, "VIP - POLIOMIELITE INATIVADA", 22, [(1, "D1", 0, 1), (2, "D2", 60, 2), (3, "D3", 60, 3)]),
        (5, "PNEUMOCÓCICA 10V", 26, [(1, "D1", 0, 1), (2, "D2", 60, 2), (3, "REF", 240, 8)]),
        (6, "ROTAVÍRUS", 17, [(1, "D1", 0, 1), (2, "D2", 60, 2)]),
        (7, "MENINGOCÓCICA C", 27, [(1, "D1", 0, 1), (2, "D2", 60, 2), (3, "REF", 210, 8)]),
        (8, "FEBRE AMARELA", 6, [(1, "DOSE", 0, 9), (2, "REF", 0, 8)]),
        (9, "TRÍPLICE VIRAL", 24, [(1, "D1", 0, 1), (2, "D2", 90, 2)]),
        (10, "DTP", 46, [(1, "REF1", 0, 5), (2, "REF2", 0, 6)]),
        (11, "HEPATITE A", 50, [(1, "DU", 0, 4)]),
        (12, "VARICELA", 61, [(1, "DU", 0, 4)]),
        (13, "HPV QUADRIVALENTE", 57, [(1, "D1", 0, 1), (2, "D2", 180, 2)]),
        (14, "DUPLA ADULTO (dT)", 25, [(1, "D1", 0, 1), (2, "D2", 60, 2), (3, "D3", 60, 3), (4, "REF", 3650, 8)]),
        (15, "INFLUENZA", 33, [(1, "ANUAL", 365, 10)]),
        (16, "COVID-19", 85, [(1, "D1", 0, 1), (2, "D2", 56, 2), (3, "REF", 120, 8)]),
        (17, "ANTIRRÁBICA HUMANA", None, [(1, "D1", 0, None), (2, "D2", 3, None), (3, "D3", 4, None), (4, "D4", 7, None)]),
    ]
    s.insere("CADVACINA", "CD_VACINA, DE_VACINA, QTD_DOSES, FLG_EXIGE_GRUPO, CD_PNI_VACINA",
             *[(c, n, len(ds), "N", p) for c, n, p, ds in cadvac])
    s.insere("CADVACINA_DOSES", "CD_VACINA, DOSE, ROTULO, INTERVALO, CD_PNI_DOSE",
             *[(c, d, rot, it, pd) for c, _, _, ds in cadvac for d, rot, it, pd in ds])
    s.insere("VACINA_CAMPANHA", "CD_CAMPANHA, DE_CAMPANHA",
             (1, "CAMPANHA NACIONAL CONTRA A INFLUENZA"), (2, "MULTIVACINAÇÃO"))

    s.comentario("Vaccinations: the son's first year (late second rotavirus dose), the mother's adult "
                 "record, a girl's HPV dose and today's influenza campaign")
    vac = []

    def vacina(nmat, cd, dose, data, lote, unid=2, fora=None, ok="S", campanha=None, esp="006", med="0000008"):
        vac.append((len(vac) + 1, unid, nmat, cd, dose, data, lote, ok, fora, None, esp, "0301100284", med, campanha))

    # the son, born 2025-05-20
    vacina(2, 1, 1, "2025-05-21", "BCG240117", unid=None, fora="S", esp=None, med=None)
    vacina(2, 2, 1, "2025-05-21", "HB24A0331", unid=None, fora="S", esp=None, med=None)
    vacina(2, 7, 1, "2025-08-21", "MNC2407B")
    vacina(2, 3, 2, "2025-09-22", "PTV24119")
    vacina(2, 4, 2, "2025-09-22", "VIP2409C")
    vacina(2, 5, 2, "2025-09-22", "PN10X882")
    vacina(2, 7, 2, "2025-10-20", "MNC2407B")
    vacina(2, 3, 3, "2025-11-21", "PTV24119")
    vacina(2, 8, 1, "2026-02-20", "FA250112")
    vacina(2, 9, 1, "2026-05-21", "SCR25077")
    vacina(2, 5, 3, "2026-05-21", "PN10X990")
    vacina(2, 7, 3, "2026-05-21", "MNC2511A")
    vacina(2, 9, 2, "2026-05-21", "SCR25077", ok="N")  # entered by mistake, not valid
    # the mother
    vacina(1, 14, 1, hoje(-3650), "DT140223", unid=1)
    vacina(1, 14, 2, hoje(-3590), "DT140223", unid=1)
    vacina(1, 14, 3, hoje(-3530), "DT140511", unid=1)
    vacina(1, 14, 4, hoje(-200), "DT250301", unid=1)
    vacina(1, 8, 1, hoje(-2900), "FA170804", unid=1)
    vacina(1, 9, 1, hoje(-2900), "SCR17102", unid=1)
    vacina(1, 2, 1, hoje(-1500), "HB21B0011", unid=1)
    vacina(1, 2, 2, hoje(-1470), "HB21B0011", unid=1)
    vacina(1, 2, 3, hoje(-1320), "HB21B0107", unid=1)
    vacina(1, 16, 1, hoje(-1400), "CV21F0045", unid=1)
    vacina(1, 16, 2, hoje(-1330), "CV21F0101", unid=1)
    vacina(1, 16, 3, hoje(-1100), "CV22B0020", unid=None, fora="S")
    vacina(1, 17, 1, hoje(-700), "RAB23P011", unid=4)
    vacina(1, 17, 2, hoje(-697), "RAB23P011", unid=4)
    vacina(1, 15, 1, hoje(-45), "FLU26A004", unid=1, campanha=1)
    # the girl of ten
    vacina(5, 13, 1, hoje(-60), "HPV26C031")
    vacina(5, 8, 1, "2017-04-10", "FA170301")
    # the elderly man and today's campaign
    vacina(4, 15, 1, hoje(-1), "FLU26A004", unid=3, campanha=1)
    for nmat in (36, 37, 38, 39):
        vacina(nmat, 15, 1, hoje(0), "FLU26A004", unid=1 + nmat % 3, campanha=1)
    vacina(40, 14, 4, hoje(0), "DT250301", unid=1)
    s.insere("VACINA", "CONTROLE, CD_UNIDADE, NMATRICULA, CD_VACINA, DOSE, DATA, LOTE, FLG_OK, FLG_FORA, NFICHA, "
             "CD_ESPEC, CD_PROCED, CD_MEDICO, CD_CAMPANHA", *vac)

    s.comentario("Vaccines recorded on the son's two-month attendance sheet (national codes)")
    nf = ficha(2, "2025-07-21", "09:00", 2, "0000008", "006", "005", FLG_TRIAGEM="S")
    s.insere("FICHAATENDIMENTO", ", ".join(fcols), tuple(fichas[-1][c] for c in fcols))
    s.insere("FICHAATENDIMENTO_VACINA", "CD_UNIDADE, NFICHA, CD_VACINA, CD_DOSE, DT_VACINA, DE_LOTE",
             (2, nf, 42, 1, None, "PTV24101"), (2, nf, 22, 1, None, "VIP2405A"), (2, nf, 26, 1, None, "PN10X871"),
             (2, nf, 17, 1, None, "ROT24066"))

    # ----------------------------------------------------------------- stock
    s.comentario("Products, balances per unit and batches (one product withdrawn from the web, one inactive)")
    produtos = [
        # code, name, unit, kind, active, on the web, long description, price
        ("001.001.001", "DIPIRONA SÓDICA 500 MG COMPRIMIDO", "CP", "ME", "T", None, None, 0.06),
        ("001.001.002", "PARACETAMOL 500 MG COMPRIMIDO", "CP", "ME", "T", None, None, 0.05),
        ("001.001.003", "AMOXICILINA 500 MG CÁPSULA", "CAP", "ME", "T", None,
         "Antibiótico: dispensado somente com receita médica retida (duas vias).", 0.21),
        ("001.001.004", "LOSARTANA POTÁSSICA 50 MG COMPRIMIDO", "CP", "ME", "T", None,
         "Medicamento de uso contínuo: apresente a receita e o Cartão SUS.", 0.08),
        ("001.001.005", "METFORMINA 850 MG COMPRIMIDO", "CP", "ME", "T", None, None, 0.09),
        ("001.001.006", "OMEPRAZOL 20 MG CÁPSULA", "CAP", "ME", "T", None, None, 0.07),
        ("001.001.007", "SINVASTATINA 20 MG COMPRIMIDO", "CP", "ME", "T", None, None, 0.10),
        ("001.001.008", "SALBUTAMOL 100 MCG AEROSSOL 200 DOSES", "FR", "ME", "T", None, None, 9.80),
        ("001.001.009", "INSULINA HUMANA NPH 100 UI/ML FRASCO 10 ML", "FR", "ME", "T", None,
         "Conservar entre 2 e 8 °C. Retirada na Farmácia Municipal Central.", 18.40),
        ("001.001.010", "HIDROCLOROTIAZIDA 25 MG COMPRIMIDO", "CP", "ME", "T", None, None, 0.03),
        ("001.001.011", "CLONAZEPAM 2 MG COMPRIMIDO", "CP", "ME", "T", "N",
         "Controlado (Portaria 344/98): consulta somente na farmácia.", 0.12),
        ("001.001.012", "CAPTOPRIL 25 MG COMPRIMIDO", "CP", "ME", "F", None, None, 0.04),
        ("002.001.001", "SERINGA DESCARTÁVEL 3 ML SEM AGULHA", "UN", "MA", "T", None, None, 0.18),
        ("002.001.002", "AGULHA HIPODÉRMICA 25 X 7", "UN", "MA", "T", None, None, 0.07),
        ("002.001.003", "GAZE ESTÉRIL 7,5 X 7,5 CM PACOTE COM 10", "PCT", "MA", "T", None, None, 0.45),
        ("002.001.004", "LUVA DE PROCEDIMENTO TAMANHO M CAIXA COM 100", "CX", "MA", "T", None, None, 21.90),
        ("002.001.005", "FITA REAGENTE PARA GLICEMIA CAPILAR", "UN", "MA", "T", None, None, 0.52),
        ("002.001.006", "ESPARADRAPO 10 CM X 4,5 M", "RL", "MA", "T", None, None, 4.30),
    ]
    s.insere("CADEST", "CADPRO, ID, DISC1, UNID1, DISCR1, FLG_ATIVO, TIPOPRO, FLG_ONDARIA",
             *[(c, i + 1, n, u, d, at, t, w) for i, (c, n, u, t, at, w, d, _) in enumerate(produtos)])
    preco = {p[0]: p[7] for p in produtos}
    # product, unit, batches [(batch, months to expiry, balance)]
    saldos = [
        ("001.001.001", 1, [("DIP24K03", 14, 1200), ("DIP25B11", 22, 800)]),
        ("001.001.001", 2, [("DIP25B11", 22, 650)]),
        ("001.001.001", 6, [("DIP25B11", 22, 5000), ("DIP25F02", 26, 3000)]),
        ("001.001.002", 1, [("PCT25A01", 18, 900)]),
        ("001.001.002", 3, [("PCT25A01", 18, 420)]),
        ("001.001.003", 6, [("AMX24J07", 2, 300), ("AMX25D19", 15, 1500)]),
        ("001.001.004", 1, [("LOS25C08", 20, 2400)]),
        ("001.001.004", 2, [("LOS25C08", 20, 1800)]),
        ("001.001.004", 3, [("LOS25E30", 24, 1200)]),
        ("001.001.004", 6, [("LOS25E30", 24, 9000)]),
        ("001.001.005", 6, [("MTF25A15", 12, 6000)]),
        ("001.001.005", 2, [("MTF25A15", 12, 1100)]),
        ("001.001.006", 6, [("OMP24L21", 9, 2500)]),
        ("001.001.007", 6, [("SIN25G04", 19, 3000)]),
        ("001.001.008", 6, [("SAL25H12", 16, 40)]),
        ("001.001.009", 6, [("INS25J01", 7, 85)]),
        ("001.001.009", 7, [("INS25J01", 7, 200)]),
        ("001.001.010", 1, [("HCT25B02", 21, 1500)]),
        ("001.001.011", 6, [("CLZ25A09", 17, 600)]),
        ("002.001.001", 1, [("SER25D10", 40, 500)]),
        ("002.001.001", 7, [("SER25D10", 40, 10000)]),
        ("002.001.002", 7, [("AGU25D12", 40, 12000)]),
        ("002.001.003", 7, [("GAZ25E01", 30, 2000)]),
        ("002.001.004", 1, [("LUV25F20", 36, 12)]),
        ("002.001.004", 7, [("LUV25F20", 36, 300)]),
        ("002.001.005", 2, [("FIT25C14", 10, 800)]),
        ("002.001.006", 7, [("ESP25B18", 28, 150)]),
    ]
    estoque, lotes = [], []
    for cad, u, ls in saldos:
        total = sum(q for _, _, q in ls)
        estoque.append((u, cad, total, total, round(total * preco[cad], 2)))
        for lote, meses, q in ls:
            lotes.append((u, cad, lote, Sql("DATEADD(%d MONTH TO CURRENT_DATE)" % meses), q))
    # a product whose balance ran out keeps its row with zero
    estoque.append((2, "001.001.006", 0, 0, 0.0))
    lotes.append((2, "001.001.006", "OMP24C02", Sql("DATEADD(-1 MONTH TO CURRENT_DATE)"), 0))
    s.insere("ESTOQUE", "CD_UNIDADE, CADPRO, QUAN2, QUAN3, VATO3", *estoque)
    s.insere("LOTE_UNIDADE", "CD_UNIDADE, CADPRO, LOTE, VALIDADE, ESTOQUE", *lotes)
    s.insere("CADEST_OUTROS", "CD_MEDICAMENTO, DESCRICAO", (1, "MEDICAMENTO NÃO PADRONIZADO"))

    s.comentario("Pharmacy and storeroom movements of today and the last days")
    s.insere("REQUISICAO", "CD_UNIDADE, ANO, NUMERO, DATAE, DATAS, TRANSF",
             (6, ano(0), 1, hoje(0), None, None), (6, ano(0), 2, None, hoje(0), None),
             (1, ano(0), 1, None, hoje(0), None), (7, ano(0), 1, hoje(-3), None, None),
             (1, ano(0), 2, hoje(0), None, 1))
    s.insere("ITENS", "CD_UNIDADE, ANO, NUMERO, ITEM, CADPRO, QUAN1, VATO1, QUAN2, VATO2",
             (6, ano(0), 1, 1, "001.001.004", 3000, 240.00, None, None),
             (6, ano(0), 1, 2, "001.001.001", 2000, 120.00, None, None),
             (6, ano(0), 2, 1, "001.001.004", None, None, 60, 4.80),
             (6, ano(0), 2, 2, "001.001.005", None, None, 90, 8.10),
             (1, ano(0), 1, 1, "001.001.001", None, None, 20, 1.20),
             (7, ano(0), 1, 1, "002.001.001", 5000, 900.00, None, None),
             (1, ano(0), 2, 1, "001.001.002", 300, 15.00, None, None))
    s.insere("TRANSFERENCIA", "ID, DATA", (1, hoje(0)), (2, hoje(-10)))

    # ----------------------------------------------------------------- signed documents
    s.comentario("Signed clinical documents with their protocols")
    rod = "Prefeitura Municipal de Ondaria - Secretaria Municipal de Saúde - documento assinado eletronicamente"
    nome1 = m1["NOME"]
    pdfs["ficha_atendimento"] = pdf("FICHA DE ATENDIMENTO", [
        "UBS CENTRO - DR. ALCIDES MONTEIRO", "",
        "Paciente: %s" % nome1, "Cartão SUS: %s" % m1["NCARTAO"],
        "Profissional: ANA PAULA FERREIRA LIMA - CRM 98231", "Especialidade: CLÍNICA GERAL", "",
        "Queixa: dor no peito aos esforços há três meses.",
        "Conduta: solicitados exames laboratoriais, ecocardiograma e",
        "encaminhamento à cardiologia. Orientações sobre alimentação.", "",
        "Protocolo de autenticação: %s" % prot["FA"]], rod)
    pdfs["atestado"] = pdf("ATESTADO MÉDICO", [
        "Atesto, para os devidos fins, que %s" % nome1,
        "esteve sob meus cuidados nesta data, devendo permanecer afastada",
        "de suas atividades por 1 (um) dia.", "", "CID: R07.2", "",
        "Ana Paula Ferreira Lima - CRM-SP 98231", "",
        "Protocolo de autenticação: %s" % prot["ATESTADO"]], rod)
    pdfs["receita"] = pdf("RECEITUÁRIO", [
        "Paciente: %s" % nome1, "",
        "Uso oral:", "1) Losartana potássica 50 mg -------- 30 comprimidos",
        "   Tomar 1 comprimido pela manhã.", "2) Sinvastatina 20 mg -------------- 30 comprimidos",
        "   Tomar 1 comprimido à noite.", "",
        "Ana Paula Ferreira Lima - CRM-SP 98231", "",
        "Protocolo de autenticação: %s" % prot["RECEITA"]], rod)
    pdfs["guia"] = pdf("GUIA DE ENCAMINHAMENTO Nº 101", [
        "Paciente: %s" % nome1, "Cartão SUS: %s" % m1["NCARTAO"],
        "Origem: UBS CENTRO - DR. ALCIDES MONTEIRO",
        "Destino: CENTRO DE ESPECIALIDADES MÉDICAS DE ONDARIA",
        "Especialidade: CARDIOLOGIA    Prioridade: PRIORITÁRIA", "",
        "Resumo: dor precordial aos esforços há 3 meses.", "Hipótese: angina estável?", "",
        "Ana Paula Ferreira Lima - CRM-SP 98231", "",
        "Protocolo de autenticação: %s" % prot["GUIA"]], rod)
    pdfs["ficha_flores"] = pdf("FICHA DE ATENDIMENTO", [
        "UBS JARDIM DAS FLORES", "",
        "Paciente: %s" % pessoa[5]["NOME"], "Profissional: RICARDO TAVARES DE MOURA - CRM 104552",
        "Especialidade: PEDIATRIA", "", "Consulta de puericultura. Crescimento adequado.", "",
        "Protocolo de autenticação: %s" % prot["FA2"]], rod)
    s.insere("DOCUMENTO_PROTOCOLO", "CD_PROTOCOLO, ORIGEM, DATA",
             (prot["FA"], "FICHAATENDIMENTO_PDF", momento(-40, "07:40")),
             (prot["ATESTADO"], "ATESTADO_PDF", momento(-40, "07:45")),
             (prot["RECEITA"], "RECEITA_PDF", momento(-40, "07:50")),
             (prot["GUIA"], "ENCAMINHAMENTO_PDF", momento(-35, "10:00")),
             (prot["FA2"], "FICHAATENDIMENTO_PDF", momento(-20, "08:40")))
    cert = "ICP-BRASIL A3 0000001-ANA PAULA FERREIRA LIMA"
    s.insere("FICHAATENDIMENTO_PDF", "NFICHA, CD_UNIDADE, CD_USUARIO, DATA, CD_PROTOCOLO, PDF_ARQUIVO, PDF_CERTIFICADO",
             (ficha_demo, 1, 1, momento(-40, "07:40"), prot["FA"], pdfs["ficha_atendimento"], cert),
             (ficha_flores, 2, 1, momento(-20, "08:40"), prot["FA2"], pdfs["ficha_flores"], None))
    s.insere("ATESTADO_PDF", "NFICHA, CD_UNIDADE, CD_ATESTADO, CD_USUARIO, DATA, CD_PROTOCOLO, PDF_ARQUIVO, PDF_CERTIFICADO",
             (ficha_demo, 1, 1, 1, momento(-40, "07:45"), prot["ATESTADO"], pdfs["atestado"], cert))
    s.insere("RECEITA_PDF", "CD_RECEITA, ANO_RECEITA, CD_UNIDADE, NFICHA, CD_USUARIO, DATA, CD_PROTOCOLO, PDF_ARQUIVO, PDF_CERTIFICADO",
             (1, ano(-40), 1, ficha_demo, 1, momento(-40, "07:50"), prot["RECEITA"], pdfs["receita"], None))
    s.insere("ENCAMINHAMENTO_PDF", "ID_GUIA_ENCA, CD_UNIDADE, CD_USUARIO, DATA, CD_PROTOCOLO, PDF_ARQUIVO, PDF_CERTIFICADO",
             (101, 1, 1, momento(-35, "10:00"), prot["GUIA"], pdfs["guia"], cert))
    s.insere("USUARIO_CERTIFICADO", "CR_ID, CR_TIPO, CD_USUARIO, CR_VENCIMENTO, CR_CERTIFICADORA, CR_SERIAL, "
             "CR_NOME_RAZAO, CR_CPF_CNPJ, CR_ARQUIVO",
             ("0000001-ANA PAULA FERREIRA LIMA", "A3", 1, "31/12/2027", "AC DEMONSTRAÇÃO ONDARIA", "5A1F0C33",
              "ANA PAULA FERREIRA LIMA", cpf_valido("731264590"), None))

    # ----------------------------------------------------------------- key counters
    s.comentario("Key counters: new keys continue after the highest of the demonstration")
    for tabela, coluna in (("AGENDA", "CD_AGENDA"), ("CADSOCIAL", "NMATRICULA"), ("ENCAMINHAMENTO", "ID_GUIA_ENCA"),
                           ("ENCA_HISTORICO", "ID_ENCA_HISTORICO"), ("VACINA", "CONTROLE"),
                           ("DOCUMENTO_ANEXO", "ID_ANEXO"), ("AUSENCIA_PROF", "ID_AUSENCIA"),
                           ("EX_VAL_NORMAIS", "ID_VAL_NORMAL"), ("EX_VAL_NORMAIS_HIST", "ID_VAL_NORMAL_HIST"),
                           ("SPN_GESTACAO", "CD_GESTACAO"), ("INTERNACAO", "ID_INTERNACAO"),
                           ("AGENDATRANSP", "CD_AGENDATRANSP"), ("USUARIOS", "CODIGO"), ("CADUNI", "CD_UNIDADE"),
                           ("TRANSFERENCIA", "ID"), ("PRODUCAO", "NPRODUCAO"), ("COLETIVA", "NCOLETIVA"),
                           ("VS_ESTABELECIMENTO", "CD_ESTABELECIMENTO")):
        s.bruto("INSERT INTO PK (TABELA, ID) SELECT '%s', MAX(%s) FROM %s" % (tabela, coluna, tabela))
    s.bruto("INSERT INTO PK (TABELA, ID) SELECT 'FA-' || LPAD(CD_UNIDADE, 7, '0'), MAX(NFICHA) "
            "FROM FICHAATENDIMENTO GROUP BY CD_UNIDADE")
    s.bruto("COMMIT")
    return s.texto(), pdfs


# --------------------------------------------------------------------------- photo database

def gera_fotos():
    s = Script()
    s.linhas += ["/*",
                 " * Demonstration data of the photo and attachment database (ORVO_FOTOS.FDB).",
                 " * Generated by scripts/gera_demo.py. ANEXOS rows belong to the DOCUMENTO_ANEXO rows of",
                 " * the main database under the same ID_ANEXO: 1 is the signature image of laboratory",
                 " * professional 1, 2 an electrocardiogram attached to referral guide 102.",
                 " */"]
    anexo = pdf("ELETROCARDIOGRAMA - LAUDO", [
        "Paciente: MARIA DA CONCEIÇÃO SILVA SANTOS", "",
        "Ritmo sinusal, frequência cardíaca de 78 bpm.", "Eixo elétrico normal. Sem alterações de repolarização.",
        "", "Conclusão: eletrocardiograma dentro dos limites da normalidade.", "",
        "Pronto Atendimento Municipal de Ondaria"], "Documento anexado à guia de encaminhamento 102")
    s.comentario("Attachments")
    s.insere("ANEXOS", "ID_ANEXO, ANEXO", (1, png_assinatura()), (2, anexo))
    s.comentario("Photo of citizen 1")
    s.insere("FOTOS", "NMATRICULA, FOTO", (1, png_foto()))
    s.bruto("COMMIT")
    return s.texto(), {"anexo_ecg": anexo}


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--saida", default=os.path.join(RAIZ, "db"), help="folder of the SQL files (default db/)")
    ap.add_argument("--pdfs", help="also write every embedded PDF into this folder")
    a = ap.parse_args()
    texto_main, pdfs = gera_main()
    texto_fotos, pdfs_fotos = gera_fotos()
    pdfs.update(pdfs_fotos)
    for nome, texto in (("demo_main.sql", texto_main), ("demo_fotos.sql", texto_fotos)):
        with open(os.path.join(a.saida, nome), "w", encoding="utf-8", newline="\n") as f:
            f.write(texto)
    if a.pdfs:
        os.makedirs(a.pdfs, exist_ok=True)
        for nome, dados in sorted(pdfs.items()):
            with open(os.path.join(a.pdfs, nome + ".pdf"), "wb") as f:
                f.write(dados)
    return 0


if __name__ == "__main__":
    sys.exit(main())
