#include "app/Main.hpp"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>

#include "base/erros.hpp"
#include "base/registro.hpp"
#include "base/texto.hpp"
#include "consult/f_autentica_documento.hpp"
#include "consult/f_consulta_dashboard.hpp"
#include "consult/f_consulta_estoque_distribuido.hpp"
#include "data/u_classes.hpp"
#include "data/u_funcoes.hpp"
#include "http/sessoes.hpp"
#include "services/f_carteira_nacional.hpp"
#include "services/f_identificacao.hpp"
#include "services/f_impressao.hpp"
#include "services/f_servico_agenda_consulta.hpp"
#include "services/f_servico_resultado_laboratorio.hpp"
#include "services/f_servico_situacao_guias.hpp"
#include "services/u_dm_ondaria.hpp"
#include "sessao/MainModule.hpp"
#include "sessao/lancamento.hpp"
#include "ui/ServerModule.hpp"
#include "ui/pagina.hpp"

namespace ondaria {

namespace fs = std::filesystem;

namespace {

std::map<std::string, TMainForm::Servico>& servicos() {
    static std::map<std::string, TMainForm::Servico> mapa;
    return mapa;
}

// Set once the catalogue is complete (before the server starts, or by the first main form);
// from then on it is only read, by every session's thread, without a lock.
std::atomic<bool> g_servicos_congelados{false};

/// The crest's picture file type, from its first bytes.
std::string extensao_imagem(const std::string& dados) {
    if (dados.rfind("\x89PNG", 0) == 0) return ".png";
    if (dados.rfind("GIF8", 0) == 0) return ".gif";
    return ".jpg";
}

}  // namespace

void TMainForm::registra_servico(const std::string& acao, Servico fabrica) {
    if (g_servicos_congelados.load(std::memory_order_acquire))
        throw InternalError("serviço registrado depois do início: " + acao);
    servicos()[acao] = std::move(fabrica);
}

namespace {
/// The services of this build, each the session's single instance of its form.
void registra_servicos_padrao() {
    static std::once_flag uma_vez;
    std::call_once(uma_vez, [] {
        TMainForm::registra_servico("ondariaIdentificacao", [](Sessao& s) -> ui::Formulario* {
            return &s.instancia<TfrmServico_Identificacao>();
        });
        TMainForm::registra_servico("ondariaAgendaConsulta", [](Sessao& s) -> ui::Formulario* {
            return &s.instancia<TfrmServico_Agenda_Consultas>();
        });
        TMainForm::registra_servico(
            "ondariaDashboard", [](Sessao& s) -> ui::Formulario* { return &s.instancia<TfrmConsulta_Dashboard>(); });
        TMainForm::registra_servico("ondariaFarmacia", [](Sessao& s) -> ui::Formulario* {
            auto& f = s.instancia<TfrmConsulta_Estoque_Distribuido>();
            f.vDetalharEstoque = s.instancia<TdmOndaria>().vDetalharEstoque;
            return &f;
        });
        TMainForm::registra_servico("ondariaAutenticaAss",
                                    [](Sessao& s) -> ui::Formulario* { return &s.instancia<TfrmAutenticar>(); });
        TMainForm::registra_servico("ondariaLaboratorio", [](Sessao& s) -> ui::Formulario* {
            return &s.instancia<TfrmServico_Laudo_Laboratorio>();
        });
        TMainForm::registra_servico("ondariaVacina",
                                    [](Sessao& s) -> ui::Formulario* { return &s.instancia<TfrmCarteira_Nacional>(); });
        TMainForm::registra_servico(
            "ondariaGuia", [](Sessao& s) -> ui::Formulario* { return &s.instancia<TfrmServico_Situacao_Guias>(); });
        g_servicos_congelados.store(true, std::memory_order_release);
    });
}
}  // namespace

namespace {
/// What a launch whose database cannot be opened shows, with the way back to the same launch.
constexpr const char* kBancoIndisponivel =
    "Falha de conexão! Não foi possível abrir o banco de dados. Tente novamente em alguns instantes.";

/// The engine's refusal to open a database file, as the connection reports it.
bool falha_ao_conectar(const DatabaseError& e) {
    return e.contexto.rfind("ao conectar", 0) == 0;
}
}  // namespace

void TMainForm::registra_servicos() {
    registra_servicos_padrao();
}

ui::Formulario& TMainForm::AbrePagina(Sessao& sessao, const Parametros& parametros) {
    TMainForm& f = sessao.instancia<TMainForm>();
    ui::Pagina* pg = ui::Pagina::atual();
    try {
        f.UniFormCreate(parametros);
        if (!pg || !pg->encerrando()) f.ShowPagina();
    } catch (const DatabaseError& e) {
        // A database that cannot be opened leaves nothing to show: the citizen gets the reason
        // without the server's paths (they go to the log) and the way back to the same launch,
        // to try again once the database is there.
        if (!pg || !falha_ao_conectar(e)) throw;
        registro::erro("lançamento sem banco de dados: " + descreve(e));
        pg->encerra(kBancoIndisponivel);
    }
    return f;
}

const ui::Repouso TMainForm::kRepouso{&TMainForm::Adormece, &TMainForm::Desperta};

bool TMainForm::Adormece(Sessao& sessao) {
    // Only a launch that made nothing but the page and this form (a service opened by the
    // launch, a refused launch: the session stays as it is).
    TMainForm* f = sessao.procura<TMainForm>();
    TuMM* mm = sessao.modulo_criado<TuMM>();
    if (!f || !mm || !mm->Instalacao || sessao.instancias() != 2 || f->m_menus_lancamento.empty()) return false;
    RegistroLancamento r = mm->registro_lancamento();
    r.menus = std::move(f->m_menus_lancamento);
    r.brasao_url = f->dbiBrasao.Url;
    r.brasao_arquivo = f->m_brasao_publicado;
    // The attachments go back to the pool before the module goes.
    if (Tdm* dm = mm->dm_criado()) dm->fim_requisicao();
    sessao.descarta_instancia<TMainForm>();
    sessao.descarta_modulo<TuMM>();
    sessao.instancia<RegistroLancamento>() = std::move(r);
    return true;
}

ui::Formulario& TMainForm::Desperta(Sessao& sessao) {
    const RegistroLancamento* r = sessao.procura<RegistroLancamento>();
    if (!r) throw InternalError("sessão sem o registro do lançamento");
    // The main module takes the launch's outcome up as it is made.
    modulo_principal(sessao);
    TMainForm& f = sessao.instancia<TMainForm>();
    f.cria_relatorios();
    f.pgcFrame.Visible = false;
    f.pgcFrame.TabBarVisible = false;
    f.versao();
    f.aplica_visibilidade_menus(r->menus);
    f.m_menus_lancamento = r->menus;
    f.monta_arvore();
    f.dbiBrasao.Url = r->brasao_url;
    f.m_brasao_publicado = r->brasao_arquivo;
    sessao.descarta_instancia<RegistroLancamento>();
    f.m_retomando = true;
    try {
        f.ShowPagina();
    } catch (...) {
        f.m_retomando = false;
        throw;
    }
    f.m_retomando = false;
    return f;
}

std::vector<bool> TMainForm::visibilidade_menus() const {
    std::vector<bool> v;
    for (const Acao& a : ActionList1) v.push_back(a.Visible);
    for (const auto& g : pmnTopo.Items) {
        v.push_back(g.Visible);
        for (const auto& i : g.Items) {
            v.push_back(i.Visible);
            for (const auto& k : i.Items) v.push_back(k.Visible);
        }
    }
    return v;
}

void TMainForm::aplica_visibilidade_menus(const std::vector<bool>& v) {
    size_t n = 0;
    auto proximo = [&](bool atual) { return n < v.size() ? static_cast<bool>(v[n++]) : atual; };
    for (Acao& a : ActionList1) a.Visible = proximo(a.Visible);
    for (auto& g : pmnTopo.Items) {
        g.Visible = proximo(g.Visible);
        for (auto& i : g.Items) {
            i.Visible = proximo(i.Visible);
            for (auto& k : i.Items) k.Visible = proximo(k.Visible);
        }
    }
}

TMainForm::TMainForm(Sessao& sessao) : ui::Formulario(sessao, "MainForm", "Velto - Módulo Ondaria") {
    Color = "#FFFFFF";
    NavegaEnter = true;
    pnBaseTopo.Papel = "banner";
    pnBaseTopo.Color = "#006060";
    pnBaseTopo.Layout = "row";
    pnCliente.Layout = "row";
    pnCliente.AddCls("topo-cliente");
    pnTitulo.Layout = "row";
    pnTitulo.AddCls("topo-titulo");
    pnMenuTopo.AddCls("topo-menu");
    dbiBrasao.Width = 64;
    dbiBrasao.Height = 64;
    dbtCLIENTE.Negrito = true;
    dbtCLIENTE.AddCls("texto-prata");
    dbtCGC.AddCls("texto-prata");
    lblModulo.Negrito = true;
    lblModulo.Nivel = 1;  // the page's heading
    lblModulo.AddCls("titulo-modulo");
    lblPaciente.AddCls("saudacao");
    btnFinalizar.AddCls("btn-silver");
    btnFinalizar.OnClick = [this] { btnFinalizarClick(); };
    pmnTopo.ScreenMask = "Aguarde carregando ...";
    pmnTopo.Hint = "Menu principal";
    pmnTopo.OnAcao = [this](const std::string& a) { return executa(a); };
    pnCorpo.Layout = "row";
    pnCorpo.Papel = "main";
    pnCorpo.AddCls("corpo");
    pnMenu_Fundo.Collapsible = true;
    pnMenu_Fundo.CollapseHint = "Ocultar menu";
    pnMenu_Fundo.Color = "#DBDBDB";
    pnMenu_Fundo.Papel = "navigation";
    pnMenu_Fundo.AddCls("menu-lateral");
    menuLateral.Hint = "Menu de Acesso";
    menuLateral.OnClick = [this] { return menuLateralClick(); };
    lblVersion.AddCls("versao");
    pgcFrame.AddCls("area-servicos");
    pgcFrame.OnFechaFormulario = [this](ui::Formulario& f) { f.Close(); };
    OnShow = [this] { UniFormShow(); };
    registra_servicos_padrao();
    cria_acoes();
    monta_menu_topo();
}

TuMM& TMainForm::uMM() {
    return modulo_principal(sessao());
}
const DadosInstalacao& TMainForm::chaves() {
    // A form shown without a launch (tests, benchmarks) has every switch off, as none was read.
    static const DadosInstalacao desligadas;
    const auto& inst = uMM().Instalacao;
    return inst ? *inst : desligadas;
}

TMainForm::Acao& TMainForm::acao(const std::string& nome) {
    for (Acao& a : ActionList1)
        if (a.nome == nome) return a;
    throw InternalError("ação desconhecida: " + nome);
}

ui::Tarefa TMainForm::executa(const std::string& nome) {
    for (Acao& a : ActionList1)
        if (a.nome == nome && a.OnExecute) return a.OnExecute();
    return ui::Tarefa{};
}

namespace {
/// The main form's actions: a service in a tab (with the tab's caption) or in a modal window.
struct AcaoPrincipal {
    const char* nome;
    const char* caption;  // nullptr: a modal window
};
constexpr AcaoPrincipal kAcoes[] = {{"ondariaDashboard", "Dashboard"},
                                    {"ondariaFarmacia", "Estoque de Medicamentos"},
                                    {"ondariaAutenticaAss", nullptr},
                                    {"ondariaIdentificacao", nullptr},
                                    {"ondariaAgendaConsulta", "Agenda de Consulta"},
                                    {"ondariaLaboratorio", "Resultados de Exames Laboratoriais"},
                                    {"ondariaGuia", "Situação de Guias"},
                                    {"ondariaVacina", "Situação de Vacinação"}};
}  // namespace

void TMainForm::cria_acoes() {
    ActionList1.reserve(std::size(kAcoes));
    for (const AcaoPrincipal& a : kAcoes) {
        // The handler refers to the table, not to copies of its texts (small enough to be kept
        // inside the function object).
        const AcaoPrincipal* p = &a;
        ActionList1.push_back({a.nome, true, [this, p]() -> ui::Tarefa {
                                   if (p->caption)
                                       abre_em_aba(p->nome, p->caption);
                                   else
                                       abre_modal(p->nome);
                                   return ui::Tarefa{};
                               }});
    }
}

const std::map<std::string, std::string>& TMainForm::menuActions() {
    static const std::map<std::string, std::string> acoes = {{"Dashboard", "ondariaDashboard"},
                                                             {"Estoque", "ondariaFarmacia"},
                                                             {"Autentica Assinatura", "ondariaAutenticaAss"},
                                                             {"Identificar-me", "ondariaIdentificacao"},
                                                             {"Vagas para Consulta", "ondariaAgendaConsulta"},
                                                             {"Resultados de Exames", "ondariaLaboratorio"},
                                                             {"Situação de Guias", "ondariaGuia"},
                                                             {"Carteira de Vacinação", "ondariaVacina"}};
    return acoes;
}

void TMainForm::monta_menu_topo() {
    pmnTopo.Items.clear();
    pmnTopo.Items.reserve(2);
    auto& consultas = pmnTopo.Add("01. Consultas");
    consultas.Items.reserve(3);
    consultas.Add("01.01. Dashboard", "ondariaDashboard");
    consultas.Add("01.02. Estoque", "ondariaFarmacia", 3);
    consultas.Add("01.03. Autentica Assinatura", "ondariaAutenticaAss", 13);
    auto& servicos_ = pmnTopo.Add("02. Serviços");
    servicos_.Items.reserve(5);
    servicos_.Add("02.01. Identificar-me", "ondariaIdentificacao", 7);
    servicos_.Add("02.02. Agenda de Consulta", "ondariaAgendaConsulta", 9);
    servicos_.Add("02.03. Resultados de Exames", "ondariaLaboratorio", 5);
    servicos_.Add("02.04. Situação de Guias", "ondariaGuia", 1);
    servicos_.Add("02.05. Carteira de Vacinação", "ondariaVacina", 11);
}

void TMainForm::versao() {
    lblVersion.Caption = "Versão: " + VersaoModulo("") + " - Framework: " + UniServerModule().VersaoFramework;
}

void TMainForm::UniFormCreate(const Parametros& parametros) {
    TuMM& mm = uMM();
    cria_relatorios();
    // The launch parameters: "tela" opens a service on the installation's databases; otherwise
    // "user" must carry the main system's user record.
    // Names are matched in any case; of one name written twice, the first in the address counts.
    std::map<std::string, std::string> p;
    for (const auto& lancado : parametros.todos()) {
        const std::string& nome = lancado.first;
        const bool repetido =
            std::any_of(p.begin(), p.end(), [&nome](const auto& par) { return iguais_sem_caixa(par.first, nome); });
        if (!repetido) p.emplace(nome, lancado.second);
    }
    if (AplicaLancamento(mm, p, mm.dm().config.bancos_permitidos()).recusado) {
        // Nothing else is prepared for a refused launch: the citizen sees the refusal only.
        if (auto* pg = ui::Pagina::atual()) pg->encerra(kRecusaLancamento);
        return;
    }
    pgcFrame.Visible = false;
    pgcFrame.TabBarVisible = false;
    versao();
    // The module switches as this launch finds them, in the row the sessions share; the citizen's
    // data module is made when a service first needs it, and takes them from here.
    mm.Instalacao = mm.dm().Instalacao();
    if (auto* d = sessao().procura<TdmOndaria>()) d->AplicaChaves(*mm.Instalacao);
    // Every menu entry is shown; the permissions pass then decides (user code 0 keeps them all).
    ui::ExibeTodosMenus(pmnTopo);
    ui::AplicaPermissoesMenu(
        pmnTopo, ActionList1, StrParaInt(mm.US_CODIGO), "ONDARIA",
        [&mm] {
            try {
                const DataPacket cep = mm.dm().AbreSQLDados("SELECT COUNT(*) FROM CEP ");
                mm.dm().ImportouCEP =
                    !cep.linhas.empty() && !cep.linhas[0].atual.empty() && cep.linhas[0].atual[0].as_int() > 0;
            } catch (const DatabaseError&) {
                mm.dm().ImportouCEP = false;
            }
            return mm.dm().ImportouCEP;
        },
        mm.dm().PermissoesDoUsuario(StrParaInt(mm.US_CODIGO)));
    m_menus_lancamento = visibilidade_menus();
    monta_arvore();
}

void TMainForm::cria_relatorios() {
    TuMM& mm = uMM();
    // The session's report object works in the session's cache folder; what it renders goes to
    // the print preview.
    mm._REL = std::make_unique<TReportClass>(sessao().caminho_cache().string(), [&mm]() -> Tdm& { return mm.dm(); });
    mm._REL->EntregaDocumento = [&s = sessao()](const fs::path& pdf, TppReport& rel) {
        TfrmImpressao::Entrega(s, pdf, rel);
    };
}

void TMainForm::monta_arvore() {
    const DadosInstalacao& d = chaves();
    menuLateral.Items.clear();
    if (acao("ondariaDashboard").Visible || acao("ondariaFarmacia").Visible) {
        auto& n = menuLateral.Add("Consultas", 0);
        if (d.usar_dashboard) n.Add("Dashboard", 1);
        if (d.usar_estoque) n.Add("Estoque", 3);
        if (d.usar_autentica_ass) n.Add("Autentica Assinatura", 13);
    }
    if (acao("ondariaIdentificacao").Visible || acao("ondariaAgendaConsulta").Visible ||
        acao("ondariaLaboratorio").Visible || acao("ondariaGuia").Visible || acao("ondariaVacina").Visible) {
        auto& n = menuLateral.Add("Serviços", 0);
        if (acao("ondariaIdentificacao").Visible) n.Add("Identificar-me", 7);
        if (d.usar_agenda) n.Add("Vagas para Consulta", 9);
        if (d.usar_laudo) n.Add("Resultados de Exames", 5);
        if (d.usar_guia) n.Add("Situação de Guias", 5);
        if (d.usar_vacina) n.Add("Carteira de Vacinação", 11);
    }
    menuLateral.FullExpand();
}

void TMainForm::UniFormShow() {
    TuMM& mm = uMM();
    mm.VELTO_MODULO = "ONDARIA";
    versao();
    // The installation row feeds the top bar: the copy the sessions share, read again when it is
    // older than the setting's time. A failed read is reported as any read of the page is.
    std::shared_ptr<const DadosInstalacao> inst;
    try {
        // Made again after a rest, the form shows what the launch showed.
        inst = m_retomando && mm.Instalacao ? mm.Instalacao : mm.dm().Instalacao();
    } catch (const std::exception& e) {
        registro::aviso(std::string("AbreSQLDados: ") + descreve(e));
        throw DatabaseError("[SM_BASE: 374] Erro de Execução de SQL: \r" + TDadosMunicipios::Get_SQL(1));
    }
    if (inst->tem_linha()) {
        dbtCLIENTE.Caption = inst->texto("CLIENTE");
        dbtCGC.Caption = inst->texto("CGC");
        // The picture is read where the shared row keeps it, without a copy.
        const Value& figura = inst->valor("BRASAO");
        const std::string outra = figura.is_null() || figura.is<std::string>() ? std::string() : figura.as_string();
        const std::string& brasao = figura.is<std::string>() ? figura.get<std::string>() : outra;
        if (!brasao.empty()) {
            // One file per picture for every session, beside the sessions' folders: a launch
            // writes nothing of its own, so a session that is never used has no folder.
            const fs::path comum = sessao().caminho_cache().parent_path() / "comum";
            const fs::path arq = comum / ("brasao-" + std::to_string(std::hash<std::string>{}(brasao)) + "-" +
                                          std::to_string(brasao.size()) + extensao_imagem(brasao));
            std::error_code ec;
            if (!fs::exists(arq, ec)) {
                fs::create_directories(comum);
                // Written under a name of its own and renamed, so that a session never sees half a file.
                const fs::path tmp = arq.string() + "." + hex_aleatorio(4);
                std::ofstream(tmp, std::ios::binary).write(brasao.data(), static_cast<std::streamsize>(brasao.size()));
                fs::rename(tmp, arq, ec);
            }
            // Published once per session and picture: showing the form again adds no entry.
            if (m_brasao_publicado != arq) {
                dbiBrasao.Url = sessao().publica_arquivo(arq, Disposicao::Inline, "brasao" + extensao_imagem(brasao));
                m_brasao_publicado = arq;
            }
            dbiBrasao.Alt = "Brasão de " + dbtCLIENTE.Caption;
        }
    }
    const DadosInstalacao& d = chaves();
    acao("ondariaDashboard").Visible = d.usar_dashboard;
    acao("ondariaFarmacia").Visible = d.usar_estoque;
    acao("ondariaAutenticaAss").Visible = d.usar_autentica_ass;
    acao("ondariaAgendaConsulta").Visible = d.usar_agenda;
    acao("ondariaLaboratorio").Visible = d.usar_laudo;
    acao("ondariaGuia").Visible = d.usar_guia;
    acao("ondariaVacina").Visible = d.usar_vacina;
    // Menu entries follow their actions.
    for (auto& g : pmnTopo.Items)
        for (auto& i : g.Items)
            if (!i.Acao.empty()) i.Visible = acao(i.Acao).Visible;
    if (!mm.CAM_TELA.empty()) {
        static const std::map<std::string, std::string> telas = {
            {"AGENDA", "ondariaAgendaConsulta"}, {"EXAME", "ondariaLaboratorio"},
            {"ESTOQUE", "ondariaFarmacia"},      {"GUIA", "ondariaGuia"},
            {"VACINA", "ondariaVacina"},         {"DASH", "ondariaDashboard"},
            {"ATIVAR", "ondariaAutenticaAss"}};
        // A guide's QR code launches the guide screen with the guide's key.
        if (maiusculas(mm.CAM_TELA) == "GUIA" && !mm.CAM_PROTOCOLO.empty())
            sessao().instancia<TfrmServico_Situacao_Guias>().DefineChaveInicial(mm.CAM_PROTOCOLO);
        // The named service opens even when the installation switched it off.
        if (auto it = telas.find(maiusculas(mm.CAM_TELA)); it != telas.end())
            sessao().instancia<ui::Pagina>().executa([this, &acao = it->second] { return executa(acao); });
    }
    pmnTopo.Items[0].Visible = d.usar_dashboard || d.usar_estoque || d.usar_autentica_ass;
    pmnTopo.Items[1].Visible = true;
    // The reports' logo (the installation's identification columns) is read with the shared row.
}

void TMainForm::btnFinalizarClick() {
    if (Tdm* dm = uMM().dm_criado()) dm->conexao.disconnect();
    if (auto* pg = ui::Pagina::atual()) pg->encerra(UniServerModule().ServerMessages.TerminateMessage);
}

ui::Tarefa TMainForm::menuLateralClick() {
    const auto& sel = menuLateral.Selected;
    const ui::Arvore::No* no = menuLateral.SelectedNode();
    if (!no) return ui::Tarefa{};
    const bool primeiro = sel.size() == 1 && sel[0] == 0;
    if (primeiro || no->ImageIndex == 0) {
        menuLateral.FullCollapse();
        menuLateral.Items[sel[0]].Expanded = true;
    }
    if (primeiro) return ui::Tarefa{};
    auto it = menuActions().find(apara(no->Text));
    if (it == menuActions().end()) return ui::Tarefa{};
    return executa(it->second);
}

void TMainForm::abre_em_aba(const std::string& nome, const std::string& caption) {
    auto it = servicos().find(nome);
    if (it == servicos().end()) return;
    if (ui::Formulario* f = it->second(sessao())) AbrirFormulario(pgcFrame, *f, 0, caption);
}

void TMainForm::abre_modal(const std::string& nome) {
    auto it = servicos().find(nome);
    if (it == servicos().end()) return;
    ui::Formulario* f = it->second(sessao());
    if (!f) return;
    if (nome == "ondariaAutenticaAss" && !uMM().CAM_PROTOCOLO.empty()) {
        // The protocol is checked at once only when the citizen opened the address: another site's
        // image or frame naming it must not spend the guessing limit of the citizen's address.
        const ui::Pagina* pg = ui::Pagina::atual();
        if (!pg || pg->navegacao()) f->Tag = 1;
        if (auto* ed = dynamic_cast<ui::Edit*>(f->procura("edProtocolo"))) ed->Text = uMM().CAM_PROTOCOLO;
    }
    f->ShowModal();
}

void TMainForm::AbrirFormulario(ui::Abas& pagina, ui::Formulario& formulario, int icone, const std::string& caption) {
    pagina.Visible = true;
    pagina.TabBarVisible = true;
    const std::string nome = "UniTabSheet" + formulario.Name();
    // The service comes into view with the focus on it (on a phone the menu is folded away).
    auto* pg = ui::Pagina::atual();
    for (size_t i = 0; i < pagina.Pages.size(); ++i) {
        if (pagina.Pages[i]->nome == nome) {
            pagina.ActivePage = static_cast<int>(i);
            if (!formulario.Showing()) formulario.ShowEmbutido();
            if (pg) pg->mostra(formulario.id());
            return;
        }
    }
    pagina.adiciona(nome, caption, &formulario);
    formulario.Color = "#F6F6F6";
    formulario.AddCls("sem-borda");
    formulario.OnClose = [this, &formulario] { FecharFormulario(formulario); };
    pagina.ActivePage = static_cast<int>(pagina.Pages.size()) - 1;
    formulario.ShowEmbutido();
    if (pg) pg->mostra(formulario.id());
}

void TMainForm::FecharFormulario(ui::Formulario& formulario) {
    const std::string nome = "UniTabSheet" + formulario.Name();
    if (pgcFrame.procura(nome)) pgcFrame.fecha(nome);
    if (pgcFrame.Pages.empty()) pgcFrame.Visible = false;
}

}  // namespace ondaria
