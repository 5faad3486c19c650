/*
 * Holds the session's three database connections (main, change log and photos), the provider and
 * client dataset pairs that read and write through them, and the ciphers built from the settings.
 * The constructor wires each connection's credentials and path from the session globals, and
 * connecting the main database also attaches the log one. LigaTriplo hooks a provider so that each
 * inserted record draws its key from GeraPK's counter table, and each written record gets a
 * change-log entry built by MontaLog and stored by Tdm_Log. AplicaAtualizacoes and GravaDados
 * apply the pending changes of several datasets in one transaction: they commit when no errors are
 * counted and roll back otherwise.
 */
#include "data/u_dm.hpp"

#include <cmath>
#include <cstdio>
#include <map>
#include <mutex>
#include <optional>

#include "base/registro.hpp"
#include "base/texto.hpp"
#include "data/fb_detalhe.hpp"
#include "data/u_classe_permissao.hpp"
#include "data/u_classe_pk.hpp"
#include "data/u_classe_rdbdatabase.hpp"
#include "data/u_classe_relatorio.hpp"
#include "data/u_mensagens.hpp"
#include "data/u_trata_erros.hpp"

namespace ondaria {

namespace {

// GeraPK puts this prefix before the text of whatever failed while drawing a key.
const std::string kErroPK = "[Server error: 6191] Erro ao gerar identificador de registro!\r-> ";

// Only GeraPK's counter creation uses this, to recognise a counter row that another session
// inserted first.
bool eh_violacao_unica(const DatabaseError& e) {
    return e.gdscode == isc_unique_key_violation || e.gdscode == isc_no_dup;
}

// Change-log values: "Em branco" for null or empty; numbers with "." as decimal separator.
std::string valor_log(const Value& v, FieldType tipo) {
    // Null stops here. An empty result from any branch also becomes "Em branco" at the end.
    if (v.is_null()) return "Em branco";
    std::string r;
    switch (tipo) {
        case FieldType::Smallint:
        case FieldType::Integer:
        case FieldType::Largeint:
            r = std::to_string(v.as_int());
            break;
        case FieldType::Boolean:
            r = v.as_bool() ? "True" : "False";
            break;
        case FieldType::Float:
        case FieldType::Currency:
        case FieldType::BCD: {
            char buf[64];
            // Two decimals, so 1234.5 is logged as "1234.50" and 3.14159 as "3.14".
            std::snprintf(buf, sizeof buf, "%.2f", v.as_double());
            r = buf;
            break;
        }
        case FieldType::Date:
            r = format_date(v.as_date(), "dd/mm/yyyy");
            break;
        case FieldType::Time:
            r = format_time(v.as_time(), "hh:nn:ss");
            break;
        case FieldType::DateTime: {
            DateTime dt = v.as_datetime();
            r = format_date(dt.data, "dd/mm/yyyy") + " " + format_time(dt.hora, "hh:nn:ss");
            break;
        }
        case FieldType::String:
        case FieldType::FixedChar:
        case FieldType::Memo:
        case FieldType::Blob:
            // A value already held as a string is taken as it is; any other value is converted.
            r = v.is<std::string>() ? v.get<std::string>() : v.as_string();
            break;
    }
    return r.empty() ? "Em branco" : r;
}

}  // namespace

Tdm::Tdm(TGlobaisSessao& g, const Ajustes& a)
    : globais(g),
      config(a),
      conexao("conexao"),
      conexaoLog("conexaoLog"),
      conexaoFotos("conexaoFotos"),
      dspGet_Data("dspGet_Data", conexao),
      dspGet_Values("dspGet_Values", conexao),
      dspAux("dspAux", conexao),
      dspGet_Foto("dspGet_Foto", conexaoFotos),
      cdsGet_Data("cdsGet_Data"),
      cdsGet_Values("cdsGet_Values"),
      cdsAux("cdsAux"),
      cdsGet_Foto("cdsGet_Foto"),
      cdsCliente("cdsCliente"),
      cdsPermissoes("cdsPermissoes"),
      cdsLogo("cdsLogo"),
      cdsLayout("cdsLayout"),
      cdsUA("cdsUA"),
      criptoWeb(a.cifra.web),
      criptoMarvento(a.cifra.marvento),
      criptoGeral(a.cifra.geral) {
    // All three connections share the same credentials and embedded-local setting; only their
    // paths differ.
    for (Conexao* c : {&conexao, &conexaoLog, &conexaoFotos}) {
        c->credenciais = a.banco;
        c->local_embutido = a.local_embutido;
    }
    // The paths are read through lambdas at each connect, so a change to the session's paths is
    // seen at the next connect. The lambdas capture this.
    conexao.texto = [this] { return globais.CAM_BANCO; };
    conexaoLog.texto = [this] { return globais.CAM_LOG; };
    conexaoFotos.texto = [this] { return globais.CAM_FOTOS; };
    // The version strings are cleared first, so a connect that fails leaves none from an earlier
    // connection.
    conexao.before_connect = [this](Conexao&) {
        globais._GravaLog = true;
        globais.FB_Versao_Conexao.clear();
        globais.FB_Versao_Banco.clear();
    };
    conexao.after_connect = [this](Conexao& c) {
        globais.FB_Versao_Conexao = apara(fb::Attachment::versao_cliente());
        // The client and server versions are trimmed before they are stored.
        globais.FB_Versao_Banco = apara(c.att().versao_servidor());
        // The change log of every write goes to the log database: connect it with the main one.
        conexaoLog.att();
    };
    // Each client dataset reads and writes through its own provider. The photo dataset's provider
    // is on the photo connection.
    cdsGet_Data.set_provider(&dspGet_Data);
    cdsGet_Values.set_provider(&dspGet_Values);
    cdsAux.set_provider(&dspAux);
    cdsGet_Foto.set_provider(&dspGet_Foto);
    // The class fields are added before the report sets field properties, because those properties
    // are set on the fields that AddFields adds.
    cdsLayout.after_open = [](TUniClientDataSet& ds) {
        TClasse_Base::AddFields(ds);
        TRelatorio::SetFieldsProperties(ds);
    };
}

Tdm::~Tdm() = default;

// Lets go of all three connections at the end of a request.
void Tdm::fim_requisicao() {
    conexao.release();
    conexaoLog.release();
    conexaoFotos.release();
}

// Compare-and-set walk. Each step moves the counter from n to n+1 only where it still holds n, and
// a changed row makes n+1 the key. Otherwise another session took the next value, so n steps on.
// Example: n=5 while the counter already holds 6. The first update matches no row and n becomes 6.
// The next update sets 7, and 7 is returned.
int64_t AvancaContador(Conexao& conexao, const std::string& tabela, int64_t n, int max_passos) {
    // Set the first time a conflict finds the counter still at n. A second time gives up with a
    // lock time-out.
    bool preso = false;
    for (int passo = 0; passo < max_passos; ++passo) {
        Params u;
        u.set("ID_NOVO", n + 1);
        u.set("TABELA", tabela);
        u.set("ID", n);
        int64_t mudou = 0;
        try {
            mudou = conexao.execute(TPk::SQL_AvancaContador, u);
        } catch (const DatabaseError& e) {
            if (!fb::eh_conflito(e)) throw;
            // Another session moved the counter while we waited for its row: the same as a
            // compare that failed. A counter still at n is held by a transaction that has not
            // ended (a wait with a time-out ran out): a second wait, then the save gives up.
            Params l;
            l.set("TABELA", tabela);
            // A read that fails here tells nothing either way: the counter is taken as moved, as a
            // plain conflict is.
            std::optional<int64_t> atual;
            try {
                const DataPacket lido = conexao.select(TPk::Get_SQL(3), l);
                if (!lido.linhas.empty() && !lido.linhas.front().atual.front().is_null())
                    atual = lido.linhas.front().atual.front().as_int();
            } catch (const DatabaseError&) {
            }
            // An empty optional never equals n, so a failed or empty read falls through as a moved
            // counter. After the first stuck wait, n is kept and the same step is tried again.
            if (atual == n) {
                if (preso)
                    throw DatabaseError("lock time-out on wait transaction: o contador \"" + tabela +
                                        "\" está preso por outra transação.");
                preso = true;
                continue;
            }
        }
        if (mudou > 0) return n + 1;
        // No row changed, because the counter was no longer at n: try from the next value.
        ++n;
    }
    // Every step failed to move the counter, so no key is returned.
    throw DatabaseError("o contador \"" + tabela + "\" não avançou em " + std::to_string(max_passos) +
                        " tentativas; ele foi removido ou recuou durante a geração da chave.");
}

// Fills a counter row whose value is null. On success the key is 1. A conflict is swallowed,
// leaving mudou at 0.
int64_t IniciaContador(Conexao& conexao, const std::string& tabela, int max_passos) {
    Params p;
    p.set("TABELA", tabela);
    int64_t mudou = 0;
    try {
        mudou = conexao.execute(TPk::SQL_IniciaContador, p);
    } catch (const DatabaseError& e) {
        if (!fb::eh_conflito(e)) throw;
    }
    if (mudou > 0) return 1;
    // Another session gave out 1 between our read and this update: walk on from there.
    return AvancaContador(conexao, tabela, 1, max_passos);
}

int64_t Tdm::GeraPK(const std::string& nome) {
    // Counter names are upper-cased, so "pacientes" and "PACIENTES" share one counter.
    const std::string tabela = maiusculas(nome);
    try {
        // The key is drawn and committed at once, in a transaction of its own: the counter row is
        // locked only for that moment, so saves of different days do not queue behind each other
        // until the first commits. A key lost to a later rollback is a gap; none is given twice.
        int64_t chave = 0;
        conexao.em_transacao_propria([&] {
            chave = [&]() -> int64_t {
                // Only the first pass may retry. The second pass reads the row that the other
                // session created.
                for (int tentativa = 0;; ++tentativa) {
                    Params p;
                    p.set("TABELA", tabela);
                    DataPacket lido = conexao.select(TPk::Get_SQL(3), p);
                    if (!lido.linhas.empty()) {
                        const Value& id = lido.linhas.front().atual.front();
                        // A counter row exists but holds null: it starts at 1.
                        if (id.is_null()) return IniciaContador(conexao, tabela);
                        return AvancaContador(conexao, tabela, id.as_int());
                    }
                    // First use: seed from the table's highest key when it has a single-column key.
                    int64_t novo = 1;
                    Params m;
                    m.set("TABELA", tabela);
                    DataPacket conta = conexao.select(TRdbdatabase::Get_SQL(11), m);
                    const Value& total = conta.linhas.empty() ? Value{} : conta.linhas.front().atual.front();
                    // Only a count of exactly 1 seeds from the table. Composite or missing keys
                    // start the counter at 1.
                    if (!total.is_null() && total.as_int() == 1) {
                        DataPacket col = conexao.select(TRdbdatabase::Get_SQL(12), m);
                        std::string coluna = apara(col.linhas.front().atual.front().as_string());
                        // Both names come from the database's own metadata, so they are safe to quote.
                        DataPacket mx = conexao.select("SELECT MAX(" + identificador_sql(coluna) + ") FROM " +
                                                       identificador_sql(tabela));
                        const Value& v = mx.linhas.front().atual.front();
                        // MAX is read as a double and rounded, so numeric key columns work too.
                        // Example: highest key 41 gives 42, and an empty table gives 1. That value
                        // is stored as the counter and returned as this key.
                        novo = v.is_null() ? 1 : static_cast<int64_t>(std::llround(v.as_double())) + 1;
                    }
                    Params ins;
                    ins.set("TABELA", tabela);
                    ins.set("ID", novo);
                    try {
                        conexao.execute(TPk::SQL_CriaContador, ins);
                    } catch (const DatabaseError& e) {
                        // Two sessions creating the same counter at once: the second one finds the row
                        // on its next read and walks from there.
                        if (tentativa == 0 && (eh_violacao_unica(e) || fb::eh_conflito(e))) continue;
                        // Other errors, or a second failure, reach the outer handler.
                        throw;
                    }
                    return novo;
                }
            }();
        });
        return chave;
    } catch (const std::exception& e) {
        // Any failure, whether from the counter, the metadata or the transaction, is rethrown with
        // the kErroPK prefix.
        cdsAux.close();
        throw DatabaseError(kErroPK + e.what());
    }
}

ConsultaPermissao Tdm::PermissoesDoUsuario(int codigo) {
    // Each call of the returned function queries the database at that moment. The function
    // captures this, so it is usable only while this Tdm lives.
    return [this, codigo](const std::string& opcao) -> std::optional<PermissaoOpcao> {
        Params u;
        u.set("CODIGO", codigo);
        const DataPacket usuario = conexao.select("SELECT CD_PERFIL FROM USUARIOS WHERE CODIGO = :CODIGO", u);
        // The user's profile code is used when one is set; otherwise the user's own code is used.
        int64_t perfil = codigo;
        if (!usuario.linhas.empty() && !usuario.linhas.front().atual.front().is_null())
            perfil = usuario.linhas.front().atual.front().as_int();
        Params p;
        p.set("CODIGO", perfil);
        p.set("OPCAO", maiusculas(opcao));
        const DataPacket linha = conexao.select(TPermissao::Get_SQL(3), p);
        // No permission row for the option gives nullopt. Each of the three flags is true only for
        // the value "S".
        if (linha.linhas.empty()) return std::nullopt;
        const auto& v = linha.linhas.front().atual;
        auto sim = [](const Value& x) { return !x.is_null() && x.as_string() == "S"; };
        return PermissaoOpcao{sim(v[0]), sim(v[1]), sim(v[2])};
    };
}

std::shared_ptr<const DadosInstalacao> Tdm::Instalacao() {
    return dados_instalacao(conexao, config.validade_instalacao);
}

DataPacket Tdm::AbreSQLDados(const std::string& sql, const Params& params) {
    try {
        cdsAux.close();
        cdsAux.clear_definitions();
        cdsAux.command_text = sql;
        cdsAux.params = params;
        cdsAux.open();
        // The rows are handed over, and the field objects built for them go too: the scratch
        // dataset holds nothing of a read between requests.
        DataPacket pk = cdsAux.take_data();
        cdsAux.clear_definitions();
        return pk;
    } catch (const std::exception& e) {
        cdsAux.clear_definitions();
        // The citizen sees the fixed text; the log keeps the cause.
        registro::aviso(std::string("AbreSQLDados: ") + descreve(e));
        // The raised error carries the SQL text, not the cause.
        throw DatabaseError("[SM_BASE: 374] Erro de Execução de SQL: \r" + sql);
    }
}

// Failures return false instead of throwing; the cause goes only to the log. The statement runs in
// whatever transaction the main connection has open.
bool Tdm::ExecutaSQL(const std::string& sql, const Params& params) {
    try {
        conexao.execute(sql, params);
        return true;
    } catch (const std::exception& e) {
        registro::aviso(std::string("ExecutaSQL: ") + descreve(e));
        return false;
    }
}

// The data is copied before anything is applied, so any error puts every dataset back to its
// pending changes. Inactive datasets are skipped but still restored. Applying stops at the first
// dataset that counts an error. Returns the error count.
int Tdm::AplicaAtualizacoes(const std::vector<TUniClientDataSet*>& lista) {
    std::vector<DataPacket> copias;
    copias.reserve(lista.size());
    for (auto* ds : lista) copias.push_back(ds->data());
    if (!conexao.in_transaction()) conexao.start_transaction();
    int erros = 0;
    try {
        for (auto* ds : lista) {
            if (!ds->active()) continue;
            erros += ds->apply_updates(0);
            if (erros > 0) break;
        }
    } catch (const std::exception& e) {
        registro::aviso(std::string("AplicaAtualizacoes: ") + descreve(e));
        // An exception with nothing counted still counts as one error, so the restore and rollback
        // run.
        if (erros == 0) erros = 1;
    }
    if (erros > 0) {
        for (size_t i = 0; i < lista.size(); ++i) {
            // The hook is set aside for set_data and put back afterwards.
            auto after = lista[i]->after_open;
            lista[i]->after_open = nullptr;  // a restore is no new opening
            lista[i]->set_data(copias[i]);
            lista[i]->after_open = after;
        }
        if (conexao.in_transaction()) conexao.rollback();
    } else {
        conexao.commit();
    }
    return erros;
}

// Unlike AplicaAtualizacoes, every dataset is applied even after errors, and nothing is restored.
// With retornaDados the first dataset's data is returned and the error count is not.
std::variant<int, DataPacket> Tdm::GravaDados(const std::vector<TUniClientDataSet*>& lista, bool retornaDados) {
    if (!conexao.in_transaction()) conexao.start_transaction();
    int erros = 0;
    for (auto* ds : lista) {
        try {
            erros += ds->apply_updates(-1);
        } catch (const std::exception& e) {
            registro::aviso(std::string("GravaDados: ") + descreve(e));
            ++erros;
        }
    }
    if (erros == 0)
        conexao.commit();
    else if (conexao.in_transaction())
        conexao.rollback();
    if (retornaDados) return lista.empty() ? DataPacket{} : lista.front()->data();
    return erros;
}

std::vector<std::string> Tdm::ColunasPK(const std::string& tabela) {
    // Every logged save needs its table's key columns: they are read from the metadata once per
    // database and table in the process, not once per save. A table without a key is not kept,
    // so that one given a key later is seen.
    static std::mutex mx;
    static std::map<std::string, std::vector<std::string>> lidas;
    // The '\x01' keeps the path and the table name apart, so two different pairs cannot join into
    // the same key.
    const std::string chave = conexao.texto() + '\x01' + tabela;
    {
        std::lock_guard lk(mx);
        // The lock is released during the query. Two threads may both read the metadata; the later
        // emplace leaves the first entry in place.
        if (const auto it = lidas.find(chave); it != lidas.end()) return it->second;
    }
    Params p;
    p.set("TABELA", tabela);
    DataPacket pk = conexao.select(
        "SELECT I.RDB$FIELD_NAME FROM RDB$INDEX_SEGMENTS I INNER JOIN RDB$RELATION_CONSTRAINTS C "
        "ON C.RDB$INDEX_NAME = I.RDB$INDEX_NAME AND C.RDB$RELATION_NAME = :TABELA "
        "AND C.RDB$CONSTRAINT_TYPE = 'PRIMARY KEY' ORDER BY I.RDB$FIELD_POSITION",
        p);
    std::vector<std::string> out;
    // Metadata names come back padded to a fixed width, so they are trimmed.
    for (auto& r : pk.linhas) out.push_back(apara(r.atual.front().as_string()));
    if (!out.empty()) {
        std::lock_guard lk(mx);
        lidas.emplace(chave, out);
    }
    return out;
}

// Builds the change-log text: a key line, then a section for the kind of write. Example: changing
// VALOR from 10 to 12.5 on the row with key ID 7 gives "Old PK: ID=7 -> New PK: ID=7", then a
// header, then "VALOR -> Old=10.00 -> New=12.50".
Tdm::RegistroLog Tdm::MontaLog(const std::string& nome_tabela, UpdateKind tipo, TUniClientDataSet& delta) {
    const std::string tabela = maiusculas(apara(nome_tabela));
    std::vector<std::string> linhas;
    std::vector<std::string> chaves = ColunasPK(tabela);
    const Row* row = delta.current_row();
    auto antigo = [&](const Field& f) -> Value {
        // An inserted row has no old values, so old values read as null.
        if (!row || row->estado == RowState::Inserted) return {};
        return f.old_value();
    };
    // Also reached when the table exists but has no primary key.
    if (chaves.empty()) {
        linhas.push_back("Tabela não existe... Erro no processo de LOG");
    } else {
        std::string l;
        if (tipo == UpdateKind::Modify || tipo == UpdateKind::Delete) {
            l = "Old PK:";
            for (auto& c : chaves) {
                Field* f = delta.find_field(c);
                l += " " + c + "=" + (f ? valor_log(antigo(*f), f->type()) : std::string("Em branco"));
            }
        }
        Field* primeira = delta.find_field(chaves.front());
        // The new key is written only when the first key column holds a value.
        if ((tipo == UpdateKind::Modify || tipo == UpdateKind::Insert) && primeira && !primeira->value().is_null()) {
            l += " -> New PK:";
            for (auto& c : chaves) {
                Field* f = delta.find_field(c);
                l += " " + c + "=" + (f ? valor_log(f->value(), f->type()) : std::string("Em branco"));
            }
        }
        linhas.push_back(l);
    }
    RegistroLog r;
    switch (tipo) {
        case UpdateKind::Insert:
            r.acao = "INCLUIU";
            linhas.insert(linhas.end(), {"", "---[ Registro Incluído (Web)]---", ""});
            for (auto& f : delta.fields()) {
                if (f->kind() != FieldKind::Data) continue;
                Value v = f->value();
                if (!v.is_null()) linhas.push_back(f->name() + "=" + valor_log(v, f->type()));
            }
            break;
        case UpdateKind::Modify:
            r.acao = "ALTEROU";
            linhas.insert(linhas.end(), {"", "---[ Campo(s) Alterado(s) (Web)]---", ""});
            for (auto& f : delta.fields()) {
                if (f->kind() != FieldKind::Data) continue;
                Value nv = f->value(), ov = antigo(*f);
                // Unchanged fields are skipped. A value set to null is written as "Apagou".
                if (nv == ov) continue;
                linhas.push_back(f->name() + " -> Old=" + valor_log(ov, f->type()) +
                                 " -> New=" + (nv.is_null() ? std::string("Apagou") : valor_log(nv, f->type())));
            }
            break;
        case UpdateKind::Delete:
            r.acao = "EXCLUIU";
            linhas.insert(linhas.end(), {"", "---[ Registro Excluído (Web)]---", ""});
            for (auto& f : delta.fields()) {
                if (f->kind() != FieldKind::Data) continue;
                Value v = antigo(*f);
                if (!v.is_null()) linhas.push_back(f->name() + "=" + valor_log(v, f->type()));
            }
            break;
    }
    // Lines are joined with CRLF, and a final CRLF is added.
    for (size_t i = 0; i < linhas.size(); ++i) {
        if (i) r.log += "\r\n";
        r.log += linhas[i];
    }
    r.log += "\r\n";
    return r;
}

void Tdm::Tdm_Log(const std::string& usuario, const std::string& tabela, UpdateKind tipo, TUniClientDataSet& delta) {
    RegistroLog reg = MontaLog(tabela, tipo, delta);
    Params p;
    // The user name is cut to 30 characters.
    p.set("USUARIO", usuario.substr(0, 30));
    p.set("ACAO", reg.acao);
    p.set("TABELA", maiusculas(apara(tabela)));
    p.set("LOG", reg.log);
    // The insert runs on the log connection, not inside the main connection's transaction.
    conexaoLog.execute("INSERT INTO LOG (USUARIO, ACAO, TABELA, LOG) \r\nVALUES (:USUARIO, :ACAO, :TABELA, :LOG)", p);
}

void Tdm::LigaTriplo(TDataSetProvider& dsp, TUniClientDataSet& cds, const ClasseEntidade& classe,
                     const std::string& campo_chave, const std::string& contador) {
    // A class without a table name gives an empty name.
    std::string tabela = classe.tabela ? classe.tabela : "";
    dsp.on_get_table_name = [tabela] { return tabela; };
    // The class is held by pointer, so it must outlive the provider's hooks.
    const ClasseEntidade* cl = &classe;
    // With no counter name given, the table name is used as the counter.
    std::string cont = contador.empty() ? tabela : contador;
    dsp.before_update_record = [this, cl, campo_chave, cont](TUniClientDataSet& delta, UpdateKind kind) {
        cl->SetProviderFlags(delta);
        // A key is drawn only for inserts, and only when a key field is named.
        if (kind == UpdateKind::Insert && !campo_chave.empty())
            delta.field_by_name(campo_chave).set_value(GeraPK(cont));
    };
    dsp.after_update_record = [this, tabela](TUniClientDataSet& delta, UpdateKind kind) {
        // The login is read at each write, so the current session user is the one logged.
        Tdm_Log(globais.US_LOGIN, tabela, kind, delta);
    };
    dsp.on_update_error = [](const std::string& erro, UpdateKind) { MostraErroGravacao(erro); };
    cds.set_provider(&dsp);
    cds.after_open = [](TUniClientDataSet& ds) { TClasse_Base::AddFields(ds); };
    cds.on_post_error = ErroPostPadrao;
    cds.on_reconcile_error = ErroReconciliacaoPadrao;
}

void ErroPostPadrao(TUniClientDataSet&, const std::string& erro) {
    MostraErroGravacao(erro);
}

TUniClientDataSet::ReconcileAction ErroReconciliacaoPadrao(TUniClientDataSet&, const std::string&, int kind) {
    // A failed delete is cancelled; any other failed write is kept for correction.
    return kind == static_cast<int>(UpdateKind::Delete) ? TUniClientDataSet::ReconcileAction::Cancel
                                                        : TUniClientDataSet::ReconcileAction::Correct;
}

}  // namespace ondaria
