// Browser test of the server's stop: stopped with live sessions that have used the databases, it
// ends them, lets go of the database engine and exits with status 0, logging each step.
"use strict";

module.exports = (teste, h) => {
  const { assert, escolhe } = h;

  const PASSOS = ["SIGTERM recebido", "requisições em curso concluídas", "sessões encerradas",
    "anexos ao banco liberados", "motor Firebird encerrado"];

  teste("parada: SIGTERM com sessões abertas sai com status 0 e registra cada passo, vinte vezes", async (ctxTeste) => {
    const { browser } = ctxTeste;
    // The test starts and stops servers of its own on the same databases.
    await ctxTeste.srv.para();
    ctxTeste.srv = { para: async () => {} };
    const ctx = await browser.newContext();
    try {
      for (let vez = 1; vez <= 20; vez++) {
        const srv = await h.iniciaServidor();
        let log = "";
        srv.proc.stderr.on("data", (d) => { log += d; });
        // A direct launch (the form reads the installation's switches, the page lists the
        // specialities) and an event that reads the units of one: attachments of the databases
        // leased and given back to the pools.
        const direto = await ctx.newPage();
        await direto.goto(srv.base + "?tela=agenda");
        await escolhe(direto, "Especialidade", "CLÍNICA GERAL", "Local de Atendimento");
        // Stopped with the browser still connected.
        const status = await srv.para();
        assert.strictEqual(status, 0, `vez ${vez}: status ${status}\n${log}`);
        let antes = -1;
        for (const passo of PASSOS) {
          const onde = log.indexOf(passo);
          assert.ok(onde > antes, `vez ${vez}: "${passo}" fora de ordem ou ausente no log\n${log}`);
          antes = onde;
        }
        await direto.close();
      }
    } finally {
      await ctx.close();
      ctxTeste.srv = await h.iniciaServidor();
    }
  });
};
