#include "app/saude.hpp"

#include <nlohmann/json.hpp>

#include "data/conexao.hpp"
#include "data/fb.hpp"
#include "data/u_dm.hpp"

namespace ondaria {

namespace {

/// The file name of a connection text ("server/3050:/dados/ORVO.FDB" → "ORVO.FDB").
std::string nome_do_arquivo(const std::string& texto) {
    const size_t p = texto.find_last_of("/\\:");
    return p == std::string::npos ? texto : texto.substr(p + 1);
}

}  // namespace

// GET /health: 200 when the installation's databases answer a trivial query, 503 with a short
// JSON reason naming the first that does not. Nothing of a citizen is read or shown.
void registra_saude(Servidor& servidor, std::vector<std::string> bancos, const AjustesOperacao& operacao) {
    if (!operacao.saude) return;
    servidor.rota_operacao("GET", "/health", [bancos = std::move(bancos)](Requisicao&) {
        for (const std::string& banco : bancos) {
            try {
                fb::Pool& pool = fb::pool_de(texto_conexao_efetivo(banco), credenciais_banco());
                auto att = pool.lease();
                fb::Transaction tr(*att, true);
                auto& st = att->prepare("SELECT 1 FROM RDB$DATABASE");
                st.execute(tr);
                st.fetch();
                st.close_cursor();
                tr.commit();
                pool.give_back(std::move(att));
            } catch (const std::exception&) {
                const nlohmann::ordered_json j = {{"estado", "falha"}, {"banco", nome_do_arquivo(banco)}};
                Resposta r = Resposta::texto(j.dump(), 503);
                r.tipo = "application/json";
                r.cabecalho("Cache-Control", "no-store");
                return r;
            }
        }
        Resposta r = Resposta::texto(R"({"estado":"ok"})");
        r.tipo = "application/json";
        r.cabecalho("Cache-Control", "no-store");
        return r;
    });
}

}  // namespace ondaria
