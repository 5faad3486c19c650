#pragma once
// The medicine stock: anyone finds a medicine or material and sees which health units hold it,
// and, where the installation allows it, its batches.

#include <memory>
#include <string>
#include <vector>

#include "data/u_UniClientDataSet.hpp"
#include "ui/ui.hpp"

namespace ondaria {

/// A product the citizens may search (an active product with a positive balance somewhere, not
/// withdrawn from the portal).
struct ProdutoPesquisavel {
    std::string cadpro, disc1, unid1;
    /// DISC1 in upper case (accented letters too), matched against what is typed.
    std::string chave;
};

/// The searchable products of a database, read once and shared by the sessions for a short while
/// (the same setting as the dashboard's shared result).
std::shared_ptr<const std::vector<ProdutoPesquisavel>> ListaProdutos(TUniClientDataSet& cdsGet_Data,
                                                                     const std::string& texto_conexao);
void EsqueceListaProdutos();

/// Upper case of a UTF-8 text, the Portuguese accented letters included.
std::string MaiusculasUtf8(std::string_view texto);

class TfrmConsulta_Estoque_Distribuido : public ui::Formulario {
public:
    explicit TfrmConsulta_Estoque_Distribuido(Sessao& sessao);

    /// The installation switch that lets "Detalhar" appear (FLG_ONDARIA_ESTOQUE_DETALHADO).
    bool vDetalharEstoque = false;

    /// Suggestions listed at most for one typed text.
    static constexpr size_t kMaxSugestoes = 100;

    ui::Painel pnTitulo{this, "pnTitulo", "   Consulta de Estoque Distribuído de Medicamentos/Materiais"};
    ui::Rotulo lblProduto{&pnTitulo, "lblProduto", "Produto (informe pelo menos 3 caracteres)"};
    ui::Painel pnBusca{&pnTitulo, "pnBusca"};
    ui::ComboBox cmbProduto{&pnBusca, "cmbProduto", "Produto"};
    ui::Botao btnPesquisa{&pnBusca, "btnPesquisa", "Pesquisa"};
    ui::Botao btnDetalhe{&pnBusca, "btnDetalhe", "Detalhar"};
    ui::Botao btnSair{&pnBusca, "btnSair", "Fechar"};
    ui::Edit edProduto{this, "edProduto"};
    ui::Painel pnCorpo{this, "pnCorpo"};
    ui::Painel pnLista{&pnCorpo, "pnLista"};
    ui::Grade dbgLista{&pnLista, "dbgLista"};
    ui::Painel pnObservacao{&pnLista, "pnObservacao", " Observação"};
    ui::Memo mmObservacao{&pnObservacao, "mmObservacao", "Observação"};
    ui::Painel pnStatus{&pnLista, "pnStatus"};
    ui::Rotulo lblUnidades{&pnStatus, "lblUnidades", "Unidades com Saldo:  "};
    ui::Rotulo lblEstoque{&pnStatus, "lblEstoque", "Estoque Geral:  "};
    ui::Painel pnDetalhe{&pnCorpo, "pnDetalhe", "Lotes"};
    ui::Grade dbgDetalhe{&pnDetalhe, "dbgDetalhe"};

    TUniClientDataSet cdsEstoque{"cdsEstoque"};
    TUniClientDataSet cdsDetalhe{"cdsDetalhe"};

    void UniFormShow();
    void cmbProdutoRemoteQuery(const std::string& texto);
    void cmbProdutoClick();
    void cmbProdutoChange();
    void cmbProdutoSelect();
    void btnPesquisaClick();
    void cdsEstoqueAfterOpen();
    void btnDetalheClick();
    void btnSairClick();

    /// The product of the last search (its code, from the server's own list).
    const std::string& produto_pesquisado() const { return m_pesquisado; }

private:
    void atualiza_totais();
    /// Opens one of the stock texts (TEstoque::Get_SQL) for a product into a dataset.
    void abre_do_produto(TUniClientDataSet& destino, int tipo_sql, const std::string& produto);
    std::shared_ptr<const std::vector<ProdutoPesquisavel>> m_lista;
    std::string m_pesquisado;
};

}  // namespace ondaria
