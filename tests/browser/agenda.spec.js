// Browser tests of the appointment form.
"use strict";

module.exports = (teste, h) => {
  const { assert, mensagem, abreIdentificacao, responde, htmxParado, escolhe, preenche } = h;

  teste("agenda: vagas para qualquer um, identificação ao agendar, agendamento e histórico no telefone", async ({ browser, srv }) => {
    const ctx = await browser.newContext({ viewport: { width: 360, height: 740 }, isMobile: true, hasTouch: true });
    const page = await ctx.newPage();
    await page.goto(srv.lancamento);
    await h.menu(page, "Vagas para Consulta");
    await page.getByRole("tab", { name: "Agenda de Consulta" }).waitFor();
    const form = page.locator("#f-frmServico_Agenda_Consultas");
    await form.getByText("Pesquisa de Vaga / Agendamento de Consultas").waitFor();
    const especialidades = await page.getByLabel("Especialidade", { exact: true }).locator("option").allInnerTexts();
    assert.deepStrictEqual(especialidades.slice(1, 3), ["Escolha", "CARDIOLOGIA"]);
    assert.ok(especialidades.includes("CLÍNICA GERAL"), especialidades.join("|"));
    // Nobody identified: no history.
    assert.strictEqual(await form.locator(".grade").count(), 0);

    await escolhe(page, "Especialidade", "CLÍNICA GERAL", "Local de Atendimento");
    await escolhe(page, "Local de Atendimento", null, "Profissional");
    await escolhe(page, "Profissional", null, "Vaga");
    await escolhe(page, "Vaga", null);
    const escolhido = (rotulo) => page.getByLabel(rotulo, { exact: true }).locator("option:checked").innerText();
    const unidade = await escolhido("Local de Atendimento");
    const profissional = await escolhido("Profissional");
    const [data, hora] = (await escolhido("Vaga")).split(" - ");

    // Nobody identified yet: the booking asks for the identification and opens it.
    await htmxParado(page);
    await form.getByRole("button", { name: "Agendar" }).click();
    assert.strictEqual(await responde(page, "Sim"), "Para agendar será necessário se identificar!\nDeseja continuar?");
    await page.getByRole("dialog", { name: ".: Identificação" }).waitFor();
    await preenche(page, "898001012345671", "12/04/1985");
    assert.strictEqual((await mensagem(page)).texto, "Informe o dado de confirmação!");
    await preenche(page, "898001012345671", "12/04/1985", "286.154.937-82");
    assert.strictEqual((await mensagem(page)).texto, "Bem-vindo MARIA DA CONCEIÇÃO SILVA SANTOS");
    await page.getByRole("dialog", { name: ".: Identificação" }).waitFor({ state: "detached" });

    // The choices are still there: book them.
    await htmxParado(page);
    await form.getByRole("button", { name: "Agendar" }).click();
    assert.strictEqual(await responde(page, "Sim"), "Confirma agendamento de consulta em " + unidade + " com " +
      profissional + " (CLÍNICA GERAL) para " + data + " às " + hora.slice(0, 5));
    assert.strictEqual(await responde(page, "Sim"), "Deseja imprimir comprovante?");

    // The receipt reaches the preview: a PDF of this session, shown in a frame.
    const previa = page.getByRole("dialog", { name: "Visualizar Relatório" });
    await previa.waitFor();
    // The document-flow sending is switched off by default: no button.
    assert.strictEqual(await previa.getByRole("button", { name: "Enviar Dossiva" }).count(), 0);
    const src = await previa.locator("iframe").getAttribute("src");
    const pdf = await page.request.get(new URL(src, srv.base).href);
    assert.strictEqual(pdf.headers()["content-type"], "application/pdf");
    assert.strictEqual((await pdf.body()).subarray(0, 5).toString(), "%PDF-");
    assert.match(pdf.headers()["content-disposition"] || "", /Comprovante_agenda_consulta-/);
    // Another browser (another session) cannot open it.
    const outro = await browser.newContext();
    const alheio = await outro.request.get(new URL(src, srv.base).href);
    assert.notStrictEqual(alheio.headers()["content-type"], "application/pdf");
    assert.ok(!(await alheio.body()).toString().startsWith("%PDF"));
    await outro.close();
    await previa.getByRole("button", { name: "Sair" }).click();
    await previa.waitFor({ state: "detached" });
    // Leaving the preview, the booking ends with its message.
    const m = await mensagem(page);
    assert.strictEqual(m.texto, "Agendamento realizado com sucesso!");
    assert.strictEqual(m.icone, "iinfo.png");

    // The form starts again, and the history lists the new appointment.
    assert.strictEqual(await page.getByLabel("Especialidade", { exact: true }).inputValue(), "");
    assert.strictEqual(await page.getByLabel("Vaga", { exact: true }).locator("option").count(), 1);
    await page.getByRole("tab", { name: "Seus agendamentos" }).waitFor();
    const linha = form.locator(".grade tbody tr", { hasText: data }).filter({ hasText: "CLÍNICA GERAL" });
    await linha.waitFor();
    assert.deepStrictEqual((await linha.locator("td").allInnerTexts()).map((t) => t.trim()),
      [data, hora.slice(0, 5), unidade, "CLÍNICA GERAL", profissional]);
    const largura = await page.evaluate(() => document.documentElement.scrollWidth);
    assert.ok(largura <= 360, "largura " + largura);
    const semRotulo = await page.evaluate(() => [...document.querySelectorAll("#f-frmServico_Agenda_Consultas select, " +
      "#f-frmServico_Agenda_Consultas button")].filter((el) => !((el.labels && el.labels.length) ||
      (el.getAttribute("aria-label") || "").trim() || (el.innerText || "").trim())).map((el) => el.outerHTML.slice(0, 80)));
    assert.deepStrictEqual(semRotulo, []);
    await ctx.close();
  });

  teste("agenda: lançamento com tela=agenda abre a aba Agenda de Consulta", async ({ browser, srv }) => {
    const ctx = await browser.newContext();
    const page = await ctx.newPage();
    await page.goto(srv.base + "?tela=agenda");
    const aba = page.getByRole("tab", { name: "Agenda de Consulta" });
    await aba.waitFor();
    assert.strictEqual(await aba.getAttribute("aria-selected"), "true");
    await page.getByLabel("Especialidade", { exact: true }).locator("option", { hasText: "CLÍNICA GERAL" }).waitFor({ state: "attached" });
    await page.locator("#f-frmServico_Agenda_Consultas").getByRole("button", { name: "Fechar", exact: true }).waitFor();
    assert.strictEqual(await page.locator("#mensagens .caixa-fundo").count(), 0);
    await ctx.close();
  });

  teste("agenda: a resposta perdida de um Sim chega quando o navegador repete o pedido", async ({ browser, srv }) => {
    // MARIA books PEDIATRIA here; whatever she had of it from now on is taken away first and after.
    const limpa = () => h.sql("DELETE FROM AGENDA WHERE CD_ESPEC = '002' AND DATARETORNO > CURRENT_DATE AND " +
      "NMATRICULA = (SELECT NMATRICULA FROM CADSOCIAL WHERE NCARTAO = '898001012345671');");
    limpa();
    const ctx = await browser.newContext();
    const page = await ctx.newPage();
    await page.goto(srv.lancamento);
    await abreIdentificacao(page);
    await preenche(page, "898001012345671", "12/04/1985");
    assert.strictEqual((await mensagem(page)).texto, "Informe o dado de confirmação!");
    await preenche(page, "898001012345671", "12/04/1985", "286.154.937-82");
    assert.strictEqual((await mensagem(page)).texto, "Bem-vindo MARIA DA CONCEIÇÃO SILVA SANTOS");
    await page.getByRole("dialog", { name: ".: Identificação" }).waitFor({ state: "detached" });
    await h.menu(page, "Vagas para Consulta");
    const form = page.locator("#f-frmServico_Agenda_Consultas");
    await escolhe(page, "Especialidade", "PEDIATRIA", "Local de Atendimento");
    await escolhe(page, "Local de Atendimento", null, "Profissional");
    await escolhe(page, "Profissional", null, "Vaga");
    await escolhe(page, "Vaga", null);
    await htmxParado(page);
    await form.getByRole("button", { name: "Agendar" }).click();
    await h.caixa(page);

    // The answer to "Sim" is lost on its way back (the connection closed before it came), and the
    // browser sends the same post again: the second answer is the first one's.
    let numerado = "";
    await page.route("**/ev", async (rota) => {
      numerado = rota.request().postData() || "";
      await (await rota.fetch()).body();
      await rota.fulfill({ response: await rota.fetch() });
    }, { times: 1 });
    assert.match(await responde(page, "Sim"), /^Confirma agendamento de consulta em /);
    assert.match(numerado, /(^|&)_s=\d+(&|$)/);
    assert.strictEqual(await responde(page, "Não"), "Deseja imprimir comprovante?");
    assert.strictEqual((await mensagem(page)).texto, "Agendamento realizado com sucesso!");
    const linhas = form.locator(".grade tbody tr", { hasText: "PEDIATRIA" });
    await linhas.first().waitFor();
    assert.strictEqual(await linhas.count(), 1);
    await ctx.close();
    limpa();
  });
};
