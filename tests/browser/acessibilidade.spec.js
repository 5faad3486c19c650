// axe-core on the pages a citizen goes through, on a phone and on a desktop: the main page, the
// identification, the appointment form, the print preview and the page of an ended session.
"use strict";

const AxeBuilder = require("@axe-core/playwright").default;

module.exports = (teste, h) => {
  const { assert, mensagem, menu, abreIdentificacao, htmxParado, preenche } = h;

  async function semViolacoes(page, onde) {
    await htmxParado(page);
    const r = await new AxeBuilder({ page }).analyze();
    const achadas = r.violations.map((v) => `${v.id} (${v.impact}): ${v.nodes.map((n) => n.target.join(" ")).slice(0, 4).join(" | ")}`);
    assert.deepStrictEqual(achadas, [], onde);
  }

  for (const [nome, opcoes] of [
    ["telefone", { viewport: { width: 360, height: 740 }, isMobile: true, hasTouch: true }],
    ["computador", {}],
  ]) {
    teste(`acessibilidade (${nome}): axe-core sem violações do início ao fim da sessão`, async ({ browser, srv }) => {
      const ctx = await browser.newContext(opcoes);
      const page = await ctx.newPage();
      await page.goto(srv.lancamento);
      await page.waitForFunction(() => window.marvento && window.htmx);
      await semViolacoes(page, "página principal");

      await abreIdentificacao(page);
      await preenche(page, "700120419850000", "12/04/1985");
      await mensagem(page);
      await semViolacoes(page, "identificação");
      await preenche(page, "700120419850000", "12/04/1985", "735.204.118-46");
      await mensagem(page);

      // HELENA's coming appointment is in the history: its receipt opens the preview.
      await menu(page, "Vagas para Consulta");
      const linha = page.locator("#f-frmServico_Agenda_Consultas .grade tbody tr", { hasText: "OFTALMOLOGIA" });
      await linha.waitFor();
      await semViolacoes(page, "agenda de consulta");
      await htmxParado(page);
      if (opcoes.hasTouch) await linha.locator("td").first().tap();
      else await linha.locator("td").first().dblclick();
      const previa = page.getByRole("dialog", { name: "Visualizar Relatório" });
      await previa.waitFor();
      await semViolacoes(page, "visualização do comprovante");
      await previa.getByRole("button", { name: "Sair" }).click();
      await previa.waitFor({ state: "detached" });

      await htmxParado(page);
      await page.getByRole("button", { name: "Finalizar" }).click();
      await page.getByText("Sessão da Web encerrada.").waitFor();
      await semViolacoes(page, "sessão encerrada");
      await ctx.close();
    });
  }
};
