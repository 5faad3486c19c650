// Browser tests of what the page shows while and after the server answers: the busy mask never
// sticks over an answer, and notifications appear.
"use strict";

module.exports = (teste, h) => {
  const { assert, mensagem, htmxParado, iniciaServidor } = h;
  const TELEFONE = { viewport: { width: 360, height: 740 }, isMobile: true, hasTouch: true };
  const ocupado = (page) => page.evaluate(() => ({
    mascara: !!document.querySelector(".mascara.ativa"),
    sinal: !!document.querySelector("#ocupado.ativo"),
    busy: document.body.getAttribute("aria-busy"),
  }));

  teste("avisos: digitar o protocolo e tocar em Autenticar de uma vez não deixa a máscara presa (telefone)", async ({ browser, srv }) => {
    const ctx = await browser.newContext(TELEFONE);
    const page = await ctx.newPage();
    const erros = [];
    page.on("pageerror", (e) => erros.push(String(e)));
    await page.goto(srv.base + "?tela=ATIVAR");
    const dlg = page.getByRole("dialog", { name: ".: Autenticação de Documentos Assinados" });
    await dlg.waitFor();
    await htmxParado(page);
    const campo = dlg.getByLabel("Protocolo", { exact: true });
    const autenticar = dlg.getByRole("button", { name: "Autenticar" });
    // As people do: type, then tap the button at once (leaving the field sends its own event).
    await campo.pressSequentially("ZZZZZZZZZZZZZZZ");
    await autenticar.tap();
    assert.strictEqual((await mensagem(page)).texto, "Não foi encontrado nenhum documento assinado com o protocolo informado!");
    await htmxParado(page);
    assert.deepStrictEqual(await ocupado(page), { mascara: false, sinal: false, busy: null });
    await campo.fill("");
    await campo.pressSequentially("KU3SUJ5BENY5QHR4");
    await autenticar.tap();
    const viewer = page.getByRole("dialog", { name: ".: Visualização de Arquivos PDF" });
    await viewer.waitFor();
    // "Fechar" is tappable at once: no mask lies over the viewer.
    await viewer.locator("#frmAbre_PDF-btnSair").tap({ timeout: 5000 });
    await viewer.waitFor({ state: "detached" });
    await htmxParado(page);
    assert.deepStrictEqual(await ocupado(page), { mascara: false, sinal: false, busy: null });
    assert.deepStrictEqual(erros, []);
    await ctx.close();
  });

  teste("avisos: a notificação do gerenciador de layouts aparece, sem erro de script", async (ctxTeste) => {
    const { browser } = ctxTeste;
    await ctxTeste.srv.para();
    ctxTeste.srv = await iniciaServidor({ ONDARIA_RELATORIOS_GERENCIADOR_LAYOUT: "S" });
    try {
      const ctx = await browser.newContext();
      const page = await ctx.newPage();
      const erros = [];
      page.on("pageerror", (e) => erros.push(String(e)));
      await page.goto(ctxTeste.srv.lancamento);
      await page.getByRole("tree").getByRole("button", { name: "Vagas para Consulta" }).click();
      await page.locator("#f-frmServico_Agenda_Consultas").getByRole("button", { name: "Layout", exact: true }).click();
      const gerenciador = page.getByRole("dialog", { name: ".: Gerenciador de Relatórios" });
      await gerenciador.getByText("COMPROVANTE COM TELEFONE DA UNIDADE").waitFor();
      await htmxParado(page);
      const grupo = gerenciador.locator("details.menu-grupo");
      if (!(await grupo.evaluate((e) => e.open))) await gerenciador.getByText("Opções", { exact: true }).click();
      await gerenciador.getByRole("button", { name: "Copiar", exact: true }).click();
      const campo = page.getByLabel("Nome do Modelo:");
      await campo.waitFor();
      await campo.fill("Cópia para aviso");
      await campo.press("Enter");
      const aviso = page.locator(".humane-original.humane-original-success");
      await aviso.filter({ hasText: "Layout copiado com Sucesso!" }).waitFor({ state: "visible" });
      await gerenciador.getByText("CÓPIA PARA AVISO").waitFor();
      assert.deepStrictEqual(erros, []);
      await ctx.close();
    } finally {
      await ctxTeste.srv.para();
      ctxTeste.srv = await iniciaServidor();
    }
  });
};
