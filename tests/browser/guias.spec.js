// Browser tests of the referral-guide form, on a phone.
"use strict";

module.exports = (teste, h) => {
  const { assert, mensagem, abreIdentificacao, htmxParado, preenche } = h;
  const telefone = { viewport: { width: 360, height: 740 }, isMobile: true, hasTouch: true };

  /// The documents the preview shows in turn, each left with "Sair"; their addresses.
  async function documentos(page, srv, n) {
    const enderecos = [];
    const previa = page.getByRole("dialog", { name: "Visualizar Relatório" });
    for (let i = 0; i < n; i++) {
      await previa.waitFor();
      const src = await previa.locator("iframe").getAttribute("src");
      const pdf = await page.request.get(new URL(src, srv.base).href);
      assert.strictEqual(pdf.headers()["content-type"], "application/pdf", src);
      assert.match(pdf.headers()["content-disposition"] || "", /rpt_guia_encaminhamento-/);
      enderecos.push(src);
      await previa.getByRole("button", { name: "Sair" }).click();
      // The next document opens in a new preview once this one is left.
      await page.waitForFunction((s) => !document.querySelector(`iframe[src="${s}"]`), src);
      await htmxParado(page);
    }
    assert.strictEqual(await previa.count(), 0);
    assert.strictEqual(new Set(enderecos).size, n, enderecos.join(" "));
    return enderecos;
  }

  teste("guias: chave e nascimento no telefone dão os documentos da guia um após o outro", async ({ browser, srv }) => {
    const ctx = await browser.newContext(telefone);
    const page = await ctx.newPage();
    await page.goto(srv.base + "?tela=GUIA");
    await page.getByRole("tab", { name: "Situação de Guias" }).waitFor();
    const form = page.locator("#f-frmServico_Situacao_Guias");
    // Nobody identified: no list, the card or birth date asked for.
    assert.strictEqual(await form.locator(".grade").count(), 0);
    const chave = form.getByLabel("Chave", { exact: true });
    const parametro = form.getByLabel("CNS ou Nascimento do Paciente");

    // Another citizen's birth date: refused.
    await chave.fill("777477796e6d7d");
    await parametro.fill("20/01/1941");
    await form.getByRole("button", { name: "Resultado" }).click();
    assert.strictEqual((await mensagem(page)).texto, "Dados do paciente não confere!");
    // A key typed wrong.
    await chave.fill("77747779");
    await parametro.fill("12/04/1985");
    await form.getByRole("button", { name: "Resultado" }).click();
    assert.strictEqual((await mensagem(page)).texto, "Chave inválida!");

    // Guide 901: the standard guide, the patient's copy with the key and the procedures.
    await chave.fill("777477796e6d7d");
    await form.getByRole("button", { name: "Resultado" }).click();
    await documentos(page, srv, 3);
    assert.ok(await page.evaluate(() => document.documentElement.scrollWidth) <= 360);
    await ctx.close();
  });

  teste("guias: o cidadão identificado vê suas guias com a situação e imprime uma tocando nela", async ({ browser, srv }) => {
    const ctx = await browser.newContext(telefone);
    const page = await ctx.newPage();
    await page.goto(srv.lancamento);
    await abreIdentificacao(page);
    await preenche(page, "898001012345671", "12/04/1985");
    assert.strictEqual((await mensagem(page)).texto, "Informe o dado de confirmação!");
    await preenche(page, "898001012345671", "12/04/1985", "286.154.937-82");
    assert.strictEqual((await mensagem(page)).texto, "Bem-vindo MARIA DA CONCEIÇÃO SILVA SANTOS");
    await page.getByRole("dialog", { name: ".: Identificação" }).waitFor({ state: "detached" });
    await h.menu(page, "Situação de Guias");
    await page.getByRole("tab", { name: "Situação de Guias" }).waitFor();
    const form = page.locator("#f-frmServico_Situacao_Guias");
    await form.getByText("Suas Guias").waitFor();
    assert.strictEqual(await form.getByLabel("CNS ou Nascimento do Paciente").count(), 0);
    const linhas = form.locator(".grade tbody tr");
    const textos = await linhas.allInnerTexts();
    for (const estado of ["AGUARDANDO REGULAÇÃO", "EM ANÁLISE", "AGENDADA", "REALIZADA", "CANCELADA", "DEVOLVIDA À UNIDADE"])
      assert.ok(textos.some((t) => t.includes(estado)), estado + " em " + textos.join(" | "));
    // Newest first: guide 902, three days old.
    assert.match(textos[0], /^902\b/);
    // Each guide is a card that fits the phone, its status right under its code.
    const cartao = linhas.first();
    assert.strictEqual(await cartao.evaluate((el) => getComputedStyle(el).display), "block");
    const grade = form.locator(".grade");
    assert.ok(await grade.evaluate((el) => el.scrollWidth <= el.clientWidth), "lista com rolagem lateral");
    assert.ok(await page.evaluate(() => document.documentElement.scrollWidth) <= 360);
    const celulas = cartao.locator("td");
    assert.strictEqual((await celulas.nth(1).getAttribute("data-rotulo")).trim(), "Status");
    const [caixaCartao, caixaStatus] = [await cartao.boundingBox(), await celulas.nth(1).boundingBox()];
    assert.ok(caixaStatus.x >= caixaCartao.x && caixaStatus.x + caixaStatus.width <= caixaCartao.x + caixaCartao.width + 1);

    // Guide 103 (kind with the standard guide only): one document.
    const linha = linhas.filter({ hasText: "REALIZADA" }).first();
    await htmxParado(page);
    await linha.locator("td").first().tap();
    await documentos(page, srv, 1);
    await ctx.close();
  });
};
