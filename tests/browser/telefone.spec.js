// Browser tests of a citizen on a cheap phone: the page's weight, the service in view, the
// confirmation datum, the receipt, focus and dialogs, feedback, and the way back after Finalizar.
"use strict";
const fs = require("fs");
const path = require("path");
const { execFileSync } = require("child_process");

module.exports = (teste, h) => {
  const { assert, mensagem, menu, abreIdentificacao, responde, htmxParado, escolhe, preenche, caixa } = h;
  const TELEFONE = { viewport: { width: 360, height: 740 }, isMobile: true, hasTouch: true };

  /// Identifies a citizen through the menu (the focus and the box placement are checked on the way).
  async function identifica(page, cns, nascimento, conferir) {
    await abreIdentificacao(page);
    await preenche(page, cns, nascimento);
    const d = page.getByRole("dialog", { name: ".: Identificação" });
    const campo = d.getByLabel(/^Digite seu (CPF|celular)$/);
    // The box about the datum never covers the field that just appeared.
    const c = await caixa(page);
    const [rc, rb] = [await campo.boundingBox(), await c.locator(".caixa").boundingBox()];
    assert.ok(rc.y + rc.height <= rb.y || rb.y + rb.height <= rc.y, `caixa ${JSON.stringify(rb)} sobre o campo ${JSON.stringify(rc)}`);
    assert.strictEqual((await mensagem(page)).texto, "Informe o dado de confirmação!");
    // Focus goes back to the field the message was about.
    assert.strictEqual(await campo.evaluate((el) => el === document.activeElement), true);
    return { d, campo, conferir };
  }

  teste("telefone: página leve, menu em botão, serviço no topo com foco, alvos de 44 px", async ({ browser, srv }) => {
    const ctx = await browser.newContext(TELEFONE);
    const page = await ctx.newPage();
    const codificacoes = [];
    page.on("response", (r) => { if (r.url().includes("/files/")) codificacoes.push(r.headers()["content-encoding"] || ""); });
    await page.goto(srv.lancamento);
    await page.waitForFunction(() => window.marvento && window.htmx);
    // Each file of the head once, scripts deferred, text sent compressed.
    const cabeca = await page.evaluate(() => [...document.head.querySelectorAll("script[src], link[rel=stylesheet]")]
      .map((el) => ({ url: el.getAttribute("src") || el.getAttribute("href"), adiado: el.defer, script: el.tagName === "SCRIPT" })));
    const caminhos = cabeca.map((c) => c.url.split("?")[0]);
    assert.deepStrictEqual(caminhos, [...new Set(caminhos)]);
    assert.ok(cabeca.every((c) => /\?v=/.test(c.url)), JSON.stringify(cabeca));
    assert.ok(cabeca.filter((c) => c.script).every((c) => c.adiado));
    assert.ok(codificacoes.filter((c) => c).length >= 8, codificacoes.join(","));

    // The side menu is a button; the tree shows when it is opened.
    const arvore = page.getByRole("tree");
    assert.strictEqual(await arvore.isVisible(), false);
    await menu(page, "Vagas para Consulta");
    await page.getByRole("tab", { name: "Agenda de Consulta" }).waitFor();
    await htmxParado(page);
    assert.strictEqual(await arvore.isVisible(), false);
    // The service is at the top of the screen, with the focus on its first control.
    const lista = page.getByLabel("Especialidade", { exact: true });
    await page.waitForFunction(() => document.activeElement && document.activeElement.id === "frmServico_Agenda_Consultas-cbEspecialidade");
    const caixaLista = await lista.boundingBox();
    assert.ok(caixaLista.y >= 0 && caixaLista.y < 200, "lista em " + caixaLista.y);
    assert.ok(await page.evaluate(() => document.documentElement.scrollWidth) <= 360);

    // Every control a finger presses is at least 44 px high.
    await page.locator(".menu-lateral summary").click();
    await arvore.waitFor();
    const baixos = await page.evaluate(() => [...document.querySelectorAll("button, select, input:not([type=hidden]), summary, a[href]")]
      .filter((el) => el.checkVisibility() && el.getBoundingClientRect().height < 44)
      .map((el) => (el.id || el.className || el.tagName) + ":" + Math.round(el.getBoundingClientRect().height)));
    assert.deepStrictEqual(baixos, []);
    await ctx.close();
  });

  teste("telefone: dado de confirmação com máscara, rótulo e teclado numérico; foco preso no diálogo e Esc", async ({ browser, srv }) => {
    const ctx = await browser.newContext(TELEFONE);
    const page = await ctx.newPage();
    await page.goto(srv.lancamento);
    const { d, campo } = await identifica(page, "898001012345671", "12/04/1985");
    assert.strictEqual(await campo.getAttribute("inputmode"), "numeric");
    await campo.pressSequentially("28615493782");
    assert.strictEqual(await campo.inputValue(), "286.154.937-82");
    // Tab and Shift+Tab go round the dialog.
    for (const tecla of ["Tab", "Tab", "Tab", "Tab", "Tab", "Tab", "Shift+Tab", "Shift+Tab"]) {
      await page.keyboard.press(tecla);
      assert.ok(await d.evaluate((el) => el.contains(document.activeElement)), tecla);
    }
    // A wrong value: the message, and the focus back on the field.
    await campo.fill("286.154.937-8");
    await d.getByRole("button", { name: "Confirmar" }).click();
    assert.strictEqual((await mensagem(page)).texto, "O valor não confere!");
    assert.strictEqual(await campo.evaluate((el) => el === document.activeElement), true);
    // Escape leaves the dialog as its "×" does; nobody identified.
    await page.keyboard.press("Escape");
    await d.waitFor({ state: "detached" });
    assert.strictEqual(await page.locator("#MainForm-lblPaciente").textContent(), "");
    await ctx.close();
    // A cell phone gets its own shape.
    const ctx2 = await browser.newContext(TELEFONE);
    const page2 = await ctx2.newPage();
    await page2.goto(srv.lancamento);
    const { campo: cel } = await identifica(page2, "702505200000188", "20/05/2025");
    await cel.pressSequentially("18991234567");
    assert.strictEqual(await cel.inputValue(), "(18)99123-4567");
    await ctx2.close();
  });

  teste("telefone: resposta tocada assim que a pergunta aparece, comprovante para baixar e histórico em cartões", async ({ browser, srv }) => {
    const ctx = await browser.newContext(TELEFONE);
    const page = await ctx.newPage();
    await page.goto(srv.base + "?tela=AGENDA");
    await page.getByLabel("Especialidade", { exact: true }).locator("option", { hasText: "CLÍNICA GERAL" }).waitFor({ state: "attached" });
    // A citizen no other test books for (a second booking of the speciality would be refused).
    const { d, campo } = await identifica(page, "835849644527638", "21/11/1960");
    await campo.pressSequentially("98357595960");
    await d.getByRole("button", { name: "Confirmar" }).click();
    assert.strictEqual((await mensagem(page)).texto, "Bem-vindo LUÍS LUIZ SILVA SANTOS");

    await escolhe(page, "Especialidade", "CLÍNICA GERAL", "Local de Atendimento");
    await escolhe(page, "Local de Atendimento", null, "Profissional");
    await escolhe(page, "Profissional", null, "Vaga");
    await escolhe(page, "Vaga", null);
    // "Sim" is tapped the moment each question arrives, before the page has settled.
    await page.evaluate(() => {
      new MutationObserver((mudancas) => {
        for (const m of mudancas) for (const n of m.addedNodes) {
          const sim = n.querySelector && [...n.querySelectorAll("button")].find((b) => b.textContent === "Sim");
          if (sim) sim.click();
        }
      }).observe(document.getElementById("mensagens"), { childList: true });
    });
    await page.locator("#f-frmServico_Agenda_Consultas").getByRole("button", { name: "Agendar" }).click();
    const previa = page.getByRole("dialog", { name: "Visualizar Relatório" });
    await previa.waitFor();
    // The preview always offers the PDF as a download under its name, and a clear answer for formats it has not.
    const baixar = previa.getByRole("link", { name: "Baixar PDF" });
    assert.match(await baixar.getAttribute("download"), /^Comprovante_agenda_consulta.*\.pdf$/);
    const pdf = await page.request.get(new URL(await baixar.getAttribute("href"), srv.base).href);
    assert.strictEqual((await pdf.body()).subarray(0, 5).toString(), "%PDF-");
    assert.match(pdf.headers()["content-disposition"], /^attachment/);
    await previa.getByText("Exportar").click();
    await previa.getByRole("button", { name: ".DOC (Word)" }).click();
    assert.match((await mensagem(page)).texto, /^A exportação para \.DOC \(Word\) não está disponível/);
    assert.ok(await page.evaluate(() => document.documentElement.scrollWidth) <= 360);
    await previa.getByRole("button", { name: "Sair" }).click();
    assert.strictEqual((await mensagem(page)).texto, "Agendamento realizado com sucesso!");

    // The history is a list of cards that fits the screen; tapping one prints its receipt again.
    const cartao = page.locator("#f-frmServico_Agenda_Consultas .grade tbody tr").first();
    await cartao.waitFor();
    assert.strictEqual(await cartao.evaluate((el) => getComputedStyle(el).display), "block");
    assert.ok(await page.evaluate(() => document.documentElement.scrollWidth) <= 360);
    await htmxParado(page);
    await cartao.locator("td").first().tap();
    await previa.waitFor();
    await previa.getByRole("button", { name: "Sair" }).click();
    await previa.waitFor({ state: "detached" });
    await ctx.close();
  });

  teste("lista: setas num lista fechada mandam uma só escolha; identificação recarrega o histórico", async ({ browser, srv }) => {
    const ctx = await browser.newContext();
    const page = await ctx.newPage();
    await page.goto(srv.base + "?tela=AGENDA");
    const lista = page.getByLabel("Especialidade", { exact: true });
    await lista.locator("option", { hasText: "CLÍNICA GERAL" }).waitFor({ state: "attached" });
    await htmxParado(page);
    let eventos = 0;
    page.on("request", (r) => { if (r.url().endsWith("/ev")) eventos++; });
    await lista.focus();
    for (let i = 0; i < 3; i++) await page.keyboard.press("ArrowDown");
    await page.getByLabel("Local de Atendimento", { exact: true }).locator("option").nth(1).waitFor({ state: "attached" });
    await htmxParado(page);
    assert.strictEqual(eventos, 1);

    // Nobody identified: no history; identifying with the form open shows it (HELENA has a coming appointment).
    const form = page.locator("#f-frmServico_Agenda_Consultas");
    assert.strictEqual(await form.locator(".grade").count(), 0);
    await identifica(page, "700120419850000", "12/04/1985");
    await preenche(page, "700120419850000", "12/04/1985", "735.204.118-46");
    await mensagem(page);
    await form.locator(".grade tbody tr", { hasText: "OFTALMOLOGIA" }).waitFor();
    await ctx.close();
  });

  teste("finalizar: Reiniciar Aplicação volta ao mesmo lançamento; páginas do sistema com viewport", async ({ browser, srv }) => {
    const ctx = await browser.newContext(TELEFONE);
    const page = await ctx.newPage();
    await page.goto(srv.base + "?tela=AGENDA");
    await page.getByRole("tab", { name: "Agenda de Consulta" }).waitFor();
    await htmxParado(page);
    await page.getByRole("button", { name: "Finalizar" }).click();
    await page.getByText("Sessão da Web encerrada.").waitFor();
    assert.strictEqual(await page.locator("meta[name=viewport]").count(), 1);
    assert.ok(await page.evaluate(() => document.documentElement.scrollWidth) <= 360);
    await page.getByRole("link", { name: "Reiniciar Aplicação" }).click();
    await page.getByRole("tab", { name: "Agenda de Consulta" }).waitFor();
    // A page of the system loaded on its own (a refused launch) fits the phone too.
    await page.goto(srv.base);
    await page.getByText("O módulo Ondaria só poderá ser executado pelo módulo principal.").waitFor();
    assert.strictEqual(await page.locator("meta[name=viewport]").count(), 1);
    assert.ok(await page.evaluate(() => document.documentElement.scrollWidth) <= 360);
    await ctx.close();
  });

  teste("lançamento: banco que não abre mostra o motivo sem caminhos e a volta ao mesmo lançamento", async ({ browser }) => {
    // A server that lets launches name databases of a folder that has none yet.
    const longe = path.join(h.raiz, "sem-banco");
    const nomes = ["ORVO.FDB", "SYSTEM.DAT", "ORVO_FOTOS.FDB"];
    const srv = await h.iniciaServidor({ ONDARIA_LANCAMENTO_BANCOS: nomes.map((n) => path.join(longe, n)).join(";") });
    try {
      const saida = execFileSync(h.BIN, ["launch-url", "--dir", longe], { env: h.ambiente() }).toString();
      const url = /(http:\/\/\S+\?user=[0-9A-F]+)/.exec(saida)[1].replace(/^http:\/\/[^/]+\//, srv.base);
      const ctx = await browser.newContext(TELEFONE);
      const page = await ctx.newPage();
      await page.goto(url);
      await page.getByText("Falha de conexão! Não foi possível abrir o banco de dados.", { exact: false }).waitFor();
      const texto = await page.locator("body").innerText();
      assert.ok(!texto.includes(longe) && !/FDB|I\/O|open/i.test(texto), texto);
      assert.ok(await page.evaluate(() => document.documentElement.scrollWidth) <= 360);
      // Once the databases are there, the same launch opens the portal with its menu.
      fs.mkdirSync(longe, { recursive: true });
      for (const n of nomes) fs.copyFileSync(path.join(h.dados, n), path.join(longe, n));
      await page.getByRole("link", { name: "Reiniciar Aplicação" }).tap();
      await page.getByRole("button", { name: "Finalizar" }).waitFor();
      assert.strictEqual(page.url(), url);
      await ctx.close();
    } finally {
      await srv.para();
    }
  });
};
