#include "sessao/lancamento.hpp"

#include <filesystem>
#include <mutex>

#include "base/texto.hpp"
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

// Parameter names are matched in any case ("TELA", "Tela" and "tela" are one parameter), as the
// platform's parameter lists match them; a name given exactly wins.
std::string valor(const std::map<std::string, std::string>& m, const char* chave) {
    if (auto it = m.find(chave); it != m.end()) return it->second;
    for (const auto& [nome, v] : m)
        if (iguais_sem_caixa(nome, chave)) return v;
    return {};
}

std::mutex g_mutex_endereco;
std::string& endereco() {
    static std::string e = "http://127.0.0.1:8077/";
    return e;
}

/// A query-string value: letters, digits and "-._~" as they are, every other byte escaped.
std::string codifica(const std::string& v) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string r;
    for (const unsigned char c : v) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
            c == '_' || c == '~') {
            r += static_cast<char>(c);
        } else {
            r += '%';
            r += kHex[c >> 4];
            r += kHex[c & 15];
        }
    }
    return r;
}

}  // namespace

void define_endereco_publico(std::string e) {
    if (!e.empty() && e.back() != '/') e += '/';
    std::lock_guard lk(g_mutex_endereco);
    endereco() = std::move(e);
}

std::string endereco_publico() {
    std::lock_guard lk(g_mutex_endereco);
    return endereco();
}

bool endereco_sem_alcance(std::string_view e) {
    if (e.size() >= 2 && e.front() == '[' && e.back() == ']') e = e.substr(1, e.size() - 2);
    return e.empty() || e == "0.0.0.0" || e == "::" || e == "::1" || e == "localhost" || e.rfind("127.", 0) == 0;
}

std::string link_tela(const std::string& tela, const std::string& protocolo) {
    std::string r = endereco_publico();
    if (r.empty()) return r;
    r += "?tela=" + codifica(tela);
    if (!protocolo.empty()) r += "&protocolo=" + codifica(protocolo);
    return r;
}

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
            TEvCriptografa& c = mm.dm().criptoMarvento;
            c.SetCriptoHex(valor(parametros, "user"));
            ok = mm.dmConexao.CarregaVariaveisGlobais(c.Text());
        } catch (...) {
            ok = false;
        }
        if (ok) {
            // A record whose first object lacks a path column raises the dataset's missing-field
            // error here; it reaches the citizen translated, as any error of the page's creation.
            std::string db = mm.dmConexao.getCAMINHODB();
            std::string lg = mm.dmConexao.getCAMINHOLOG();
            std::string ft = mm.dmConexao.getCAMINHOFOTOS();
            // A user record may only point the session at the installation's own databases.
            ok = banco_permitido(db, permitidos) && banco_permitido(lg, permitidos) && banco_permitido(ft, permitidos);
            if (ok) {
                mm.CAM_BANCO = db;
                mm.CAM_LOG = lg;
                mm.CAM_FOTOS = ft;
            }
        }
        r.recusado = !ok;
        mm.LancadoComUsuario = ok;
        return r;
    }
    mm.LancadoComUsuario = false;
    mm.dm().conexao.disconnect();
    mm.dm().conexaoFotos.disconnect();
    mm.dm().conexaoLog.disconnect();
    std::string b = CaminhoSistema("B", mm.dm().config);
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
