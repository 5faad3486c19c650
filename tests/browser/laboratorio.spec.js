// Browser tests of the laboratory results form, on a phone.
"use strict";

module.exports = (teste, h) => {
  const { assert, mensagem, responde, htmxParado, preenche } = h;

  /// The PDF shown by the preview: checks it is this session's document and closes the preview.
  async function confereLaudo(page, srv, requisicao) {
    const previa = page.getByRole("dialog", { name: "Visualizar Relatório" });
    await previa.waitFor();
    const src = await previa.locator("iframe").getAttribute("src");
    const pdf = await page.request.get(new URL(src, srv.base).href);
    assert.strictEqual(pdf.headers()["content-type"], "application/pdf");
    assert.strictEqual((await pdf.body()).subarray(0, 5).toString(), "%PDF-");
    assert.match(pdf.headers()["content-disposition"] || "", new RegExp("Laudo_requisicao_" + requisicao + "-"));
    await previa.getByRole("button", { name: "Sair" }).click();
    await previa.waitFor({ state: "detached" });
  }

  teste("laboratório: chave e nascimento dão o laudo; data errada é recusada; identificado abre pela lista (telefone)", async ({ browser, srv }) => {
    const ctx = await browser.newContext({ viewport: { width: 360, height: 740 }, isMobile: true, hasTouch: true });
    const page = await ctx.newPage();
    await page.goto(srv.base + "?tela=EXAME");
    await page.getByRole("tab", { name: "Resultados de Exames Laboratoriais" }).waitFor();
    const form = page.locator("#f-frmServico_Laudo_Laboratorio");
    await form.getByText("Emissão de Resultados de Exames Laboratoriais").waitFor();
    // Nobody identified: no list.
    assert.strictEqual(await form.locator(".grade").count(), 0);

    const chave = form.getByLabel("Chave", { exact: true });
    const parametro = form.getByLabel("CNS ou Nascimento do Paciente", { exact: true });
    const resultado = form.getByRole("button", { name: "Resultado", exact: true });

    // A wrong birth date: the message, and no document.
    await chave.fill("76747D7F6E6D7C7A64");
    await parametro.fill("13/04/1985");
    await htmxParado(page);
    await resultado.click();
    const m = await mensagem(page);
    assert.strictEqual(m.texto, "Dados do paciente não confere!");
    assert.strictEqual(m.icone, "ialert.png");
    assert.strictEqual(await page.getByRole("dialog", { name: "Visualizar Relatório" }).count(), 0);

    // The right one: the report in the preview.
    await parametro.fill("12/04/1985");
    await htmxParado(page);
    await resultado.click();
    await confereLaudo(page, srv, "20000006300");
    const largura = await page.evaluate(() => document.documentElement.scrollWidth);
    assert.ok(largura <= 360, "largura " + largura);

    // "Não tenho a chave": identification first, then the citizen's own list.
    await htmxParado(page);
    await form.getByRole("button", { name: "Não tenho a chave" }).click();
    assert.strictEqual(await responde(page, "Sim"),
      "Para visualizar sem chave será necessário se identificar antes!\nDeseja continuar?");
    await page.getByRole("dialog", { name: ".: Identificação" }).waitFor();
    await preenche(page, "898001012345671", "12/04/1985");
    assert.strictEqual((await mensagem(page)).texto, "Informe o dado de confirmação!");
    await preenche(page, "898001012345671", "12/04/1985", "286.154.937-82");
    assert.strictEqual((await mensagem(page)).texto, "Bem-vindo MARIA DA CONCEIÇÃO SILVA SANTOS");
    await page.getByRole("dialog", { name: ".: Identificação" }).waitFor({ state: "detached" });

    // The identification closed the form: open it again from the menu.
    await h.menu(page, "Resultados de Exames");
    await page.getByRole("tab", { name: "Seus resultados" }).waitFor();
    await form.getByText("Duplo clique no Exame ao lado caso não tenha a Chave em mãos >>>").waitFor();
    assert.strictEqual(await form.getByLabel("CNS ou Nascimento do Paciente", { exact: true }).count(), 0);
    const linha = form.locator(".grade tbody tr", { hasText: "20000006300" }).filter({ hasText: "GLICOSE EM JEJUM" });
    await linha.waitFor();
    assert.strictEqual(await form.locator(".grade tbody tr", { hasText: "ANTI-HIV" }).count(), 0);
    await htmxParado(page);
    await linha.locator("td").nth(2).dblclick();
    await confereLaudo(page, srv, "20000006300");
    await ctx.close();
  });
};
