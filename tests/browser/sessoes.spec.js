// Browser tests of sessions: each tab has its own, and identifying renews the session's key and
// the browser's cookie without breaking the other tabs.
"use strict";

module.exports = (teste, h) => {
  const { assert, mensagem, abreIdentificacao, preenche } = h;

  teste("abas: cada aba tem sua sessão e a identificação numa não derruba a outra", async ({ browser, srv }) => {
    const ctx = await browser.newContext();
    const primeira = await ctx.newPage();
    await primeira.goto(srv.lancamento);
    await primeira.getByRole("tree").waitFor();
    const cookieAntes = (await ctx.cookies()).find((c) => c.name === "ondaria_sessao").value;

    // A second launch in the same browser leaves the first tab's session alone.
    const segunda = await ctx.newPage();
    await segunda.goto(srv.lancamento);
    await abreIdentificacao(segunda);
    await preenche(segunda, "898001012345671", "12/04/1985");
    assert.strictEqual((await mensagem(segunda)).texto, "Informe o dado de confirmação!");
    await preenche(segunda, "898001012345671", "12/04/1985", "286.154.937-82");
    assert.strictEqual((await mensagem(segunda)).texto, "Bem-vindo MARIA DA CONCEIÇÃO SILVA SANTOS");
    const cookieDepois = (await ctx.cookies()).find((c) => c.name === "ondaria_sessao").value;
    assert.notStrictEqual(cookieDepois, cookieAntes);

    // Both tabs go on: the identified one with its new key, the other under the new cookie.
    await segunda.getByRole("dialog", { name: ".: Identificação" }).waitFor({ state: "detached" });
    await segunda.getByRole("tree").getByRole("button", { name: "Vagas para Consulta" }).click();
    await segunda.getByRole("tab", { name: "Agenda de Consulta" }).waitFor();
    await abreIdentificacao(primeira);

    // A reload is a new page with a session of its own; the other tab still answers.
    await primeira.reload();
    await primeira.getByRole("tree").waitFor();
    await abreIdentificacao(segunda);
    await ctx.close();
  });
};
