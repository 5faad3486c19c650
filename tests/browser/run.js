// Browser tests: the real program serving fresh demo databases on 127.0.0.1, driven through
// Debian's Chromium. Usage: node tests/browser/run.js <ondaria binary> [filter]
"use strict";
const { chromium } = require("playwright-core");
const { spawn, execFileSync } = require("child_process");
const fs = require("fs");
const os = require("os");
const path = require("path");
const assert = require("assert");

const BIN = path.resolve(process.argv[2] || "build/ondaria");
const FILTRO = process.argv[3] || "";
const CHROMIUM = process.env.CHROMIUM || "/usr/bin/chromium";

// The tests run on exactly what the README's serve command (scripts/serve.sh) makes: its
// ondaria commands, as it runs them, in a folder of their own with the default settings. Only
// the port differs (any free one).
const raiz = fs.mkdtempSync(path.join(os.tmpdir(), "ondaria-browser-"));
const dados = path.join(raiz, "var", "VELTO", "DADOS");
const arquivos = path.join(raiz, "var", "files") + "/";

function comandosDoServe() {
  const texto = fs.readFileSync(path.join(__dirname, "..", "..", "scripts", "serve.sh"), "utf8");
  const comandos = [];
  for (const linha of texto.split("\n")) {
    const m = /^\s*(?:exec\s+)?\.\/build\/ondaria\s+(.*)$/.exec(linha);
    if (!m) continue;
    const args = m[1].trim().split(/\s+/).filter((a) => a !== '"$@"');
    if (args.some((a) => a.includes("$"))) throw new Error("serve.sh: comando com variável: " + linha);
    comandos.push(args);
  }
  if (comandos.length !== 2 || comandos[0][0] !== "create-databases" || comandos[1][0] !== "serve")
    throw new Error("serve.sh: esperados create-databases e serve, achados " + JSON.stringify(comandos));
  return { criar: comandos[0], servir: comandos[1] };
}
const SERVE = comandosDoServe();

// The embedded engine's root that the server writes (the default setting, under the folder it
// runs in): isql-fb runs in the same shared mode.
const motor = path.join(raiz, "var", "firebird");

function ambiente(extra) {
  // The log at its most detailed level: the check for secrets sees every line there is.
  const env = Object.assign({}, process.env, { ONDARIA_SERVIDOR_PORTA: "0", ONDARIA_LOG_NIVEL: "depuracao" }, extra || {});
  // Nothing of the caller's own installation leaks in.
  delete env.ONDARIA_CONFIG;
  for (const k of Object.keys(env)) if (k.startsWith("ONDARIA_CAMINHOS_")) delete env[k];
  return env;
}

/// Runs SQL on the demo's main database (the server opens it embedded too; Firebird shares it).
function sql(texto) {
  const arq = path.join(raiz, "script.sql");
  fs.writeFileSync(arq, texto + "\ncommit;\n");
  const env = Object.assign({}, process.env, fs.existsSync(motor) ? { FIREBIRD: motor } : {});
  execFileSync("isql-fb", ["-q", "-user", "SYSDBA", "-password", "masterkey", "-i", arq, path.join(dados, "ORVO.FDB")],
    { stdio: "pipe", env });
}

// The log of every server of the run (their standard error), checked at the end for secrets.
let logServidor = "";

// Every secret the browsers sent or were given, looked for in that log at the end: session keys
// and cookies, launch parameters, and what was typed in forms that looks like a card number, a
// CPF or a web key (with and without its punctuation). The database password too.
const segredos = new Set(["masterkey"]);
function anotaValor(v) {
  if (!v) return;
  const digitos = v.replace(/\D/g, "");
  if (digitos.length === 15 || digitos.length === 11) {
    segredos.add(v.trim());
    segredos.add(digitos);
  } else if (/^[0-9A-Fa-f]{12,}$/.test(v.trim())) segredos.add(v.trim());
}
function vigia(ctx) {
  ctx.on("request", (req) => {
    const k = req.headers()["x-ondaria-sessao"];
    if (k) segredos.add(k);
    const u = new URL(req.url()).searchParams.get("user");
    if (u) segredos.add(u);
    const corpo = req.postData();
    if (corpo && /application\/x-www-form-urlencoded/.test(req.headers()["content-type"] || ""))
      for (const [, v] of new URLSearchParams(corpo)) anotaValor(v);
  });
  ctx.on("response", async (resp) => {
    try {
      for (const h of await resp.headersArray()) {
        if (/^x-ondaria-sessao$/i.test(h.name)) segredos.add(h.value);
        const m = /^set-cookie$/i.test(h.name) && /ondaria_sessao=([^;]+)/.exec(h.value);
        if (m && m[1]) segredos.add(m[1]);
      }
    } catch (e) { /* the page went away */ }
  });
}

// The server of the README's serve command, in the test folder (or in the folder `pasta`, an
// installation of a test's own).
function iniciaServidor(extra, pasta) {
  return new Promise((resolve, reject) => {
    const proc = spawn(BIN, SERVE.servir, { cwd: pasta || raiz, env: ambiente(extra), stdio: ["ignore", "pipe", "pipe"] });
    let saida = "";
    let erro = "";
    const tempo = setTimeout(() => reject(new Error("o servidor não iniciou: " + saida + erro)), 30000);
    proc.stderr.on("data", (d) => { erro += d; logServidor += d; });
    proc.stdout.on("data", (d) => {
      saida += d;
      const base = /Ondaria em (http:\/\/[^\s]+)/.exec(saida);
      const lanc = /(http:\/\/\S+\?user=[0-9A-F]+)/.exec(saida);
      if (base && lanc) {
        clearTimeout(tempo);
        proc.removeAllListeners("exit");
        resolve({ proc, base: base[1], lancamento: lanc[1], para: () => new Promise((r) => { proc.on("exit", r); proc.kill("SIGTERM"); }) });
      }
    });
    proc.on("exit", (c) => reject(new Error("o servidor terminou (" + c + "): " + erro)));
  });
}

// --- helpers --------------------------------------------------------------------------------

const { caixa, mensagem, menu, abreIdentificacao, responde, htmxParado, escolhe, preenche } = require("./ajudantes");

// --- tests ----------------------------------------------------------------------------------

const testes = [];
function teste(nome, fn) { testes.push({ nome, fn }); }

teste("lançamento sem parâmetros ou com usuário inválido é recusado", async ({ browser, srv }) => {
  for (const url of [srv.base, srv.base + "?user=ABCDEF", srv.base + "?user="]) {
    const ctx = await browser.newContext();
    const page = await ctx.newPage();
    await page.goto(url);
    await page.getByText("O módulo Ondaria só poderá ser executado pelo módulo principal.").waitFor();
    assert.strictEqual(await page.locator("#f-MainForm").count(), 0);
    await ctx.close();
  }
});

teste("registro de usuário com banco fora da instalação é recusado", async ({ browser, srv }) => {
  const saida = execFileSync(BIN, ["launch-url", "--dir", "/tmp/outro-lugar"], { env: ambiente() }).toString();
  const url = /(http:\/\/\S+\?user=[0-9A-F]+)/.exec(saida)[1].replace(/^http:\/\/[^/]+\//, srv.base);
  const ctx = await browser.newContext();
  const page = await ctx.newPage();
  await page.goto(url);
  await page.getByText("O módulo Ondaria só poderá ser executado pelo módulo principal.").waitFor();
  await ctx.close();
});

teste("lançamento pelo sistema principal mostra a barra, os menus e a versão", async ({ browser, srv }) => {
  const ctx = await browser.newContext();
  const page = await ctx.newPage();
  await page.goto(srv.lancamento);
  await page.getByText("PREFEITURA MUNICIPAL DE ONDARIA").waitFor();
  await page.getByText("Módulo Ondaria", { exact: true }).waitFor();
  assert.match(await page.locator("#MainForm-lblVersion").innerText(), /^Versão: .* - Framework: /);
  const arvore = page.getByRole("tree");
  for (const n of ["Consultas", "Dashboard", "Estoque", "Autentica Assinatura", "Serviços", "Identificar-me",
    "Vagas para Consulta", "Resultados de Exames", "Situação de Guias", "Carteira de Vacinação"]) {
    await arvore.getByRole("button", { name: n, exact: true }).waitFor();
  }
  await page.getByText("01. Consultas").click();
  await page.getByRole("button", { name: "01.03. Autentica Assinatura" }).waitFor();
  // Clicking a root node collapses the tree and expands that node.
  await arvore.getByRole("button", { name: "Serviços", exact: true }).click();
  await arvore.getByRole("button", { name: "Dashboard", exact: true }).waitFor({ state: "detached" });
  await arvore.getByRole("button", { name: "Identificar-me", exact: true }).waitFor();
  await ctx.close();
});

teste("lançamento com tela desconhecida mostra os menus sem serviço aberto", async ({ browser, srv }) => {
  const ctx = await browser.newContext();
  const page = await ctx.newPage();
  await page.goto(srv.base + "?tela=xyz");
  if (process.env.DEPURA) console.log(await page.content());
  await page.getByRole("tree").getByRole("button", { name: "Identificar-me" }).waitFor();
  assert.strictEqual(await page.getByRole("tab").count(), 0);
  assert.strictEqual(await page.getByRole("dialog").count(), 0);
  await ctx.close();
});

teste("chaves da instalação escondem menus", async (ctxTeste) => {
  const { browser } = ctxTeste;
  // The embedded server holds the database file: changes go in while it is stopped.
  await ctxTeste.srv.para();
  sql("UPDATE DADOSMUNICIPIOS SET FLG_ONDARIA_DASHBOARD = 'N', FLG_ONDARIA_ESTOQUE = 'N', " +
      "FLG_ONDARIA_AUTENTICA_ASS = 'N', FLG_ONDARIA_VACINA = 's' WHERE CONT = 1;");
  ctxTeste.srv = await iniciaServidor();
  try {
    const ctx = await browser.newContext();
    const page = await ctx.newPage();
    await page.goto(ctxTeste.srv.lancamento);
    const arvore = page.getByRole("tree");
    await arvore.getByRole("button", { name: "Consultas", exact: true }).waitFor();
    for (const n of ["Dashboard", "Estoque", "Autentica Assinatura", "Carteira de Vacinação"])
      assert.strictEqual(await arvore.getByRole("button", { name: n, exact: true }).count(), 0, n);
    await arvore.getByRole("button", { name: "Vagas para Consulta" }).waitFor();
    assert.strictEqual(await page.getByText("01. Consultas").count(), 0);
    await page.getByText("02. Serviços").click();
    assert.strictEqual(await page.getByRole("button", { name: "02.05. Carteira de Vacinação" }).count(), 0);
    await page.getByRole("button", { name: "02.02. Agenda de Consulta" }).waitFor();
    await ctx.close();
  } finally {
    await ctxTeste.srv.para();
    sql("UPDATE DADOSMUNICIPIOS SET FLG_ONDARIA_DASHBOARD = 'S', FLG_ONDARIA_ESTOQUE = 'S', " +
        "FLG_ONDARIA_AUTENTICA_ASS = 'S', FLG_ONDARIA_VACINA = 'S' WHERE CONT = 1;");
    ctxTeste.srv = await iniciaServidor();
  }
});

teste("identificação: mensagens de falha e o caminho feliz", async ({ browser, srv }) => {
  const ctx = await browser.newContext();
  const page = await ctx.newPage();
  await page.goto(srv.lancamento);
  await abreIdentificacao(page);
  // Entering a field of the dialog selects its text, unless a key typed at once already changed
  // it (a plain field: the masks place the caret themselves).
  const selecao = await page.locator("[data-seleciona-ao-entrar]").first().evaluate(async (form) => {
    const el = form.appendChild(document.createElement("input"));
    const espera = () => new Promise((r) => setTimeout(r, 30));
    const medida = () => [el.value, el.selectionStart, el.selectionEnd];
    el.value = "123";
    el.focus();
    await espera();
    const entrou = medida();
    el.blur();
    el.focus();
    el.dispatchEvent(new KeyboardEvent("keydown", { key: "7", bubbles: true }));
    el.value = "7";
    el.setSelectionRange(1, 1);
    await espera();
    const digitou = medida();
    el.remove();
    return [entrou, digitou];
  });
  assert.deepStrictEqual(selecao, [["123", 0, 3], ["7", 1, 1]]);
  const casos = [
    ["", "", undefined, "Informe o seu CNS!", "ialert.png"],
    ["000000000000000", "", undefined, "Número cartão SUS inválido.", "ierro.png"],
    ["700000000000005", "", undefined, "CNS não encontrado no banco de dados!", "ialert.png"],
    ["898001012345671", "", undefined, "Informe sua  Data de Nascimento!", "ialert.png"],
    ["898001012345671", "31/02/1985", undefined, "Data de Nascimento Inválida!", "ialert.png"],
    ["898001012345671", "13/04/1985", undefined, "A data de nascimento informada não coincide com o CNS!", "ialert.png"],
    ["898001012345671", "12/04/1985", undefined, "Informe o dado de confirmação!", "ialert.png"],
    // The field's mask writes the stored punctuation; a digit wrong is still refused.
    ["898001012345671", "12/04/1985", "28615493783", "O valor não confere!", "ialert.png"],
  ];
  for (const [cns, nasc, conf, esperado, icone] of casos) {
    await preenche(page, cns, nasc, conf);
    const m = await mensagem(page);
    assert.strictEqual(m.texto, esperado, `CNS ${cns} ${nasc}`);
    assert.strictEqual(m.icone, icone, esperado);
  }
  const d = page.getByRole("dialog", { name: ".: Identificação" });
  await d.getByText("Validando CPF:").waitFor();
  await d.getByText("28#.###.###-82").waitFor();
  await preenche(page, "898001012345671", "12/04/1985", "286.154.937-82");
  const m = await mensagem(page);
  assert.strictEqual(m.texto, "Bem-vindo MARIA DA CONCEIÇÃO SILVA SANTOS");
  assert.strictEqual(m.icone, "iinfo.png");
  await page.getByText("Olá, MARIA DA CONCEIÇÃO SILVA SANTOS").waitFor();
  await d.waitFor({ state: "detached" });
  // Leaving without identifying keeps the earlier identification.
  await abreIdentificacao(page);
  await preenche(page, "700000000000005", "", undefined);
  await mensagem(page);
  await page.getByRole("button", { name: "Sair sem se Identificar" }).click();
  await d.waitFor({ state: "detached" });
  await page.getByText("Olá, MARIA DA CONCEIÇÃO SILVA SANTOS").waitFor();
  await ctx.close();
});

teste("identificação sem CPF nem celular nunca confirma", async ({ browser, srv }) => {
  const ctx = await browser.newContext();
  const page = await ctx.newPage();
  await page.goto(srv.lancamento);
  await abreIdentificacao(page);
  for (let i = 0; i < 2; i++) {
    await preenche(page, "700419412000015", "20/01/1941", i ? "123" : undefined);
    const m = await mensagem(page);
    assert.strictEqual(m.texto, "Não há dados suficientes para confirmação do seu cadastro! Vá até a unidade");
  }
  await page.getByText("Olá,").waitFor({ state: "detached" }).catch(() => {});
  assert.strictEqual(await page.locator("#MainForm-lblPaciente").textContent(), "");
  await ctx.close();
});

teste("finalizar encerra a sessão", async ({ browser, srv }) => {
  const ctx = await browser.newContext();
  const page = await ctx.newPage();
  await page.goto(srv.lancamento);
  await page.getByRole("button", { name: "Finalizar" }).click();
  await page.getByText("Sessão da Web encerrada.").waitFor();
  await page.getByRole("link", { name: "Reiniciar Aplicação" }).waitFor();
  await ctx.close();
});

teste("telefone de 360 px: sem rolagem horizontal e todo controle com rótulo", async ({ browser, srv }) => {
  const ctx = await browser.newContext({ viewport: { width: 360, height: 740 }, isMobile: true, hasTouch: true });
  const page = await ctx.newPage();
  await page.goto(srv.lancamento);
  // On a phone the side menu is folded into its button.
  await page.locator(".menu-lateral summary").waitFor();
  const semRotulo = () => page.evaluate(() => {
    const ruins = [];
    for (const el of document.querySelectorAll("input:not([type=hidden]), select, textarea, button")) {
      if (!el.checkVisibility()) continue;
      const nome = (el.getAttribute("aria-label") || "").trim() || (el.labels && el.labels.length ? el.labels[0].innerText.trim() : "") ||
        (el.innerText || "").trim() || (el.getAttribute("title") || "").trim();
      if (!nome) ruins.push(el.outerHTML.slice(0, 80));
    }
    return ruins;
  });
  const largura = () => page.evaluate(() => document.documentElement.scrollWidth);
  assert.ok(await largura() <= 360, "largura " + await largura());
  assert.deepStrictEqual(await semRotulo(), []);
  await abreIdentificacao(page);
  assert.ok(await largura() <= 360, "largura com a identificação " + await largura());
  assert.deepStrictEqual(await semRotulo(), []);
  await ctx.close();
});

// --- runner -----------------------------------------------------------------------------------


// Each area's tests live in tests/browser/<area>.spec.js: a function of (teste, h) that registers
// its tests with teste(name, fn) and uses the helpers in h.
const ajudantes = { caixa, mensagem, menu, abreIdentificacao, responde, htmxParado, escolhe, preenche, sql, iniciaServidor,
  raiz, dados, arquivos, assert, BIN, SERVE, ambiente };
for (const arq of fs.readdirSync(__dirname).filter((n) => n.endsWith(".spec.js")).sort())
  require(path.join(__dirname, arq))(teste, ajudantes);

(async () => {
  execFileSync(BIN, SERVE.criar, { cwd: raiz, env: ambiente(), stdio: "pipe" });
  assert.ok(fs.existsSync(path.join(dados, "ORVO.FDB")) && fs.existsSync(path.join(arquivos, "Config.ini")));
  const browser = await chromium.launch({
    executablePath: CHROMIUM,
    args: ["--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage", "--disable-background-networking"],
  });
  const novoContexto = browser.newContext.bind(browser);
  browser.newContext = async (...args) => {
    const ctx = await novoContexto(...args);
    vigia(ctx);
    return ctx;
  };
  const ctxTeste = { browser, srv: await iniciaServidor() };
  let falhas = 0;
  try {
    for (const t of testes) {
      if (FILTRO && !t.nome.includes(FILTRO)) continue;
      const ini = Date.now();
      try {
        await t.fn(ctxTeste);
        console.log(`ok   ${t.nome} (${Date.now() - ini} ms)`);
      } catch (e) {
        falhas++;
        console.log(`FAIL ${t.nome}\n     ${(e && e.stack) || e}`);
      }
    }
    // The idle time-out needs a server of its own with a short limit.
    if (!FILTRO || "sessão expirada".includes(FILTRO)) {
      // One process at a time holds the embedded database.
      await ctxTeste.srv.para();
      ctxTeste.srv = { para: async () => {} };
      const curto = await iniciaServidor({ ONDARIA_SERVIDOR_TEMPO_SESSAO_MS: "1500", ONDARIA_SERVIDOR_VARREDURA_MS: "300" });
      const ini = Date.now();
      try {
        const ctx = await browser.newContext();
        const page = await ctx.newPage();
        // A citizen's direct launch: the restart link goes back to that same launch, not to the
        // bare address (which refuses anyone not sent by the main system).
        await page.goto(curto.base + "?tela=AGENDA");
        await page.getByRole("tab", { name: "Agenda de Consulta" }).waitFor();
        await page.waitForTimeout(2500);
        await page.getByRole("tree").getByRole("button", { name: "Identificar-me" }).click();
        await page.getByText("Sessão inválida... tempo da sessão expirou.").waitFor();
        const link = page.getByRole("link", { name: "Reiniciar Aplicação" });
        assert.strictEqual(await link.getAttribute("href"), "/?tela=AGENDA");
        await link.click();
        await page.getByRole("tab", { name: "Agenda de Consulta" }).waitFor();
        await ctx.close();
        console.log(`ok   sessão expirada mostra a página de sessão inválida e volta ao lançamento (${Date.now() - ini} ms)`);
      } catch (e) {
        falhas++;
        console.log(`FAIL sessão expirada\n     ${(e && e.stack) || e}`);
      } finally {
        await curto.para();
      }
    }
  } finally {
    await ctxTeste.srv.para();
    await browser.close();
    fs.rmSync(raiz, { recursive: true, force: true });
  }
  {
    const achados = [...segredos].filter((v) => v && logServidor.includes(v));
    if (achados.length) {
      falhas++;
      console.log(`FAIL o log do servidor contém ${achados.length} de ${segredos.size} segredos (${achados.map((v) => v.length + " caracteres").join(", ")})`);
    } else {
      console.log(`ok   o log do servidor (${logServidor.split("\n").length} linhas) não contém nenhum de ${segredos.size} segredos`);
    }
  }
  if (falhas) {
    console.log(`${falhas} teste(s) de navegador falharam`);
    process.exit(1);
  }
})().catch((e) => {
  console.error(e);
  process.exit(1);
});
