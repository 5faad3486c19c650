// Browser tests of the identification as citizens meet it: on a shared phone or computer, typed as
// people type, and from the screens that ask for it.
"use strict";

module.exports = (teste, h) => {
  const { assert, mensagem, responde, htmxParado, abreIdentificacao } = h;

  const TELEFONE = { viewport: { width: 360, height: 740 }, isMobile: true, hasTouch: true };

  /// Types the card and the birth date as a person does (the date's digits only: the mask writes
  /// the slashes), the confirmation datum when given, and taps "Confirmar".
  async function digita(page, cns, nascimento, conferir) {
    const d = page.getByRole("dialog", { name: ".: Identificação" });
    const cnsEl = d.getByLabel("Informe o seu CNS (Cartão SUS)*");
    await cnsEl.tap();
    await cnsEl.fill("");
    await cnsEl.pressSequentially(cns);
    const nasc = d.getByLabel("Informe o seu Nascimento");
    await nasc.tap();
    await nasc.fill("");
    await nasc.pressSequentially(nascimento);
    if (conferir !== undefined) {
      const c = d.getByLabel(/^Digite seu (CPF|celular)$/);
      await c.tap();
      await c.pressSequentially(conferir);
    }
    await d.getByRole("button", { name: "Confirmar" }).tap();
    return (await mensagem(page)).texto;
  }

  async function identifica(page, cns, nascimento, conferir, nome) {
    assert.strictEqual(await digita(page, cns, nascimento), "Informe o dado de confirmação!");
    assert.strictEqual(await digita(page, cns, nascimento, conferir), "Bem-vindo " + nome);
    await page.getByRole("dialog", { name: ".: Identificação" }).waitFor({ state: "detached" });
  }

  teste("identificação: no telefone compartilhado, reaberta não mostra nada do cidadão anterior", async ({ browser, srv }) => {
    const ctx = await browser.newContext(TELEFONE);
    const page = await ctx.newPage();
    await page.goto(srv.lancamento);
    await abreIdentificacao(page);
    // The birth date typed as eight digits: the mask shows it with its slashes.
    const d = page.getByRole("dialog", { name: ".: Identificação" });
    const nasc = d.getByLabel("Informe o seu Nascimento");
    await nasc.tap();
    await nasc.pressSequentially("12041985");
    assert.strictEqual(await nasc.inputValue(), "12/04/1985");
    await identifica(page, "898001012345671", "12041985", "28615493782", "MARIA DA CONCEIÇÃO SILVA SANTOS");

    // The next citizen opens the form: every field empty, the confirmation hidden, and nothing
    // of MARIA anywhere in the page.
    await htmxParado(page);
    await abreIdentificacao(page);
    assert.strictEqual(await d.getByLabel("Informe o seu CNS (Cartão SUS)*").inputValue(), "");
    assert.strictEqual(await d.getByLabel("Informe o seu Nascimento").inputValue(), "");
    assert.strictEqual(await d.getByText("Validando CPF:").count(), 0);
    assert.strictEqual(await d.getByLabel(/^Digite seu (CPF|celular)$/).count(), 0);
    const html = await page.content();
    for (const dado of ["898001012345671", "286.154.937-82", "28615493782", "28#.###.###-82", "12/04/1985"])
      assert.ok(!html.includes(dado), dado);

    // HELENA identifies as anyone does.
    await identifica(page, "700120419850000", "12041985", "73520411846", "HELENA MARQUES DUARTE");
    await page.getByText("Olá, HELENA MARQUES DUARTE").waitFor();
    const largura = await page.evaluate(() => document.documentElement.scrollWidth);
    assert.ok(largura <= 360, "largura " + largura);
    await ctx.close();
  });

  teste("identificação: formato errado é dito antes de qualquer conferência", async ({ browser, srv }) => {
    const ctx = await browser.newContext(TELEFONE);
    const page = await ctx.newPage();
    await page.goto(srv.lancamento);
    await abreIdentificacao(page);
    // More refusals than the session's limit of failed checks: none of them counts.
    for (let i = 0; i < 3; i++) {
      assert.strictEqual(await digita(page, "898001012345671", "31021985"), "Data de Nascimento Inválida!");
      assert.strictEqual(await digita(page, "8980010123456", "12041985"), "Número cartão SUS inválido.");
    }
    await identifica(page, "898001012345671", "12041985", "28615493782", "MARIA DA CONCEIÇÃO SILVA SANTOS");
    await ctx.close();
  });

  teste("identificação: tela=VACINA pede identificação e a carteira aparece depois dela", async ({ browser, srv }) => {
    const ctx = await browser.newContext(TELEFONE);
    const page = await ctx.newPage();
    await page.goto(srv.base + "?tela=VACINA");
    await page.getByRole("tab", { name: "Situação de Vacinação" }).waitFor();
    assert.strictEqual((await mensagem(page)).texto, "Identifique-se primeiro!");
    const form = page.locator("#f-frmCarteira_Nacional");
    assert.strictEqual(await form.locator(".carteira-quadro td").count(), 0);
    await abreIdentificacao(page);
    await identifica(page, "898001012345671", "12041985", "28615493782", "MARIA DA CONCEIÇÃO SILVA SANTOS");
    // The card that asked for the identification is filled in for her, where it was.
    await form.locator(".carteira-quadro").getByRole("cell", { name: /^HEP A DOSE ÚNICA, 15 MESES: atrasada$/ }).waitFor();
    assert.strictEqual(await page.getByRole("tab", { name: "Situação de Vacinação" }).getAttribute("aria-selected"), "true");
    await ctx.close();
  });

  teste("identificação: tela=EXAME, Não tenho a chave, e a lista do cidadão aparece", async ({ browser, srv }) => {
    const ctx = await browser.newContext(TELEFONE);
    const page = await ctx.newPage();
    await page.goto(srv.base + "?tela=EXAME");
    await page.getByRole("tab", { name: "Resultados de Exames Laboratoriais" }).waitFor();
    const form = page.locator("#f-frmServico_Laudo_Laboratorio");
    await htmxParado(page);
    await form.getByRole("button", { name: "Não tenho a chave" }).tap();
    await responde(page, "Sim");
    await page.getByRole("dialog", { name: ".: Identificação" }).waitFor();
    await identifica(page, "898001012345671", "12041985", "28615493782", "MARIA DA CONCEIÇÃO SILVA SANTOS");
    // The results screen stays on screen with her requests, without reopening it from the menu.
    await page.getByRole("tab", { name: "Resultados de Exames Laboratoriais" }).waitFor();
    await form.locator(".grade tbody tr", { hasText: "20000006300" }).first().waitFor();
    assert.strictEqual(await form.getByLabel("CNS ou Nascimento do Paciente", { exact: true }).count(), 0);
    await ctx.close();
  });

  teste("laboratório: a data digitada sem barras dá o laudo; formato errado não conta", async ({ browser, srv }) => {
    const ctx = await browser.newContext(TELEFONE);
    const page = await ctx.newPage();
    await page.goto(srv.base + "?tela=EXAME");
    const form = page.locator("#f-frmServico_Laudo_Laboratorio");
    const chave = form.getByLabel("Chave", { exact: true });
    const parametro = form.getByLabel("CNS ou Nascimento do Paciente", { exact: true });
    const resultado = form.getByRole("button", { name: "Resultado", exact: true });
    await chave.tap();
    await chave.pressSequentially("76747D7F6E6D7C7A64");
    for (let i = 0; i < 6; i++) {
      await parametro.tap();
      await parametro.fill("");
      await parametro.pressSequentially(i % 2 ? "31021985" : "8980010123456710");
      await resultado.tap();
      assert.strictEqual((await mensagem(page)).texto,
        "Informe um CNS (Cartão SUS) válido ou a data de nascimento (dd/mm/aaaa) do paciente!");
    }
    await parametro.tap();
    await parametro.fill("");
    await parametro.pressSequentially("12041985");
    await resultado.tap();
    await page.getByRole("dialog", { name: "Visualizar Relatório" }).waitFor();
    await ctx.close();
  });
};
