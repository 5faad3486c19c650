#include "services/u_dm_ondaria.hpp"

#include <cstdio>

#include "base/texto.hpp"
#include "data/u_classes.hpp"
#include "data/u_funcoes.hpp"
#include "data/u_funcoes_dados.hpp"
#include "data/u_mensagens.hpp"
#include "data/u_trata_erros.hpp"
#include "http/sessoes.hpp"
#include "services/u_agenda_regras.hpp"
#include "sessao/MainModule.hpp"

namespace ondaria {

namespace {

// The register look-up of a dataset's NMATRICULA: the n-th column read goes to the n-th name,
// for each name that is a column of the dataset.
constexpr const char* kColunasCadastro = "NOME,NOME,DATANASCIMENTO,SEXO,FONE,NCARTAO,CD_MUNICIPIO";
constexpr const char* kCamposCadastro = "PACIENTE,NOME,DATANASCIMENTO,SEXO,FONE,NCARTAO,CD_MUNICIPIO";

void LigaCadastro(Tdm& dm, TUniClientDataSet& ds) {
    Field* campo = ds.find_field("NMATRICULA");
    if (!campo) return;
    campo->on_change = [&dm](Field& f) {
        Value v = f.value();
        if (v.is_null() || v.as_string().empty()) return;
        ValidaCampoLookup(dm, "CADSOCIAL", "NMATRICULA", kColunasCadastro, kCamposCadastro,
                          "Código do paciente não encontrado!", "I", f, "N");
    };
}

bool em_branco(const Value& v) {
    return v.is_null() || apara(v.as_string()).empty();
}

// The per-unit counter of sheet numbers: "FA-" and the unit code in seven digits.
std::string contador_fichas(int64_t unidade) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "FA-%07lld", static_cast<long long>(unidade));
    return buf;
}

const std::string& sql_agendamentos() {
    static const std::string sql = TAgenda::Get_SQL(0);
    return sql;
}

const std::string& sql_fichas() {
    static const std::string sql = TFichaatendimento::Get_SQL(0);
    return sql;
}

}  // namespace

TdmOndaria::TdmOndaria(Tdm& dm_, TGlobaisSessao& globais_)
    : dm(dm_),
      globais(globais_),
      sqlAgeCon(sql_agendamentos()),
      dspAgeCon("dspAgeCon", dm_.conexao),
      sqlFicAte(sql_fichas()),
      dspFicAte("dspFicAte", dm_.conexao) {
    dspAgeCon.sql = sqlAgeCon;
    dspFicAte.sql = sqlFicAte;
    LigaAgendamentos();
    LigaFichas();
}

TdmOndaria::TdmOndaria(Sessao& sessao) : TdmOndaria(modulo_principal(sessao).dm(), modulo_principal(sessao)) {
    if (const auto& inst = modulo_principal(sessao).Instalacao) AplicaChaves(*inst);
}

void TdmOndaria::CarregaChaves() {
    // The installation row that every session shares: nothing of it is copied into the session.
    AplicaChaves(*dm.Instalacao());
}

void TdmOndaria::AplicaChaves(const DadosInstalacao& inst) {
    vUsarDashboard = inst.usar_dashboard;
    vUsarEstoque = inst.usar_estoque;
    VUsarAutenticaAss = inst.usar_autentica_ass;
    vDetalharEstoque = inst.detalhar_estoque;
    vUsarAgenda = inst.usar_agenda;
    vUsarLaudo = inst.usar_laudo;
    vUsarGuia = inst.usar_guia;
    VUsarVacina = inst.usar_vacina;
}

void TdmOndaria::LigaAgendamentos() {
    dm.LigaTriplo(dspAgeCon, cdsAgeCon, classe<TAgenda>(), "CD_AGENDA", "AGENDA");
    // The booking rules and the day's places are checked (the citizen's row and the day's rows
    // locked until the save ends) before the key is drawn; the key itself is committed at once, so
    // no save holds the counter that every booking needs. Every save takes the citizen's lock
    // before the day's, so two saves never wait for each other the other way round.
    dspAgeCon.before_update_record = [this](TUniClientDataSet& delta, UpdateKind kind) {
        TAgenda::SetProviderFlags(delta);
        if (kind != UpdateKind::Insert) return;
        const auto prazo = std::chrono::steady_clock::now() + EsperaTravas;
        VerificaRegrasDoCidadao(delta, prazo);
        VerificaVagasDoDia(delta, prazo);
        delta["CD_AGENDA"].set_value(dm.GeraPK("AGENDA"));
    };
    dspAgeCon.on_update_error = [this](const std::string& erro, UpdateKind) {
        // A booking rule is told in its own words, as the check before the confirmation tells it.
        if (!RecusaRegraGravacao.empty() && erro == RecusaRegraGravacao) {
            UltimoErroGravacao = erro;
            Mensagem(erro, mtErro);
            return;
        }
        // A wait that ran out anywhere in the save (the key's counter, the row's own insertion)
        // means the same to the citizen as one on the day's rows.
        RegistraErroGravacao(fb::eh_tempo_esgotado(erro) ? std::string(kAgendaEmUso) : erro);
    };
    cdsAgeCon.on_post_error = [this](TUniClientDataSet&, const std::string& erro) { RegistraErroGravacao(erro); };
    cdsAgeCon.after_open = [this](TUniClientDataSet& ds) {
        TClasse_Base::AddFields(ds);
        LigaCadastro(dm, ds);
    };
}

void TdmOndaria::LigaFichas() {
    dm.LigaTriplo(dspFicAte, cdsFicAte, classe<TFichaatendimento>());
    dspFicAte.before_update_record = [this](TUniClientDataSet& delta, UpdateKind kind) {
        TFichaatendimento::SetProviderFlags(delta);
        if (kind == UpdateKind::Insert)
            delta["NFICHA"].set_value(dm.GeraPK(contador_fichas(delta["CD_UNIDADE"].as_int())));
    };
    auto registra = std::move(dspFicAte.after_update_record);
    dspFicAte.after_update_record = [this, registra](TUniClientDataSet& delta, UpdateKind kind) {
        // A sheet opened with a booking marks that appointment attended, in the same transaction.
        if (kind == UpdateKind::Insert && !em_branco(delta["AGENDA"].value())) {
            Params p;
            p.set("NFICHA", delta["NFICHA"].value());
            p.set("CD_AGENDA", delta["AGENDA"].as_int());
            dm.ExecutaSQL(TAgenda::Get_SQL(8), p);
        }
        registra(delta, kind);
    };
    dspFicAte.on_update_error = [this](const std::string& erro, UpdateKind) { RegistraErroGravacao(erro); };
    cdsFicAte.on_post_error = [this](TUniClientDataSet&, const std::string& erro) { RegistraErroGravacao(erro); };
    cdsFicAte.after_open = [this](TUniClientDataSet& ds) {
        TClasse_Base::AddFields(ds);
        LigaCadastro(dm, ds);
    };
    cdsFicAte.before_post = [](TUniClientDataSet& ds) {
        Field* idade = ds.find_field("IDADE");
        Field* data = ds.find_field("DATA");
        Field* nasc = ds.find_field("DATANASCIMENTO");
        if (idade) idade->set_value(data && nasc ? CalculaIdade(data->as_string(), nasc->as_string()) : 0);
    };
}

void TdmOndaria::RegistraErroGravacao(const std::string& erro) {
    UltimoErroGravacao = erro;
    if (!GuardaErroGravacao) MostraErroGravacao(erro);
}

void TdmOndaria::AbreAgendamentos(const std::string& filtro, const Params& params) {
    UltimoErroGravacao.clear();
    RecusaRegraGravacao.clear();
    cdsAgeCon.close();
    cdsAgeCon.command_text = sqlAgeCon + filtro;
    cdsAgeCon.params = params;
    cdsAgeCon.open();
}

void TdmOndaria::AbreFichas(const std::string& filtro, const Params& params) {
    UltimoErroGravacao.clear();
    cdsFicAte.close();
    cdsFicAte.command_text = sqlFicAte + filtro;
    cdsFicAte.params = params;
    cdsFicAte.open();
}

void TdmOndaria::Trava(const std::string& sql, const Params& p, std::chrono::steady_clock::time_point prazo) {
    // A second save waits here for the first one's end. When the first commits, the server answers
    // the wait with a conflict: the statement is simply run again, and read committed then sees the
    // new version. A lock still held when the transaction's wait runs out is another program's
    // (a desk with the day open): the save gives up rather than keep the citizen waiting.
    for (int tentativa = 1;; ++tentativa) {
        try {
            dm.conexao.select(sql, p);
            return;
        } catch (const DatabaseError& e) {
            if (fb::eh_tempo_esgotado(e)) throw DatabaseError(kAgendaEmUso);
            if (!fb::eh_conflito(e)) throw DatabaseError(kVagasNaoConferidas);
            if (tentativa >= kMaxTentativasVagas || std::chrono::steady_clock::now() >= prazo)
                throw DatabaseError(kAgendaEmUso);
        }
    }
}

void TdmOndaria::VerificaRegrasDoCidadao(TUniClientDataSet& delta, std::chrono::steady_clock::time_point prazo) {
    RecusaRegraGravacao.clear();
    const Value matricula = delta["NMATRICULA"].value();
    if (em_branco(matricula)) return;
    // The rules were met when the citizen was asked to confirm, but another tab of the same
    // citizen may have saved a booking since. The citizen's row serialises those saves: the
    // second one reads the rules only after the first has committed, and so sees its appointment.
    Params p;
    p.set("NMATRICULA", matricula.as_int());
    Trava(TCadsocial::Get_SQL(6), p, prazo);
    TUniClientDataSet regras{"cdsRegrasGravacao"};
    const ResultadoAgenda r = ConfereRegrasAgendamento(dm, regras, delta["CD_UNIDADE"].as_int(), matricula.as_int(),
                                                       delta["CD_ESPEC"].as_string(), delta["DATARETORNO"].as_date());
    if (r.ok()) return;
    RecusaRegraGravacao = r.texto;
    throw DatabaseError(r.texto);
}

void TdmOndaria::VerificaVagasDoDia(TUniClientDataSet& delta,
                                    std::optional<std::chrono::steady_clock::time_point> prazo) {
    Params p;
    p.set("CD_UNIDADE", delta["CD_UNIDADE"].as_int());
    p.set("CD_MEDICO", delta["CD_MEDICO"].as_string());
    p.set("DATA", delta["DATARETORNO"].as_date());
    p.set("CD_TIPO_VAGA", delta["CD_TIPO_VAGA"].as_int());

    // Every booking of the day takes the write locks of the same blocks before it counts, and
    // keeps them until its transaction ends: a second booking waits here for the first one's
    // commit and then counts its place.
    Trava(TAgenda_vagas::Get_SQL(10), p, prazo.value_or(std::chrono::steady_clock::now() + EsperaTravas));

    DataPacket dia;
    try {
        dia = dm.AbreSQLDados(TAgenda_vagas::Get_SQL(8), p);
    } catch (const std::exception&) {
        throw DatabaseError(kVagasNaoConferidas);
    }
    // A day without any block has no place to give.
    if (dia.linhas.empty() || dia.linhas.front().atual.at(1).is_null()) throw DatabaseError(kVagasEsgotadas);
    const auto& linha = dia.linhas.front().atual;
    if (linha.at(2).as_int() >= linha.at(1).as_int()) throw DatabaseError(kVagasEsgotadas);

    // A booking that no block of its speciality holds at its time would take a place nobody
    // counts (a speciality posted without the lists that offer it, say).
    DataPacket bloco;
    try {
        Params b = p;
        b.set("CD_ESPEC", delta["CD_ESPEC"].as_string());
        b.set("HORA", delta["HORA"].value());
        bloco = dm.AbreSQLDados(TAgenda_vagas::Get_SQL(11), b);
    } catch (const std::exception&) {
        throw DatabaseError(kVagasNaoConferidas);
    }
    if (bloco.linhas.empty()) throw DatabaseError(kSemVagaNoHorario);
}

}  // namespace ondaria
