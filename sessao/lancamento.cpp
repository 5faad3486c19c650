#include "sessao/lancamento.hpp"

#include <filesystem>

#include "data/conexao.hpp"

namespace ondaria {

namespace {

std::string normaliza(const std::string& texto) {
    std::string t = texto_conexao_efetivo(texto);
    // A path in-process is compared in its absolute, normal form.
    if (t.find(':') == std::string::npos || t.find(":\\") == 1) {
        std::error_code ec;
        auto p = std::filesystem::weakly_canonical(std::filesystem::absolute(t, ec), ec);
        if (!ec) return p.string();
    }
    return t;
}

std::string valor(const std::map<std::string, std::string>& m, const char* chave) {
    auto it = m.find(chave);
    return it == m.end() ? std::string() : it->second;
}

}  // namespace

bool banco_permitido(const std::string& texto, const std::vector<std::string>& permitidos) {
    if (texto.empty()) return false;
    std::string alvo = normaliza(texto);
    for (auto& p : permitidos)
        if (!p.empty() && normaliza(p) == alvo) return true;
    return false;
}

ResultadoLancamento AplicaLancamento(TuMM& mm, const std::map<std::string, std::string>& parametros,
                                     const std::vector<std::string>& permitidos) {
    ResultadoLancamento r;
    if (!parametros.empty()) {
        mm.CAM_TELA = valor(parametros, "tela");
        mm.CAM_PROTOCOLO = valor(parametros, "protocolo");
    }
    if (mm.CAM_TELA.empty()) {
        bool ok = false;
        try {
            TEvCriptografa& c = mm.dm.criptoMarvento;
            c.SetCriptoHex(valor(parametros, "user"));
            ok = mm.dmConexao.CarregaVariaveisGlobais(c.Text());
        } catch (...) {
            ok = false;
        }
        if (ok) {
            try {
                std::string db = mm.dmConexao.getCAMINHODB();
                std::string lg = mm.dmConexao.getCAMINHOLOG();
                std::string ft = mm.dmConexao.getCAMINHOFOTOS();
                // A user record may only point the session at the installation's own databases.
                ok = banco_permitido(db, permitidos) && banco_permitido(lg, permitidos) &&
                     banco_permitido(ft, permitidos);
                if (ok) {
                    mm.CAM_BANCO = db;
                    mm.CAM_LOG = lg;
                    mm.CAM_FOTOS = ft;
                }
            } catch (const DatabaseError&) {
                ok = false;
            }
        }
        r.recusado = !ok;
        mm.LancadoComUsuario = ok;
        return r;
    }
    mm.LancadoComUsuario = false;
    mm.dm.conexao.disconnect();
    mm.dm.conexaoFotos.disconnect();
    mm.dm.conexaoLog.disconnect();
    std::string b = CaminhoSistema("B", mm.dm.config);
    mm.dmConexao._DBCONEXAO = b + "ORVO.FDB";
    mm.dmConexao._LGCONEXAO = b + "SYSTEM.DAT";
    mm.dmConexao._FTCONEXAO = b + "ORVO_FOTOS.FDB";
    mm.CAM_BANCO = mm.dmConexao._DBCONEXAO;
    mm.CAM_FOTOS = mm.dmConexao._FTCONEXAO;
    mm.CAM_LOG = mm.dmConexao._LGCONEXAO;
    mm.dmConexao.CarregaUsuarioPadrao();
    return r;
}

}  // namespace ondaria
