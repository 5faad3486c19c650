// Browser test of a lost connection: the page says so, tries the server again without sending
// the failed event twice, and clears the notice once the server answers.
"use strict";

module.exports = (teste, h) => {
  const { assert } = h;

  teste("conexão perdida: avisa, tenta de novo e volta sem repetir o evento", async ({ browser, srv }) => {
    const ctx = await browser.newContext();
    const pg = await ctx.newPage();
    await pg.goto(srv.lancamento);
    await pg.getByRole("tree").waitFor();
    await pg.evaluate(() => { window.marvento.conexao.intervalo = 200; });

    // The network goes away: events and the page's probes fail.
    let eventos = 0, sondas = 0, fora = true;
    await pg.route("**/*", (rota) => {
      const req = rota.request();
      if (req.method() === "POST") eventos++;
      if (req.method() === "HEAD") sondas++;
      return fora ? rota.abort("internetdisconnected") : rota.continue();
    });
    await pg.getByRole("tree").getByRole("button", { name: "Vagas para Consulta" }).click();
    const aviso = pg.locator("#conexao-perdida");
    await aviso.getByText("Tentando conectar...").waitFor();
    await pg.waitForTimeout(700);
    assert.ok(sondas >= 2, "the page keeps trying: " + sondas);
    assert.strictEqual(eventos, 1, "the failed event is not sent again");

    // The network comes back: the notice goes and the citizen's next press works.
    fora = false;
    await aviso.waitFor({ state: "hidden" });
    assert.strictEqual(eventos, 1);
    await pg.getByRole("tree").getByRole("button", { name: "Vagas para Consulta" }).click();
    await pg.getByRole("tab", { name: "Agenda de Consulta" }).waitFor();
    await ctx.close();
  });
};
