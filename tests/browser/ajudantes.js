// What the browser tests do on the portal's pages: message boxes, questions, the identification,
// the appointment lists. Shared by the test runners.
"use strict";
const path = require("path");

async function caixa(page) {
  const c = page.locator("#mensagens .caixa-fundo:visible").last();
  await c.waitFor({ timeout: 10000 });
  return c;
}

/// The text of the message box now shown; closes it.
async function mensagem(page) {
  const c = await caixa(page);
  const texto = (await c.locator(".mensagem").textContent()).trim();
  const icone = await c.locator("img").getAttribute("src");
  await c.getByRole("button", { name: "OK" }).click();
  await c.waitFor({ state: "detached" });
  return { texto, icone: path.basename(icone) };
}

/// Runs an entry of the side menu; on a phone the menu is folded into its button, opened first.
async function menu(page, nome) {
  const entrada = page.getByRole("tree").getByRole("button", { name: nome, exact: true });
  await page.waitForFunction(() => window.marvento && window.htmx);
  if (!(await entrada.isVisible())) await page.locator(".menu-lateral summary").click();
  await entrada.click();
}

async function abreIdentificacao(page) {
  await menu(page, "Identificar-me");
  await page.getByRole("dialog", { name: ".: Identificação" }).waitFor();
}

/// The question now shown: its text, answered with the button given ("Sim" or "Não").
async function responde(page, botao) {
  // Held by its id: the answer brings the next boxes, which the last-box locator would follow.
  const c = page.locator("#" + await (await caixa(page)).getAttribute("id"));
  const texto = (await c.locator(".mensagem").innerText()).trim();
  await c.getByRole("button", { name: botao, exact: true }).click();
  await c.waitFor({ state: "detached" });
  return texto;
}

/// Waits until htmx has no request running and has wired what the last answer brought (a new
/// list answers no change event before that).
async function htmxParado(page) {
  await page.waitForFunction(() => !document.querySelector(".htmx-request, .htmx-added, .htmx-settling"));
}

/// Chooses an option of a list of the appointment form (by its text, or the first one) and
/// waits until the server has filled the list below it.
async function escolhe(page, rotulo, texto, seguinte) {
  await htmxParado(page);
  const lista = page.getByLabel(rotulo, { exact: true });
  if (texto) await lista.selectOption({ label: texto });
  else {
    await lista.locator("option").nth(1).waitFor({ state: "attached" });
    await lista.selectOption({ index: 1 });
  }
  if (seguinte) await page.getByLabel(seguinte, { exact: true }).locator("option").nth(1).waitFor({ state: "attached" });
  await htmxParado(page);
}

async function preenche(page, cns, nascimento, conferir) {
  const d = page.getByRole("dialog", { name: ".: Identificação" });
  const cnsEl = d.getByLabel("Informe o seu CNS (Cartão SUS)*");
  await cnsEl.fill("");
  if (cns) await cnsEl.pressSequentially(cns);
  const nasc = d.getByLabel("Informe o seu Nascimento");
  await nasc.fill("");
  if (nascimento) await nasc.pressSequentially(nascimento);
  // The field is labelled by what it asks ("Digite seu CPF"), or by its hint when nothing can confirm.
  if (conferir !== undefined) await d.getByLabel(/^(Digite seu (CPF|celular)|Dado de confirmação)$/).fill(conferir);
  await d.getByRole("button", { name: "Confirmar" }).click();
}

module.exports = { caixa, mensagem, menu, abreIdentificacao, responde, htmxParado, escolhe, preenche };
