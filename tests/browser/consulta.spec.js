// Browser tests of the public consultations: dashboard, medicine stock and document
// authentication, on a phone and on a desktop.
"use strict";

module.exports = (teste, h) => {
  const { assert, mensagem, htmxParado } = h;
  const TELEFONE = { viewport: { width: 360, height: 740 }, isMobile: true, hasTouch: true };
  const DESKTOP = { viewport: { width: 1280, height: 800 } };
  const largura = (page) => page.evaluate(() => document.documentElement.scrollWidth);
  const largos = (page) => page.evaluate(() => Array.from(document.querySelectorAll("body *"))
    .filter((el) => el.getBoundingClientRect().right > 361).slice(0, 6).map((el) => el.tagName + "#" + el.id + "." + el.className));

  for (const [nome, opcoes] of [["telefone", TELEFONE], ["desktop", DESKTOP]]) {
    teste(`consulta: dashboard por ?tela=DASH preenche os contadores, F2 atualiza e Esc fecha (${nome})`, async ({ browser, srv }) => {
      const ctx = await browser.newContext(opcoes);
      const page = await ctx.newPage();
      await page.goto(srv.base + "?tela=DASH");
      await page.getByRole("tab", { name: "Dashboard" }).waitFor();
      const form = page.locator("#f-frmConsulta_Dashboard");
      const status = form.locator("#frmConsulta_Dashboard-lblAtualizado");
      await status.filter({ hasText: /^Atualizado às \d\d:\d\d:\d\d \(\d+s\)$/ }).waitFor({ timeout: 20000 });
      // The demo has units and activity today.
      assert.notStrictEqual((await form.locator("#frmConsulta_Dashboard-lblUNID_QTD").innerText()).trim(), "0");
      assert.notStrictEqual((await form.locator("#frmConsulta_Dashboard-lblFA_QTD").innerText()).trim(), "0");
      assert.match((await form.locator("#frmConsulta_Dashboard-lblPROD_ESTOQUE").innerText()).trim(), /^\d+,\d\d$/);
      if (opcoes === TELEFONE) assert.ok(await largura(page) <= 360, "largura " + await largura(page) + " " + await largos(page));
      // Another period, then F2.
      await htmxParado(page);
      await form.getByLabel("Período:").selectOption({ label: "Este ano" });
      await htmxParado(page);
      // F2 refreshes (the board may come at once from the result shared with the other test).
      const pedidos = [];
      page.on("request", (r) => { if (r.method() === "POST") pedidos.push(r.postData() || ""); });
      await page.keyboard.press("F2");
      await page.waitForTimeout(200);
      await htmxParado(page);
      await page.waitForFunction(() => {
        const s = document.getElementById("frmConsulta_Dashboard-lblAtualizado");
        return s && /^Atualizado às/.test(s.innerText) && !document.querySelector(".mascara-form");
      });
      assert.ok(pedidos.some((p) => p.includes("_c=atF2")), pedidos.join("|"));
      await htmxParado(page);
      await page.keyboard.press("Escape");
      await page.getByRole("tab", { name: "Dashboard" }).waitFor({ state: "detached" });
      await ctx.close();
    });

    teste(`consulta: estoque por ?tela=ESTOQUE com texto de busca hostil, unidades e lotes (${nome})`, async ({ browser, srv }) => {
      const ctx = await browser.newContext(opcoes);
      const page = await ctx.newPage();
      await page.goto(srv.base + "?tela=ESTOQUE");
      await page.getByRole("tab", { name: "Estoque de Medicamentos" }).waitFor();
      const form = page.locator("#f-frmConsulta_Estoque_Distribuido");
      await form.getByRole("button", { name: "Pesquisa" }).click();
      assert.strictEqual((await mensagem(page)).texto, "Primeiro informe um produto!");
      const busca = form.getByLabel("Produto - pesquisa");
      const lista = form.getByLabel("Produto", { exact: true });
      for (const hostil of ["%%%", "' OR '1'='1", "___"]) {
        await busca.fill(hostil);
        await page.waitForTimeout(600);
        await htmxParado(page);
        assert.strictEqual(await lista.locator("option").count(), 1, hostil);
      }
      await busca.fill("70%");
      await lista.locator("option", { hasText: "ÁLCOOL ETÍLICO 70% GEL 500 G - FR" }).waitFor({ state: "attached" });
      await busca.fill("d'a");
      await lista.locator("option", { hasText: "ÁGUA D'ALIBOUR 100 ML - FR" }).waitFor({ state: "attached" });
      await busca.fill("álcool");
      const opcao = lista.locator("option", { hasText: "ÁLCOOL ETÍLICO 70% GEL 500 G - FR" });
      await opcao.waitFor({ state: "attached" });
      await htmxParado(page);
      await lista.selectOption({ label: "ÁLCOOL ETÍLICO 70% GEL 500 G - FR" });
      await htmxParado(page);
      await form.getByRole("button", { name: "Pesquisa" }).click();
      const unidades = form.getByRole("table", { name: "Unidades com saldo do produto" });
      await unidades.getByRole("cell", { name: "UBS CENTRO - DR. ALCIDES MONTEIRO" }).waitFor();
      // The storeroom is withdrawn from the web: not listed, not counted.
      assert.strictEqual(await unidades.getByRole("cell", { name: "ALMOXARIFADO DA SAÚDE" }).count(), 0);
      await form.getByText("Unidades com Saldo:  2").waitFor();
      await form.getByText("Uso externo. Inflamável.").or(form.locator("textarea")).first().waitFor();
      await form.getByRole("button", { name: "Detalhar" }).click();
      const lotes = form.getByRole("table", { name: "Lotes do produto" });
      await lotes.getByRole("cell", { name: "ALC26B03" }).waitFor();
      if (opcoes === TELEFONE) assert.ok(await largura(page) <= 360, "largura " + await largura(page) + " " + await largos(page));
      await ctx.close();
    });
  }

  teste("consulta: autenticação pelo menu no telefone, protocolo em minúsculas, não encontrado e visualizador", async ({ browser, srv }) => {
    const ctx = await browser.newContext(TELEFONE);
    const page = await ctx.newPage();
    await page.goto(srv.lancamento);
    await h.menu(page, "Autentica Assinatura");
    const dlg = page.getByRole("dialog", { name: ".: Autenticação de Documentos Assinados" });
    await dlg.waitFor();
    const campo = dlg.getByLabel("Protocolo", { exact: true });
    const tamanho = dlg.locator("#frmAutenticar-lblTamanho");
    await campo.fill("ZZZZZZZZZZZZZZZ");
    await campo.press("Tab");
    await tamanho.filter({ hasText: "15" }).waitFor();
    assert.match(await tamanho.getAttribute("class"), /tamanho-curto/);
    await htmxParado(page);
    await dlg.getByRole("button", { name: "Autenticar" }).click();
    assert.deepStrictEqual(await mensagem(page),
      { texto: "Não foi encontrado nenhum documento assinado com o protocolo informado!", icone: "ihelp.png" });
    await campo.fill(" ku3suj5beny5qhr4 ");
    await campo.press("Tab");
    await tamanho.filter({ hasText: /^1[68]$/ }).waitFor();
    await htmxParado(page);
    await dlg.getByRole("button", { name: "Autenticar" }).click();
    const viewer = page.getByRole("dialog", { name: ".: Visualização de Arquivos PDF" });
    await viewer.waitFor();
    await viewer.getByText("Qualquer alteração pode ser caracterizada como fraude.", { exact: false }).or(viewer.locator("textarea")).first().waitFor();
    const src = await viewer.locator("iframe").getAttribute("src");
    const pdf = await page.request.get(new URL(src, srv.base).href);
    assert.strictEqual(pdf.headers()["content-type"], "application/pdf");
    assert.strictEqual((await pdf.body()).subarray(0, 5).toString(), "%PDF-");
    assert.ok(await largura(page) <= 360, "largura " + await largura(page));
    await viewer.locator("#frmAbre_PDF-btnSair").click();
    await viewer.waitFor({ state: "detached" });
    await ctx.close();
  });

  teste("consulta: ?tela=ATIVAR&protocolo= mostra o documento sem clique (desktop)", async ({ browser, srv }) => {
    const ctx = await browser.newContext(DESKTOP);
    const page = await ctx.newPage();
    await page.goto(srv.base + "?tela=ATIVAR&protocolo=85YV5ZJ5D6RNUHVP");
    const viewer = page.getByRole("dialog", { name: ".: Visualização de Arquivos PDF" });
    await viewer.waitFor();
    const src = await viewer.locator("iframe").getAttribute("src");
    assert.ok(src && src.startsWith("/sessao/arquivo/"), src);
    await viewer.locator("#frmAbre_PDF-btnSair").click();
    const dlg = page.getByRole("dialog", { name: ".: Autenticação de Documentos Assinados" });
    assert.strictEqual(await dlg.getByLabel("Protocolo", { exact: true }).inputValue(), "85YV5ZJ5D6RNUHVP");
    await ctx.close();
  });
};
