// Browser tests of the vaccination card.
"use strict";

module.exports = (teste, h) => {
  const { assert, mensagem, abreIdentificacao, preenche, htmxParado } = h;

  const dataHa = (dias) => {
    const d = new Date(Date.now() - dias * 86400000);
    const p = (n) => String(n).padStart(2, "0");
    return p(d.getDate()) + "/" + p(d.getMonth() + 1) + "/" + d.getFullYear();
  };

  async function identifica(page, cns, nascimento, conferir, nome) {
    await abreIdentificacao(page);
    // The confirmation datum is asked for once the card number and birth date are known.
    await preenche(page, cns, nascimento);
    assert.strictEqual((await mensagem(page)).texto, "Informe o dado de confirmação!");
    await preenche(page, cns, nascimento, conferir);
    assert.strictEqual((await mensagem(page)).texto, "Bem-vindo " + nome);
    await page.getByRole("dialog", { name: ".: Identificação" }).waitFor({ state: "detached" });
  }

  async function abreCarteira(page) {
    await htmxParado(page);
    await h.menu(page, "Carteira de Vacinação");
    await page.getByRole("tab", { name: "Situação de Vacinação" }).waitFor();
    const form = page.locator("#f-frmCarteira_Nacional");
    await form.getByText("Consulta Histórico de Vacinação").waitFor();
    return form;
  }

  teste("vacina: a carteira da criança no telefone, aplicada em verde e ATRASADA em vermelho, sem rolagem lateral", async ({ browser, srv }) => {
    const ctx = await browser.newContext({ viewport: { width: 360, height: 740 }, isMobile: true, hasTouch: true });
    const page = await ctx.newPage();
    await page.goto(srv.lancamento);
    await identifica(page, "702505200000188", "20/05/2025", "(18)99123-4567", "JOÃO PEDRO SILVA SANTOS");
    const form = await abreCarteira(page);
    const quadro = form.locator(".carteira-quadro");
    await quadro.waitFor();

    // A given dose: its date in green, and the state in its text and its accessible name.
    const bcg = quadro.getByRole("cell", { name: "BCG DOSE ÚNICA, AO NASCER: aplicada em 21/05/2025" });
    await bcg.waitFor();
    assert.match(await bcg.innerText(), /DOSE ÚNICA\s+AO NASCER\s+Aplicada 21\/05\/2025/);
    assert.strictEqual(await bcg.locator(".data-aplicada").evaluate((e) => getComputedStyle(e).color), "rgb(0, 100, 0)");
    // A late one: "ATRASADA" in red.
    const rota = quadro.getByRole("cell", { name: /^ROTAVÍRUS 2ª DOSE, 4 MESES: atrasada$/ });
    await rota.waitFor();
    assert.match(await rota.innerText(), /ATRASADA/);
    assert.strictEqual(await rota.locator(".data-atrasada").evaluate((e) => getComputedStyle(e).color), "rgb(192, 0, 0)");
    // The dose on a sheet and in the register shows the register's date.
    await quadro.getByRole("cell", { name: "PENTA 2ª DOSE, 4 MESES: aplicada em 22/09/2025" }).waitFor();
    // The vaccine names head their rows; the dose cells of a boy are blue.
    await quadro.getByRole("rowheader", { name: "BCG" }).waitFor();
    assert.strictEqual(await bcg.evaluate((e) => getComputedStyle(e).backgroundColor), "rgb(191, 228, 242)");

    // The board scrolls inside its own frame; the page does not scroll sideways.
    const largura = await page.evaluate(() => document.documentElement.scrollWidth);
    assert.ok(largura <= 360, "largura " + largura);
    const frame = await quadro.evaluate((e) => ({ sw: e.scrollWidth, cw: e.clientWidth }));
    assert.ok(frame.sw > frame.cw, JSON.stringify(frame));
    // The legend tells the colours in words.
    for (const t of ["Aplicada", "Agendada", "Atrasada"])
      await form.locator(".carteira-legenda").getByText(t, { exact: true }).waitFor();

    // The other vaccinations: a tab with its note.
    await form.getByRole("tab", { name: "Outras Vacinas" }).click();
    await form.getByText(/^Nessa aba, serão mostradas somente vacinas que não pertencem ao Calendário Nacional Completo/).waitFor();

    // The printed card reaches the preview as a PDF of this session.
    await form.getByRole("button", { name: "Imprimir" }).click();
    const previa = page.getByRole("dialog", { name: "Visualizar Relatório" });
    await previa.waitFor();
    const src = await previa.locator("iframe").getAttribute("src");
    const pdf = await page.request.get(new URL(src, srv.base).href);
    assert.strictEqual(pdf.headers()["content-type"], "application/pdf");
    assert.strictEqual((await pdf.body()).subarray(0, 5).toString(), "%PDF-");
    assert.match(pdf.headers()["content-disposition"] || "", /rpt_rel_carteira_nacional-/);
    await previa.getByRole("button", { name: "Sair" }).click();
    await previa.waitFor({ state: "detached" });
    await ctx.close();
  });

  teste("vacina: tela=vacina pede identificação; a carteira do adulto com outras vacinas no computador", async ({ browser, srv }) => {
    const ctx = await browser.newContext({ viewport: { width: 1280, height: 800 } });
    const page = await ctx.newPage();
    await page.goto(srv.base + "?tela=VACINA");
    const aba = page.getByRole("tab", { name: "Situação de Vacinação" });
    await aba.waitFor();
    assert.strictEqual(await aba.getAttribute("aria-selected"), "true");
    assert.strictEqual((await mensagem(page)).texto, "Identifique-se primeiro!");
    assert.strictEqual(await page.locator("#f-frmCarteira_Nacional .carteira-quadro td").count(), 0);

    // Identified, the card is built again when it is opened again.
    await identifica(page, "898001012345671", "12/04/1985", "286.154.937-82", "MARIA DA CONCEIÇÃO SILVA SANTOS");
    await page.locator("#f-frmCarteira_Nacional").getByRole("button", { name: "Fechar", exact: true }).click();
    await aba.waitFor({ state: "detached" });
    const form = await abreCarteira(page);
    const quadro = form.locator(".carteira-quadro");
    // Of the two influenza doses, the later one shows; a childhood dose is late for an adult.
    await quadro.getByRole("cell", { name: "INFLUENZA DOSE ANUAL, A PARTIR DE 6 MESES: aplicada em " + dataHa(45) }).waitFor();
    await quadro.getByRole("cell", { name: /^HEP A DOSE ÚNICA, 15 MESES: atrasada$/ }).waitFor();
    // A woman's card is pink.
    assert.strictEqual(await quadro.locator("td.cor-outros").first().evaluate((e) => getComputedStyle(e).backgroundColor),
      "rgb(251, 206, 237)");

    await form.getByRole("tab", { name: "Outras Vacinas" }).click();
    const lista = form.locator("#frmCarteira_Nacional-dbgLista");
    const cabecalhos = (await lista.locator("th").allInnerTexts()).map((t) => t.trim());
    assert.deepStrictEqual(cabecalhos, ["Data", "Vacina", "Dose", "Lote", "Observação", "Unidade de Aplicação"]);
    await lista.locator("tr", { hasText: "COVID-19" }).first().waitFor();
    await lista.locator("tr", { hasText: "ANTIRRÁBICA HUMANA" }).first().waitFor();
    await lista.locator("tr", { hasText: "OUTRA UNIDADE / MUNICIPIO" }).first().waitFor();
    await ctx.close();
  });
};
