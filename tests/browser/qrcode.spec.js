// Browser tests of the links that the QR codes of printed guides carry, on a phone.
"use strict";

module.exports = (teste, h) => {
  const { assert, htmxParado } = h;
  const telefone = { viewport: { width: 360, height: 740 }, isMobile: true, hasTouch: true };

  teste("qr: o link da guia abre a tela com a chave preenchida e pede só o nascimento", async ({ browser, srv }) => {
    const ctx = await browser.newContext(telefone);
    const page = await ctx.newPage();
    await page.goto(srv.base + "?tela=GUIA&protocolo=777477796e6d7d");
    await page.getByRole("tab", { name: "Situação de Guias" }).waitFor();
    await htmxParado(page);
    const form = page.locator("#f-frmServico_Situacao_Guias");
    const chave = form.getByLabel("Chave", { exact: true });
    const parametro = form.getByLabel("CNS ou Nascimento do Paciente");
    assert.strictEqual(await chave.inputValue(), "777477796E6D7D");
    await page.waitForFunction(() => document.activeElement && document.activeElement.name === "edParametro");
    await parametro.fill("12/04/1985");
    await form.getByRole("button", { name: "Resultado" }).click();
    await page.getByRole("dialog", { name: "Visualizar Relatório" }).waitFor();
    await ctx.close();

    // Anything but a key's characters is not taken.
    const ctx2 = await browser.newContext(telefone);
    const outra = await ctx2.newPage();
    await outra.goto(srv.base + "?tela=GUIA&protocolo=" + encodeURIComponent('"><script>alert(1)</script>'));
    await outra.getByRole("tab", { name: "Situação de Guias" }).waitFor();
    await htmxParado(outra);
    assert.strictEqual(await outra.locator("#f-frmServico_Situacao_Guias").getByLabel("Chave", { exact: true }).inputValue(), "");
    await ctx2.close();
  });
};
