/*
 * Keeps one shared, immutable copy of the installation row per database, keyed by the effective
 * connection text and guarded by a single mutex. dados_instalacao serves the stored copy while it
 * is fresh, or while another session is already re-reading it. Otherwise it marks the entry as
 * being read, reads outside the lock and stores the result. Because the lock is not held during
 * the database read, a slow query on one database does not block sessions on the others.
 */
#include "data/u_instalacao.hpp"

#include <map>
#include <mutex>

#include "base/erros.hpp"
#include "base/texto.hpp"
#include "data/conexao.hpp"
#include "data/u_classe_dadosmunicipios.hpp"

namespace ondaria {

namespace {

struct Copia {
    std::shared_ptr<const DadosInstalacao> dados;
    std::chrono::steady_clock::time_point lida{};
    bool lendo = false;  // a session is reading it again; the others go on with this copy
};

std::mutex g_mutex;
// By the connection text the sessions use (one per database, a handful per process).
std::map<std::string, Copia, std::less<>> g_copias;

std::shared_ptr<const DadosInstalacao> le(Conexao& conexao) {
    auto d = std::make_shared<DadosInstalacao>();
    d->linha = conexao.select(TDadosMunicipios::Get_SQL(1));
    try {
        d->identidade = conexao.select(TDadosMunicipios::Get_SQL(3));
    } catch (const DatabaseError&) {
        d->identidade = DataPacket{};
    }
    auto liga = [&d](const char* coluna) { return d->tem_linha() && d->texto(coluna) == "S"; };
    d->usar_dashboard = liga("FLG_ONDARIA_DASHBOARD");
    d->usar_estoque = liga("FLG_ONDARIA_ESTOQUE");
    d->usar_autentica_ass = liga("FLG_ONDARIA_AUTENTICA_ASS");
    d->detalhar_estoque = liga("FLG_ONDARIA_ESTOQUE_DETALHADO");
    d->usar_agenda = liga("FLG_ONDARIA_AGENDA");
    d->usar_laudo = liga("FLG_ONDARIA_LAUDO_EX");
    d->usar_guia = liga("FLG_ONDARIA_GUIA");
    d->usar_vacina = liga("FLG_ONDARIA_VACINA");
    return d;
}

}  // namespace

const Value& DadosInstalacao::valor(std::string_view coluna) const {
    static const Value nulo;
    for (size_t i = 0; i < linha.campos.size(); ++i)
        if (iguais_sem_caixa(linha.campos[i].name, coluna)) {
            // A known column with no row yields the shared null value; only a column absent from
            // the field list throws.
            if (!tem_linha() || i >= linha.linhas.front().atual.size()) return nulo;
            return linha.linhas.front().atual[i];
        }
    throw DatabaseError("DADOSMUNICIPIOS: Field '" + std::string(coluna) + "' not found");
}

std::string DadosInstalacao::texto(std::string_view coluna) const {
    return valor(coluna).as_string();
}

std::shared_ptr<const DadosInstalacao> dados_instalacao(Conexao& conexao, std::chrono::milliseconds validade) {
    const std::string chave =
        texto_conexao_efetivo(conexao.texto ? conexao.texto() : std::string(), conexao.local_embutido);
    const auto agora = std::chrono::steady_clock::now();
    {
        std::lock_guard lk(g_mutex);
        Copia& c = g_copias[chave];
        // When no copy exists yet, every concurrent caller reads, because lendo lets callers skip
        // only when a copy is already present.
        if (c.dados && (c.lendo || agora - c.lida < validade)) return c.dados;
        c.lendo = true;
    }
    try {
        auto novos = le(conexao);
        std::lock_guard lk(g_mutex);
        Copia& c = g_copias[chave];
        c.dados = novos;
        // lida is the time taken before the read began, so freshness is counted from the start of
        // the read.
        c.lida = agora;
        c.lendo = false;
        return novos;
    } catch (...) {
        std::lock_guard lk(g_mutex);
        // Only the flag is reset on failure; an earlier copy, if there is one, is left untouched.
        g_copias[chave].lendo = false;
        throw;
    }
}

void esquece_dados_instalacao() {
    std::lock_guard lk(g_mutex);
    g_copias.clear();
}

}  // namespace ondaria
