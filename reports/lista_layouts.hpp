#pragma once
// The stored layouts of one origin as the layout manager keeps them: the list (table RELATORIO,
// ordered by description) and the changes an operator makes to it, each applied in one
// transaction through the list's provider (change log included).

#include <string>

#include "data/u_dm.hpp"
#include "data/u_provider.hpp"

namespace ondaria {

class TListaLayouts {
public:
    explicit TListaLayouts(Tdm& dm);
    TListaLayouts(const TListaLayouts&) = delete;
    TListaLayouts& operator=(const TListaLayouts&) = delete;

    /// The origin key whose layouts are listed.
    std::string Origem;
    TDataSetProvider dspRelatorio;
    TUniClientDataSet cdsRelatorio{"cdsRelatorio"};

    /// (Re)reads the origin's layouts, ordered by description.
    void CarregaModelos();
    bool Vazia() const { return !cdsRelatorio.active() || cdsRelatorio.is_empty(); }
    /// Makes the layout NOME current; false when the list has no such row.
    bool Seleciona(const std::string& nome);
    /// The current row's key, description and template (empty when the list is empty).
    std::string NomeAtual() const;
    std::string DescricaoAtual() const;
    std::string LayoutAtual() const;

    /// Whether a description is taken: trimmed and upper-cased, as descriptions are stored.
    bool DescricaoUsada(const std::string& descricao) const;
    /// A new key for a description: its plain letters with the time of day, at most 20 of
    /// [A-Z0-9_], and never one that RELATORIO already holds.
    std::string GeraNomeModelo(const std::string& texto);

    // Each change answers the number of rows that failed (0: applied); a failure leaves the
    // database and the list as they were, and the list is read again after a success.
    /// The layout NOME becomes the origin's one default; every other row of the origin loses
    /// the flag in the same transaction.
    int Padrao(const std::string& nome);
    /// No layout of the origin stays default (the screens print their built-in design).
    int Original();
    int Novo(const std::string& descricao, const std::string& layout);
    int Copiar(const std::string& nome, const std::string& descricao);
    int Renomear(const std::string& nome, const std::string& descricao);
    int Excluir(const std::string& nome);
    /// Replaces the template of NOME; its key, description and flag stay.
    int SubstituiLayout(const std::string& nome, const std::string& layout);

private:
    int aplica();
    int insere(const std::string& descricao, const std::string& layout);
    Tdm& m_dm;
};

/// The key GeraNomeModelo starts from: the trimmed description without accents, the time of day
/// as seconds, minutes, hours and "18991230", the first blank made "_", cut to 20 characters,
/// upper case, anything outside [A-Z0-9_] made "_".
std::string NomeModeloBase(const std::string& texto, const Time& agora);

}  // namespace ondaria
