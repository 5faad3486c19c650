#pragma once
// The vaccination card of the identified citizen: the national vaccination calendar laid out as a
// board (one row per vaccine, one small card per dose with its recommended age and the date it
// was given, or "ATRASADA" once the citizen is past the dose's age limit without it), the
// vaccinations outside the calendar, and the printed card.

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>

#include "data/u_UniClientDataSet.hpp"
#include "reports/relatorio.hpp"
#include "ui/ui.hpp"

namespace ondaria {

class TfrmCarteira_Nacional : public ui::Formulario {
public:
    explicit TfrmCarteira_Nacional(Sessao& sessao);

    ui::Painel pnFundo{this, "pnFundo", "   Consulta Histórico de Vacinação"};
    ui::Painel pnLegenda{&pnFundo, "pnLegenda"};
    ui::Rotulo lblLegenda{&pnLegenda, "lblLegenda", "  Vacinas"};
    ui::Rotulo lblAplicada{&pnLegenda, "lblAplicada", "Aplicada"};
    ui::Rotulo lblAgendada{&pnLegenda, "lblAgendada", "Agendada"};
    ui::Rotulo lblAtrasada{&pnLegenda, "lblAtrasada", "Atrasada"};
    ui::Abas pgcCarteira{&pnFundo, "pgcCarteira"};
    ui::Painel& tsCalendario =
        *pgcCarteira.adiciona("tsCalendario", "  Calendário Nacional Completo  ", nullptr).painel;
    ui::Grade dbgCarteira{&tsCalendario, "dbgCarteira"};
    ui::Painel& tsOutras = *pgcCarteira.adiciona("tsOutras", "  Outras Vacinas  ", nullptr).painel;
    ui::Grade dbgLista{&tsOutras, "dbgLista"};
    ui::Rotulo lblNota{&tsOutras, "lblNota"};
    ui::Painel pnBotoes{&pnFundo, "pnBotoes"};
    ui::Botao btnImprimir{&pnBotoes, "btnImprimir", "Imprimir"};
    ui::Botao btnLayout{&pnBotoes, "btnLayout", "Layout"};
    ui::Botao btnCancelar{&pnBotoes, "btnCancelar", "Fechar"};

    /// The citizen's register row.
    TUniClientDataSet cdsPaciente{"cdsPaciente"};
    /// First the citizen's register vaccinations, then the calendar's vaccines.
    TUniClientDataSet cdsVacinas{"cdsVacinas"};
    /// The board's cells: per vaccine a title cell, its dose cells and fillers.
    TUniClientDataSet cdsDoses{"cdsDoses"};
    /// The board: row i holds in COL1, COL2, ... the keys (POSICAO) of the cells of the vaccine
    /// at position i; as many columns as the longest vaccine needs, six at least.
    TUniClientDataSet cdsGrid{"cdsGrid"};
    /// The vaccinations outside the national calendar.
    TUniClientDataSet cdsOutras{"cdsOutras"};
    /// Working dataset of each query.
    TUniClientDataSet cdsAux1{"cdsAux1"};
    /// The cells as the card prints them.
    TUniClientDataSet cdsAux{"cdsAux"};

    /// Pipelines of the printed card: the citizen ("Paciente") and the cells ("Doses").
    TppDBPipeline ppPaciente, ppDoses;
    TppReport ppCarteira{"ppCarteira"};

    /// The card colour (0xRRGGBB): light blue for a male citizen, pink for any other, silver
    /// when nobody is loaded.
    uint32_t Cor = kCorNenhum;
    /// The built-in print design as saved when the form was made (template text).
    std::string RELATORIO_PADRAO;
    /// Set by a caller that shows the card inside its own screen: no wait mask then.
    bool ChamadaPorOutraTela = false;

    void UniFormShow();
    /// Builds the board, the late doses and the other vaccinations for the loaded citizen.
    void CarregaCarteira();
    void cdsPacienteAfterOpen();
    /// Draws one board cell from the key the grid holds.
    void dbgCarteiraFieldImage(const std::string& posicao, ui::Grade::Celula& celula) const;
    void btnCancelarClick();
    void btnImprimirClick();
    ui::Tarefa btnLayoutClick();
    /// Styles each printed cell like the board.
    void ppDetailBand2BeforePrint(TppBand& banda);

    static constexpr const char* kOrigem = "ONDARIA_CART_VACINA_NACIONAL";
    static constexpr uint32_t kCorMasculino = 0xBFE4F2;  // light blue
    static constexpr uint32_t kCorOutros = 0xFBCEED;     // pink
    static constexpr uint32_t kCorNenhum = 0xC0C0C0;     // silver
    static constexpr uint32_t kCorBotao = 0xF0F0F0;      // the title cells' button face

private:
    void Limpa();
    void MontaCelulas(const std::string& sexo);
    void MarcaFichas(int64_t matricula);
    void MarcaRegistro(int64_t matricula);
    void FiltraSexo();
    void MarcaAtrasadas();
    void MontaGrade();
    void CarregaOutras(int64_t matricula);

    /// What the board draws of a visible cell.
    struct CelulaVisivel {
        bool titulo = false, vazia = false;
        std::string sg_vacina, de_vacina, de_dose, de_obser, data, flg_ok;
    };
    /// Visible cells by key, for drawing.
    std::unordered_map<std::string, CelulaVisivel> m_visiveis;
    /// Per calendar vaccine: whether any of its doses is meant for the citizen's sex.
    std::map<int64_t, bool> m_para_sexo;
    /// The age band of each calendar vaccine and dose for the citizen's sex (null: none).
    std::map<std::pair<int64_t, int64_t>, Value> m_faixas;
};

}  // namespace ondaria
