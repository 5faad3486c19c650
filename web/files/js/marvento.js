// The portal's client helpers. Everything runs from htmx events; no inline scripts.
(function () {
  "use strict";
  // The context menu of the browser is kept off the portal's pages.
  document.addEventListener("contextmenu", function (e) { e.preventDefault(); });

  // Completes a partly typed date when the field is left: only the day gives the current
  // month and year; day and month give the current year.
  function completaData(valor, hoje) {
    var p = (valor || "").replace(/_/g, "").split("/").map(function (s) { return s.trim(); });
    var d = p[0], m = p[1], a = p[2];
    if (!d) return valor;
    var dois = function (n) { return ("0" + n).slice(-2); };
    if (!m) return dois(d) + "/" + dois(hoje.getMonth() + 1) + "/" + hoje.getFullYear();
    if (!a) return dois(d) + "/" + dois(m) + "/" + hoje.getFullYear();
    return valor;
  }
  window.marvento = { completaData: completaData };

  document.addEventListener("focusout", function (e) {
    var el = e.target;
    if (el && el.matches && el.matches("input[data-tipo='data']")) {
      el.value = completaData(el.value, new Date());
    }
  });
})();
