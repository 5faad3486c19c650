/*
 * Keeps the layouts of one origin in a client dataset fed by a provider and turns each operator
 * action into edits on that dataset. Every change goes through aplica, which sends the edits to
 * the database and, when none fail, reads the list again. The list's cursor then sits on the first
 * row, so methods that edit one row select it again afterwards. New rows get keys built by
 * NomeModeloBase and checked against the database by GeraNomeModelo.
 */
#include "reports/lista_layouts.hpp"

#include "base/texto.hpp"
#include "data/u_Classe_Base.hpp"
#include "data/u_classe_relatorio.hpp"
#include "data/u_funcoes.hpp"

namespace ondaria {

namespace {

// Descriptions are stored in upper case, accented letters too ("cópia" -> "CÓPIA").
std::string maiusculas_texto(std::string_view s) {
    std::string r = maiusculas(s);
    // The bound i + 1 < size keeps the two-byte read inside the string, so a final lone byte is
    // left as it is.
    for (size_t i = 0; i + 1 < r.size(); ++i) {
        const auto c = static_cast<unsigned char>(r[i]), d = static_cast<unsigned char>(r[i + 1]);
        if (c == 0xC3 && d >= 0xA0 && d <= 0xBE && d != 0xB7) r[i + 1] = static_cast<char>(d - 0x20);
    }
    return r;
}

}  // namespace

std::string NomeModeloBase(const std::string& texto, const Time& agora) {
    char tempo[16];
    // The digits run seconds, minutes, hours: 14:30:05 gives "053014".
    std::snprintf(tempo, sizeof tempo, "%02d%02d%02d", agora.segundo, agora.minuto, agora.hora);
    std::string nome = RemoveAcentos(apara(texto)) + tempo + "18991230";
    // Only the first blank is replaced here; any later blank becomes "_" in the loop below anyway.
    if (const size_t esp = nome.find(' '); esp != std::string::npos) nome[esp] = '_';
    // Whole characters: a letter the accent removal left as several bytes is one "_".
    std::string r;
    // Example: "Nota fiscal" at 14:30:05 builds "Nota_fiscal05301418991230", and the first 20
    // characters, upper-cased, give "NOTA_FISCAL053014189".
    for (size_t i = 0; i < nome.size() && r.size() < 20;) {
        const unsigned char c = static_cast<unsigned char>(nome[i]);
        size_t n = 1;
        if (c >= 0xF0)
            n = 4;
        else if (c >= 0xE0)
            n = 3;
        else if (c >= 0xC0)
            n = 2;
        const char m = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : static_cast<char>(c);
        // Only ASCII letters are upper-cased here; a multi-byte sequence is skipped whole and
        // leaves a single "_".
        r += (n == 1 && ((m >= 'A' && m <= 'Z') || (m >= '0' && m <= '9') || m == '_')) ? m : '_';
        i += n;
    }
    return r;
}

TListaLayouts::TListaLayouts(Tdm& dm) : dspRelatorio("dspRelatorio", dm.conexao), m_dm(dm) {
    dm.LigaTriplo(dspRelatorio, cdsRelatorio, classe<TRelatorio>());
}

// The dataset is closed before its query and parameters change, and the index is set after open,
// so the rows are ordered by description.
void TListaLayouts::CarregaModelos() {
    cdsRelatorio.close();
    cdsRelatorio.command_text = TRelatorio::Get_SQL(3);
    cdsRelatorio.params.clear();
    cdsRelatorio.params.set("ORIGEM", TRelatorio::OrigemGravada(Origem));
    cdsRelatorio.open();
    cdsRelatorio.set_index_field_names("DESCRICAO");
    cdsRelatorio.first();
}

bool TListaLayouts::Seleciona(const std::string& nome) {
    // An inactive list answers false without trying to move the cursor.
    return cdsRelatorio.active() && cdsRelatorio.locate("NOME", {Value(nome)});
}

std::string TListaLayouts::NomeAtual() const {
    return Vazia() ? std::string() : cdsRelatorio.field_by_name("NOME").as_string();
}
std::string TListaLayouts::DescricaoAtual() const {
    return Vazia() ? std::string() : cdsRelatorio.field_by_name("DESCRICAO").as_string();
}
std::string TListaLayouts::LayoutAtual() const {
    return Vazia() ? std::string() : cdsRelatorio.field_by_name("LAYOUT").as_string();
}

bool TListaLayouts::DescricaoUsada(const std::string& descricao) const {
    if (!cdsRelatorio.active()) return false;
    const std::string procurada = maiusculas_texto(apara(descricao));
    const Field& f = cdsRelatorio.field_by_name("DESCRICAO");
    // The scan runs over the client rows, so edits not yet applied count, while rows marked
    // deleted are skipped.
    for (const Row& row : cdsRelatorio.rows())
        if (row.estado != RowState::Deleted && maiusculas_texto(apara(row.atual[f.indice()].as_string())) == procurada)
            return true;
    return false;
}

std::string TListaLayouts::GeraNomeModelo(const std::string& texto) {
    const std::string base = NomeModeloBase(texto, Time::now());
    // Each check is a query on the whole RELATORIO table, so a key is unique across every origin,
    // not only this one.
    auto existe = [&](const std::string& nome) {
        Params p;
        p.set("NOME", nome);
        return !m_dm.AbreSQLDados("SELECT NOME FROM RELATORIO WHERE NOME = :NOME", p).linhas.empty();
    };
    if (!base.empty() && !existe(base)) return base;
    // A long description gives the same 20 characters every time: its end becomes a counter.
    for (int n = 1; n < 100000; ++n) {
        const std::string sufixo = "_" + std::to_string(n);
        // The suffix replaces the end of the base: with "_1" the name keeps 18 base characters,
        // giving "NOTA_FISCAL0530141_1".
        const std::string nome = base.substr(0, 20 - sufixo.size()) + sufixo;
        if (!existe(nome)) return nome;
    }
    throw std::runtime_error("não há nome livre para o modelo");
}

int TListaLayouts::aplica() {
    const int erros = m_dm.AplicaAtualizacoes({&cdsRelatorio});
    // Reloading moves the cursor to the first row, which is why callers select their row again.
    if (erros == 0) CarregaModelos();
    return erros;
}

int TListaLayouts::Padrao(const std::string& nome) {
    // Read afresh, so that a default marked meanwhile (by another operator) is cleared too.
    CarregaModelos();
    // A missing name answers 1, the same value as one failed row.
    if (!Seleciona(nome)) return 1;
    cdsRelatorio.edit();
    cdsRelatorio.field_by_name("FLG_PADRAO").set_value("S");
    cdsRelatorio.post();
    // Two defaults would make the printed layout depend on the order the database returns.
    const Field& flag = cdsRelatorio.field_by_name("FLG_PADRAO");
    const Field& chave = cdsRelatorio.field_by_name("NOME");
    for (int i = 1; i <= cdsRelatorio.record_count(); ++i) {
        cdsRelatorio.move_to(i);
        // The row just marked is recognised by its key, so it keeps its "S".
        if (chave.as_string() != nome && flag.as_string() == "S") {
            cdsRelatorio.edit();
            cdsRelatorio.field_by_name("FLG_PADRAO").set_value("N");
            cdsRelatorio.post();
        }
    }
    const int erros = aplica();
    // The reload in aplica left the cursor on the first row.
    Seleciona(nome);
    return erros;
}

int TListaLayouts::Original() {
    // Every row is edited, including rows already at "N", over the list as last read rather than a
    // fresh read.
    for (int i = 1; i <= cdsRelatorio.record_count(); ++i) {
        cdsRelatorio.move_to(i);
        cdsRelatorio.edit();
        cdsRelatorio.field_by_name("FLG_PADRAO").set_value("N");
        cdsRelatorio.post();
    }
    return aplica();
}

int TListaLayouts::insere(const std::string& descricao, const std::string& layout) {
    // The key is generated before append, so the database queries run while no row is being
    // inserted.
    const std::string nome = GeraNomeModelo(descricao);
    cdsRelatorio.append();
    cdsRelatorio.field_by_name("ORIGEM").set_value(TRelatorio::OrigemGravada(Origem));
    cdsRelatorio.field_by_name("DESCRICAO").set_value(maiusculas_texto(apara(descricao)));
    cdsRelatorio.field_by_name("NOME").set_value(nome);
    cdsRelatorio.field_by_name("LAYOUT").set_value(layout);
    // A new or copied layout never starts as the default.
    cdsRelatorio.field_by_name("FLG_PADRAO").set_value("N");
    cdsRelatorio.post();
    const int erros = aplica();
    if (erros == 0) Seleciona(nome);
    return erros;
}

int TListaLayouts::Novo(const std::string& descricao, const std::string& layout) {
    return insere(descricao, layout);
}

int TListaLayouts::Copiar(const std::string& nome, const std::string& descricao) {
    if (!Seleciona(nome)) return 1;
    // LayoutAtual reads the row Seleciona just made current; the copy gets its own key and
    // description.
    return insere(descricao, LayoutAtual());
}

int TListaLayouts::Renomear(const std::string& nome, const std::string& descricao) {
    if (!Seleciona(nome)) return 1;
    cdsRelatorio.edit();
    cdsRelatorio.field_by_name("DESCRICAO").set_value(maiusculas_texto(apara(descricao)));
    cdsRelatorio.post();
    const int erros = aplica();
    Seleciona(nome);
    return erros;
}

int TListaLayouts::Excluir(const std::string& nome) {
    if (!Seleciona(nome)) return 1;
    // The row is gone after a success, so nothing is selected again.
    cdsRelatorio.delete_record();
    return aplica();
}

int TListaLayouts::SubstituiLayout(const std::string& nome, const std::string& layout) {
    if (!Seleciona(nome)) return 1;
    cdsRelatorio.edit();
    // Only LAYOUT is written, so the key, description and flag keep their values.
    cdsRelatorio.field_by_name("LAYOUT").set_value(layout);
    cdsRelatorio.post();
    const int erros = aplica();
    Seleciona(nome);
    return erros;
}

}  // namespace ondaria
