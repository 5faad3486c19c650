// Browser tests of the layout manager (operators launched by the main system only).
"use strict";

const fs = require("fs");
const path = require("path");

module.exports = (teste, h) => {
  const { assert, mensagem, htmxParado, iniciaServidor, raiz } = h;

  teste("layouts: o operador exporta o comprovante, importa o arquivo como novo e o vê na lista; tela= não chega ao gerenciador", async (ctxTeste) => {
    const { browser } = ctxTeste;
    await ctxTeste.srv.para();
    ctxTeste.srv = await iniciaServidor({ ONDARIA_RELATORIOS_GERENCIADOR_LAYOUT: "S" });
    try {
      const ctx = await browser.newContext({ acceptDownloads: true });
      const page = await ctx.newPage();
      await page.goto(ctxTeste.srv.lancamento);
      await page.getByRole("tree").getByRole("button", { name: "Vagas para Consulta" }).click();
      const agenda = page.locator("#f-frmServico_Agenda_Consultas");
      await agenda.getByRole("button", { name: "Layout", exact: true }).click();
      const gerenciador = page.getByRole("dialog", { name: ".: Gerenciador de Relatórios" });
      await gerenciador.getByText("COMPROVANTE COM TELEFONE DA UNIDADE").waitFor();
      await gerenciador.getByText("COMPROVANTE - MODELO ANTIGO").waitFor();

      // Export: the first row (in description order) goes to the browser as a 7z archive.
      const opcoes = async (item) => {
        await htmxParado(page);
        const grupo = gerenciador.locator("details.menu-grupo");
        if (!(await grupo.evaluate((e) => e.open))) await gerenciador.getByText("Opções", { exact: true }).click();
        await gerenciador.getByRole("button", { name: item, exact: true }).click();
      };
      const baixando = page.waitForEvent("download");
      await opcoes("Salvar em Arquivo");
      const download = await baixando;
      assert.match(download.suggestedFilename(), /^Report-\d{6}\.\d{3}\.7z$/);
      const arquivo = path.join(raiz, "exportado.7z");
      await download.saveAs(arquivo);
      assert.strictEqual(fs.readFileSync(arquivo).subarray(0, 2).toString(), "7z");

      // Import it back as a new layout: the question, the upload, the name.
      await opcoes("Carregar de Arquivo");
      const dialogo = page.getByRole("alertdialog", { name: "Carregar Layout" });
      assert.strictEqual(await dialogo.locator("textarea").inputValue(), "Deseja substituir o relatório selecionado ou adicionar um novo?");
      await dialogo.getByRole("button", { name: "Novo", exact: true }).click();
      await dialogo.waitFor({ state: "detached" });
      // The upload field that the answer brought sends its file once htmx has wired it.
      await htmxParado(page);
      await gerenciador.getByLabel("Arquivo .7z (até 5 MB)").setInputFiles(arquivo);
      const campo = page.getByLabel("Informe um nome para o Modelo:");
      await campo.waitFor();
      await campo.fill("Recebido do designer");
      await campo.press("Enter");
      assert.strictEqual((await mensagem(page)).texto, "Modelo importado com Sucesso!!!");
      await gerenciador.getByText("RECEBIDO DO DESIGNER").waitFor();
      await ctx.close();

      // A direct launch of the same screen offers no Layout button.
      const ctx2 = await browser.newContext();
      const page2 = await ctx2.newPage();
      await page2.goto(ctxTeste.srv.base + "?tela=AGENDA");
      const agenda2 = page2.locator("#f-frmServico_Agenda_Consultas");
      await agenda2.getByRole("button", { name: "Agendar" }).waitFor();
      assert.strictEqual(await agenda2.getByRole("button", { name: "Layout", exact: true }).count(), 0);
      await ctx2.close();
    } finally {
      await ctxTeste.srv.para();
      ctxTeste.srv = await iniciaServidor();
    }
  });
};
