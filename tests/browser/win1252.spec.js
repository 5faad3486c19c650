// Browser test of an older installation: databases created WIN1252, with CHAR card, CPF and
// cell-phone columns, loaded with the schema and the demonstration by isql-fb, served by the
// README's serve command (its engine root under var/firebird).
"use strict";

const { execFileSync } = require("child_process");
const fs = require("fs");
const path = require("path");

const DB = path.join(__dirname, "..", "..", "db");

// The three databases of an installation in `pasta` (var/VELTO/DADOS), WIN1252 and made by
// isql-fb with the system's own engine, as the installation's tools make them.
function criaBancosWin1252(pasta, assert) {
  const dados = path.join(pasta, "var", "VELTO", "DADOS");
  fs.mkdirSync(dados, { recursive: true });
  const esquema = fs.readFileSync(path.join(DB, "schema_main.sql"), "utf8");
  let trocas = 0;
  const antigo = esquema.replace(/^(\s+(?:NCARTAO|CPF|CELULAR)\s+)VARCHAR\((\d+)\)/gm, (_, col, n) => {
    trocas++;
    return col + "CHAR(" + n + ")";
  });
  assert.ok(trocas >= 3, "colunas trocadas: " + trocas);
  fs.writeFileSync(path.join(pasta, "schema_main.sql"), antigo);
  const demos = (base) => fs.readdirSync(DB).filter((n) => n === base + ".sql" || (n.startsWith(base + "_") && n.endsWith(".sql")))
    .sort().map((n) => path.join(DB, n));
  const bancos = [
    ["ORVO.FDB", path.join(pasta, "schema_main.sql"), demos("demo_main")],
    ["SYSTEM.DAT", path.join(DB, "schema_log.sql"), demos("demo_log")],
    ["ORVO_FOTOS.FDB", path.join(DB, "schema_fotos.sql"), demos("demo_fotos")],
  ];
  for (const [nome, schema, scripts] of bancos) {
    const linhas = [`CREATE DATABASE '${path.join(dados, nome)}' USER 'SYSDBA' PASSWORD 'masterkey' PAGE_SIZE 8192 DEFAULT CHARACTER SET WIN1252;`,
      `INPUT '${schema}';`, "COMMIT;"];
    for (const s of scripts) linhas.push(`INPUT '${s}';`, "COMMIT;");
    const arq = path.join(pasta, nome + ".sql");
    fs.writeFileSync(arq, linhas.join("\n") + "\n");
    const env = Object.assign({}, process.env);
    delete env.FIREBIRD;
    const saida = execFileSync("isql-fb", ["-q", "-ch", "UTF8", "-i", arq], { env, stdio: "pipe" }).toString();
    assert.ok(!/Statement failed|error/i.test(saida), nome + ": " + saida);
  }
}

module.exports = (teste, h) => {
  const { assert, mensagem, responde, htmxParado, escolhe, preenche, abreIdentificacao } = h;

  teste("WIN1252: lançamento, identificação e agendamento numa instalação antiga, nos modos SuperClassic e Super", async ({ browser }) => {
    const pasta = path.join(h.raiz, "win1252");
    criaBancosWin1252(pasta, assert);
    // The databases exist: create-databases keeps them and writes the direct launches' Config.ini.
    execFileSync(h.BIN, h.SERVE.criar, { cwd: pasta, env: h.ambiente(), stdio: "pipe" });
    for (const modo of ["SuperClassic", "Super"]) {
      const srv = await h.iniciaServidor({ ONDARIA_BANCO_MODO_MOTOR: modo }, pasta);
      try {
        const ctx = await browser.newContext();
        const page = await ctx.newPage();
        // A direct launch and a launch by the main system both reach the database.
        await page.goto(srv.base + "?tela=ATIVAR");
        await page.getByRole("tree").getByRole("button", { name: "Identificar-me" }).waitFor();
        assert.strictEqual(await page.getByText("Ocorreu o seguinte erro").count(), 0, modo);
        await page.goto(srv.lancamento);
        await page.getByRole("tree").getByRole("button", { name: "Vagas para Consulta" }).waitFor();
        assert.strictEqual(await page.getByText("Ocorreu o seguinte erro").count(), 0, modo);
        if (modo === "Super") {
          // The other mode: the identification reads the citizen's CHAR columns.
          await abreIdentificacao(page);
          await preenche(page, "898001012345671", "12/04/1985");
          assert.strictEqual((await mensagem(page)).texto, "Informe o dado de confirmação!");
          await preenche(page, "898001012345671", "12/04/1985", "286.154.937-82");
          assert.strictEqual((await mensagem(page)).texto, "Bem-vindo MARIA DA CONCEIÇÃO SILVA SANTOS");
          await ctx.close();
          continue;
        }
        await h.menu(page, "Vagas para Consulta");
        const form = page.locator("#f-frmServico_Agenda_Consultas");
        await form.getByText("Pesquisa de Vaga / Agendamento de Consultas").waitFor();
        await escolhe(page, "Especialidade", "CLÍNICA GERAL", "Local de Atendimento");
        await escolhe(page, "Local de Atendimento", null, "Profissional");
        await escolhe(page, "Profissional", null, "Vaga");
        await escolhe(page, "Vaga", null);
        await htmxParado(page);
        await form.getByRole("button", { name: "Agendar" }).click();
        assert.strictEqual(await responde(page, "Sim"), "Para agendar será necessário se identificar!\nDeseja continuar?");
        await page.getByRole("dialog", { name: ".: Identificação" }).waitFor();
        // The confirmation asked for is the CPF, a CHAR column here.
        await preenche(page, "898001012345671", "12/04/1985");
        assert.strictEqual((await mensagem(page)).texto, "Informe o dado de confirmação!");
        await page.getByRole("dialog", { name: ".: Identificação" }).getByText("Validando CPF:").waitFor();
        await preenche(page, "898001012345671", "12/04/1985", "286.154.937-82");
        assert.strictEqual((await mensagem(page)).texto, "Bem-vindo MARIA DA CONCEIÇÃO SILVA SANTOS");
        await page.getByText("Olá, MARIA DA CONCEIÇÃO SILVA SANTOS").waitFor();
        await htmxParado(page);
        await form.getByRole("button", { name: "Agendar" }).click();
        assert.match(await responde(page, "Sim"), /^Confirma agendamento de consulta em .* \(CLÍNICA GERAL\) para /);
        assert.strictEqual(await responde(page, "Não"), "Deseja imprimir comprovante?");
        const m = await mensagem(page);
        assert.strictEqual(m.texto, "Agendamento realizado com sucesso!");
        await page.getByRole("tab", { name: "Seus agendamentos" }).waitFor();
        await form.locator(".grade tbody tr", { hasText: "CLÍNICA GERAL" }).first().waitFor();
        await ctx.close();
      } finally {
        assert.strictEqual(await srv.para(), 0, modo);
      }
    }
    // The engine root the server made carries the installed engine's character-set modules.
    assert.ok(fs.readdirSync(path.join(pasta, "var", "firebird", "intl")).some((n) => n.endsWith(".so")));
  });
};
