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
      var caixas = document.querySelectorAll("#mensagens .caixa-fundo");
      var ultima = caixas[caixas.length - 1];
      if (ultima && !ultima.querySelector("[hx-post]")) { ultima.remove(); e.preventDefault(); }
      // A dialog that answers its closing (a question dialog, a text prompt) closes as cancelled.
      var cancela = ultima && ultima.querySelector("[data-cancela]");
      if (cancela) { cancela.click(); e.preventDefault(); }
      return;
    }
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
      if (caixa) {
        if (fecha.hasAttribute("hx-post")) caixa.style.display = "none"; else caixa.remove();
      }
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
        b.parentElement.classList.toggle("ativa", ativa);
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

  // The screen mask while the server serves an event.
  var mascaraTimer = null;
  document.addEventListener("htmx:beforeRequest", function (e) {
    var origem = e.detail && e.detail.elt;
    var texto = origem && origem.closest ? origem.closest("[data-mascara-espera]") : null;
    var mascara = document.getElementById("mascara-global");
    if (!mascara || !texto) return;
    mascara.querySelector(".mascara-texto").textContent = texto.getAttribute("data-mascara-espera");
    clearTimeout(mascaraTimer);
    mascaraTimer = setTimeout(function () { mascara.classList.add("ativa"); }, 120);
  });
  document.addEventListener("htmx:afterRequest", function (e) {
    // The session's key changes when the citizen identifies: later events send the new one.
    var xhr = e.detail && e.detail.xhr;
    var chave = xhr && xhr.getResponseHeader("X-Ondaria-Sessao");
    if (chave && /^[0-9a-f]{32}$/.test(chave)) {
      document.body.setAttribute("hx-headers", JSON.stringify({ "X-Ondaria-Sessao": chave }));
    }
    clearTimeout(mascaraTimer);
    var mascara = document.getElementById("mascara-global");
    if (mascara) mascara.classList.remove("ativa");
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
  document.addEventListener("htmx:sendError", function () {
    if (window.humane) window.humane.error("Erro de conexão");
  });

  // What a handler asked of the browser besides changing the page.
  function aplicaEfeitos(lista) {
    (lista || []).forEach(function (ef) {
      if (ef.tipo === "foco") {
        var el = document.getElementById(ef.id);
        if (el) { el.focus(); if (el.select && el.tagName === "INPUT") el.select(); }
      } else if (ef.tipo === "notifica" && window.humane) {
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
        var janela = window.open(ef.url, "_blank");
        if (janela) {
          try { janela.opener = null; } catch (x) { /* none */ }
        } else if (window.humane) {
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

  document.addEventListener("htmx:load", function (e) { preparaCampos(e.detail.elt); });
  document.addEventListener("DOMContentLoaded", function () {
    preparaCampos(document);
    var ini = document.getElementById("efeitos-iniciais");
    if (ini) {
      try { aplicaEfeitos(JSON.parse(ini.getAttribute("data-efeitos") || "[]")); } catch (x) { /* none */ }
    }
    var foco = document.querySelector("#modais [autofocus], #mensagens [autofocus]");
    if (foco) foco.focus();
  });

  window.marvento = { completaData: completaData, aplicaEfeitos: aplicaEfeitos };
})();
