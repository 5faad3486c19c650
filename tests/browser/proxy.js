// Two web nodes on one Firebird server behind nginx, with the shipped configuration
// (deploy/nginx/ondaria.conf), driven through Debian's Chromium. Run by scripts/testes_proxy.sh,
// which starts the private Firebird server:
//   ONDARIA_TESTE_SERVIDOR=127.0.0.1/<port> ONDARIA_BANCO_SENHA=... node tests/browser/proxy.js <ondaria>
"use strict";
const { chromium } = require("playwright-core");
const { spawn, execFileSync } = require("child_process");
const fs = require("fs");
const net = require("net");
const os = require("os");
const path = require("path");
const assert = require("assert");
const { mensagem, responde, htmxParado, escolhe, preenche, abreIdentificacao } = require("./ajudantes");

const BIN = path.resolve(process.argv[2] || "build/ondaria");
const CHROMIUM = process.env.CHROMIUM || "/usr/bin/chromium";
const SERVIDOR_FB = process.env.ONDARIA_TESTE_SERVIDOR;
const SENHA = process.env.ONDARIA_BANCO_SENHA;
const NOS = ["n1", "n2"];
if (!SERVIDOR_FB || !SENHA) throw new Error("ONDARIA_TESTE_SERVIDOR e ONDARIA_BANCO_SENHA são necessários");

const raiz = fs.mkdtempSync(path.join(os.tmpdir(), "ondaria-proxy-"));
const dados = path.join(raiz, "var", "VELTO", "DADOS");
const banco = (nome) => `${SERVIDOR_FB}:${path.join(dados, nome)}`;

function portaLivre() {
  return new Promise((resolve, reject) => {
    const s = net.createServer();
    s.once("error", reject);
    s.listen(0, "127.0.0.1", () => {
      const p = s.address().port;
      s.close(() => resolve(p));
    });
  });
}

function ambiente(extra) {
  const env = Object.assign({}, process.env, {
    ONDARIA_BANCO_LOCAL_EMBUTIDO: "N",
    ONDARIA_LOG_NIVEL: "depuracao",
    ONDARIA_SERVIDOR_PROXIES_CONFIAVEIS: "127.0.0.1",
    ONDARIA_LANCAMENTO_BANCOS: ["ORVO.FDB", "SYSTEM.DAT", "ORVO_FOTOS.FDB"].map(banco).join(";"),
  }, extra || {});
  delete env.ONDARIA_CONFIG;
  delete env.ONDARIA_TESTE_SERVIDOR;
  for (const k of Object.keys(env)) if (k.startsWith("ONDARIA_CAMINHOS_")) delete env[k];
  return env;
}

/// One value of a query run through the Firebird server (the password goes in the environment).
function consulta(sqlTexto) {
  const arq = path.join(raiz, "consulta.sql");
  fs.writeFileSync(arq, sqlTexto + "\ncommit;\n");
  const saida = execFileSync("isql-fb", ["-q", "-i", arq, banco("ORVO.FDB")],
    { env: Object.assign({}, process.env, { ISC_USER: "SYSDBA", ISC_PASSWORD: SENHA }), stdio: "pipe" }).toString();
  const m = /R=(\S*)/.exec(saida);
  return m ? m[1] : null;
}

function iniciaNo(nome, porta) {
  return new Promise((resolve, reject) => {
    const proc = spawn(BIN, ["serve"], {
      cwd: raiz,
      env: ambiente({
        ONDARIA_SERVIDOR_NO: nome,
        ONDARIA_SERVIDOR_PORTA: String(porta),
        ONDARIA_SERVIDOR_TEMP: path.join(raiz, "var", "temp", nome),
        ONDARIA_BANCO_RAIZ_MOTOR: path.join(raiz, "var", "firebird-" + nome),
      }),
      stdio: ["ignore", "pipe", "pipe"],
    });
    const no = { nome, porta, proc, log: "" };
    const tempo = setTimeout(() => reject(new Error(`o nó ${nome} não iniciou: ${no.log}`)), 30000);
    proc.stderr.on("data", (d) => { no.log += d; });
    proc.stdout.on("data", (d) => {
      if (/Ondaria em http/.test(d.toString())) {
        clearTimeout(tempo);
        proc.removeAllListeners("exit");
        no.para = () => new Promise((r) => {
          if (proc.exitCode !== null) r(proc.exitCode);
          else { proc.on("exit", (c) => r(c)); proc.kill("SIGTERM"); }
        });
        resolve(no);
      }
    });
    proc.on("exit", (c) => reject(new Error(`o nó ${nome} terminou (${c}): ${no.log}`)));
  });
}

/// nginx with the shipped configuration, the nodes' ports and a port of its own, unprivileged
/// (its files in the test folder; as root its workers run as nobody).
async function iniciaNginx(nos) {
  const porta = await portaLivre();
  const pasta = path.join(raiz, "nginx");
  fs.mkdirSync(pasta, { recursive: true });
  let site = fs.readFileSync(path.join(__dirname, "..", "..", "deploy", "nginx", "ondaria.conf"), "utf8");
  assert.ok(site.includes("127.0.0.1:8081") && site.includes("127.0.0.1:8082") && /listen 80;/.test(site));
  site = site.replaceAll("127.0.0.1:8081", `127.0.0.1:${nos[0].porta}`)
    .replaceAll("127.0.0.1:8082", `127.0.0.1:${nos[1].porta}`)
    .replace(/listen 80;/, `listen 127.0.0.1:${porta};`)
    .replace(/^\s*listen \[::\]:80;$/m, "");
  fs.writeFileSync(path.join(pasta, "ondaria.conf"), site);
  const temp = (n) => `${n}_temp_path ${path.join(pasta, n)};`;
  fs.writeFileSync(path.join(pasta, "nginx.conf"), [
    process.getuid && process.getuid() === 0 ? "user nobody nogroup;" : "",
    "worker_processes 1;",
    "daemon off;",
    `pid ${path.join(pasta, "nginx.pid")};`,
    `error_log ${path.join(pasta, "error.log")} warn;`,
    "events { worker_connections 1024; }",
    "http {",
    `  access_log ${path.join(pasta, "access.log")};`,
    `  ${temp("client_body")} ${temp("proxy")} ${temp("fastcgi")} ${temp("uwsgi")} ${temp("scgi")}`,
    `  include ${path.join(pasta, "ondaria.conf")};`,
    "}",
  ].join("\n"));
  const proc = spawn("nginx", ["-p", pasta, "-c", path.join(pasta, "nginx.conf"), "-e", path.join(pasta, "error.log")],
    { stdio: ["ignore", "ignore", "pipe"] });
  let erro = "";
  proc.stderr.on("data", (d) => { erro += d; });
  const base = `http://127.0.0.1:${porta}/`;
  for (let i = 0; i < 100; i++) {
    if (proc.exitCode !== null) break;
    try {
      if ((await fetch(base + "health")).status === 200) {
        return { base, para: () => new Promise((r) => { if (proc.exitCode !== null) r(); else { proc.on("exit", r); proc.kill("SIGQUIT"); } }) };
      }
    } catch (e) { /* not listening yet */ }
    await new Promise((r) => setTimeout(r, 100));
  }
  proc.kill("SIGKILL");
  throw new Error("o nginx não iniciou: " + erro + (fs.existsSync(path.join(pasta, "error.log")) ? fs.readFileSync(path.join(pasta, "error.log")) : ""));
}

// Every session key and browser cookie the pages saw, for the log check at the end.
const segredos = new Set();
function anotaSegredos(ctx) {
  ctx.on("request", (req) => {
    const k = req.headers()["x-ondaria-sessao"];
    if (k) segredos.add(k);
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

async function novoContexto(browser, base, no) {
  const ctx = await browser.newContext();
  anotaSegredos(ctx);
  if (no) await ctx.addCookies([{ name: "ondaria_no", value: no, url: base }]);
  return ctx;
}

async function noDoContexto(ctx) {
  const c = (await ctx.cookies()).find((k) => k.name === "ondaria_no");
  return c && c.value;
}

/// Opens the appointment form and chooses the speciality, its first unit, professional and
/// vacancy; gives the vacancy's text.
async function escolheVaga(page, base, especialidade) {
  await page.goto(base + "?tela=AGENDA");
  await page.getByRole("tab", { name: "Agenda de Consulta" }).waitFor();
  await escolhe(page, "Especialidade", especialidade, "Local de Atendimento");
  await escolhe(page, "Local de Atendimento", null, "Profissional");
  await escolhe(page, "Profissional", null, "Vaga");
  await escolhe(page, "Vaga", null);
  return page.getByLabel("Vaga", { exact: true }).locator("option:checked").innerText();
}

/// "Agendar" with nobody identified: identifies the citizen and presses "Agendar" again; leaves
/// the confirmation question on the screen.
async function identificaEAgenda(page, cidadao) {
  const form = page.locator("#f-frmServico_Agenda_Consultas");
  await htmxParado(page);
  await form.getByRole("button", { name: "Agendar" }).click();
  assert.match(await responde(page, "Sim"), /^Para agendar será necessário se identificar!/);
  await page.getByRole("dialog", { name: ".: Identificação" }).waitFor();
  await preenche(page, cidadao.cns, cidadao.nascimento);
  assert.strictEqual((await mensagem(page)).texto, "Informe o dado de confirmação!");
  await preenche(page, cidadao.cns, cidadao.nascimento, cidadao.cpf);
  assert.strictEqual((await mensagem(page)).texto, "Bem-vindo " + cidadao.nome);
  await page.getByRole("dialog", { name: ".: Identificação" }).waitFor({ state: "detached" });
  await htmxParado(page);
  await form.getByRole("button", { name: "Agendar" }).click();
  await page.locator("#mensagens .caixa-fundo:visible", { hasText: "Confirma agendamento de consulta" }).waitFor();
}

const CIDADAOS = [
  { nome: "MARIA DA CONCEIÇÃO SILVA SANTOS", cns: "898001012345671", nascimento: "12/04/1985", cpf: "286.154.937-82" },
  { nome: "ANA BEATRIZ GONÇALVES ARAÚJO", cns: "700309981234518", nascimento: "03/09/1998", cpf: "417.302.658-71" },
  { nome: "HELENA MARQUES DUARTE", cns: "700120419850000", nascimento: "12/04/1985", cpf: "735.204.118-46" },
  { nome: "LUÍS LUIZ SILVA SANTOS", cns: "835849644527638", nascimento: "21/11/1960", cpf: "983.575.959-60" },
];

const testes = [];
function teste(nome, fn) { testes.push({ nome, fn }); }

teste("cada navegador fica no seu nó: carregamentos repartidos, eventos no nó que fez a sessão", async ({ browser, base }) => {
  const vistos = new Set();
  for (let i = 0; i < 6; i++) {
    const ctx = await novoContexto(browser, base);
    const page = await ctx.newPage();
    await page.goto(base + "?tela=AGENDA");
    await page.getByRole("tab", { name: "Agenda de Consulta" }).waitFor();
    const no = await noDoContexto(ctx);
    assert.ok(NOS.includes(no), "cookie do nó: " + no);
    vistos.add(no);
    // An event and a second page load of the same browser reach the same node.
    await escolhe(page, "Especialidade", "CLÍNICA GERAL", "Local de Atendimento");
    const segunda = await ctx.newPage();
    await segunda.goto(base + "?tela=AGENDA");
    await escolhe(segunda, "Especialidade", "CLÍNICA GERAL", "Local de Atendimento");
    assert.strictEqual(await noDoContexto(ctx), no);
    await ctx.close();
  }
  assert.deepStrictEqual([...vistos].sort(), NOS);
});

teste("identificação e agendamento pelo proxy, com o comprovante baixado do nó da sessão", async ({ browser, base }) => {
  const ctx = await novoContexto(browser, base);
  const page = await ctx.newPage();
  const vaga = await escolheVaga(page, base, "CLÍNICA GERAL");
  const no = await noDoContexto(ctx);
  // The identification renews the session's key and cookie: the browser stays on its node.
  await identificaEAgenda(page, CIDADAOS[0]);
  assert.match(await responde(page, "Sim"), /^Confirma agendamento de consulta .* para /);
  assert.strictEqual(await responde(page, "Sim"), "Deseja imprimir comprovante?");
  const previa = page.getByRole("dialog", { name: "Visualizar Relatório" });
  await previa.waitFor();
  const pdf = await page.request.get(new URL(await previa.locator("iframe").getAttribute("src"), base).href);
  assert.strictEqual((await pdf.body()).subarray(0, 5).toString(), "%PDF-");
  await previa.getByRole("button", { name: "Sair" }).click();
  assert.strictEqual((await mensagem(page)).texto, "Agendamento realizado com sucesso!");
  assert.strictEqual(await noDoContexto(ctx), no);
  const [data] = vaga.split(" - ");
  const [d, m, a] = data.split("/");
  assert.strictEqual(consulta(`SELECT 'R=' || COUNT(*) FROM AGENDA A JOIN CADSOCIAL C ON C.NMATRICULA = A.NMATRICULA ` +
    `WHERE C.NCARTAO = '${CIDADAOS[0].cns}' AND A.DATARETORNO = DATE '${a}-${m}-${d}';`), "1");
  await ctx.close();
});

teste("agendamentos simultâneos das últimas vagas do dia pelos dois nós não passam das vagas", async ({ browser, base }) => {
  // The first day of ODONTOLOGIA keeps two places.
  const dia = consulta("SELECT 'R=' || MIN(DATA) FROM AGENDA_VAGAS WHERE CD_ESPEC = '005' AND DATA > CURRENT_DATE;");
  consulta(`UPDATE AGENDA_VAGAS SET QTD_AGENDADA = QTD_VAGAS - 2 WHERE CD_ESPEC = '005' AND DATA = DATE '${dia}';`);
  const vagas = Number(consulta(`SELECT 'R=' || SUM(QTD_VAGAS) FROM AGENDA_VAGAS WHERE CD_ESPEC = '005' AND DATA = DATE '${dia}';`));
  const linhas = () => Number(consulta(`SELECT 'R=' || COUNT(*) FROM AGENDA WHERE CD_ESPEC = '005' AND DATARETORNO = DATE '${dia}';`));
  const antes = linhas();
  const paginas = [];
  await Promise.all(CIDADAOS.map(async (cidadao, i) => {
    const ctx = await novoContexto(browser, base, NOS[i % 2]);
    const page = await ctx.newPage();
    const vaga = await escolheVaga(page, base, "ODONTOLOGIA");
    assert.strictEqual(vaga.split(" - ")[0].split("/").reverse().join("-"), dia);
    await identificaEAgenda(page, cidadao);
    paginas.push({ ctx, page, no: NOS[i % 2] });
  }));
  // Every citizen confirms at once.
  const desfechos = await Promise.all(paginas.map(async ({ page }) => {
    await responde(page, "Sim");
    const c = page.locator("#mensagens .caixa-fundo:visible").last();
    await c.waitFor();
    const texto = (await c.locator(".mensagem").innerText()).trim();
    if (texto === "Deseja imprimir comprovante?") {
      await responde(page, "Não");
      assert.strictEqual((await mensagem(page)).texto, "Agendamento realizado com sucesso!");
      return "agendado";
    }
    await mensagem(page);
    return texto;
  }));
  for (const p of paginas) assert.strictEqual(await noDoContexto(p.ctx), p.no);
  const agendados = desfechos.filter((d) => d === "agendado").length;
  assert.strictEqual(agendados, 2, JSON.stringify(desfechos));
  for (const d of desfechos.filter((x) => x !== "agendado")) assert.match(d, /Foram esgotadas as vagas para o dia selecionado!/);
  assert.strictEqual(Number(consulta(`SELECT 'R=' || SUM(QTD_AGENDADA) FROM AGENDA_VAGAS WHERE CD_ESPEC = '005' AND DATA = DATE '${dia}';`)), vagas);
  assert.strictEqual(linhas(), antes + 2);
  for (const p of paginas) await p.ctx.close();
});

/// Stops or starts the private Firebird server again, on the same port and folder.
function servidorFirebird(acao) {
  execFileSync("bash", [path.join(__dirname, "..", "..", "scripts", "firebird_teste.sh"), acao], {
    env: Object.assign({}, process.env, { ONDARIA_FB_TESTE_PORTA: SERVIDOR_FB.split("/")[1] }), stdio: "pipe",
  });
}

teste("o servidor de banco para no meio da sessão: a mensagem traduzida, a sessão continua, e volta sem reiniciar", async ({ browser, base, nos }) => {
  const ctx = await novoContexto(browser, base, "n1");
  const page = await ctx.newPage();
  const estados = [];
  page.on("response", (r) => { if (new URL(r.url()).pathname === "/ev") estados.push(r.status()); });
  await page.goto(base + "?tela=AGENDA");
  await page.getByRole("tab", { name: "Agenda de Consulta" }).waitFor();
  await abreIdentificacao(page);
  const saude = async () => (await fetch(`http://127.0.0.1:${nos[0].porta}/health`)).status;
  assert.strictEqual(await saude(), 200);
  const [maria] = CIDADAOS;
  servidorFirebird("stop");
  try {
    // The identification reads the register and finds the database gone: its message, on the same page.
    await preenche(page, maria.cns, maria.nascimento);
    const { texto } = await mensagem(page);
    assert.match(texto, /^Falha de conexão!/, texto);
    assert.strictEqual(await saude(), 503);
  } finally {
    servidorFirebird("start");
  }
  // The server is back: the same session goes on where it was, the node was not restarted.
  await preenche(page, maria.cns, maria.nascimento);
  assert.strictEqual((await mensagem(page)).texto, "Informe o dado de confirmação!");
  await preenche(page, maria.cns, maria.nascimento, maria.cpf);
  assert.strictEqual((await mensagem(page)).texto, "Bem-vindo " + maria.nome);
  await escolhe(page, "Especialidade", "PEDIATRIA", "Local de Atendimento");
  assert.strictEqual(await saude(), 200);
  assert.strictEqual(await noDoContexto(ctx), "n1");
  assert.ok(estados.length >= 4 && estados.every((s) => s === 200), JSON.stringify(estados));
  assert.strictEqual(nos[0].proc.exitCode, null);
  await ctx.close();
});

(async () => {
  execFileSync(BIN, ["create-databases"], { cwd: raiz, env: ambiente(), stdio: "pipe" });
  // The nodes reach the databases through the Firebird server, as a scaled-out installation does.
  fs.writeFileSync(path.join(raiz, "var", "files", "Config.ini"),
    `[Conexao]\nDataBase=${banco("ORVO.FDB")}\nSO_Servidor=LINUX\n`);
  const nos = [];
  let nginx = null;
  let browser = null;
  let falhas = 0;
  try {
    for (const nome of NOS) nos.push(await iniciaNo(nome, await portaLivre()));
    nginx = await iniciaNginx(nos);
    browser = await chromium.launch({
      executablePath: CHROMIUM,
      args: ["--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage", "--disable-background-networking"],
    });
    for (const t of testes) {
      if (process.argv[3] && !t.nome.includes(process.argv[3])) continue;
      const ini = Date.now();
      try {
        await t.fn({ browser, base: nginx.base, nos });
        console.log(`ok   ${t.nome} (${Date.now() - ini} ms)`);
      } catch (e) {
        falhas++;
        console.log(`FAIL ${t.nome}\n     ${(e && e.stack) || e}`);
      }
    }
  } finally {
    if (browser) await browser.close();
    if (nginx) await nginx.para();
    // SIGTERM: each node ends cleanly and takes its sessions' cache folders (the receipts) with it.
    for (const no of nos) {
      const codigo = await no.para();
      const temp = path.join(raiz, "var", "temp", no.nome);
      const restos = (fs.existsSync(temp) ? fs.readdirSync(temp) : []).filter((n) => n.startsWith("sessao-"));
      if (codigo !== 0 || restos.length) {
        falhas++;
        console.log(`FAIL o nó ${no.nome} parou com ${codigo} e deixou ${restos.length} pasta(s) de sessão`);
      }
    }
  }
  // The nodes' logs carry no secret: not the database password, a session key or cookie, nor a
  // citizen's card number or CPF, in any of their written forms.
  const log = nos.map((n) => n.log).join("");
  assert.ok(log.length > 0);
  const proibidos = [SENHA, ...segredos];
  for (const c of CIDADAOS) proibidos.push(c.cns, c.cpf, c.cpf.replace(/\D/g, ""));
  const achados = proibidos.filter((s) => s && log.includes(s));
  if (achados.length) {
    falhas++;
    console.log(`FAIL o log dos nós contém segredos: ${achados.length} de ${proibidos.length}`);
  } else {
    console.log(`ok   o log dos nós (${log.split("\n").length} linhas) não contém nenhum de ${proibidos.length} segredos`);
  }
  fs.rmSync(raiz, { recursive: true, force: true });
  if (falhas) {
    console.log(`${falhas} teste(s) pelo proxy falharam`);
    process.exit(1);
  }
})().catch((e) => {
  console.error(e);
  process.exit(1);
});
