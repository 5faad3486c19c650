// The portal's client helpers. Everything runs from htmx events and data attributes; the pages
// carry no inline scripts.
(function () {
  "use strict";
  // The context menu of the browser is kept off the portal's pages.
  document.addEventListener("contextmenu", function (e) { e.preventDefault(); });

  // Completes a partly typed date when the field is left: only the day gives the current
  // month and year; day and month give the current year.
  function completaData(valor, hoje) {
    var p = (valor || "").replace(/_/g, "").split("/").map(function (s) { return s.trim(); });
    var d = p[0], m = p[1], a = p[2];
    if (!d) return (valor || "").replace(/[_\/\s]/g, "") === "" ? "" : valor;
    var dois = function (n) { return ("0" + n).slice(-2); };
    if (!m) return dois(d) + "/" + dois(hoje.getMonth() + 1) + "/" + hoje.getFullYear();
    if (!a) return dois(d) + "/" + dois(m) + "/" + hoje.getFullYear();
    return valor;
  }

  // Input masks ("9" digit, "a" letter, "*" either) and upper case, on every piece of page
  // that arrives.
  function preparaCampos(raiz) {
    var $ = window.jQuery;
    var campos = raiz.querySelectorAll ? raiz.querySelectorAll("input[data-mascara]") : [];
    for (var i = 0; i < campos.length; i++) {
      var el = campos[i];
      if (el.dataset.mascarado) continue;
      el.dataset.mascarado = "1";
      if ($ && $.fn && $.fn.inputmask) {
        $(el).inputmask(el.getAttribute("data-mascara"), {
          placeholder: "_", clearIncomplete: false, showMaskOnHover: false, showMaskOnFocus: false, greedy: false,
        });
      }
    }
  }

  document.addEventListener("input", function (e) {
    var el = e.target;
    if (el && el.classList && el.classList.contains("maiusculas") && el.value !== el.value.toUpperCase()) {
      var ini = el.selectionStart, fim = el.selectionEnd;
      el.value = el.value.toUpperCase();
      try { el.setSelectionRange(ini, fim); } catch (x) { /* not a text field */ }
    }
  });

  document.addEventListener("focusout", function (e) {
    var el = e.target;
    if (el && el.matches && el.matches("input[data-tipo='data']")) {
      setTimeout(function () {
        var v = completaData(el.value, new Date());
        if (/^[_\/]*$/.test(v)) v = "";
        el.value = v;
      }, 0);
    }
  });

  // A form prepared with its navigation keys selects a field's text when the field is entered.
  // The selection waits for the click that focused the field to end; a key typed in the field
  // before then keeps the text as typed (a fast typist would otherwise see the next key replace
  // the first one). The field's mask may rewrite the value on entry, so keys are watched rather
  // than the value.
  var teclouEm = null;
  document.addEventListener("keydown", function (e) { teclouEm = e.target; }, true);
  document.addEventListener("focusin", function (e) {
    var el = e.target;
    if (!el || el.tagName !== "INPUT" || !el.closest || !el.closest("[data-seleciona-ao-entrar]")) return;
    if (!/^(text|search|tel|email|number|password|url)$/.test(el.type)) return;
    teclouEm = null;
    setTimeout(function () {
      if (document.activeElement !== el || teclouEm === el) return;
      try { el.select(); } catch (x) { /* not a text field */ }
    }, 0);
  });

  // Enter moves to the next field and Ctrl+Up to the previous one, without wrapping.
  var FOCAVEIS = "input:not([type=hidden]):not([disabled]), select:not([disabled]), textarea:not([disabled]), button:not([disabled])";
  // A form's keyboard shortcuts (ui::Atalho): the key goes to the form on screen and on top, and
  // to none while a message box is open (Esc then closes the box).
  function atalho(e) {
    if (!/^[A-Za-z0-9]+$/.test(e.key || "") || document.querySelector("#mensagens .caixa-fundo")) return false;
    var modais = document.querySelectorAll("#modais .modal-fundo");
    var topo = modais.length ? modais[modais.length - 1] : null;
    var lista = document.querySelectorAll(".atalho[data-tecla='" + e.key + "']");
    for (var i = lista.length - 1; i >= 0; i--) {
      var form = lista[i].closest("section");
      if (!form || form.offsetParent === null) continue;
      if (topo && !topo.contains(form)) continue;
      e.preventDefault();
      if (window.htmx) window.htmx.trigger(lista[i], "ondaria-tecla");
      return true;
    }
    return false;
  }

  document.addEventListener("keydown", function (e) {
    var el = e.target;
    if (!el || !el.closest) return;
    if (atalho(e)) return;
    if (e.key === "Escape") {
      // A message box closes; a dialog that answers its closing (a question, a text prompt)
      // closes as cancelled; a question waits for its answer; a window closes as its "×" does.
      var aberta = caixaAberta();
      if (aberta) {
        var cancela = aberta.querySelector("[data-cancela]");
        if (cancela) { cancela.click(); e.preventDefault(); }
        else if (!aberta.querySelector("[hx-post]")) { fechaCaixa(aberta, true); e.preventDefault(); }
        return;
      }
      var modal = modalNoTopo();
      var fechar = modal && modal.querySelector(".modal-fechar");
      if (fechar) { fechar.click(); e.preventDefault(); }
      return;
    }
    if (e.key === "Tab" && prendeTab(e)) return;
    if (el.matches("tr[data-linha]") && e.key === "Enter") {
      el.dispatchEvent(new MouseEvent("dblclick", { bubbles: true }));
      e.preventDefault();
      return;
    }
    var form = el.closest("[data-enter-avanca]");
    if (!form) return;
    var avanca = e.key === "Enter" && !e.ctrlKey && !e.altKey && !e.shiftKey;
    var volta = e.key === "ArrowUp" && e.ctrlKey;
    if (!avanca && !volta) return;
    if (avanca && (el.tagName === "BUTTON" || el.tagName === "TEXTAREA" || el.hasAttribute("data-enter-livre"))) return;
    var lista = Array.prototype.filter.call(form.querySelectorAll(FOCAVEIS), function (c) {
      return c.offsetParent !== null;
    });
    var i = lista.indexOf(el);
    if (i < 0) return;
    var alvo = avanca ? lista[i + 1] : lista[i - 1];
    e.preventDefault();
    if (alvo) { alvo.focus(); if (alvo.select && alvo.tagName === "INPUT") alvo.select(); }
  });

  // On a touch screen a tap on a row that acts on a double click does what the double click does
  // (a double tap is no gesture a phone user knows).
  var ultimoPonteiro = "";
  document.addEventListener("pointerdown", function (e) { ultimoPonteiro = e.pointerType; }, true);
  // The tap goes as the double click alone: the row's own click would redraw the list first and
  // the double click of the row drawn before would be lost.
  document.addEventListener("click", function (e) {
    if (ultimoPonteiro !== "touch" || !e.target || !e.target.closest) return;
    var linha = e.target.closest('tr[data-linha][hx-trigger="dblclick"]');
    if (!linha) return;
    e.stopPropagation();
    e.preventDefault();
    linha.dispatchEvent(new MouseEvent("dblclick", { bubbles: true }));
  }, true);

  document.addEventListener("click", function (e) {
    var el = e.target;
    if (!el || !el.closest) return;
    // Closing a message box (a question's buttons only hide it: the answer still goes out).
    var fecha = el.closest("[data-fecha-caixa]");
    if (fecha) {
      var caixa = document.getElementById(fecha.getAttribute("data-fecha-caixa"));
      if (caixa) fechaCaixa(caixa, !fecha.hasAttribute("hx-post"));
    }
    // Tabs switch at once; the server is told in the background.
    var aba = el.closest("[data-aba]");
    if (aba) {
      var barra = aba.closest(".abas");
      Array.prototype.forEach.call(barra.querySelectorAll(":scope > .aba-pagina"), function (p) {
        p.hidden = p.id !== aba.getAttribute("data-aba");
      });
      Array.prototype.forEach.call(barra.querySelectorAll("[data-aba]"), function (b) {
        var ativa = b === aba;
        b.setAttribute("aria-selected", ativa ? "true" : "false");
        b.classList.toggle("ativa", ativa);
        var fecha = barra.querySelector("[data-fecha-aba='" + b.id + "']");
        if (fecha) fecha.classList.toggle("ativa", ativa);
      });
    }
    // A row of a grid becomes the current one at once.
    var linha = el.closest("tr[data-linha]");
    if (linha) {
      Array.prototype.forEach.call(linha.parentElement.children, function (r) {
        r.classList.toggle("selecionada", r === linha);
      });
    }
  });

  // While the server serves an event: the screen mask of the control that sent it, or else a
  // small busy sign, once the answer takes longer than a moment. Requests are counted by their
  // own XMLHttpRequest and ended by its "loadend", which fires on every outcome (answer, error,
  // time-out, abort) even when the element that sent it was replaced meanwhile: htmx's own
  // after-request event is dispatched on that element and never reaches the document then.
  var mascaraTimer = null, pendentes = new Set();
  function sinalOcupado() {
    var sinal = document.getElementById("ocupado");
    if (!sinal) {
      sinal = document.createElement("div");
      sinal.id = "ocupado";
      sinal.className = "ocupado";
      sinal.setAttribute("role", "status");
      var global = document.querySelector("#mascara-global .mascara-texto");
      sinal.textContent = (global && global.getAttribute("data-padrao")) || "Carregando...";
      document.body.appendChild(sinal);
    }
    return sinal;
  }
  function fimOcupado() {
    clearTimeout(mascaraTimer);
    mascaraTimer = null;
    var mascara = document.getElementById("mascara-global");
    if (mascara) mascara.classList.remove("ativa");
    var sinal = document.getElementById("ocupado");
    if (sinal) sinal.classList.remove("ativo");
    document.body.removeAttribute("aria-busy");
  }
  function terminaRequisicao(xhr) {
    if (!pendentes.delete(xhr)) return;
    // The session's key changes when the citizen identifies: later events send the new one.
    var chave = xhr.getResponseHeader && xhr.getResponseHeader("X-Ondaria-Sessao");
    if (chave && /^[0-9a-f]{32}$/.test(chave)) {
      document.body.setAttribute("hx-headers", JSON.stringify({ "X-Ondaria-Sessao": chave }));
    }
    if (!pendentes.size) fimOcupado();
  }
  document.addEventListener("htmx:beforeRequest", function (e) {
    var xhr = e.detail && e.detail.xhr;
    if (!xhr || pendentes.has(xhr)) return;
    pendentes.add(xhr);
    xhr.addEventListener("loadend", function () { terminaRequisicao(xhr); });
    var origem = e.detail.elt;
    var texto = origem && origem.closest ? origem.closest("[data-mascara-espera]") : null;
    var mascara = document.getElementById("mascara-global");
    clearTimeout(mascaraTimer);
    mascaraTimer = setTimeout(function () {
      if (!pendentes.size) return;
      if (mascara && texto) {
        mascara.querySelector(".mascara-texto").textContent = texto.getAttribute("data-mascara-espera");
        mascara.classList.add("ativa");
      } else {
        sinalOcupado().classList.add("ativo");
      }
      document.body.setAttribute("aria-busy", "true");
    }, 150);
  });
  // A request that htmx itself gives up on (never sent, or aborted before "loadend" was wired)
  // ends here too; ending one twice is harmless.
  ["htmx:afterRequest", "htmx:sendError", "htmx:timeout", "htmx:xhr:abort"].forEach(function (nome) {
    document.addEventListener(nome, function (e) {
      var xhr = e.detail && e.detail.xhr;
      if (xhr && xhr.readyState === 4) terminaRequisicao(xhr);
    });
  });
  // Every event carries its number in this page ("_s"). A browser sends a request again by itself
  // when its connection closed before any answer came; the server answers the repeated post with
  // the first one's answer instead of running the event twice.
  var numeroEvento = 0;
  document.addEventListener("htmx:configRequest", function (e) {
    var d = e.detail;
    if (!d || !d.parameters || String(d.verb).toLowerCase() !== "post") return;
    numeroEvento++;
    d.parameters["_s"] = String(numeroEvento);
  });
  // A password goes to the server once: its form's password fields are emptied when the click
  // that sent them has been answered (the server never writes them back).
  document.addEventListener("htmx:afterRequest", function (e) {
    var origem = e.detail && e.detail.elt;
    if (!origem || origem.tagName !== "BUTTON" || !origem.closest) return;
    var form = origem.closest("section");
    if (!form) return;
    form.querySelectorAll("input[type=password]").forEach(function (c) { c.value = ""; });
  });
  // A lost connection: the page says so ("Erro de conexão") and, while it tries the server again
  // every few seconds, "Tentando conectar..." (the texts are the server module's). Only a bodiless
  // HEAD of the page's own style sheet goes out: the event that failed is never sent again, so
  // nothing is done twice; the citizen repeats it once the notice is gone.
  var conexao = { tentativa: null, intervalo: 3000 };
  function avisoConexao() { return document.getElementById("conexao-perdida"); }
  function mostraConexao(texto) {
    var av = avisoConexao();
    if (!av) return;
    av.querySelector(".conexao-texto").textContent = texto;
    av.hidden = false;
  }
  function tentaConexao() {
    var av = avisoConexao();
    if (!av) return;
    mostraConexao(av.getAttribute("data-tentando") || "Tentando conectar...");
    var url = (document.querySelector("link[rel=stylesheet]") || {}).href || window.location.pathname;
    fetch(url, { method: "HEAD", cache: "no-store", credentials: "same-origin" }).then(function (r) {
      if (!r.ok && r.status >= 500) throw new Error(String(r.status));
      conexao.tentativa = null;
      av.hidden = true;
    }).catch(function () {
      conexao.tentativa = setTimeout(tentaConexao, conexao.intervalo);
    });
  }
  document.addEventListener("htmx:sendError", function () {
    var av = avisoConexao();
    if (!av) {
      defineNotificacoes();
      if (window.humane) window.humane.error("Erro de conexão");
      return;
    }
    mostraConexao(av.getAttribute("data-erro") || "Erro de conexão");
    if (conexao.tentativa === null) conexao.tentativa = setTimeout(tentaConexao, conexao.intervalo);
  });

  // --- Dialogs and focus ---------------------------------------------------------------------
  var FOCAVEIS_DIALOGO = "a[href], button:not([disabled]), input:not([disabled]):not([type=hidden]), " +
    "select:not([disabled]), textarea:not([disabled]), iframe, [tabindex]:not([tabindex='-1'])";
  function visivel(el) { return !!el && el.isConnected && (el.checkVisibility ? el.checkVisibility() : el.offsetParent !== null); }
  function focaveis(raiz) {
    return Array.prototype.filter.call(raiz.querySelectorAll(FOCAVEIS_DIALOGO), visivel);
  }
  function telefone() { return window.matchMedia && window.matchMedia("(max-width: 700px)").matches; }
  /// The message box on top, when one is open.
  function caixaAberta() {
    var caixas = document.querySelectorAll("#mensagens .caixa-fundo");
    for (var i = caixas.length - 1; i >= 0; i--) if (caixas[i].style.display !== "none") return caixas[i];
    return null;
  }
  function modalNoTopo() {
    var modais = document.querySelectorAll("#modais .modal-fundo");
    return modais.length ? modais[modais.length - 1] : null;
  }
  // Where the focus was last outside the message boxes, and outside every dialog: it goes back
  // there when a box closes (the form's element may have been drawn again, so it is kept by id).
  var focoAnterior = "", focoPagina = "";
  document.addEventListener("focusin", function (e) {
    var el = e.target;
    if (!el || !el.closest || !el.id || el.closest("#mensagens")) return;
    focoAnterior = el.id;
    if (!el.closest("#modais")) focoPagina = el.id;
  });
  function foca(el) {
    if (!el) return;
    el.focus({ preventScroll: true });
    if (el.scrollIntoView) el.scrollIntoView({ block: "nearest" });
    if (el.select && el.tagName === "INPUT") el.select();
  }
  /// A box keeps clear of the field it is about: on the other half of the screen.
  function afastaCaixa(caixa, campo) {
    if (!caixa || !visivel(campo)) return;
    if (campo.scrollIntoView) campo.scrollIntoView({ block: "nearest" });
    var r = campo.getBoundingClientRect();
    var alto = (r.top + r.bottom) / 2 < window.innerHeight / 2;
    caixa.classList.toggle("caixa-embaixo", alto);
    caixa.classList.toggle("caixa-em-cima", !alto);
  }
  /// Closes a box (a question's box is only hidden: its answer is on its way) and gives the focus
  /// back: to the next box, else to the field the box was about, else to where it was before.
  function fechaCaixa(caixa, remover) {
    var retorno = caixa.getAttribute("data-retorno-foco") || "";
    if (remover) caixa.remove(); else caixa.style.display = "none";
    var outra = caixaAberta();
    if (outra) { foca(focaveis(outra)[0]); return; }
    var candidatos = [retorno, focoAnterior, focoPagina];
    for (var i = 0; i < candidatos.length; i++) {
      var el = candidatos[i] && document.getElementById(candidatos[i]);
      if (visivel(el)) { foca(el); return; }
    }
  }
  /// The focus goes to an element now, or when the message box on screen closes.
  function focaOuAdia(el) {
    if (!el) return;
    var caixa = caixaAberta();
    if (caixa && el.id) {
      caixa.setAttribute("data-retorno-foco", el.id);
      afastaCaixa(caixa, el);
    } else {
      foca(el);
    }
  }
  function preparaCaixa(caixa) {
    var campo = focoAnterior && document.getElementById(focoAnterior);
    if (campo && campo.matches("input, select, textarea")) afastaCaixa(caixa, campo);
    if (!caixa.contains(document.activeElement)) foca(focaveis(caixa)[0]);
  }
  /// Tab and Shift+Tab go round the dialog on top and never leave it.
  function prendeTab(e) {
    var dialogo = caixaAberta() || modalNoTopo();
    if (!dialogo) return false;
    var lista = focaveis(dialogo);
    if (!lista.length) { e.preventDefault(); return true; }
    var i = lista.indexOf(document.activeElement);
    if (e.shiftKey && i <= 0) { lista[lista.length - 1].focus(); e.preventDefault(); return true; }
    if (!e.shiftKey && (i < 0 || i === lista.length - 1)) { lista[0].focus(); e.preventDefault(); return true; }
    return false;
  }
  /// A window that opens takes the focus on its first control (its "×" comes last).
  function preparaModal(modal) {
    if (modal.contains(document.activeElement)) return;
    var corpo = focaveis(modal).filter(function (c) { return !c.classList.contains("modal-fechar") && c.tagName !== "IFRAME"; });
    var alvo = corpo[0] || modal.querySelector(".modal-fechar");
    if (alvo && !caixaAberta()) foca(alvo);
  }
  /// A service opened: on a phone the menu folds away and the service comes to the top of the
  /// screen; the focus goes to its first control.
  function mostraServico(form) {
    if (!form) return;
    dobraMenu(document);
    if (telefone()) (form.closest(".abas") || form).scrollIntoView({ block: "start" });
    if (form.contains(document.activeElement)) return;
    focaOuAdia(focaveis(form).filter(function (c) { return c.tagName !== "IFRAME"; })[0]);
  }

  // On a phone the side menu is a button: folded when the page arrives and whenever it is drawn
  // again (after a service opens), opened by tapping its title. Its entries show while it is open.
  function dobraMenu(raiz) {
    if (!telefone() || !raiz.querySelectorAll) return;
    Array.prototype.forEach.call(raiz.querySelectorAll(".menu-lateral details"), function (d) { d.open = false; });
  }
  document.addEventListener("toggle", function (e) {
    var d = e.target;
    if (d && d.matches && d.matches(".menu-lateral details")) d.closest(".menu-lateral").classList.toggle("aberto", d.open);
  }, true);

  // A document the browser cannot show inside the page (phones offer a download or nothing)
  // opens in a tab of its own; its links stay on the preview.
  var abertos = {};
  function preparaDocumento(raiz) {
    var quadros = raiz.querySelectorAll ? raiz.querySelectorAll("iframe[data-pdf]") : [];
    for (var i = 0; i < quadros.length; i++) {
      var quadro = quadros[i];
      if (navigator.pdfViewerEnabled !== false) continue;
      quadro.hidden = true;
      var aviso = document.getElementById(quadro.getAttribute("data-pdf"));
      if (aviso) aviso.classList.add("mostrar");
      var url = quadro.getAttribute("src");
      if (url && url !== "about:blank" && !abertos[url]) {
        abertos[url] = true;
        // A browser that blocks it leaves the "Abrir PDF" link on the preview.
        var janela = window.open(url, "_blank");
        if (janela) try { janela.opener = null; } catch (x) { /* none */ }
      }
    }
  }

  // Lists send their change once per choice: a tap sends it at once; arrow keys on a closed list
  // send only the choice they stop at (when they pause, or Enter or leaving the list).
  var teclaEm = new WeakMap();
  function enviaLista(el) {
    clearTimeout(el._ondariaMuda);
    el._ondariaMuda = null;
    if (window.htmx) window.htmx.trigger(el, "ondaria-muda");
  }
  document.addEventListener("keydown", function (e) {
    var el = e.target;
    if (!el || !el.matches || !el.matches("select[data-muda]")) return;
    if (e.key === "Enter" && el._ondariaMuda) enviaLista(el);
    else teclaEm.set(el, Date.now());
  }, true);
  document.addEventListener("change", function (e) {
    var el = e.target;
    if (!el || !el.matches || !el.matches("select[data-muda]")) return;
    clearTimeout(el._ondariaMuda);
    if (Date.now() - (teclaEm.get(el) || 0) > 300) { enviaLista(el); return; }
    el._ondariaMuda = setTimeout(function () { enviaLista(el); }, 700);
  });
  document.addEventListener("focusout", function (e) {
    var el = e.target;
    if (el && el._ondariaMuda) enviaLista(el);
  });

  // A control that arrives with an answer is wired by htmx only when the page settles, a moment
  // later: a tap in between would hide a question's box and send nothing. The tapped control is
  // wired before the tap reaches it.
  document.addEventListener("click", function (e) {
    var el = e.target && e.target.closest ? e.target.closest("[hx-post]") : null;
    if (el && window.htmx) window.htmx.process(el);
  }, true);

  // The notification library ships "log" and "spawn" only: the kinds the messages use (success,
  // error, information) are spawned here with the classes of its "original" theme.
  function defineNotificacoes() {
    var h = window.humane;
    if (!h || h.ondariaTipos) return;
    h.baseCls = "humane-original";
    ["success", "error", "info"].forEach(function (tipo) {
      if (typeof h[tipo] !== "function") h[tipo] = h.spawn({ addnCls: "humane-original-" + tipo });
    });
    h.ondariaTipos = true;
  }
  defineNotificacoes();

  // What a handler asked of the browser besides changing the page.
  function aplicaEfeitos(lista) {
    (lista || []).forEach(function (ef) {
      if (ef.tipo === "foco") {
        focaOuAdia(document.getElementById(ef.id));
      } else if (ef.tipo === "mostra") {
        mostraServico(document.getElementById(ef.id));
      } else if (ef.tipo === "notifica" && window.humane) {
        defineNotificacoes();
        window.humane.timeout = ef.timeout;
        window.humane.waitForMove = !!ef.waitForMove;
        window.humane.clickToClose = !!ef.clickToClose;
        var f = ["success", "error", "info", "log"][ef.kind] || "log";
        window.humane[f](ef.texto);
      } else if (ef.tipo === "baixa") {
        var a = document.createElement("a");
        a.href = ef.url;
        a.setAttribute("download", "");
        document.body.appendChild(a);
        a.click();
        a.remove();
      } else if (ef.tipo === "abre-janela") {
        var janela = ef.largura
          ? window.open(ef.url, "_blank", "width=" + ef.largura + ",height=" + ef.altura + ",resizable=yes")
          : window.open(ef.url, "_blank");
        if (janela) {
          try { janela.opener = null; } catch (x) { /* none */ }
        } else if (window.humane) {
          defineNotificacoes();
          window.humane.info("O navegador bloqueou a nova janela: permita janelas deste endereço e tente de novo.");
        }
      } else if (ef.tipo === "imprime-url") {
        var oculto = document.createElement("iframe");
        oculto.className = "frame-impressao";
        oculto.setAttribute("aria-hidden", "true");
        oculto.addEventListener("load", function () {
          try { oculto.contentWindow.focus(); oculto.contentWindow.print(); } catch (x) { window.open(ef.url); }
        });
        oculto.src = ef.url;
        document.body.appendChild(oculto);
      } else if (ef.tipo === "imprime") {
        var fr = document.getElementById(ef.id);
        if (fr && fr.contentWindow) { fr.contentWindow.focus(); fr.contentWindow.print(); }
      }
    });
  }
  document.addEventListener("ondaria-efeitos", function (e) { aplicaEfeitos(e.detail && e.detail.lista); });

  document.addEventListener("htmx:load", function (e) {
    var elt = e.detail.elt;
    preparaCampos(elt);
    preparaDocumento(elt);
    dobraMenu(elt);
    if (elt.matches && elt.matches("#mensagens .caixa-fundo")) preparaCaixa(elt);
    if (elt.matches && elt.matches("#modais .modal-fundo") && elt === modalNoTopo()) preparaModal(elt);
  });
  document.addEventListener("DOMContentLoaded", function () {
    preparaCampos(document);
    dobraMenu(document);
    var ini = document.getElementById("efeitos-iniciais");
    if (ini) {
      try { aplicaEfeitos(JSON.parse(ini.getAttribute("data-efeitos") || "[]")); } catch (x) { /* none */ }
    }
    preparaDocumento(document);
    var modal = modalNoTopo();
    if (modal) preparaModal(modal);
    var caixa = caixaAberta();
    if (caixa) preparaCaixa(caixa);
  });

  window.marvento = { completaData: completaData, aplicaEfeitos: aplicaEfeitos, conexao: conexao };
})();
