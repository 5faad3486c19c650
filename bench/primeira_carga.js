// The first page on a phone, fast and over a throttled mobile link, through Chromium's DevTools
// protocol: bytes transferred and time to first paint of a launch, and the time from a tap to
// its result for each step of a booking (median of 5 runs).
// Usage: node bench/primeira_carga.js [ondaria binary] [runs=5]
"use strict";
const { chromium } = require("playwright-core");
const { spawn, execFileSync } = require("child_process");
const fs = require("fs");
const os = require("os");
const path = require("path");

const BIN = path.resolve(process.argv[2] || "build/ondaria");
const RODADAS = Number(process.argv[3] || 5);
const CHROMIUM = process.env.CHROMIUM || "/usr/bin/chromium";
// 1.6 Mbit/s down, 750 kbit/s up, 150 ms round trip: a slow mobile link.
const LENTO = { offline: false, latency: 150, downloadThroughput: 1.6e6 / 8, uploadThroughput: 750e3 / 8 };

const raiz = fs.mkdtempSync(path.join(os.tmpdir(), "ondaria-carga-"));
const env = Object.assign({}, process.env, { ONDARIA_SERVIDOR_PORTA: "0" });
delete env.ONDARIA_CONFIG;

function servidor() {
  return new Promise((resolve, reject) => {
    const proc = spawn(BIN, ["serve"], { cwd: raiz, env, stdio: ["ignore", "pipe", "pipe"] });
    let saida = "";
    const tempo = setTimeout(() => reject(new Error("o servidor não iniciou: " + saida)), 60000);
    proc.stdout.on("data", (d) => {
      saida += d;
      const base = /Ondaria em (http:\/\/[^\s]+)/.exec(saida);
      const lanc = /(http:\/\/\S+\?user=[0-9A-F]+)/.exec(saida);
      if (base && lanc) { clearTimeout(tempo); resolve({ proc, base: base[1], lancamento: lanc[1] }); }
    });
  });
}

const mediana = (v) => { const s = [...v].sort((a, b) => a - b); return s[Math.floor(s.length / 2)]; };

/// One cold load of a launch address: bytes on the wire, requests and first paint.
async function carga(browser, url, rede) {
  const ctx = await browser.newContext({ viewport: { width: 360, height: 740 }, isMobile: true, hasTouch: true });
  const page = await ctx.newPage();
  const cdp = await ctx.newCDPSession(page);
  await cdp.send("Network.enable");
  await cdp.send("Network.setCacheDisabled", { cacheDisabled: true });
  if (rede) await cdp.send("Network.emulateNetworkConditions", rede);
  let bytes = 0, pedidos = 0;
  cdp.on("Network.loadingFinished", (e) => { bytes += e.encodedDataLength; pedidos++; });
  await page.goto(url, { waitUntil: "load", timeout: 120000 });
  await page.waitForTimeout(300);
  const pintura = await page.evaluate(() => {
    const p = performance.getEntriesByType("paint").find((e) => e.name === "first-contentful-paint") ||
      performance.getEntriesByType("paint").find((e) => e.name === "first-paint");
    return p ? p.startTime : NaN;
  });
  const carregou = await page.evaluate(() => performance.getEntriesByType("navigation")[0].loadEventEnd);
  await ctx.close();
  return { bytes, pedidos, pintura, carregou };
}

const CIDADAOS = [
  ["898001012345671", "12/04/1985", "286.154.937-82"],
  ["700309981234518", "03/09/1998", "417.302.658-71"],
  ["700120419850000", "12/04/1985", "735.204.118-46"],
  ["835849644527638", "21/11/1960", "983.575.959-60"],
  ["730290794037180", "06/05/2013", "(18)93371-7591"],
];

/// Waits for htmx to be idle.
const parado = (page) => page.waitForFunction(() => !document.querySelector(".htmx-request, .htmx-added, .htmx-settling"));

async function tempo(page, acao, pronto) {
  await parado(page);
  const ini = Date.now();
  await acao();
  await pronto();
  return Date.now() - ini;
}

/// A booking over the throttled link, identified beforehand; the time of each tap to its result.
async function agendamento(browser, srv, cidadao) {
  const ctx = await browser.newContext({ viewport: { width: 360, height: 740 }, isMobile: true, hasTouch: true });
  const page = await ctx.newPage();
  await page.goto(srv.base + "?tela=AGENDA");
  await page.getByLabel("Especialidade", { exact: true }).locator("option", { hasText: "CLÍNICA GERAL" }).waitFor({ state: "attached" });
  // Identified first (not measured).
  await parado(page);
  await page.evaluate(() => window.htmx.ajax("POST", "/ev", { source: document.body, swap: "none",
    values: { _f: "MainForm", _c: "pmnTopo", _e: "acao", _a: "ondariaIdentificacao" } }));
  const d = page.getByRole("dialog", { name: ".: Identificação" });
  await d.waitFor();
  const [cns, nasc, conf] = cidadao;
  await d.getByLabel("Informe o seu CNS (Cartão SUS)*").pressSequentially(cns);
  await d.getByLabel("Informe o seu Nascimento").pressSequentially(nasc);
  await d.getByRole("button", { name: "Confirmar" }).click();
  await page.locator("#mensagens .caixa-fundo:visible button").click();
  await parado(page);
  await d.getByLabel(/^(Digite seu (CPF|celular)|Dado de confirmação)$/).pressSequentially(conf.replace(/\D/g, ""));
  await d.getByRole("button", { name: "Confirmar" }).click();
  await page.locator("#mensagens .caixa-fundo:visible button").click();
  await d.waitFor({ state: "detached" });

  const cdp = await ctx.newCDPSession(page);
  await cdp.send("Network.enable");
  await cdp.send("Network.emulateNetworkConditions", LENTO);
  const t = {};
  const lista = (r) => page.getByLabel(r, { exact: true });
  const opcoes = (r) => lista(r).locator("option").nth(1).waitFor({ state: "attached" });
  t["Especialidade → locais"] = await tempo(page, () => lista("Especialidade").selectOption({ label: "CLÍNICA GERAL" }), () => opcoes("Local de Atendimento"));
  t["Local → profissionais"] = await tempo(page, () => lista("Local de Atendimento").selectOption({ index: 1 }), () => opcoes("Profissional"));
  t["Profissional → vagas"] = await tempo(page, () => lista("Profissional").selectOption({ index: 1 }), () => opcoes("Vaga"));
  await lista("Vaga").selectOption({ index: 1 });
  const caixa = () => page.locator("#mensagens .caixa-fundo:visible").last();
  t["Agendar → pergunta"] = await tempo(page, () => page.getByRole("button", { name: "Agendar" }).click(), () => caixa().waitFor());
  let id = await caixa().getAttribute("id");
  t["Sim → pergunta do comprovante"] = await tempo(page, () => page.locator("#" + id).getByRole("button", { name: "Sim" }).click(),
    () => page.locator("#mensagens .caixa-fundo:visible:not(#" + id + ")").waitFor());
  id = await caixa().getAttribute("id");
  t["Sim → comprovante"] = await tempo(page, () => page.locator("#" + id).getByRole("button", { name: "Sim" }).click(),
    () => page.getByRole("dialog", { name: "Visualizar Relatório" }).waitFor());
  t["Sair → mensagem de sucesso"] = await tempo(page,
    () => page.getByRole("dialog", { name: "Visualizar Relatório" }).getByRole("button", { name: "Sair" }).click(),
    () => page.getByText("Agendamento realizado com sucesso!").waitFor());
  await ctx.close();
  return t;
}

(async () => {
  execFileSync(BIN, ["create-databases"], { cwd: raiz, env, stdio: "pipe" });
  const srv = await servidor();
  const browser = await chromium.launch({ executablePath: CHROMIUM, args: ["--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage"] });
  try {
    for (const [nome, rede] of [["rápida", null], ["1,6 Mbit/s, 150 ms", LENTO]]) {
      const r = [];
      for (let i = 0; i < RODADAS; i++) r.push(await carga(browser, srv.lancamento, rede));
      console.log(`primeira página (${nome}): ${Math.round(mediana(r.map((x) => x.bytes)) / 1024)} KiB em ${r[0].pedidos} pedidos, ` +
        `primeira pintura ${Math.round(mediana(r.map((x) => x.pintura)))} ms, load ${Math.round(mediana(r.map((x) => x.carregou)))} ms (mediana de ${RODADAS})`);
    }
    const passos = {};
    for (let i = 0; i < Math.min(RODADAS, CIDADAOS.length); i++) {
      const t = await agendamento(browser, srv, CIDADAOS[i]);
      for (const [k, v] of Object.entries(t)) (passos[k] = passos[k] || []).push(v);
    }
    console.log("agendamento no enlace lento, do toque ao resultado (mediana de " + RODADAS + "):");
    for (const [k, v] of Object.entries(passos)) console.log(`  ${k}: ${mediana(v)} ms  [${v.join(", ")}]`);
  } finally {
    await browser.close();
    srv.proc.kill("SIGTERM");
    await new Promise((r) => srv.proc.on("exit", r));
    fs.rmSync(raiz, { recursive: true, force: true });
  }
})().catch((e) => { console.error(e); process.exit(1); });
