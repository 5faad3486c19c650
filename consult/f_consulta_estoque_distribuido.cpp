/*
 * Searches a product by name and shows which health units hold a balance of it, with its batches
 * when allowed. The product list is read once per connection text into a map the whole process
 * shares, under a mutex, and is reused while it is no older than painel::Compartilhamento(), so
 * sessions on the same database share one list that nothing changes. Typing looks through that
 * list with a substring compared without case or accents. Choosing an item and searching opens the
 * stock per unit (SQL 10) and the batches (SQL 11), always for the code the server listed.
 */
#include "consult/f_consulta_estoque_distribuido.hpp"

#include <chrono>
#include <map>
#include <mutex>

#include "base/texto.hpp"
#include "consult/u_painel.hpp"
#include "data/conexao.hpp"
#include "data/u_classe_cadest.hpp"
#include "data/u_classe_estoque.hpp"
#include "data/u_dm.hpp"
#include "data/u_funcoes.hpp"
#include "data/u_mensagens.hpp"
#include "sessao/MainModule.hpp"

namespace ondaria {

namespace {

// A cached list and when its read began; the list is shared as const, so a session still holding
// an older list keeps it after the map entry is replaced.
struct ListaGuardada {
    std::shared_ptr<const std::vector<ProdutoPesquisavel>> lista;
    std::chrono::steady_clock::time_point lida;
};
std::mutex g_mx;
std::map<std::string, ListaGuardada> g_listas;

}  // namespace

// Upper-cases ASCII letters and the two-byte letters à..þ, whose second byte after 0xC3 is
// 0xA0..0xBE; "ç" (C3 A7) becomes "Ç" (C3 87). Skipping the second byte keeps it from being read
// as a character of its own; ÿ and other bytes stay as they are.
std::string MaiusculasUtf8(std::string_view s) {
    std::string r(s);
    for (size_t i = 0; i < r.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(r[i]);
        if (c >= 'a' && c <= 'z') {
            r[i] = static_cast<char>(c - 32);
        } else if (c == 0xC3 && i + 1 < r.size()) {
            // à..þ (U+00E0..U+00FE) but ÷ (U+00F7): the upper case is 0x20 lower.
            unsigned char d = static_cast<unsigned char>(r[i + 1]);
            if (d >= 0xA0 && d <= 0xBE && d != 0xB7) r[i + 1] = static_cast<char>(d - 0x20);
            ++i;
        }
    }
    return r;
}

namespace {

// What a name and a typed text are compared by: upper case without accents, so that "alcool"
// finds "ÁLCOOL 70%" and "sodica" finds "SÓDICA". The blanks around the text stay: it is a plain
// substring, not a trimmed one.
std::string chave_de_busca(std::string_view texto) {
    // An empty or all-blank text is returned unchanged.
    const size_t ini = texto.find_first_not_of(' ');
    if (ini == std::string_view::npos) return std::string(texto);
    const size_t fim = texto.find_last_not_of(' ') + 1;
    // Example: "  alcool " becomes "  ALCOOL ", with the same blanks around it.
    return std::string(ini, ' ') + MaiusculasUtf8(RemoveAcentos(texto.substr(ini, fim - ini))) +
           std::string(texto.size() - fim, ' ');
}

}  // namespace

std::shared_ptr<const std::vector<ProdutoPesquisavel>> ListaProdutos(TUniClientDataSet& cds,
                                                                     const std::string& texto_conexao) {
    // The time is taken before the read, so the list's age counts from when its read began.
    const auto agora = std::chrono::steady_clock::now();
    {
        std::lock_guard lk(g_mx);
        auto it = g_listas.find(texto_conexao);
        // A fresh entry is returned at once, without touching the dataset.
        if (it != g_listas.end() && agora - it->second.lida <= painel::Compartilhamento()) return it->second.lista;
    }
    // The read happens outside the lock: two sessions that miss at the same moment both read, and
    // the later one's list is the one stored.
    cds.close();
    cds.command_text = TCadest::Get_SQL(21);
    cds.params.clear();
    cds.open();
    auto lista = std::make_shared<std::vector<ProdutoPesquisavel>>();
    lista->reserve(static_cast<size_t>(cds.record_count()));
    for (cds.first(); !cds.eof(); cds.next()) {
        ProdutoPesquisavel p;
        p.cadpro = cds.field_by_name("CADPRO").as_string();
        p.disc1 = cds.field_by_name("DISC1").as_string();
        p.unid1 = cds.field_by_name("UNID1").as_string();
        // The key is worked out once per product, so each keystroke only runs a find on each key.
        p.chave = chave_de_busca(p.disc1);
        lista->push_back(std::move(p));
    }
    cds.close();
    std::lock_guard lk(g_mx);
    g_listas[texto_conexao] = {lista, agora};
    return lista;
}

// Empties the cache for every connection; the next ListaProdutos call reads again.
void EsqueceListaProdutos() {
    std::lock_guard lk(g_mx);
    g_listas.clear();
}

TfrmConsulta_Estoque_Distribuido::TfrmConsulta_Estoque_Distribuido(Sessao& sessao)
    : ui::Formulario(sessao, "frmConsulta_Estoque_Distribuido", ".: Estoque Distribuído") {
    AddCls("form-estoque");
    pnBusca.Layout = "row";
    pnBusca.AddCls("botoes");
    cmbProduto.Width = 458;
    cmbProduto.RemoteQuery = true;
    cmbProduto.EmptyText = "Digite parte do nome do produto";
    cmbProduto.OnRemoteQuery = [this](const std::string& t) { cmbProdutoRemoteQuery(t); };
    cmbProduto.OnChange = [this] { cmbProdutoSelect(); };
    btnPesquisa.ScreenMask = "Carregando...";
    btnPesquisa.OnClick = [this] { btnPesquisaClick(); };
    btnDetalhe.Visible = false;
    btnDetalhe.OnClick = [this] { btnDetalheClick(); };
    btnSair.OnClick = [this] { btnSairClick(); };
    edProduto.Visible = false;
    edProduto.Mascara = "999.999.999";
    pnCorpo.Layout = "row";
    dbgLista.Titulo = "Unidades com saldo do produto";
    dbgLista.DataSource = &cdsEstoque;
    dbgLista.Columns = {{"NOMEFANTASIA", "Local/Unidade de Saúde", 450}, {"QUAN3", "Saldo", 80, "right"}};
    dbgLista.OnDrawCell = [](const ui::Grade::Coluna& c, int, ui::Grade::Celula& cel) {
        if (c.campo == "QUAN3") cel.classe = "celula-saldo";
    };
    pnObservacao.Visible = false;
    mmObservacao.ReadOnly = true;
    mmObservacao.AddCls("memo-observacao");
    pnStatus.Layout = "row";
    pnStatus.AddCls("status-estoque");
    lblUnidades.Negrito = true;
    lblEstoque.Negrito = true;
    pnDetalhe.Visible = false;
    dbgDetalhe.Titulo = "Lotes do produto";
    dbgDetalhe.DataSource = &cdsDetalhe;
    dbgDetalhe.Columns = {{"LOTE", " Lote", 155}, {"VALIDADE", " Validade", 106}, {"ESTOQUE", " Saldo", 76, "right"}};
    OnShow = [this] { UniFormShow(); };
}

void TfrmConsulta_Estoque_Distribuido::UniFormShow() {
    ui::PreparaFormulario(*this, "", true);
    TuMM& mm = modulo_principal(sessao());
    m_lista = ListaProdutos(mm.dm().cdsGet_Data, texto_conexao_efetivo(mm.CAM_BANCO));
}

void TfrmConsulta_Estoque_Distribuido::cmbProdutoRemoteQuery(const std::string& texto) {
    // Typing in the box again: the previous answer goes away.
    cmbProdutoClick();
    cmbProdutoChange();
    cmbProduto.Items.clear();
    cmbProduto.Value.clear();
    // Characters, not bytes: "ÁL" is two.
    size_t caracteres = 0;
    for (const unsigned char c : apara(texto))
        if ((c & 0xC0) != 0x80) ++caracteres;
    // Fewer than three characters once trimmed, or no list, leaves no suggestions: "ÁL" is three
    // bytes but two characters.
    if (caracteres <= 2 || !m_lista) return;
    // A plain substring, blanks included: quotes, "%" and "_" are characters like any other.
    const std::string procura = chave_de_busca(texto.substr(0, 200));
    for (const ProdutoPesquisavel& p : *m_lista) {
        if (p.chave.find(procura) == std::string::npos) continue;
        cmbProduto.Items.push_back({p.cadpro, p.disc1 + " - " + p.unid1});
        // Suggestions come in list order and stop at kMaxSugestoes.
        if (cmbProduto.Items.size() >= kMaxSugestoes) break;
    }
}

void TfrmConsulta_Estoque_Distribuido::cmbProdutoClick() {
    pnObservacao.Visible = false;
    cdsEstoque.close();
    atualiza_totais();
}

void TfrmConsulta_Estoque_Distribuido::cmbProdutoChange() {
    if (!cdsEstoque.active() || cdsEstoque.is_empty()) {
        pnDetalhe.Visible = false;
        btnDetalhe.Visible = false;
    }
}

void TfrmConsulta_Estoque_Distribuido::cmbProdutoSelect() {
    if (!cmbProduto.Selecionado()) {
        btnDetalhe.Visible = false;
        pnDetalhe.Visible = false;
    }
}

void TfrmConsulta_Estoque_Distribuido::btnPesquisaClick() {
    // Only an item the server listed counts as chosen; whatever a browser may post for the
    // hidden code field is dropped.
    const auto* item = cmbProduto.Selecionado();
    edProduto.Text = item ? item->valor : std::string();
    const std::string produto = apara(edProduto.Text);
    // The code must be exactly 11 characters once trimmed; with no item chosen it is empty and
    // only the message appears.
    if (produto.size() != 11) {
        Mensagem("Primeiro informe um produto!", mtInfo);
        return;
    }
    abre_do_produto(cdsEstoque, 10, produto);
    cdsEstoqueAfterOpen();
    edProduto.Text.clear();
    m_pesquisado = produto;
    atualiza_totais();
    // The details button appears only when vDetalharEstoque allows it; a batch panel already open
    // is refilled for the new product.
    if (!cdsEstoque.is_empty()) {
        btnDetalhe.Visible = vDetalharEstoque;
        if (pnDetalhe.Visible && vDetalharEstoque) btnDetalheClick();
    }
}

// The query runs on the module's shared dm.cdsGet_Data and its data go into `destino`; the
// target's definitions are cleared first, so fields from an earlier query do not linger.
void TfrmConsulta_Estoque_Distribuido::abre_do_produto(TUniClientDataSet& destino, int tipo_sql,
                                                       const std::string& produto) {
    Tdm& dm = modulo_principal(sessao()).dm();
    dm.cdsGet_Data.close();
    dm.cdsGet_Data.command_text = TEstoque::Get_SQL(tipo_sql);
    dm.cdsGet_Data.params.clear();
    dm.cdsGet_Data.params.set("CADPRO", produto);
    destino.close();
    destino.clear_definitions();
    dm.cdsGet_Data.OpenSetDataTo(destino);
}

void TfrmConsulta_Estoque_Distribuido::cdsEstoqueAfterOpen() {
    TClasse_Base::AddFields(cdsEstoque);
    // Aggregates for the totals: a count of units and the sum of QUAN3, the latter with "0" as its
    // default.
    TClasse_Base::AddFieldsAggregates(cdsEstoque, "QTD_UNIDADES", "COUNT(CD_UNIDADE)", "", false, 0);
    TClasse_Base::AddFieldsAggregates(cdsEstoque, "QTD_ESTOQUE", "SUM(QUAN3)", "0", false, 0);
    std::string obs;
    if (!cdsEstoque.is_empty()) {
        cdsEstoque.first();
        // The observation comes from DISCR1 of the first row; the panel shows only when that text
        // is not blank.
        if (Field* f = cdsEstoque.find_field("DISCR1")) obs = apara(f->as_string());
    }
    mmObservacao.Text = obs;
    pnObservacao.Visible = !obs.empty();
}

void TfrmConsulta_Estoque_Distribuido::atualiza_totais() {
    std::string unidades = "0", estoque = "0";
    if (cdsEstoque.active()) {
        if (Field* f = cdsEstoque.find_field("QTD_UNIDADES")) unidades = cdsEstoque.aggregate_value(*f).as_string();
        if (Field* f = cdsEstoque.find_field("QTD_ESTOQUE")) {
            const Value v = cdsEstoque.aggregate_value(*f);
            // An empty result's null sum shows as 0; the total is formatted with no decimals.
            estoque = format_number(v.is_null() ? 0.0 : v.as_double(), 0, false);
        }
    }
    // An empty count text shows as "0" as well.
    if (unidades.empty()) unidades = "0";
    lblUnidades.Caption = "Unidades com Saldo:  " + unidades;
    lblEstoque.Caption = "Estoque Geral:  " + estoque;
}

void TfrmConsulta_Estoque_Distribuido::btnDetalheClick() {
    // The batches of the product that was searched, as the server knows it; never a text sent
    // by the browser.
    if (m_pesquisado.empty()) return;
    pnDetalhe.Visible = true;
    abre_do_produto(cdsDetalhe, 11, m_pesquisado);
    TClasse_Base::AddFields(cdsDetalhe);
}

void TfrmConsulta_Estoque_Distribuido::btnSairClick() {
    Close();
}

}  // namespace ondaria
