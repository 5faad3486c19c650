// Browser tests of the QR codes printed on referral guides: read from the PDF the citizen gets,
// the link opens the guide screen on a phone with the guide's key filled in.
"use strict";

const fs = require("fs");
const os = require("os");
const path = require("path");
const { execFileSync } = require("child_process");

module.exports = (teste, h) => {
  const { assert, htmxParado, iniciaServidor } = h;
  const net = require("net");
  const portaLivre = () => new Promise((resolve, reject) => {
    const s = net.createServer();
    s.once("error", reject);
    s.listen(0, "127.0.0.1", () => { const p = s.address().port; s.close(() => resolve(p)); });
  });
  /// The PDF of guide 901 as the citizen gets it from the guide screen.
  async function guiaImpressa(page, base) {
    await page.goto(base + "?tela=GUIA");
    const form = page.locator("#f-frmServico_Situacao_Guias");
    await form.getByLabel("Chave", { exact: true }).fill("777477796e6d7d");
    await form.getByLabel("CNS ou Nascimento do Paciente").fill("12/04/1985");
    await form.getByRole("button", { name: "Resultado" }).click();
    // The first document is the built-in guide.
    const previa = page.getByRole("dialog", { name: "Visualizar Relatório" });
    await previa.waitFor();
    const src = await previa.locator("iframe").getAttribute("src");
    return (await page.request.get(new URL(src, base).href)).body();
  }
  const telefone = { viewport: { width: 360, height: 740 }, isMobile: true, hasTouch: true };

  /// The QR codes on the first page of a PDF, as a phone's reader gets them.
  function qrcodes(pdf) {
    const pasta = fs.mkdtempSync(path.join(os.tmpdir(), "ondaria-qr-"));
    try {
      fs.writeFileSync(path.join(pasta, "doc.pdf"), pdf);
      execFileSync("pdftoppm", ["-r", "300", "-gray", "-singlefile", "-png", "doc.pdf", "pagina"], { cwd: pasta });
      let saida = "";
      try {
        saida = execFileSync("zbarimg", ["--quiet", "--raw", "-Sdisable", "-Sqrcode.enable", "pagina.png"],
          { cwd: pasta, stdio: ["ignore", "pipe", "ignore"] }).toString();
      } catch (e) {
        if (e.status !== 4) throw e;  // 4: no code on the page
      }
      return saida.split("\n").filter((l) => l);
    } finally {
      fs.rmSync(pasta, { recursive: true, force: true });
    }
  }

  teste("qr: sem endereço público num servidor local a guia sai sem código; com ele, o código abre no telefone a tela da guia com a chave", async (ctxTeste) => {
    const { browser } = ctxTeste;
    // The README's defaults: listening on 127.0.0.1 with no public address. A loopback link would
    // open nothing on the citizen's phone, so none is printed.
    const ctx0 = await browser.newContext(telefone);
    assert.deepStrictEqual(qrcodes(await guiaImpressa(await ctx0.newPage(), ctxTeste.srv.base)), []);
    await ctx0.close();

    await ctxTeste.srv.para();
    const porta = await portaLivre();
    ctxTeste.srv = await iniciaServidor({ ONDARIA_SERVIDOR_PORTA: String(porta),
      ONDARIA_SERVIDOR_ENDERECO_PUBLICO: `http://127.0.0.1:${porta}/` });
    const srv = ctxTeste.srv;
    try {
    const ctx = await browser.newContext(telefone);
    const page = await ctx.newPage();
    const lidos = qrcodes(await guiaImpressa(page, srv.base));
    assert.deepStrictEqual(lidos, [srv.base + "?tela=GUIA&protocolo=777477796E6D7D"]);
    await ctx.close();

    // The phone's camera opens the link: the key is there, the birth date is asked for.
    const fone = await browser.newContext(telefone);
    const outra = await fone.newPage();
    await outra.goto(lidos[0]);
    await outra.getByRole("tab", { name: "Situação de Guias" }).waitFor();
    await htmxParado(outra);
    const guia = outra.locator("#f-frmServico_Situacao_Guias");
    assert.strictEqual(await guia.getByLabel("Chave", { exact: true }).inputValue(), "777477796E6D7D");
    await guia.getByLabel("CNS ou Nascimento do Paciente").fill("12/04/1985");
    await guia.getByRole("button", { name: "Resultado" }).click();
    await outra.getByRole("dialog", { name: "Visualizar Relatório" }).waitFor();
    assert.ok(await outra.evaluate(() => document.documentElement.scrollWidth) <= 360);

    await fone.close();

    // Anything but a key's characters in the link is not taken.
    const ctx3 = await browser.newContext(telefone);
    const terceira = await ctx3.newPage();
    await terceira.goto(srv.base + "?tela=GUIA&protocolo=" + encodeURIComponent('"><script>alert(1)</script>'));
    await terceira.getByRole("tab", { name: "Situação de Guias" }).waitFor();
    await htmxParado(terceira);
    const vazia = terceira.locator("#f-frmServico_Situacao_Guias").getByLabel("Chave", { exact: true });
    assert.strictEqual(await vazia.inputValue(), "");
    await ctx3.close();
    } finally {
      await ctxTeste.srv.para();
      ctxTeste.srv = await iniciaServidor();
    }
  });
};
