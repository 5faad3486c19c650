// Browser tests of the public consultations: dashboard, medicine stock and document
// authentication, on a phone and on a desktop.
"use strict";
const { execFileSync } = require("child_process");
const fs = require("fs");
const path = require("path");

/// A PDF signed with a certificate made here (openssl's own command line): a detached CMS over
/// the whole file but the signature, as signing programs write it.
function pdfAssinado(pasta, nome) {
  fs.mkdirSync(pasta, { recursive: true });
  const chave = path.join(pasta, "chave.pem"), cert = path.join(pasta, "cert.pem");
  execFileSync("openssl", ["req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes",
    "-days", "30", "-subj", "/CN=" + nome, "-keyout", chave, "-out", cert], { stdio: "pipe" });
  const inicio = "%PDF-1.7\n1 0 obj\n<< /Type /Catalog >>\nendobj\n2 0 obj\n<< /Type /Sig /Filter /Adobe.PPKLite " +
    "/SubFilter /adbe.pkcs7.detached /ByteRange [0 AAAAAAAAAA BBBBBBBBBB CCCCCCCCCC] /Contents ";
  const lacuna = "<" + "0".repeat(8192) + ">";
  const fim = " >>\nendobj\ntrailer\n<< /Root 1 0 R >>\n%%EOF\n";
  const b = inicio.length, c = b + lacuna.length, d = inicio.length + lacuna.length + fim.length - c;
  const campo = (v) => String(v).padStart(10, " ");
  const cabeca = inicio.replace("AAAAAAAAAA", campo(b)).replace("BBBBBBBBBB", campo(c)).replace("CCCCCCCCCC", campo(d));
  const dados = path.join(pasta, "dados"), assinatura = path.join(pasta, "assinatura.der");
  fs.writeFileSync(dados, cabeca + fim, "latin1");
  execFileSync("openssl", ["cms", "-sign", "-binary", "-outform", "DER", "-signer", cert, "-inkey", chave,
    "-in", dados, "-out", assinatura], { stdio: "pipe" });
  const hex = fs.readFileSync(assinatura).toString("hex").toUpperCase();
  return Buffer.from(cabeca + "<" + hex + "0".repeat(8192 - hex.length) + ">" + fim, "latin1");
}

module.exports = (teste, h) => {
  const { assert, mensagem, htmxParado, sql, iniciaServidor, raiz } = h;
  const TELEFONE = { viewport: { width: 360, height: 740 }, isMobile: true, hasTouch: true };
  const DESKTOP = { viewport: { width: 1280, height: 800 } };
  const largura = (page) => page.evaluate(() => document.documentElement.scrollWidth);
  const largos = (page) => page.evaluate(() => Array.from(document.querySelectorAll("body *"))
    .filter((el) => el.getBoundingClientRect().right > 361).slice(0, 6).map((el) => el.tagName + "#" + el.id + "." + el.className));

  for (const [nome, opcoes] of [["telefone", TELEFONE], ["desktop", DESKTOP]]) {
    teste(`consulta: dashboard por ?tela=DASH preenche os contadores, F2 atualiza e Esc fecha (${nome})`, async ({ browser, srv }) => {
      const ctx = await browser.newContext(opcoes);
      const page = await ctx.newPage();
      await page.goto(srv.base + "?tela=DASH");
      await page.getByRole("tab", { name: "Dashboard" }).waitFor();
      const form = page.locator("#f-frmConsulta_Dashboard");
      const status = form.locator("#frmConsulta_Dashboard-lblAtualizado");
      await status.filter({ hasText: /^Atualizado às \d\d:\d\d:\d\d \(\d+s\)$/ }).waitFor({ timeout: 20000 });
      // The demo has units and activity today.
      assert.notStrictEqual((await form.locator("#frmConsulta_Dashboard-lblUNID_QTD").innerText()).trim(), "0");
      assert.notStrictEqual((await form.locator("#frmConsulta_Dashboard-lblFA_QTD").innerText()).trim(), "0");
      assert.match((await form.locator("#frmConsulta_Dashboard-lblPROD_ESTOQUE").innerText()).trim(), /^\d+,\d\d$/);
      if (opcoes === TELEFONE) assert.ok(await largura(page) <= 360, "largura " + await largura(page) + " " + await largos(page));
      // Another period, then F2.
      await htmxParado(page);
      await form.getByLabel("Período:").selectOption({ label: "Este ano" });
      await htmxParado(page);
      // F2 refreshes (the board may come at once from the result shared with the other test).
      const pedidos = [];
      page.on("request", (r) => { if (r.method() === "POST") pedidos.push(r.postData() || ""); });
      await page.keyboard.press("F2");
      await page.waitForTimeout(200);
      await htmxParado(page);
      await page.waitForFunction(() => {
        const s = document.getElementById("frmConsulta_Dashboard-lblAtualizado");
        return s && /^Atualizado às/.test(s.innerText) && !document.querySelector(".mascara-form");
      });
      assert.ok(pedidos.some((p) => p.includes("_c=atF2")), pedidos.join("|"));
      await htmxParado(page);
      await page.keyboard.press("Escape");
      await page.getByRole("tab", { name: "Dashboard" }).waitFor({ state: "detached" });
      await ctx.close();
    });

    teste(`consulta: estoque por ?tela=ESTOQUE com texto de busca hostil, unidades e lotes (${nome})`, async ({ browser, srv }) => {
      const ctx = await browser.newContext(opcoes);
      const page = await ctx.newPage();
      await page.goto(srv.base + "?tela=ESTOQUE");
      await page.getByRole("tab", { name: "Estoque de Medicamentos" }).waitFor();
      const form = page.locator("#f-frmConsulta_Estoque_Distribuido");
      await form.getByRole("button", { name: "Pesquisa" }).click();
      assert.strictEqual((await mensagem(page)).texto, "Primeiro informe um produto!");
      const busca = form.getByLabel("Produto - pesquisa");
      const lista = form.getByLabel("Produto", { exact: true });
      for (const hostil of ["%%%", "' OR '1'='1", "___"]) {
        await busca.fill(hostil);
        await page.waitForTimeout(600);
        await htmxParado(page);
        assert.strictEqual(await lista.locator("option").count(), 1, hostil);
      }
      await busca.fill("70%");
      await lista.locator("option", { hasText: "ÁLCOOL ETÍLICO 70% GEL 500 G - FR" }).waitFor({ state: "attached" });
      await busca.fill("d'a");
      await lista.locator("option", { hasText: "ÁGUA D'ALIBOUR 100 ML - FR" }).waitFor({ state: "attached" });
      await busca.fill("álcool");
      const opcao = lista.locator("option", { hasText: "ÁLCOOL ETÍLICO 70% GEL 500 G - FR" });
      await opcao.waitFor({ state: "attached" });
      await htmxParado(page);
      await lista.selectOption({ label: "ÁLCOOL ETÍLICO 70% GEL 500 G - FR" });
      await htmxParado(page);
      await form.getByRole("button", { name: "Pesquisa" }).click();
      const unidades = form.getByRole("table", { name: "Unidades com saldo do produto" });
      await unidades.getByRole("cell", { name: "UBS CENTRO - DR. ALCIDES MONTEIRO" }).waitFor();
      // The storeroom is withdrawn from the web: not listed, not counted.
      assert.strictEqual(await unidades.getByRole("cell", { name: "ALMOXARIFADO DA SAÚDE" }).count(), 0);
      await form.getByText("Unidades com Saldo:  2").waitFor();
      await form.getByText("Uso externo. Inflamável.").or(form.locator("textarea")).first().waitFor();
      await form.getByRole("button", { name: "Detalhar" }).click();
      const lotes = form.getByRole("table", { name: "Lotes do produto" });
      await lotes.getByRole("cell", { name: "ALC26B03" }).waitFor();
      if (opcoes === TELEFONE) assert.ok(await largura(page) <= 360, "largura " + await largura(page) + " " + await largos(page));
      await ctx.close();
    });
  }

  teste("consulta: autenticação pelo menu no telefone, protocolo em minúsculas, não encontrado e visualizador", async ({ browser, srv }) => {
    const ctx = await browser.newContext(TELEFONE);
    const page = await ctx.newPage();
    await page.goto(srv.lancamento);
    await h.menu(page, "Autentica Assinatura");
    const dlg = page.getByRole("dialog", { name: ".: Autenticação de Documentos Assinados" });
    await dlg.waitFor();
    const campo = dlg.getByLabel("Protocolo", { exact: true });
    const tamanho = dlg.locator("#frmAutenticar-lblTamanho");
    // The picture of where the protocol is printed is scaled to the phone, whole and in proportion.
    const figura = await dlg.locator("img.imagem").evaluate((img) => {
      const r = img.getBoundingClientRect();
      const d = img.closest("[role=dialog]").getBoundingClientRect();
      return { l: r.left, r: r.right, w: r.width, h: r.height, dl: d.left, dr: d.right };
    });
    assert.ok(figura.l >= figura.dl && figura.r <= figura.dr && figura.r <= 360 && figura.w >= 250, JSON.stringify(figura));
    assert.ok(Math.abs(figura.h - figura.w * 60 / 753) <= 2, JSON.stringify(figura));
    await campo.fill("ZZZZZZZZZZZZZZZ");
    await campo.press("Tab");
    await tamanho.filter({ hasText: "15" }).waitFor();
    assert.match(await tamanho.getAttribute("class"), /tamanho-curto/);
    await htmxParado(page);
    await dlg.getByRole("button", { name: "Autenticar" }).click();
    assert.deepStrictEqual(await mensagem(page),
      { texto: "Não foi encontrado nenhum documento assinado com o protocolo informado!", icone: "ihelp.png" });
    await campo.fill(" ku3suj5beny5qhr4 ");
    await campo.press("Tab");
    await tamanho.filter({ hasText: /^1[68]$/ }).waitFor();
    await htmxParado(page);
    await dlg.getByRole("button", { name: "Autenticar" }).click();
    const viewer = page.getByRole("dialog", { name: ".: Visualização de Arquivos PDF" });
    await viewer.waitFor();
    await viewer.getByText("Qualquer alteração pode ser caracterizada como fraude.", { exact: false }).or(viewer.locator("textarea")).first().waitFor();
    // The notice shows both its sentences without scrolling inside it.
    const aviso = viewer.locator(".aviso-autenticacao textarea");
    assert.ok(await aviso.evaluate((el) => el.scrollHeight <= el.clientHeight + 1), "aviso cortado");
    // As in the report preview, the document can be kept as a download.
    const baixar = viewer.getByRole("link", { name: "Baixar PDF" });
    assert.match(await baixar.getAttribute("download"), /^KU3SUJ5BENY5QHR4.*\.pdf$/);
    const anexo = await page.request.get(new URL(await baixar.getAttribute("href"), srv.base).href);
    assert.match(anexo.headers()["content-disposition"] || "", /^attachment/);
    assert.strictEqual((await anexo.body()).subarray(0, 5).toString(), "%PDF-");
    const src = await viewer.locator("iframe").getAttribute("src");
    const pdf = await page.request.get(new URL(src, srv.base).href);
    assert.strictEqual(pdf.headers()["content-type"], "application/pdf");
    assert.strictEqual((await pdf.body()).subarray(0, 5).toString(), "%PDF-");
    assert.ok(await largura(page) <= 360, "largura " + await largura(page));
    await viewer.locator("#frmAbre_PDF-btnSair").click();
    await viewer.waitFor({ state: "detached" });
    await ctx.close();
  });

  teste("consulta: ?tela=ATIVAR&protocolo= mostra o documento sem clique (desktop)", async ({ browser, srv }) => {
    const ctx = await browser.newContext(DESKTOP);
    const page = await ctx.newPage();
    await page.goto(srv.base + "?tela=ATIVAR&protocolo=85YV5ZJ5D6RNUHVP");
    const viewer = page.getByRole("dialog", { name: ".: Visualização de Arquivos PDF" });
    await viewer.waitFor();
    const src = await viewer.locator("iframe").getAttribute("src");
    assert.ok(src && src.startsWith("/sessao/arquivo/"), src);
    await viewer.locator("#frmAbre_PDF-btnSair").click();
    const dlg = page.getByRole("dialog", { name: ".: Autenticação de Documentos Assinados" });
    assert.strictEqual(await dlg.getByLabel("Protocolo", { exact: true }).inputValue(), "85YV5ZJ5D6RNUHVP");
    await ctx.close();
  });
  // The installation trusts no authority (the default): a genuine signed document is shown as
  // intact with its signer not confirmed, and the citizen on a phone reads who signed it.
  teste("consulta: documento assinado mostra quem assinou e o veredito no telefone", async (ctxTeste) => {
    const { browser } = ctxTeste;
    const pdf = pdfAssinado(path.join(raiz, "assinatura"), "DRA ANA PAULA FERREIRA LIMA:12345678900");
    await ctxTeste.srv.para();
    sql("INSERT INTO DOCUMENTO_PROTOCOLO (CD_PROTOCOLO, ORIGEM, DATA) VALUES ('ASSINADO2026RX01', 'RECEITA_PDF', CURRENT_TIMESTAMP);\n" +
        "INSERT INTO RECEITA_PDF (CD_RECEITA, ANO_RECEITA, CD_UNIDADE, CD_USUARIO, DATA, CD_PROTOCOLO, PDF_ARQUIVO, PDF_CERTIFICADO) " +
        "VALUES (990001, 2026, 1, 1, CURRENT_TIMESTAMP, 'ASSINADO2026RX01', X'" + pdf.toString("hex") + "', 'TESTE');");
    ctxTeste.srv = await iniciaServidor();
    try {
      const ctx = await browser.newContext(TELEFONE);
      const page = await ctx.newPage();
      await page.goto(ctxTeste.srv.base + "?tela=ATIVAR&protocolo=ASSINADO2026RX01");
      const viewer = page.getByRole("dialog", { name: ".: Visualização de Arquivos PDF" });
      await viewer.waitFor();
      const veredito = viewer.locator("#frmAbre_PDF-lblAssinatura");
      assert.match((await veredito.innerText()).trim(), new RegExp("^O documento não foi alterado desde que foi assinado " +
        "por DRA ANA PAULA FERREIRA LIMA em \\d\\d/\\d\\d/\\d{4}, mas o certificado de quem assinou não pôde ser " +
        "confirmado por este portal\\.$"));
      assert.match(await veredito.getAttribute("class"), /assinatura-nao-confirmada/);
      // The whole verdict is on the screen, above the document, without scrolling sideways.
      const caixa = await veredito.boundingBox();
      assert.ok(caixa && caixa.x >= 0 && caixa.x + caixa.width <= 360 && caixa.y >= 0 && caixa.y + caixa.height <= 740,
        JSON.stringify(caixa));
      const quadro = await viewer.locator("iframe").boundingBox();
      assert.ok(quadro && quadro.y >= caixa.y + caixa.height, JSON.stringify(quadro));
      assert.ok(await largura(page) <= 360, "largura " + await largura(page) + " " + await largos(page));
      await ctx.close();
    } finally {
      await ctxTeste.srv.para();
      sql("DELETE FROM RECEITA_PDF WHERE CD_PROTOCOLO = 'ASSINADO2026RX01';\n" +
          "DELETE FROM DOCUMENTO_PROTOCOLO WHERE CD_PROTOCOLO = 'ASSINADO2026RX01';");
      ctxTeste.srv = await iniciaServidor();
    }
  });
};
