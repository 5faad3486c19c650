#include "app/saude.hpp"

#include <filesystem>

#include "data/conexao.hpp"
#include "data/fb.hpp"
#include "data/u_dm.hpp"

namespace fs = std::filesystem;

namespace ondaria {

// GET /health: 200 when the installation's three databases answer a trivial query, 503 with a
// short JSON reason naming the first that does not. Nothing of a citizen is read or shown.
void registra_saude(Servidor& servidor, const std::string& pasta, const Configuracao& cfg) {
    const std::string liga = cfg.le("operacao", "saude", "S");
    if (liga != "S" && liga != "s" && liga != "1") return;
    const std::string base = fs::absolute(pasta).string();
    servidor.rota("GET", "/health", UsoSessao::Nenhuma, [base](Requisicao&) {
        for (const char* nome : {"ORVO.FDB", "SYSTEM.DAT", "ORVO_FOTOS.FDB"}) {
            try {
                fb::Pool& pool = fb::pool_de(texto_conexao_efetivo(base + "/" + nome), credenciais_banco());
                auto att = pool.lease();
                fb::Transaction tr(*att, true);
                auto& st = att->prepare("SELECT 1 FROM RDB$DATABASE");
                st.execute(tr);
                st.fetch();
                st.close_cursor();
                tr.commit();
                pool.give_back(std::move(att));
            } catch (const std::exception&) {
                Resposta r = Resposta::texto(std::string(R"({"estado":"falha","banco":")") + nome + "\"}", 503);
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
