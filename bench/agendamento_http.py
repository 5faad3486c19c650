#!/usr/bin/env python3
"""Bookings through HTTP, as a citizen's browser makes them: a page load of the appointment
service, the identification (card number, birth date, then the CPF), the speciality, unit and
professional lists, "Agendar", "Sim" to the confirmation and "Não" to the receipt. Each booking
is a citizen of its own; the workers spread over the vacancies offered (several days).

  python3 bench/agendamento_http.py <base url> <citizens file> <bookings> <workers>

The citizens file holds "cns;dd/mm/yyyy;cpf" lines (bench/agendamento.sh writes it). Prints the
bookings per second over the run's wall time and the p50/p99 of the whole booking (eight
requests) and of the confirmation alone (the save), and the failures, if any, with their text.
"""
import html
import http.client
import json
import os
import queue
import re
import sys
import threading
import time
import urllib.parse

base = urllib.parse.urlsplit(sys.argv[1])
cidadaos = queue.Queue()
for linha in open(sys.argv[2], encoding="utf-8"):
    partes = linha.strip().split(";")
    if len(partes) == 3:
        cidadaos.put(partes)
total = int(sys.argv[3])
trabalhadores = int(sys.argv[4])

FORM = "frmServico_Agenda_Consultas"
CAIXA = re.compile(r'class="mensagem"[^>]*>(.*?)</div>', re.S)
BOTAO_RESPOSTA = re.compile(r'hx-vals="([^"]*&quot;_k&quot;[^"]*)"[^>]*>([^<]*)<')


class Navegador:
    """One browser tab: its cookies and the page's session key, on a kept-alive connection."""

    def __init__(self):
        self.conexao = http.client.HTTPConnection(base.hostname, base.port, timeout=60)
        self.cookies = {}
        self.chave = None

    def _pede(self, metodo, alvo, corpo=None, cabecalhos=None):
        h = dict(cabecalhos or {})
        if self.cookies:
            h["Cookie"] = "; ".join(f"{k}={v}" for k, v in self.cookies.items())
        for tentativa in range(2):
            try:
                self.conexao.request(metodo, alvo, corpo, h)
                r = self.conexao.getresponse()
                texto = r.read().decode("utf-8", "replace")
                break
            except (http.client.HTTPException, ConnectionError):
                # A kept-alive connection the other side closed: once more on a new one.
                self.conexao.close()
                if tentativa:
                    raise
        for k, v in r.getheaders():
            if k.lower() == "set-cookie":
                nome, _, resto = v.partition("=")
                self.cookies[nome] = resto.split(";")[0]
            elif k.lower() == "x-ondaria-sessao":
                self.chave = v
        return r.status, texto

    def abre(self):
        status, texto = self._pede("GET", "/?tela=AGENDA")
        m = re.search(r"X-Ondaria-Sessao&quot;:&quot;([0-9a-f]+)", texto)
        if status != 200 or not m:
            raise RuntimeError(f"página: {status}")
        self.chave = m.group(1)

    def evento(self, **campos):
        status, texto = self._pede("POST", "/ev", urllib.parse.urlencode(campos), {
            "X-Ondaria-Sessao": self.chave, "HX-Request": "true",
            "Content-Type": "application/x-www-form-urlencoded"})
        if status != 200:
            raise RuntimeError(f"evento {campos.get('_c') or campos.get('_e')}: {status}")
        return texto


def mensagens(texto):
    return [re.sub(r"\s+", " ", html.unescape(re.sub(r"<[^>]*>", " ", m))).strip() for m in CAIXA.findall(texto)]


def responde(nav, texto, botao):
    for vals, rotulo in BOTAO_RESPOSTA.findall(texto):
        if rotulo.strip() == botao:
            campos = {k: str(v) for k, v in json.loads(html.unescape(vals)).items()}
            return nav.evento(**campos)
    raise RuntimeError(f"sem o botão {botao}: {mensagens(texto)}")


def agenda(nav, cns, nascimento, cpf, vaga):
    nav.abre()
    nav.evento(_f="MainForm", _c="pmnTopo", _e="acao", _a="ondariaIdentificacao")
    ident = dict(_f="frmServico_Identificacao", _c="btnConfirmar", _e="click", edCNS=cns, edNascimento=nascimento)
    nav.evento(**ident)
    t = nav.evento(**ident, edConferir=cpf)
    if not any(m.startswith("Bem-vindo") for m in mensagens(t)):
        raise RuntimeError(f"identificação: {mensagens(t)}")
    # The first speciality (its list opens with "Escolha"), and the first unit and professional.
    escolha = {}
    for lista, valor in (("cbEspecialidade", "1"), ("cbUnidade", "0"), ("cbProfissional", "0")):
        escolha[lista] = valor
        nav.evento(_f=FORM, _c=lista, _e="change", **escolha)
    escolha["cbVaga"] = str(vaga)
    t = nav.evento(_f=FORM, _c="btnAgendar", _e="click", **escolha)
    inicio = time.perf_counter()
    t = responde(nav, t, "Sim")
    salvar = time.perf_counter() - inicio
    if not any(m.startswith("Deseja imprimir comprovante") for m in mensagens(t)):
        raise RuntimeError(f"confirmação: {mensagens(t)}")
    t = responde(nav, t, "Não")
    if "Agendamento realizado com sucesso!" not in mensagens(t):
        raise RuntimeError(f"conclusão: {mensagens(t)}")
    return salvar


duracoes, salvamentos, falhas = [], [], []
trava = threading.Lock()
feitos = 0


def trabalha(indice):
    global feitos
    nav = Navegador()
    # The workers spread over the vacancies (days) the list offers.
    vaga = indice % int(os.environ.get("ONDARIA_BENCH_VAGAS", "4"))
    while True:
        with trava:
            if feitos >= total:
                return
            feitos += 1
        try:
            cns, nascimento, cpf = cidadaos.get_nowait()
        except queue.Empty:
            return
        inicio = time.perf_counter()
        try:
            salvar = agenda(nav, cns, nascimento, cpf, vaga)
            with trava:
                duracoes.append(time.perf_counter() - inicio)
                salvamentos.append(salvar)
        except Exception as e:  # noqa: BLE001 - counted and shown
            with trava:
                falhas.append(str(e))
            nav = Navegador()


def quantil(xs, q):
    xs = sorted(xs)
    return xs[min(len(xs) - 1, int(q * len(xs)))] * 1000 if xs else 0


t0 = time.perf_counter()
threads = [threading.Thread(target=trabalha, args=(i,)) for i in range(trabalhadores)]
for t in threads:
    t.start()
for t in threads:
    t.join()
segundos = time.perf_counter() - t0
print(f"agendamentos: {len(duracoes)} em {segundos:.1f} s = {len(duracoes) / segundos:.1f}/s; "
      f"agendamento inteiro p50 {quantil(duracoes, .5):.0f} ms p99 {quantil(duracoes, .99):.0f} ms; "
      f"confirmação (gravação) p50 {quantil(salvamentos, .5):.0f} ms p99 {quantil(salvamentos, .99):.0f} ms; "
      f"falhas {len(falhas)}")
for f in sorted(set(falhas))[:5]:
    print("  falha:", f)
