#pragma once
// The principal data module of a session: the three database connections, the general
// datasets through which most reads go, the apply routines, the key generator and the
// change log.

#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "data/conexao.hpp"
#include "data/u_Classe_Base.hpp"
#include "data/u_UniClientDataSet.hpp"
#include "data/u_classe_permissao.hpp"
#include "data/u_configuracao.hpp"
#include "data/u_criptografa.hpp"
#include "data/u_globais.hpp"
#include "data/u_instalacao.hpp"
#include "data/u_provider.hpp"

namespace ondaria {

/// How many compare-and-set steps GeraPK takes before it gives up on a counter.
inline constexpr int kMaxPassosGeraPK = 1000;

/// The compare-and-set walk of a counter read as n: tries n -> n+1, then n+1 -> n+2, and so on,
/// giving the value written by the statement that changed the row. Gives up after max_passos.
int64_t AvancaContador(Conexao& conexao, const std::string& tabela, int64_t n, int max_passos = kMaxPassosGeraPK);
/// The same walk for a counter read with a null ID: tries null -> 1, then 1 -> 2, and so on.
int64_t IniciaContador(Conexao& conexao, const std::string& tabela, int max_passos = kMaxPassosGeraPK);

/// The common handlers of a client dataset that writes through a provider: a failed post is
/// shown through the write-error translation; a failed delete is cancelled, a failed insert or
/// update kept for correction (its change stays pending).
void ErroPostPadrao(TUniClientDataSet& ds, const std::string& erro);
TUniClientDataSet::ReconcileAction ErroReconciliacaoPadrao(TUniClientDataSet& ds, const std::string& erro, int kind);

class Tdm {
public:
    /// The session's data module over the installation's settings (the process's by default).
    explicit Tdm(TGlobaisSessao& globais, const Ajustes& ajustes = ondaria::ajustes());
    ~Tdm();
    Tdm(const Tdm&) = delete;
    Tdm& operator=(const Tdm&) = delete;

    TGlobaisSessao& globais;
    /// The installation's settings this module works with.
    const Ajustes& config;

    Conexao conexao;       // main database
    Conexao conexaoLog;    // log database
    Conexao conexaoFotos;  // photo and attachment database

    TDataSetProvider dspGet_Data, dspGet_Values, dspAux, dspGet_Foto;
    TUniClientDataSet cdsGet_Data, cdsGet_Values, cdsAux, cdsGet_Foto;
    TUniClientDataSet cdsCliente, cdsPermissoes, cdsLogo;
    /// The stored report layout being loaded (one RELATORIO row, with its field rules).
    TUniClientDataSet cdsLayout;
    /// The health unit that printed documents name in their headers (one CADUNI row, loaded by the
    /// printing screen). Reports reach it through pipelines on this dataset (the dsUA role).
    TUniClientDataSet cdsUA;
    bool ImportouCEP = false;

    /// The cipher components: web keys, the launch parameter, the general key.
    TEvCriptografa criptoWeb, criptoMarvento, criptoGeral;

    /// The permissions of a user (code), read from PERMISSAO when asked: the profile is CD_PERFIL
    /// of the user's USUARIOS row, or the code itself when that is blank.
    ConsultaPermissao PermissoesDoUsuario(int codigo);
    /// The installation row of the main database, shared by the sessions on it (read again when
    /// older than the setting's time). Throws what the read throws.
    std::shared_ptr<const DadosInstalacao> Instalacao();
    /// Next key of a counter of the PK table.
    int64_t GeraPK(const std::string& tabela);
    /// The whole result of a SELECT (outside values as bound parameters).
    DataPacket AbreSQLDados(const std::string& sql, const Params& params = {});
    /// Runs a statement; false when it failed (nothing is shown).
    bool ExecutaSQL(const std::string& sql, const Params& params = {});
    /// Applies the datasets' changes in one transaction, stopping at the first error and
    /// restoring the datasets on failure. Gives the error count.
    int AplicaAtualizacoes(const std::vector<TUniClientDataSet*>& lista);
    /// Applies every row of every dataset in one transaction. With retornaDados, gives the first
    /// dataset's data packet; otherwise the error count.
    std::variant<int, DataPacket> GravaDados(const std::vector<TUniClientDataSet*>& lista, bool retornaDados);

    /// Writes one change-log record for the delta's current row.
    void Tdm_Log(const std::string& usuario, const std::string& tabela, UpdateKind tipo, TUniClientDataSet& delta);
    /// The change-log text and action of the delta's current row (what Tdm_Log writes).
    struct RegistroLog {
        std::string acao, log;
    };
    RegistroLog MontaLog(const std::string& tabela, UpdateKind tipo, TUniClientDataSet& delta);

    /// Wires a standard triple: the table name, the entity class's update flags and a new key
    /// from the counter on insert, the change log after each row, the error translations.
    /// campo_chave empty: no key is drawn on insert.
    void LigaTriplo(TDataSetProvider& dsp, TUniClientDataSet& cds, const ClasseEntidade& classe,
                    const std::string& campo_chave = {}, const std::string& contador = {});

    /// Gives every attachment back at the end of a request.
    void fim_requisicao();
    /// Primary-key columns of a table of the main database, in order (read once per database
    /// and table in the process).
    std::vector<std::string> ColunasPK(const std::string& tabela);
};

}  // namespace ondaria
