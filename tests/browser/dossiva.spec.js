// Browser test of the print preview's sending to the document-flow service, against the local
// stand-in of the service (tests/docflow/dossiva_simulado.js).
"use strict";
const { spawn, execFileSync } = require("child_process");
const crypto = require("crypto");
const fs = require("fs");
const https = require("https");
const path = require("path");

function iniciaSimulado(pasta) {
  return new Promise((resolve, reject) => {
    const proc = spawn(process.execPath, [path.join(__dirname, "..", "docflow", "dossiva_simulado.js"), pasta],
      { stdio: ["ignore", "pipe", "inherit"] });
    let saida = "";
    const tempo = setTimeout(() => reject(new Error("o simulado do Dossiva não iniciou")), 30000);
    proc.stdout.on("data", (d) => {
      saida += d;
      const m = /PORTA (\d+)/.exec(saida);
      if (m) {
        clearTimeout(tempo);
        resolve({ proc, base: "https://127.0.0.1:" + m[1], ca: path.join(pasta, "ca.pem") });
      }
    });
    proc.on("exit", (c) => reject(new Error("o simulado terminou (" + c + ")")));
  });
}

function controle(sim, caminho) {
  return new Promise((resolve, reject) => {
    const req = https.request(sim.base + caminho, { method: "GET", ca: fs.readFileSync(sim.ca) }, (res) => {
      let corpo = "";
      res.on("data", (d) => { corpo += d; });
      res.on("end", () => resolve(JSON.parse(corpo)));
    });
    req.on("error", reject);
    req.end();
  });
}

module.exports = (teste, h) => {
  const { assert, mensagem, responde, htmxParado, escolhe, preenche, iniciaServidor, raiz, dados } = h;
  const BIN = path.resolve(process.argv[2] || "build/ondaria");

  teste("dossiva: com a chave ligada, a prévia envia o comprovante e abre a página de envio", async (ctxTeste) => {
    const { browser } = ctxTeste;
    const sim = await iniciaSimulado(path.join(raiz, "dossiva"));
    await ctxTeste.srv.para();
    ctxTeste.srv = { para: async () => {} };
    ctxTeste.srv = await iniciaServidor({
      ONDARIA_DOSSIVA_INTEGRADO: "S",
      ONDARIA_DOSSIVA_ENDERECO: sim.base,
      ONDARIA_DOSSIVA_ENDERECO_WEB: sim.base,
      ONDARIA_DOSSIVA_CA: sim.ca,
    });
    try {
      // The main system names the operator's login in the user record.
      const saida = execFileSync(BIN, ["launch-url", "--dir", dados, "--login", "operador"]).toString();
      const lancamento = /(http:\/\/\S+\?user=[0-9A-F]+)/.exec(saida)[1].replace(/^http:\/\/[^/]+\//, ctxTeste.srv.base);
      // The stand-in's own page has a certificate of the test CA.
      const ctx = await browser.newContext({ viewport: { width: 360, height: 740 }, isMobile: true, hasTouch: true,
        ignoreHTTPSErrors: true });
      const page = await ctx.newPage();
      await page.goto(lancamento);

      // A receipt reaches the preview.
      await h.menu(page, "Vagas para Consulta");
      await page.getByRole("tab", { name: "Agenda de Consulta" }).waitFor();
      const form = page.locator("#f-frmServico_Agenda_Consultas");
      await escolhe(page, "Especialidade", "CLÍNICA GERAL", "Local de Atendimento");
      await escolhe(page, "Local de Atendimento", null, "Profissional");
      await escolhe(page, "Profissional", null, "Vaga");
      await escolhe(page, "Vaga", null);
      await htmxParado(page);
      await form.getByRole("button", { name: "Agendar" }).click();
      await responde(page, "Sim");
      await page.getByRole("dialog", { name: ".: Identificação" }).waitFor();
      await preenche(page, "700309981234518", "03/09/1998");
      assert.strictEqual((await mensagem(page)).texto, "Informe o dado de confirmação!");
      await preenche(page, "700309981234518", "03/09/1998", "417.302.658-71");
      await mensagem(page);
      await page.getByRole("dialog", { name: ".: Identificação" }).waitFor({ state: "detached" });
      await htmxParado(page);
      await form.getByRole("button", { name: "Agendar" }).click();
      await responde(page, "Sim");
      assert.strictEqual(await responde(page, "Sim"), "Deseja imprimir comprovante?");
      const previa = page.getByRole("dialog", { name: "Visualizar Relatório" });
      await previa.waitFor();
      const src = await previa.locator("iframe").getAttribute("src");
      const pdf = await (await page.request.get(new URL(src, ctxTeste.srv.base).href)).body();

      // The first sending asks for the operator's password; a wrong one is refused.
      await previa.getByRole("button", { name: "Enviar Dossiva" }).click();
      const senha = previa.getByLabel("Senha do Dossiva");
      await senha.waitFor();
      assert.strictEqual(await senha.getAttribute("type"), "password");
      await senha.fill("errada");
      await previa.getByRole("button", { name: "Entrar e enviar" }).click();
      assert.strictEqual((await mensagem(page)).texto, "Usuário ou senha do Dossiva inválidos.");
      assert.strictEqual(await senha.inputValue(), "");

      // The right one: the document goes up and the send page opens in a new window.
      await senha.fill("segredo");
      const janela = ctx.waitForEvent("page");
      await previa.getByRole("button", { name: "Entrar e enviar" }).click();
      const envio = await janela;
      await envio.waitForLoadState();
      const url = new URL(envio.url());
      assert.strictEqual(url.origin + url.pathname, sim.base + "/credentials/login");
      assert.strictEqual(url.searchParams.get("user"), "operador");
      assert.strictEqual(url.searchParams.get("sys"), "VELTO");
      assert.ok(!envio.url().includes("segredo") && !url.searchParams.has("pass"), envio.url());
      const m = /^\/inbox\/send\?folderId=(\d+)$/.exec(url.searchParams.get("continueTo"));
      assert.ok(m, url.searchParams.get("continueTo"));
      await envio.locator("#destino").getByText("/inbox/send?folderId=" + m[1]).waitFor();

      const guardados = await controle(sim, "/_teste/arquivos");
      const enviado = guardados[guardados.length - 1];
      assert.strictEqual(String(enviado.cod_pas_arq), m[1]);
      assert.strictEqual(enviado.sha256, crypto.createHash("sha256").update(pdf).digest("hex"));
      assert.match(enviado.nome, /^Comprovante_agenda_consulta-.*\.pdf$/);
      const log = await controle(sim, "/_teste/log");
      const api = log.filter((e) => e.caminho.startsWith("/api/"));
      assert.deepStrictEqual(api.map((e) => e.metodo + " " + e.caminho.split("?")[0]).slice(-4),
        ["POST /api/files/cadastros", "GET /api/files/cadastros/" + (enviado.cod_pas_arq - 2) + "/pastas",
          "POST /api/files/pastas/" + (enviado.cod_pas_arq - 1), "POST /api/files/arquivos"]);
      assert.ok(log.every((e) => !e.caminho.includes("segredo")));
      await ctx.close();
    } finally {
      await ctxTeste.srv.para();
      sim.proc.kill("SIGTERM");
      ctxTeste.srv = await iniciaServidor();
    }
  });

  teste("dossiva: uma sessão de tela=EXAME não oferece nem aceita o envio", async (ctxTeste) => {
    const { browser } = ctxTeste;
    const sim = await iniciaSimulado(path.join(raiz, "dossiva-tela"));
    await ctxTeste.srv.para();
    ctxTeste.srv = { para: async () => {} };
    ctxTeste.srv = await iniciaServidor({
      ONDARIA_DOSSIVA_INTEGRADO: "S",
      ONDARIA_DOSSIVA_ENDERECO: sim.base,
      ONDARIA_DOSSIVA_ENDERECO_WEB: sim.base,
      ONDARIA_DOSSIVA_CA: sim.ca,
    });
    try {
      const ctx = await browser.newContext({ viewport: { width: 360, height: 740 }, isMobile: true, hasTouch: true });
      const page = await ctx.newPage();
      await page.goto(ctxTeste.srv.base + "?tela=EXAME");
      const form = page.locator("#f-frmServico_Laudo_Laboratorio");
      await form.getByLabel("Chave", { exact: true }).fill("737C7F7F6E6D7C7A64");
      await form.getByLabel("CNS ou Nascimento do Paciente", { exact: true }).fill("12/04/1985");
      await htmxParado(page);
      await form.getByRole("button", { name: "Resultado", exact: true }).tap();
      const previa = page.getByRole("dialog", { name: "Visualizar Relatório" });
      await previa.waitFor();
      assert.strictEqual(await previa.getByRole("button", { name: "Enviar Dossiva" }).count(), 0);

      // The button's events posted by hand (a copy of the preview's reload button aimed at them)
      // reach nothing: no password is asked for, no request reaches the service.
      await htmxParado(page);
      await previa.getByRole("button", { name: "Recarregar" }).evaluate((b) => {
        for (const [c, extra] of [["btnFluxo", {}], ["btnEntrarDossiva", { edtSenhaDossiva: "segredo" }]]) {
          const falso = b.cloneNode(true);
          falso.id = "falso-" + c;
          const vals = Object.assign(JSON.parse(b.getAttribute("hx-vals")), { _c: c }, extra);
          falso.setAttribute("hx-vals", JSON.stringify(vals));
          b.parentNode.appendChild(falso);
          window.htmx.process(falso);
        }
      });
      for (const c of ["btnFluxo", "btnEntrarDossiva"]) {
        await page.locator("#falso-" + c).tap();
        await htmxParado(page);
      }
      assert.strictEqual(await previa.getByLabel("Senha do Dossiva").count(), 0);
      const log = await controle(sim, "/_teste/log");
      assert.deepStrictEqual(log.filter((e) => e.caminho.startsWith("/api/")), []);
      await ctx.close();
    } finally {
      await ctxTeste.srv.para();
      sim.proc.kill("SIGTERM");
      ctxTeste.srv = await iniciaServidor();
    }
  });
};
