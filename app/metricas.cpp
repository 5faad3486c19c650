/*
 * Registers the operations route that joins the server's metrics, two database attachment gauges
 * and the shared metrics text into one plain-text answer; endereco_local is the loopback test the
 * route uses when access is restricted to this machine.
 */
#include "app/metricas.hpp"

#include "base/erros.hpp"
#include "base/metricas.hpp"
#include "base/texto.hpp"
#include "data/fb.hpp"

namespace ondaria {

bool endereco_local(std::string_view e) {
    if (e.rfind("::ffff:", 0) == 0) e.remove_prefix(7);
    return e.rfind("127.", 0) == 0 || e == "::1";
}

void registra_metricas(Servidor& servidor, const AjustesOperacao& operacao) {
    if (operacao.metricas == AjustesOperacao::Metricas::Nenhum) return;
    const bool so_local = operacao.metricas == AjustesOperacao::Metricas::Local;
    // The handler keeps a reference to the server, so the server must outlive the route.
    servidor.rota_operacao("GET", "/metrics", [&servidor, so_local](Requisicao& r) {
        // A request that came through a proxy is not this machine's, whatever address it shows.
        if (so_local && (!endereco_local(r.endereco_cliente) || r.cabecalho("X-Forwarded-For")))
            return Resposta::texto("Não encontrado.", 404);
        std::string s = servidor.metricas();
        const auto abertos = static_cast<long long>(fb::anexos_abertos());
        const auto ociosos = static_cast<long long>(fb::anexos_ociosos());
        // The in-use count is clamped at zero: 3 open and 4 idle gives 0, not -1.
        s += "# HELP ondaria_anexos_abertos Conexões com os bancos abertas no processo.\n"
             "# TYPE ondaria_anexos_abertos gauge\nondaria_anexos_abertos " +
             std::to_string(abertos) +
             "\n# HELP ondaria_anexos_em_uso Conexões com os bancos em uso por uma requisição.\n"
             "# TYPE ondaria_anexos_em_uso gauge\nondaria_anexos_em_uso " +
             std::to_string(std::max(0LL, abertos - ociosos)) + "\n";
        s += metricas::texto();
        Resposta resp = Resposta::texto(std::move(s));
        // The Prometheus text exposition content type.
        resp.tipo = "text/plain; version=0.0.4; charset=utf-8";
        resp.cabecalho("Cache-Control", "no-store");
        return resp;
    });
}

}  // namespace ondaria
