// A local stand-in of the document-flow service for the tests: HTTPS on 127.0.0.1 with a
// certificate of a test CA made at start, records, folders and files in memory, the signed
// login, tokens with refresh, multipart uploads, and a log of every request.
// Usage: node dossiva_simulado.js <folder>   (prints "PORTA <n>" when it listens)
// Control (no login): POST /_teste/reinicia, POST /_teste/reinicia_log, POST /_teste/regras [{metodo, caminho, status,
// corpo, vezes, atraso_ms}], POST /_teste/expira, GET /_teste/log, GET /_teste/arquivos.
"use strict";
const https = require("https");
const crypto = require("crypto");
const fs = require("fs");
const path = require("path");
const { execFileSync } = require("child_process");

const pasta = process.argv[2];
if (!pasta) { console.error("uso: dossiva_simulado.js <pasta>"); process.exit(2); }
fs.mkdirSync(pasta, { recursive: true });
const em = (n) => path.join(pasta, n);
const ssl = (args) => execFileSync("openssl", args, { stdio: "pipe" });

function criaCA(nome, cn) {
  ssl(["req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-days", "2",
    "-subj", "/CN=" + cn, "-keyout", em(nome + ".key"), "-out", em(nome + ".pem")]);
}
criaCA("ca", "Ondaria Teste CA");
criaCA("outra-ca", "Outra CA");
ssl(["req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-subj", "/CN=127.0.0.1",
  "-keyout", em("servidor.key"), "-out", em("servidor.csr")]);
fs.writeFileSync(em("ext.cnf"), "subjectAltName=IP:127.0.0.1,DNS:localhost\n");
ssl(["x509", "-req", "-in", em("servidor.csr"), "-CA", em("ca.pem"), "-CAkey", em("ca.key"), "-CAcreateserial",
  "-days", "2", "-extfile", em("ext.cnf"), "-out", em("servidor.pem")]);

const USUARIOS = { operador: { senha: "segredo", id_usr: 7, id_pes: 70, foto: 42 } };

let estado;
function reinicia() {
  estado = {
    seq: 100, log: [], regras: [], pendentes: {}, acessos: new Set(), renovacoes: new Map(),
    cadastros: {}, pastas: {}, arquivos: {}, fluxos: {}, tramites: [],
    pessoas: [{ id_pes: 70, tipo_pes: 1, documento_pes: "28615493782", nome_pes: "OPERADOR DE TESTE", status_pes: 1 }],
    usuarios: [{ id_usr: 7, id_pes_usr: 70, tipo_usr: 0, login_usr: "operador" }],
    sistemas: [{ id_sis: 3, sigla_sis: "VELTO" }],
    grupos: [{ id_grp: 9, id_sis_grp: 3 }],
    autorizados: { 7: [{ sigla_sis: "VELTO" }] },
    senhas: {}, gruposUsuario: {},
  };
  estado.arquivos[42] = { cod_arq: 42, conteudo: Buffer.from("FOTO-JPEG"), nome: "foto.jpg" };
}
reinicia();

const b64url = (b) => Buffer.from(b).toString("base64").replace(/\+/g, "-").replace(/\//g, "_").replace(/=+$/, "");
function novoAcesso(usuario) {
  const u = USUARIOS[usuario];
  const t = b64url(JSON.stringify({ alg: "HS256", typ: "JWT" })) + "." +
    b64url(JSON.stringify({ sub: usuario, id_usr: u.id_usr, id_photo: u.foto })) + "." + crypto.randomBytes(12).toString("hex");
  estado.acessos.add(t);
  return t;
}

function responde(res, status, corpo) {
  if (corpo === undefined || status === 204) { res.writeHead(status); res.end(); return; }
  const texto = typeof corpo === "string" ? corpo : JSON.stringify(corpo);
  res.writeHead(status, { "Content-Type": "application/json; charset=utf-8" });
  res.end(texto);
}

function partesMultipart(corpo, tipo) {
  const m = /boundary=(?:"([^"]+)"|([^;]+))/i.exec(tipo || "");
  if (!m) return null;
  const limite = Buffer.from("--" + (m[1] || m[2]));
  const partes = [];
  let i = corpo.indexOf(limite);
  while (i >= 0) {
    const ini = i + limite.length;
    if (corpo.slice(ini, ini + 2).toString() === "--") break;
    const fim = corpo.indexOf(limite, ini);
    if (fim < 0) break;
    const bloco = corpo.slice(ini + 2, fim - 2);  // without the CRLF around it
    const sep = bloco.indexOf("\r\n\r\n");
    const cab = bloco.slice(0, sep).toString("utf8").split("\r\n");
    const dados = bloco.slice(sep + 4);
    const cabecalhos = {};
    for (const l of cab) { const p = l.indexOf(":"); cabecalhos[l.slice(0, p).trim().toLowerCase()] = l.slice(p + 1).trim(); }
    const disp = cabecalhos["content-disposition"] || "";
    const nome = (/\bname="([^"]*)"/.exec(disp) || [])[1];
    const arquivo = (/\bfilename="([^"]*)"/.exec(disp) || [])[1];
    partes.push({ nome, arquivo, tipo: cabecalhos["content-type"], cabecalhos, tamanho: dados.length,
      sha256: crypto.createHash("sha256").update(dados).digest("hex"), dados });
    i = fim;
  }
  return partes;
}

function filtra(lista, url) {
  const campos = url.searchParams.get("fields");
  if (!campos) return lista;
  const conds = campos.split(";").map((c) => c.split(","));
  return lista.filter((o) => conds.every(([col, op, val]) => op === "eq" && String(o[col]) === val));
}

function autorizado(req) {
  const a = req.headers["authorization"] || "";
  return a.startsWith("Bearer ") && estado.acessos.has(a.slice(7));
}

const esc = (s) => String(s).replace(/[&<>"']/g, (c) => "&#" + c.charCodeAt(0) + ";");

function trata(req, res, url, corpo) {
  const m = req.method;
  const p = url.pathname;
  let g;
  const json = () => { try { return JSON.parse(corpo.toString("utf8")); } catch (e) { return null; } };

  if (p === "/credentials/login" && m === "GET") {
    res.writeHead(200, { "Content-Type": "text/html; charset=utf-8" });
    res.end("<!doctype html><html lang=\"pt-BR\"><title>Dossiva</title><h1>Dossiva - entrar</h1><p id=\"usuario\">" +
      esc(url.searchParams.get("user")) + "</p><p id=\"destino\">" + esc(url.searchParams.get("continueTo")) + "</p>");
    return;
  }
  if (p === "/api/auth/login" && m === "POST") {
    const b = json() || {};
    const u = USUARIOS[b.username];
    if (!u || u.senha !== b.password || !req.headers["x-system"]) return responde(res, 401, { error: "credenciais" });
    const publica = crypto.randomBytes(8).toString("hex");
    const privada = crypto.randomBytes(16).toString("hex");
    estado.pendentes[publica] = { privada, usuario: b.username, sistema: req.headers["x-system"] };
    return responde(res, 200, { public_key: publica, private_key: privada });
  }
  if (p === "/api/auth/login" && m === "GET") {
    const pub = req.headers["x-public-key"] || "";
    const pend = estado.pendentes[pub];
    if (!pend) return responde(res, 401, { error: "chave" });
    const esperado = crypto.createHmac("sha1", Buffer.from(pend.privada, "utf8"))
      .update(Buffer.from(pub + ":" + pend.usuario + ":" + pend.sistema, "utf8")).digest("hex");
    if (req.headers["authorization"] !== esperado || req.headers["x-system"] !== pend.sistema)
      return responde(res, 401, { error: "assinatura" });
    delete estado.pendentes[pub];
    const refresh = crypto.randomBytes(16).toString("hex");
    estado.renovacoes.set(refresh, pend.usuario);
    return responde(res, 200, { access: novoAcesso(pend.usuario), refresh });
  }
  if (p === "/api/auth/refresh" && m === "GET") {
    const a = req.headers["authorization"] || "";
    const usuario = a.startsWith("Bearer ") && estado.renovacoes.get(a.slice(7));
    if (!usuario) return responde(res, 401, { error: "renovação" });
    return responde(res, 200, { access: novoAcesso(usuario) });
  }
  if (p === "/api/auth/anonymous" && m === "GET") return responde(res, 200, { anonymous: true });

  // The anonymous look-ups.
  if (m === "GET" && p === "/api/fluxo/pessoas") return responde(res, 200, { data: filtra(estado.pessoas, url) });
  if (m === "GET" && p === "/api/auth/users") return responde(res, 200, { data: filtra(estado.usuarios, url) });
  if (m === "GET" && (g = /^\/api\/auth\/users\/(\d+)\/authorized-systems$/.exec(p)))
    return responde(res, 200, filtra(estado.autorizados[g[1]] || [], url));
  if (m === "GET" && p === "/api/auth/systems") return responde(res, 200, { data: filtra(estado.sistemas, url) });
  if (m === "GET" && p === "/api/auth/groups") return responde(res, 200, { data: filtra(estado.grupos, url) });

  if (!autorizado(req)) return responde(res, 403, { error: "token" });

  if (m === "POST" && p === "/api/files/cadastros") {
    const b = json();
    if (!b || !b.tabela_cad) return responde(res, 400, { error: "cadastro" });
    const cod_cad = ++estado.seq;
    estado.cadastros[cod_cad] = Object.assign({ cod_cad }, b);
    const raiz = ++estado.seq;
    estado.pastas[raiz] = { cod_pas: raiz, cod_cad_pas: cod_cad, raiz_pas: "S", descr_pas: "Raiz" };
    return responde(res, 201, estado.cadastros[cod_cad]);
  }
  if (m === "PUT" && (g = /^\/api\/files\/cadastros\/(\d+)$/.exec(p))) {
    if (!estado.cadastros[g[1]]) return responde(res, 404, { error: "cadastro" });
    Object.assign(estado.cadastros[g[1]], json() || {});
    return responde(res, 200, estado.cadastros[g[1]]);
  }
  if (m === "GET" && (g = /^\/api\/files\/cadastros\/(\d+)\/pastas$/.exec(p)))
    return responde(res, 200, filtra(Object.values(estado.pastas).filter((x) => String(x.cod_cad_pas) === g[1]), url));
  if (m === "POST" && (g = /^\/api\/files\/pastas\/(\d+)$/.exec(p))) {
    const raiz = estado.pastas[g[1]];
    const b = json();
    if (!raiz || !b) return responde(res, 404, { error: "pasta" });
    const cod_pas = ++estado.seq;
    estado.pastas[cod_pas] = Object.assign({}, b, { cod_pas, pai_pas: raiz.cod_pas });
    return responde(res, 201, estado.pastas[cod_pas]);
  }
  if (m === "POST" && p === "/api/files/arquivos") {
    const partes = partesMultipart(corpo, req.headers["content-type"]) || [];
    const arq = partes.find((x) => x.nome === "file");
    const js = partes.find((x) => x.nome === "json");
    let dados = null;
    try { dados = JSON.parse(js.dados.toString("utf8")); } catch (e) { /* none */ }
    if (!arq || !dados || !estado.pastas[dados.cod_pas_arq]) return responde(res, 400, { error: "arquivo" });
    const cod_arq = ++estado.seq;
    estado.arquivos[cod_arq] = { cod_arq, cod_pas_arq: dados.cod_pas_arq, nome: arq.arquivo, conteudo: arq.dados,
      sha256: arq.sha256, json: dados };
    return responde(res, 201, { cod_arq, cod_pas_arq: dados.cod_pas_arq });
  }
  if (m === "GET" && (g = /^\/api\/files\/arquivos\/(\d+)\/download$/.exec(p))) {
    const a = estado.arquivos[g[1]];
    if (!a) return responde(res, 404, { error: "arquivo" });
    res.writeHead(200, { "Content-Type": "application/octet-stream" });
    res.end(a.conteudo);
    return;
  }
  if (m === "GET" && p === "/api/fluxo/inbox/unread") return responde(res, 200, { count: estado.tramites.length + 3 });
  if (m === "POST" && p === "/api/fluxo/fluxos") {
    const id_fxo = ++estado.seq;
    estado.fluxos[id_fxo] = Object.assign({}, json() || {}, { id_fxo });
    return responde(res, 201, estado.fluxos[id_fxo]);
  }
  if (m === "GET" && (g = /^\/api\/fluxo\/fluxos\/(\d+)$/.exec(p)))
    return estado.fluxos[g[1]] ? responde(res, 200, estado.fluxos[g[1]]) : responde(res, 404, { error: "fluxo" });
  if (m === "POST" && (g = /^\/api\/fluxo\/inbox\/fluxos\/(\d+)\/tramites$/.exec(p))) {
    if (!estado.fluxos[g[1]]) return responde(res, 404, { error: "fluxo" });
    estado.tramites.push(Object.assign({}, json() || {}, { id_fxo: Number(g[1]) }));
    return responde(res, 201, {});
  }
  if (m === "PUT" && (g = /^\/api\/auth\/users\/(\d+)$/.exec(p))) {
    const b = json() || {};
    if (b.senha_usr !== undefined) { estado.senhas[g[1]] = b.senha_usr; return responde(res, 204); }
    if (Array.isArray(b.grupos)) { estado.gruposUsuario[g[1]] = b.grupos; return responde(res, 200, {}); }
    return responde(res, 400, { error: "usuário" });
  }
  return responde(res, 404, { error: "recurso" });
}

function controle(req, res, url, corpo) {
  const p = url.pathname;
  if (p === "/_teste/reinicia") { reinicia(); return responde(res, 200, {}); }
  if (p === "/_teste/regras") { estado.regras.push(...JSON.parse(corpo.toString("utf8"))); return responde(res, 200, {}); }
  if (p === "/_teste/reinicia_log") { estado.log = []; return responde(res, 200, {}); }
  if (p === "/_teste/expira") { estado.acessos.clear(); return responde(res, 200, {}); }
  if (p === "/_teste/log") return responde(res, 200, estado.log);
  if (p === "/_teste/arquivos")
    return responde(res, 200, Object.values(estado.arquivos).map((a) => ({ cod_arq: a.cod_arq, cod_pas_arq: a.cod_pas_arq,
      nome: a.nome, sha256: a.sha256, json: a.json })));
  return responde(res, 404, {});
}

const servidor = https.createServer({ key: fs.readFileSync(em("servidor.key")), cert: fs.readFileSync(em("servidor.pem")) },
  (req, res) => {
    const pedacos = [];
    req.on("data", (d) => pedacos.push(d));
    req.on("end", () => {
      const corpo = Buffer.concat(pedacos);
      const url = new URL(req.url, "https://127.0.0.1");
      if (url.pathname.startsWith("/_teste/")) return controle(req, res, url, corpo);
      const partes = partesMultipart(corpo, req.headers["content-type"]);
      estado.log.push({
        metodo: req.method, caminho: req.url,
        cabecalhos: { authorization: req.headers["authorization"], "x-system": req.headers["x-system"],
          "x-public-key": req.headers["x-public-key"], "content-type": req.headers["content-type"] },
        corpo: partes ? undefined : corpo.toString("utf8"),
        partes: partes ? partes.map((x) => ({ nome: x.nome, arquivo: x.arquivo, tipo: x.tipo, cabecalhos: x.cabecalhos,
          tamanho: x.tamanho, sha256: x.sha256, texto: x.arquivo === undefined ? x.dados.toString("utf8") : undefined })) : undefined,
      });
      const regra = estado.regras.find((r) => (!r.metodo || r.metodo === req.method) && url.pathname.startsWith(r.caminho) &&
        (r.vezes === undefined || r.vezes > 0));
      const segue = () => {
        if (regra && regra.status) {
          if (regra.vezes !== undefined) regra.vezes--;
          return responde(res, regra.status, regra.corpo);
        }
        if (regra && regra.vezes !== undefined) regra.vezes--;
        try { trata(req, res, url, corpo); } catch (e) { responde(res, 500, { error: String(e) }); }
      };
      if (regra && regra.atraso_ms) setTimeout(segue, regra.atraso_ms); else segue();
    });
  });
servidor.listen(0, "127.0.0.1", () => { process.stdout.write("PORTA " + servidor.address().port + "\n"); });
process.on("SIGTERM", () => process.exit(0));
// Goes away with the test that started it, even when that one crashes.
const pai = process.ppid;
setInterval(() => { if (process.ppid !== pai) process.exit(0); }, 500).unref();
